/*
 * Keeps seven on/off switches as attributes of one XML element. The public getters and setters
 * differ only in the attribute they name and all go through Get and Set. Both the constructor and
 * SetNode run SetDefaults, which overwrites whatever the element held for these switches.
 */
#include "routing/RouterCfg.h"

#include "junk/BayesFilterCfg.h"

RouterCfg::RouterCfg() : XmlNodeObj("routercfg") { SetDefaults(); }

bool RouterCfg::SetNode(xmlNodePtr node)
{
    // The base's answer is kept for the caller; the defaults are written whether or not it
    // succeeded.
    const bool result = XmlNodeObj::SetNode(node);
    SetDefaults();
    return result;
}

void RouterCfg::SetDefaults()
{
    SetFilterJunk(true);
    SetZoneRouting(true);
    SetZoneSender(true);
    SetZoneRecipient(true);
    SetZonePersona(true);
    SetZoneContentAnalysis(true);
    SetZoneContentContactOnlyAnalysis(true);
}

bool RouterCfg::Get(const char* attribute, const char* getter)
{
    return BayesFilterCfg::ReadBoolSetting(*this, attribute, getter);
}

void RouterCfg::Set(const char* attribute, bool on)
{
    CritSectLock lock(this);
    // Without an element the change is dropped and nothing is marked modified.
    if (!GetNode())
        return;
    XmlSetAttrString(GetNode(), attribute, on ? "true" : "false");
    SetModified();
}

bool RouterCfg::IsFilterJunk() { return Get("FilterJunk", "IsFilterJunk"); }
// Attribute names do not follow the method names here, so a getter and its setter must be changed
// together.
bool RouterCfg::IsZoneRouting() { return Get("EnableRbi", "IsZoneRouting"); }
bool RouterCfg::IsZoneSender() { return Get("AnalyzeSender", "IsZoneSender"); }
bool RouterCfg::IsZoneRecipient() { return Get("AnalyzeRecipient", "IsZoneRecipient"); }
bool RouterCfg::IsZonePersona() { return Get("AnalyzePersona", "IsZonePersona"); }
bool RouterCfg::IsZoneContentAnalysis() { return Get("AnalyzeContent", "IsZoneContentAnalysis"); }
bool RouterCfg::IsZoneContentContactOnlyAnalysis()
{
    return Get("IsContentTieBreakOnly", "IsZoneContentContactOnlyAnalysis");
}

void RouterCfg::SetFilterJunk(bool on) { Set("FilterJunk", on); }
void RouterCfg::SetZoneRouting(bool on) { Set("EnableRbi", on); }
void RouterCfg::SetZoneSender(bool on) { Set("AnalyzeSender", on); }
void RouterCfg::SetZoneRecipient(bool on) { Set("AnalyzeRecipient", on); }
void RouterCfg::SetZonePersona(bool on) { Set("AnalyzePersona", on); }
void RouterCfg::SetZoneContentAnalysis(bool on) { Set("AnalyzeContent", on); }
void RouterCfg::SetZoneContentContactOnlyAnalysis(bool on) { Set("IsContentTieBreakOnly", on); }
