/*
 * Converts times between SystemTime fields and the text of the address book's date attributes.
 * Writing formats the fields, turns the text into UTF-8 and sets the attribute; reading fetches
 * the raw text and parses it into the fields. An attribute that is present but empty therefore
 * reads as the present local time, while an absent one leaves the caller's time alone.
 */
#include "addressbook/store/ZabDateTime.h"

#include "base/ByteString.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "settings/XmlNodeObj.h"

#include <ctime>

namespace zabdatetime {
// The decimal digits after any leading white space, 0 when none; a number too long
// for the field stops growing instead of overflowing.
int LeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    int value = 0;
    // The limit is tested before the multiplication, so the largest result is 99999999 * 10 + 9 =
    // 999999999, which fits an int.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value > 99999999 ? value : value * 10 + (text[i] - '0');
    return value;
}
} // namespace zabdatetime

SystemTime UtcSystemTimeNow()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    SystemTime time;
    // A file time counts units of 100 ns, so whole milliseconds are multiplied by 10000: 7900000
    // ns become 7 ms and add 70000.
    FileTimeToSystemTime(TimeToFileTime(int64_t(now.tv_sec)) + uint64_t(now.tv_nsec / 1000000) * 10000, time);
    return time;
}

std::string FormatZabDateTime(const SystemTime& t)
{
    return Format("%04d-%02d-%02dT%02d:%02d:%02d.%d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  t.milliseconds);
}

void ParseZabDateTime(const std::string& text, SystemTime& time)
{
    if (text.empty()) {
        time = LocalSystemTimeNow();
        return;
    }
    time = SystemTime();
    StrTokenizer pieces(text, "-:.T", false);
    int* fields[7] = {&time.year, &time.month, &time.day, &time.hour, &time.minute, &time.second, &time.milliseconds};
    for (size_t i = 0; i < 7 && i < pieces.size(); ++i)
        *fields[i] = zabdatetime::LeadingNumber(pieces[i]);
    uint64_t fileTime = 0;
    // Converting there and back fills in the day of the week, which the text does not carry.
    if (SystemTimeToFileTime(time, fileTime))
        FileTimeToSystemTime(fileTime, time);
}

void XmlSetDateTime(xmlNodePtr node, const char* name, const SystemTime& time)
{
    ByteString utf8;
    Latin1ToUtf8(FormatZabDateTime(time).c_str(), utf8);
    XmlSetAttrUtf8(node, name, utf8);
}

bool XmlGetDateTime(xmlNodePtr node, const char* name, SystemTime& time)
{
    std::string text;
    if (!XmlGetAttrRaw(node, name, text))
        return false;
    ParseZabDateTime(text, time);
    return true;
}
