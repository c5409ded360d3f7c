/*
 * Keeps typed settings as text attributes of one XML element and converts them both ways. The
 * constructors and SetNode run ApplyDefaults, which fills in absent attributes through the
 * ordinary setters. A setter turns its value into text and passes it to Set, which writes the
 * attribute and marks the element modified. A getter fetches the attribute at each call and parses
 * it with ReadInt, ReadBool or ReadReal, so no parsed value is cached. Both directions hold the
 * element's own lock.
 */
#include "junk/BayesFilterCfg.h"

#include "base/Format.h"
#include "junk/AnnoyFilterError.h"

#include <charconv>
#include <cstring>

namespace bayescfg {

// Indexed by the value of ProbCalcType, so the order must follow the enum.
const char* const kProbCalcNames[] = {"msgcount", "wordcount"};

// White space as C's isspace sees it in the C locale.
inline bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace bayescfg

BayesFilterCfg::BayesFilterCfg() : XmlNodeObj("bayesfiltercfg")
{
    ApplyDefaults();
}

BayesFilterCfg::BayesFilterCfg(xmlNodePtr element) : XmlNodeObj(element)
{
    ApplyDefaults();
}

BayesFilterCfg::~BayesFilterCfg() = default;

bool BayesFilterCfg::SetNode(xmlNodePtr node)
{
    bool result = XmlNodeObj::SetNode(node);
    // Runs whatever the base class answered; the caller still gets that answer.
    ApplyDefaults();
    return result;
}

void BayesFilterCfg::ApplyDefaults()
{
    // Held over all tests and writes, while each setter takes it again, so the lock has to be
    // re-entrant.
    CritSectLock lock(this);
    // Without an element there is nowhere to store a default, and the setters do not test for that
    // themselves.
    if (!GetNode())
        return;
    // Tests presence, not content: an attribute with unreadable text is left alone and is dealt
    // with by its getter.
    auto missing = [this](const char* name) { return !XmlHasAttrNamed(GetNode(), name); };
    if (missing("probcalctype"))
        SetProbCalcType(msgcount);
    if (missing("sigwords"))
        SetSigWords(15);
    if (missing("useunknownwords"))
        SetUseUnknownWords(false);
    if (missing("unknownwordprob"))
        SetUnknownWordProb(0.5);
    if (missing("mailbias"))
        SetMailBias(1.0);
    if (missing("countmultiple"))
        SetCountMultiple(false);
    if (missing("minoccurrences"))
        SetMinOccurrences(1);
    if (missing("minjunkprob"))
        SetMinJunkProb(0.01);
    if (missing("prunesize"))
        SetPruneSize(1000000);
    if (missing("trainonerror"))
        SetTrainOnError(true);
    if (missing("trainalways"))
        SetTrainAlways(true);
    if (missing("trainspeedlimitms"))
        SetTrainSpeedLimitMs(1500);
    if (missing("savespeedlimitms"))
        SetSaveSpeedLimitMs(2000);
    if (missing("prunespeedlimitms"))
        SetPruneSpeedLimitMs(3000);
    if (missing("verbose"))
        SetVerbose(false);
}

// ---- text forms ----

std::string BayesFilterCfg::RealText(double value)
{
    // "%g" in the C locale: six significant digits, the shorter of fixed and
    // exponent form, no trailing zeros.
    char buffer[64];
    // 0.01 gives "0.01", 1.0 gives "1" and 0.1234567 gives "0.123457". Six digits with sign and
    // exponent are far shorter than the buffer, so the error code needs no test.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

double BayesFilterCfg::ReadReal(const std::string& text, double fallback)
{
    const char* p = text.c_str();
    while (bayescfg::IsCSpace(*p))
        ++p;
    // from_chars accepts no leading plus, so it is skipped here. In "+-5" it stays, which makes
    // the parse fail and return the fallback, not -5.
    if (*p == '+' && p[1] != '-')
        ++p;
    double value = 0;
    // Parsing stops at the first character that does not fit, so "0.5x" gives 0.5. Text without a
    // number, or a number out of range, gives the fallback.
    auto result = std::from_chars(p, text.c_str() + text.size(), value, std::chars_format::general);
    return result.ec == std::errc() ? value : fallback;
}

int32_t BayesFilterCfg::ReadInt(const std::string& text)
{
    // atoi, without its undefined overflow: the value saturates.
    const char* p = text.c_str();
    while (bayescfg::IsCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Clamping after each digit keeps the next multiplication well inside 64 bits. The limit
        // is one above INT32_MAX so that its negative is INT32_MIN: "-3000000000" gives
        // -2147483648, while "3000000000" is cut to 2147483647 further down.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

bool BayesFilterCfg::ReadBool(const std::string& text)
{
    if (strcasecmp(text.c_str(), "true") == 0 || strcasecmp(text.c_str(), "yes") == 0)
        return true;
    // Text without leading digits reads as 0, so "on" is off and "2" is on. The words above must
    // match whole: " true" is off, but " 1" is on because ReadInt skips white space.
    return ReadInt(text) != 0;
}

// ---- getters ----

namespace bayescfg {
bool ReadSetting(XmlNodeObj& element, const char* attribute, const char* member, std::string& text)
{
    // Cleared so that a missing attribute leaves empty text, which reads as 0 or false. GetInt and
    // ReadBoolSetting rely on this and ignore the result.
    text.clear();
    if (XmlGetAttrStringOpt(element.GetNode(), attribute, text))
        return true;
    XmlReportError("Accessing uninitialized member %s", member);
    return false;
}
} // namespace bayescfg

bool BayesFilterCfg::Read(const char* attribute, const char* member, std::string& text)
{
    return bayescfg::ReadSetting(*this, attribute, member, text);
}

bool BayesFilterCfg::ReadBoolSetting(XmlNodeObj& element, const char* attribute, const char* member)
{
    CritSectLock lock(&element);
    std::string text;
    bayescfg::ReadSetting(element, attribute, member, text);
    return ReadBool(text);
}

// A missing attribute reads as 0 here, not as the default that ApplyDefaults would store.
int32_t BayesFilterCfg::GetInt(const char* attribute, const char* member)
{
    CritSectLock lock(this);
    std::string text;
    Read(attribute, member, text);
    return ReadInt(text);
}

bool BayesFilterCfg::GetBool(const char* attribute, const char* member)
{
    return ReadBoolSetting(*this, attribute, member);
}

double BayesFilterCfg::GetReal(const char* attribute, const char* member, double fallback)
{
    // A missing or unreadable real gives the setting's default: 0 would turn the
    // junk threshold and the mail bias into nonsense.
    CritSectLock lock(this);
    std::string text;
    if (!Read(attribute, member, text))
        return fallback;
    return ReadReal(text, fallback);
}

int32_t BayesFilterCfg::SigWords()
{
    return GetInt("sigwords", "SigWords");
}
bool BayesFilterCfg::UseUnknownWords()
{
    return GetBool("useunknownwords", "UseUnknownWords");
}
double BayesFilterCfg::UnknownWordProb()
{
    return GetReal("unknownwordprob", "UnknownWordProb", 0.5);
}
double BayesFilterCfg::MailBias()
{
    return GetReal("mailbias", "MailBias", 1.0);
}
bool BayesFilterCfg::CountMultiple()
{
    return GetBool("countmultiple", "CountMultiple");
}
uint32_t BayesFilterCfg::MinOccurrences()
{
    return static_cast<uint32_t>(GetInt("minoccurrences", "MinOccurrences"));
}
double BayesFilterCfg::MinJunkProb()
{
    return GetReal("minjunkprob", "MinJunkProb", 0.01);
}
uint32_t BayesFilterCfg::PruneSize()
{
    return static_cast<uint32_t>(GetInt("prunesize", "PruneSize"));
}
bool BayesFilterCfg::TrainOnError()
{
    return GetBool("trainonerror", "TrainOnError");
}
bool BayesFilterCfg::TrainAlways()
{
    return GetBool("trainalways", "TrainAlways");
}
uint32_t BayesFilterCfg::TrainSpeedLimitMs()
{
    return static_cast<uint32_t>(GetInt("trainspeedlimitms", "TrainSpeedLimitMs"));
}
uint32_t BayesFilterCfg::SaveSpeedLimitMs()
{
    return static_cast<uint32_t>(GetInt("savespeedlimitms", "SaveSpeedLimitMs"));
}
uint32_t BayesFilterCfg::PruneSpeedLimitMs()
{
    return static_cast<uint32_t>(GetInt("prunespeedlimitms", "PruneSpeedLimitMs"));
}
bool BayesFilterCfg::IsVerbose()
{
    return GetBool("verbose", "IsVerbose");
}

// ---- setters ----

void BayesFilterCfg::Set(const char* attribute, const std::string& text)
{
    // Covers the write and the mark together, so that no other holder of the lock finds new text
    // on an element not yet marked.
    CritSectLock lock(this);
    XmlSetAttrString(GetNode(), attribute, text);
    SetModified();
}

void BayesFilterCfg::SetProbCalcType(ProbCalcType type)
{
    int value = static_cast<int>(type);
    // A cast can put any number into the enum, so the range is tested before the table is indexed;
    // on failure the attribute keeps its text.
    if (value < 0 || value >= 2)
        throw AnnoyFilterError("0 <= (int)t && (int) t < DIM(GapszProbCalcType)");
    Set("probcalctype", bayescfg::kProbCalcNames[value]);
}
void BayesFilterCfg::SetSigWords(int32_t value)
{
    Set("sigwords", Format("%d", value));
}
void BayesFilterCfg::SetUseUnknownWords(bool value)
{
    Set("useunknownwords", value ? "true" : "false");
}
void BayesFilterCfg::SetUnknownWordProb(double value)
{
    Set("unknownwordprob", RealText(value));
}
void BayesFilterCfg::SetMailBias(double value)
{
    Set("mailbias", RealText(value));
}
void BayesFilterCfg::SetCountMultiple(bool value)
{
    Set("countmultiple", value ? "true" : "false");
}
void BayesFilterCfg::SetMinOccurrences(uint32_t value)
{
    Set("minoccurrences", Format("%u", value));
}
void BayesFilterCfg::SetMinJunkProb(double value)
{
    Set("minjunkprob", RealText(value));
}
void BayesFilterCfg::SetPruneSize(uint32_t value)
{
    Set("prunesize", Format("%u", value));
}
void BayesFilterCfg::SetTrainOnError(bool value)
{
    Set("trainonerror", value ? "true" : "false");
}
void BayesFilterCfg::SetTrainAlways(bool value)
{
    Set("trainalways", value ? "true" : "false");
}
void BayesFilterCfg::SetTrainSpeedLimitMs(uint32_t value)
{
    Set("trainspeedlimitms", Format("%u", value));
}
void BayesFilterCfg::SetSaveSpeedLimitMs(uint32_t value)
{
    Set("savespeedlimitms", Format("%u", value));
}
void BayesFilterCfg::SetPruneSpeedLimitMs(uint32_t value)
{
    Set("prunespeedlimitms", Format("%u", value));
}
void BayesFilterCfg::SetVerbose(bool value)
{
    Set("verbose", value ? "true" : "false");
}
