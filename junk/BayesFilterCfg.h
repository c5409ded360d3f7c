// The settings of the Bayesian filters: one element "bayesfiltercfg" whose attributes
// hold the settings, with typed getters and setters. Every construction and SetNode
// completes the element with the defaults; nothing here saves it.
//
// Text forms are independent of the process locale: reals are written as "%g" writes
// them in the C locale and read with '.' as the decimal point.
#pragma once

#include "settings/XmlNodeObj.h"

#include <cstdint>
#include <string>

enum ProbCalcType { msgcount = 0, wordcount = 1 };

class BayesFilterCfg : public XmlNodeObj {
public:
    BayesFilterCfg();
    explicit BayesFilterCfg(xmlNodePtr element);
    ~BayesFilterCfg() override;

    bool SetNode(xmlNodePtr node) override;
    // Sets every missing attribute to its default; present ones keep their text.
    void ApplyDefaults();

    int32_t SigWords();
    bool UseUnknownWords();
    double UnknownWordProb();
    double MailBias();
    bool CountMultiple();
    uint32_t MinOccurrences();
    double MinJunkProb();
    uint32_t PruneSize();
    bool TrainOnError();
    bool TrainAlways();
    uint32_t TrainSpeedLimitMs();
    uint32_t SaveSpeedLimitMs();
    uint32_t PruneSpeedLimitMs();
    bool IsVerbose();

    // Raises AnnoyFilterError for a value other than msgcount or wordcount.
    void SetProbCalcType(ProbCalcType type);
    void SetSigWords(int32_t value);
    void SetUseUnknownWords(bool value);
    void SetUnknownWordProb(double value);
    void SetMailBias(double value);
    void SetCountMultiple(bool value);
    void SetMinOccurrences(uint32_t value);
    void SetMinJunkProb(double value);
    void SetPruneSize(uint32_t value);
    void SetTrainOnError(bool value);
    void SetTrainAlways(bool value);
    void SetTrainSpeedLimitMs(uint32_t value);
    void SetSaveSpeedLimitMs(uint32_t value);
    void SetPruneSpeedLimitMs(uint32_t value);
    void SetVerbose(bool value);

    // The text conversions, shared with the other readers of these settings.
    static std::string RealText(double value);
    static double ReadReal(const std::string& text, double fallback);
    static int32_t ReadInt(const std::string& text);
    static bool ReadBool(const std::string& text);
    // A switch of an element of settings read under the element's lock: a missing
    // attribute is reported as "Accessing uninitialized member <member>" and reads as
    // off ("true" and "yes" in any case are on, else a leading number not 0).
    static bool ReadBoolSetting(XmlNodeObj& element, const char* attribute, const char* member);

private:
    // The attribute's text; a missing one is reported and gives false.
    bool Read(const char* attribute, const char* member, std::string& text);
    int32_t GetInt(const char* attribute, const char* member);
    bool GetBool(const char* attribute, const char* member);
    double GetReal(const char* attribute, const char* member, double fallback);
    void Set(const char* attribute, const std::string& text);
};
