/*
 * Builds the date pattern from the locale settings and caches it in one global object; a settings
 * change just clears the built flag, so the next Get makes the pattern anew.
 */
#include "browser/framework/DateFmt.h"

#include "base/IntlSettings.h"

namespace datefmt {

DateFmt g_dateFmt;

} // namespace datefmt

std::string BuildDatePattern(const char* explicitPattern)
{
    if (explicitPattern && *explicitPattern)
        return explicitPattern;
    std::string pattern = IntlShortDate();
    // A separator of 0 in the settings falls back to a colon.
    const char separator = IntlTimeChar() ? IntlTimeChar() : ':';
    pattern += ' ';
    if (IntlTimeFormat() == 1) {
        pattern += IntlTimeLeadingZero() ? "HH" : "H";
        pattern += separator;
        pattern += "mm";
    } else {
        pattern += IntlTimeLeadingZero() ? "hh" : "h";
        pattern += separator;
        // With a leading zero, a colon and the texts AM and PM, the time part becomes "hh:mm
        // [AM,PM]".
        pattern += "mm [";
        pattern += IntlAmText();
        pattern += ',';
        pattern += IntlPmText();
        pattern += ']';
    }
    return pattern;
}

DateFmt& DateFmt::Instance() { return datefmt::g_dateFmt; }

const std::string& DateFmt::Get() { return Instance().GetPattern(); }

const std::string& DateFmt::GetPattern()
{
    if (!m_built) {
        m_pattern = BuildDatePattern(nullptr);
        m_built = true;
    }
    return m_pattern;
}

void DateFmt::OnSettingChange(const char* section)
{
    (void)section;
    m_built = false;
}
