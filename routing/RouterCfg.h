// The seven switches of routing by identity: one free-standing element "routercfg"
// whose attributes hold "true" or "false". The element starts with every switch on;
// the zone module writes the [Rbi] parameters into it at start-up and whenever one
// changes, and nothing saves it. A missing attribute is reported through the XML
// error channel ("Accessing uninitialized member <getter>") and reads as off.
#pragma once

#include "settings/XmlNodeObj.h"

class RouterCfg : public XmlNodeObj {
public:
    RouterCfg();
    // Attaches the element and sets every switch on again, whatever the base gave.
    bool SetNode(xmlNodePtr node) override;
    void SetDefaults();

    bool IsFilterJunk();
    bool IsZoneRouting();
    bool IsZoneSender();
    bool IsZoneRecipient();
    bool IsZonePersona();
    bool IsZoneContentAnalysis();
    bool IsZoneContentContactOnlyAnalysis();

    void SetFilterJunk(bool on);
    void SetZoneRouting(bool on);
    void SetZoneSender(bool on);
    void SetZoneRecipient(bool on);
    void SetZonePersona(bool on);
    void SetZoneContentAnalysis(bool on);
    void SetZoneContentContactOnlyAnalysis(bool on);

private:
    bool Get(const char* attribute, const char* getter);
    void Set(const char* attribute, bool on);
};
