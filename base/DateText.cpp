/*
 * Turns dates and times into text and typed text back into dates. Formatting takes one of two
 * paths: FormatPattern scans a pattern and writes its fields directly, while MakeDateLayout and
 * MakeTimeLayout first reduce a pattern to a layout, which the Format methods then render. An
 * empty pattern is replaced by one built from the regional settings. Month names, weekday names
 * and special words come from one shared StringBufs, loaded from the resources on first use. Parse
 * collects numbers and words, then assigns day, month and year by size and by the locale's date
 * order, and leaves the final check to Set.
 */
#include "base/DateText.h"

#include "base/CalendarDate.h"
#include "base/DateTime.h"
#include "base/DateScanners.h"
#include "base/Format.h"
#include "base/IntlSettings.h"
#include "base/ModuleStatics.h"
#include "base/UiStrings.h"
#include "base/XError.h"

#include <cstring>
#include <mutex>

namespace datetext {

constexpr uint32_t kMsgWeekShort = 10009;
constexpr uint32_t kMsgWeekFull = 10010;
constexpr uint32_t kMsgEarliest = 10011;
constexpr uint32_t kMsgLatest = 10012;
// The month and weekday constants are the first of consecutive numbers, one per name: the full
// months take 10017 to 10028, so the short ones start at 10029.
constexpr uint32_t kMsgFullMonths = 10017;
constexpr uint32_t kMsgShortMonths = 10029;
constexpr uint32_t kMsgFullWeekdays = 10041;
constexpr uint32_t kMsgShortWeekdays = 10048;
constexpr uint32_t kMsgAm = 10055;
constexpr uint32_t kMsgPm = 10056;
constexpr uint32_t kMsgOtherMonths = 10057;

constexpr int32_t kMsgInvalidDateTime = 10007;
constexpr size_t kMaxLayoutText = 99;
constexpr size_t kMaxWeekText = 9;

GModuleStatics<StringBufs> g_stringBufs;

// Equal but for case.
bool SameWord(const char* a, const char* b) { return StrNICmp(a, b, SIZE_MAX) == 0; }
// An empty name matches nothing, not even an empty text.
bool SameWord(const char* a, const std::string& b) { return !b.empty() && SameWord(a, b.c_str()); }

// At most `size`-1 characters.
template <size_t N>
void CopyText(char (&to)[N], const char* from)
{
    SafeStrCopy(to, from, N);
}

// Decimal digits of a non-negative number; two at least with `twoDigits`.
void AppendNumber(std::string& out, int value, bool twoDigits)
{
    // Digits are collected from the lowest up and written in reverse: 7 with twoDigits stores '7',
    // then '0', and comes out as "07". Twelve places are enough for the ten digits of a 32-bit
    // number. A negative value is written as 0.
    char digits[12];
    int n = 0;
    unsigned v = value < 0 ? 0u : unsigned(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (twoDigits && n < 2)
        digits[n++] = '0';
    while (n)
        out += digits[--n];
}

// The week of the month of the fields' date, in the week format.
std::string WeekText(const DateFields& f, bool full, size_t limit)
{
    int week = DateTime::WeekOfMonth(f.year, f.month, f.day);
    std::string text = Format(StringBufs::Get().WeekFormat(full).c_str(), week);
    // Cuts by bytes. Layouts allow 9, patterns 19.
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

// The fields moved to the Wednesday of their Sunday-to-Saturday week, so that a
// week number, its month and its year belong together.
DateFields ToWednesday(DateFields f)
{
    // 3 is Wednesday when Sunday is 0. Friday 1 November 1968 becomes Wednesday 30 October, so its
    // week is counted in October.
    DateTime::MoveToWeekday(f, 3);
    return f;
}

} // namespace datetext

// ---- names -------------------------------------------------------------------------

void StringBufs::Table::Load(uint32_t firstId, int count)
{
    for (int i = 0; i < count; ++i) {
        // The names lie one behind another in a single buffer, each with its NUL. Offsets are
        // stored rather than pointers because appending may move the buffer.
        m_offsets[i] = m_buffer.size();
        m_buffer += Resources::GetString(firstId + uint32_t(i));
        m_buffer += '\0';
    }
}

StringBufs::StringBufs()
{
    m_fullMonths.Load(datetext::kMsgFullMonths, 12);
    m_shortMonths.Load(datetext::kMsgShortMonths, 12);
    m_otherMonths.Load(datetext::kMsgOtherMonths, 12);
    m_fullWeekdays.Load(datetext::kMsgFullWeekdays, 7);
    m_shortWeekdays.Load(datetext::kMsgShortWeekdays, 7);
    m_earliest = Resources::GetString(datetext::kMsgEarliest);
    m_latest = Resources::GetString(datetext::kMsgLatest);
    m_am = Resources::GetString(datetext::kMsgAm);
    m_pm = Resources::GetString(datetext::kMsgPm);
    m_weekShort = Resources::GetString(datetext::kMsgWeekShort);
    m_weekFull = Resources::GetString(datetext::kMsgWeekFull);
}

const StringBufs& StringBufs::Get()
{
    // Dates are formatted on task threads as well; the first may not be the UI's.
    static std::once_flag created;
    // Threads arriving together wait here until one of them has loaded the names.
    std::call_once(created, [] { datetext::g_stringBufs.Get(); });
    return *datetext::g_stringBufs.Get();
}

GMSBase& StringBufsHolder() { return datetext::g_stringBufs; }

int StringBufs::MonthOfWord(const char* word) const
{
    // The whole word must equal a name; a mere beginning is not enough. Empty names are skipped,
    // and 0 means that the word is no month.
    for (const Table* table : {&m_shortMonths, &m_fullMonths, &m_otherMonths})
        for (int i = 0; i < 12; ++i)
            if (*table->At(i) && datetext::SameWord(word, table->At(i)))
                return i + 1;
    return 0;
}

// ---- patterns of the regional settings ---------------------------------------------

std::string DefaultPattern(const char* pattern, uint8_t precision)
{
    // The precision matters only for the built pattern; a given one is returned as it stands.
    if (pattern && *pattern)
        return pattern;
    std::string result = IntlShortDate();
    // Levels above 3 add the hour, above 4 the minutes and above 7 the seconds. With a 24-hour
    // clock, leading zeros and ':' as separator, level 5 yields the short date followed by "
    // HH:mm".
    int level = DateTime::LevelOf(precision);
    if (level > 3) {
        bool hour24 = IntlTimeFormat() == 1;
        bool zero = IntlTimeLeadingZero() != 0;
        result += ' ';
        result += hour24 ? (zero ? "HH" : "H") : (zero ? "hh" : "h");
        char sep = IntlTimeChar();
        if (level > 4) {
            result += sep;
            result += "mm";
        }
        if (level > 7) {
            result += sep;
            result += "ss";
        }
        if (!hour24) {
            result += " [";
            result += IntlAmText();
            result += ',';
            result += IntlPmText();
            result += ']';
        }
    }
    return result;
}

std::string TimeLayoutPattern(const TimeLayout& layout)
{
    // Which fields such a layout shows depends on the value being formatted, so no fixed pattern
    // describes it. The empty text makes MakeTimeLayout build the same kind of layout again.
    if (layout.byPrecision)
        return std::string();
    std::string result = layout.hour24 ? (layout.leadingZero ? "HH" : "H") : (layout.leadingZero ? "hh" : "h");
    if (layout.showMinutes) {
        result += layout.separator;
        result += "mm";
        if (layout.showSeconds) {
            result += layout.separator;
            result += "ss";
        }
    }
    // The designators are written for a 24-hour clock too. FormatPattern leaves them out after a
    // 24-hour field, but MakeTimeLayout can recover them from the pattern.
    result += " [";
    result += layout.am;
    result += ',';
    result += layout.pm;
    result += ']';
    return result;
}

// ---- layout formatting -------------------------------------------------------------

std::string TimeOfDay::Format(const TimeLayout& layout) const
{
    std::string out;
    int hour = m_hour;
    if (!layout.hour24) {
        // Hours 0 and 12 both become 12, and 13 becomes 1. The leading zero is decided after this,
        // so 13 can appear as "01".
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    if (layout.leadingZero && hour < 10)
        out += '0';
    datetext::AppendNumber(out, hour, false);
    // A layout taken from the settings shows minutes and seconds only as far as the precision of
    // the time goes; one made from a pattern shows them whenever the pattern has them.
    if (layout.showMinutes && (!layout.byPrecision || Level() > 0)) {
        out += layout.separator;
        datetext::AppendNumber(out, m_minute, true);
    }
    if (layout.showSeconds && (!layout.byPrecision || Level() == 4)) {
        out += layout.separator;
        datetext::AppendNumber(out, m_second, true);
    }
    out += ' ';
    if (!layout.hour24)
        out += m_hour < 12 ? layout.am : layout.pm;
    return out;
}

std::string DateTime::Format(const DateLayout& layout) const
{
    const StringBufs& names = StringBufs::Get();
    if (GetKind() == Earliest)
        return names.EarliestWord();
    if (GetKind() == Latest)
        return names.LatestWord();

    DateFields begin = Fields();
    int weekday = Weekday();
    // Day forms 3 and 4 stand for the week of the month. In a range they are not shown and the day
    // text stays empty.
    bool weekDays = layout.dayForm >= 3 && layout.kind != DateLayout::Range;
    if (layout.kind == DateLayout::Week) {
        begin = datetext::ToWednesday(begin);
        // The weekday was read from the unmoved date and must follow it to Wednesday.
        weekday = 3;
    }

    // Day, month and year texts in the layout's order, with its separators.
    auto dateTexts = [&](const DateFields& f, std::string& out) {
        std::string day, month, year;
        if (layout.dayForm == 1 || layout.dayForm == 2)
            datetext::AppendNumber(day, f.day, layout.dayForm == 2);
        else if (weekDays)
            day = datetext::WeekText(f, layout.dayForm == 4, datetext::kMaxWeekText);
        if (layout.monthForm == 1 || layout.monthForm == 2)
            datetext::AppendNumber(month, f.month, layout.monthForm == 2);
        else if (layout.monthForm == 3)
            month = names.ShortMonth(f.month);
        else if (layout.monthForm == 4)
            month = names.FullMonth(f.month);
        if (layout.yearForm == 1)
            datetext::AppendNumber(year, f.year % 100, true);
        else if (layout.yearForm == 2)
            datetext::AppendNumber(year, f.year, false);
        const std::string* parts[3];
        switch (layout.order) {
        case DateLayout::DayMonthYear:
            parts[0] = &day, parts[1] = &month, parts[2] = &year;
            break;
        case DateLayout::YearMonthDay:
            parts[0] = &year, parts[1] = &month, parts[2] = &day;
            break;
        default:
            parts[0] = &month, parts[1] = &day, parts[2] = &year;
            break;
        }
        // Both separators are written even if a part is empty. For "MM/yyyy" the order is month,
        // day, year with an empty day and an empty second separator, so March 2001 comes out as
        // "03" + "/" + "" + "" + "2001".
        out += *parts[0];
        out += layout.dateSeparator1;
        out += *parts[1];
        out += layout.dateSeparator2;
        out += *parts[2];
    };

    std::string out;
    if (layout.weekdayForm != 0) {
        out += layout.weekdayForm == 4 ? names.FullWeekday(weekday) : names.ShortWeekday(weekday);
        out += layout.weekdaySeparator;
    }
    dateTexts(begin, out);
    if (layout.kind == DateLayout::Range) {
        DateFields end = begin;
        EndOfPeriod(end, GetPrecision());
        out += layout.rangeSeparator;
        dateTexts(end, out);
    }
    // The default layout drops the time for dates no finer than level 3; a layout from an explicit
    // pattern keeps it.
    if (layout.hasTime && !(layout.isDefault && Level() <= 3)) {
        out += layout.timeSeparator;
        out += ToTimeOfDay().Format(layout.time);
    }
    if (out.size() > datetext::kMaxLayoutText)
        out.resize(datetext::kMaxLayoutText);
    return out;
}

// ---- patterns ----------------------------------------------------------------------

namespace datetext {

// "ddd" and "dddd" name the weekday and do not count as day fields. The month and time tests below
// compare ranges, so they rely on the order of DatePatternToken.
bool IsDayField(int t) { return t == DTF_d || t == DTF_dd || t == DTF_www || t == DTF_wwww; }
bool IsMonthField(int t) { return t >= DTF_M && t <= DTF_MMMM; }
bool IsYearField(int t) { return t == DTF_yy || t == DTF_yyyy; }
bool IsDateField(int t) { return IsDayField(t) || IsMonthField(t) || IsYearField(t); }
bool IsTimeField(int t) { return t >= DTF_h && t <= DTF_ss; }

// Reads a bracket section after its '[': the text before the first comma and the
// rest.
void ReadBracket(DTFMTScanner& scanner, std::string& am, std::string& pm)
{
    // Only the first comma divides: "[am,p,m]" gives "am" and "p,m". Without a ']' the section
    // runs to the end of the pattern.
    bool afterComma = false;
    for (int t = scanner.NextPatternToken(); t != 0 && t != DTF_Close; t = scanner.NextPatternToken()) {
        std::string& to = afterComma ? pm : am;
        if (t == DTF_Comma) {
            if (afterComma)
                to += ',';
            afterComma = true;
        } else if (t == DTF_Literal) {
            to += scanner.Literal();
        }
    }
}

void SkipBracket(DTFMTScanner& scanner)
{
    for (int t = scanner.NextPatternToken(); t != 0 && t != DTF_Close; t = scanner.NextPatternToken()) {
    }
}

// Whether the pattern's day field is a week of the month (in a pattern that is no
// range), as in a week layout.
bool IsWeekPattern(const char* pattern)
{
    DTFMTScanner scanner(pattern, true);
    // The first day field decides and a '>' anywhere rules a week out, the same choice that
    // MakeDateLayout makes for the layout's kind. Change both together, or the two ways of
    // formatting will disagree about the week.
    int dayField = 0;
    for (int t = scanner.NextPatternToken(); t != 0; t = scanner.NextPatternToken()) {
        if (t == DTF_Open)
            SkipBracket(scanner);
        else if (t == DTF_End)
            return false;
        else if (IsDayField(t) && dayField == 0)
            dayField = t;
    }
    return dayField == DTF_www || dayField == DTF_wwww;
}

} // namespace datetext

void MakeTimeLayout(const char* pattern, TimeLayout& layout, bool dateFields)
{
    layout = TimeLayout();
    if (!pattern || !*pattern) {
        layout.hour24 = IntlTimeFormat() == 1;
        layout.leadingZero = IntlTimeLeadingZero() != 0;
        layout.showMinutes = 1;
        layout.showSeconds = 1;
        layout.separator = IntlTimeChar();
        datetext::CopyText(layout.am, IntlAmText());
        datetext::CopyText(layout.pm, IntlPmText());
        // Tells Format to show minutes and seconds by precision, although both are switched on
        // here.
        layout.byPrecision = 1;
        return;
    }
    DTFMTScanner scanner(pattern, dateFields);
    bool hourSeen = false, bracketSeen = false, afterTime = false;
    char separator = '\0';
    for (int t = scanner.NextPatternToken(); t != 0; t = scanner.NextPatternToken()) {
        // The first hour field alone fixes the clock and the leading zero; later ones are passed
        // over.
        if (t >= DTF_h && t <= DTF_HH && !hourSeen) {
            hourSeen = true;
            layout.hour24 = t == DTF_H || t == DTF_HH;
            layout.leadingZero = t == DTF_hh || t == DTF_HH;
        } else if (t == DTF_mm) {
            layout.showMinutes = 1;
        } else if (t == DTF_ss) {
            layout.showSeconds = 1;
        } else if (t == DTF_Open) {
            if (bracketSeen) {
                // A further section must still be read to its end, or its contents would be taken
                // for parts of the pattern.
                datetext::SkipBracket(scanner);
            } else {
                bracketSeen = true;
                std::string am, pm;
                datetext::ReadBracket(scanner, am, pm);
                datetext::CopyText(layout.am, am.c_str());
                datetext::CopyText(layout.pm, pm.c_str());
            }
        } else if (t == DTF_Literal && afterTime && (separator == '\0' || separator == ' ')) {
            // Takes the first character of the text right after a time field. A blank gives way to
            // a later text: "HH mm:ss" first yields ' ' and then ':'.
            separator = scanner.Literal()[0];
        }
        afterTime = datetext::IsTimeField(t);
    }
    layout.separator = separator ? separator : ' ';
}

void MakeDateLayout(const char* pattern, DateLayout& layout)
{
    layout = DateLayout();
    bool isDefault = !pattern || !*pattern;
    // Seconds precision puts all time fields into the built pattern, and Format leaves out what a
    // coarser date lacks. The time layout is made from the original pattern, not from this text,
    // because only an empty one sets byPrecision.
    std::string text = DefaultPattern(pattern, DTP_Second);
    MakeTimeLayout(pattern, layout.time, true);
    layout.isDefault = isDefault;

    DTFMTScanner scanner(text.c_str(), true);
    std::string literal;
    int dateFields = 0;
    bool separatorDue = false, timeSeparatorTaken = false;
    for (int t = scanner.NextPatternToken(); t != 0; t = scanner.NextPatternToken()) {
        if (t == DTF_Literal) {
            // Keeps the latest plain text until the next field shows which separator it is.
            literal = scanner.Literal();
            continue;
        }
        if (t == DTF_Open) {
            datetext::SkipBracket(scanner);
            continue;
        }
        if (datetext::IsDateField(t)) {
            if (!layout.weekdaySeparator[0])
                datetext::CopyText(layout.weekdaySeparator, literal.c_str());
            // The first date field alone sets the order: a day gives day-month-year, a year gives
            // year-month-day, a month gives month-day-year.
            if (dateFields == 0)
                layout.order = datetext::IsDayField(t)    ? DateLayout::DayMonthYear
                               : datetext::IsYearField(t) ? DateLayout::YearMonthDay
                                                          : DateLayout::MonthDayYear;
            // False for the first date field and for the first one after '>', so the text in front
            // of a date is not mistaken for a separator inside it.
            if (separatorDue) {
                if (!layout.dateSeparator1[0])
                    datetext::CopyText(layout.dateSeparator1, literal.c_str());
                else if (!layout.dateSeparator2[0])
                    datetext::CopyText(layout.dateSeparator2, literal.c_str());
            }
            separatorDue = true;
            ++dateFields;
            if (datetext::IsDayField(t) && layout.dayForm == 0) {
                // Numbers the forms d, dd, www, wwww from 1 to 4. The 2 taken off skips ddd and
                // dddd, which lie between them in the enumeration: www is 261 - 257 + 1 - 2 = 3.
                layout.dayForm = t - DTF_d + 1 - (t >= DTF_www ? 2 : 0);
                if (t >= DTF_www && layout.kind == DateLayout::Ordinary)
                    layout.kind = DateLayout::Week;
            } else if (datetext::IsMonthField(t) && layout.monthForm == 0) {
                layout.monthForm = t - DTF_M + 1;
            } else if (datetext::IsYearField(t) && layout.yearForm == 0) {
                layout.yearForm = t - DTF_yy + 1;
            }
        } else if (t == DTF_ddd || t == DTF_dddd) {
            if (layout.weekdayForm == 0)
                layout.weekdayForm = t == DTF_ddd ? 3 : 4;
        } else if (datetext::IsTimeField(t)) {
            layout.hasTime = 1;
            if (!timeSeparatorTaken) { // the text before the first time field
                timeSeparatorTaken = true;
                datetext::CopyText(layout.timeSeparator, literal.c_str());
            }
        } else if (t == DTF_End) {
            if (!layout.rangeSeparator[0])
                datetext::CopyText(layout.rangeSeparator, literal.c_str());
            // A range overrides a week found earlier, and a week field found later no longer
            // changes the kind.
            layout.kind = DateLayout::Range;
            separatorDue = false;
        }
    }

    // Fills in separators the pattern did not give. Two kinds of date field need one separator and
    // three need two, so day, month and year run together without text between them are laid out
    // with blanks.
    int kinds = (layout.dayForm != 0) + (layout.monthForm != 0) + (layout.yearForm != 0);
    if (layout.weekdayForm != 0 && !layout.weekdaySeparator[0])
        datetext::CopyText(layout.weekdaySeparator, " ");
    if (kinds >= 2 && !layout.dateSeparator1[0])
        datetext::CopyText(layout.dateSeparator1, " ");
    if (kinds == 3 && !layout.dateSeparator2[0])
        datetext::CopyText(layout.dateSeparator2, layout.dateSeparator1);
    if (layout.hasTime && !layout.timeSeparator[0])
        datetext::CopyText(layout.timeSeparator, " ");
    if (layout.kind == DateLayout::Range && !layout.rangeSeparator[0])
        datetext::CopyText(layout.rangeSeparator, " ");
    // Date fields fill this as well: "d.M.yyyy" leaves "." in it although it has no weekday.
    if (layout.weekdayForm == 0)
        layout.weekdaySeparator[0] = '\0';
}

std::string DateTime::FormatPattern(const char* pattern) const
{
    const StringBufs& names = StringBufs::Get();
    if (GetKind() == Earliest)
        return names.EarliestWord();
    if (GetKind() == Latest)
        return names.LatestWord();

    std::string text = DefaultPattern(pattern, GetPrecision());
    DateFields begin = Fields();
    // Only a pattern that holds "www" can have a week day field.
    if (text.find("www") != std::string::npos && datetext::IsWeekPattern(text.c_str()))
        begin = datetext::ToWednesday(begin);
    DateFields end = begin;
    // Computed after the move to Wednesday, so in a week pattern the end is counted from the moved
    // date.
    EndOfPeriod(end, GetPrecision());

    std::string out;
    DTFMTScanner scanner(text.c_str(), true);
    bool fromEnd = false, hour24 = false;
    // A bracket section before any hour field goes by the hour of the start.
    int hour = begin.hour;
    for (int t = scanner.NextPatternToken(); t != 0; t = scanner.NextPatternToken()) {
        // '>' holds for the next token alone, even if that is plain text. Each field meant from
        // the end needs its own '>' directly in front.
        const DateFields& f = fromEnd ? end : begin;
        fromEnd = false;
        switch (t) {
        case DTF_Literal: out += scanner.Literal(); break;
        case DTF_End: fromEnd = true; break;
        case DTF_d: datetext::AppendNumber(out, f.day, false); break;
        case DTF_dd: datetext::AppendNumber(out, f.day, true); break;
        case DTF_ddd:
        case DTF_dddd: {
            // Worked out from f, so that it is also right for the end of the period. Day number
            // 2451545, 1 January 2000, gives 2451546 % 7 = 6, a Saturday.
            int weekday = (ToJulianDay(f.year, f.month, f.day) + 1) % 7;
            out += t == DTF_ddd ? names.ShortWeekday(weekday) : names.FullWeekday(weekday);
            break;
        }
        case DTF_www:
        case DTF_wwww: out += datetext::WeekText(f, t == DTF_wwww, 19); break;
        case DTF_M: datetext::AppendNumber(out, f.month, false); break;
        case DTF_MM: datetext::AppendNumber(out, f.month, true); break;
        case DTF_MMM: out += names.ShortMonth(f.month); break;
        case DTF_MMMM: out += names.FullMonth(f.month); break;
        case DTF_yy: datetext::AppendNumber(out, f.year % 100, true); break;
        case DTF_yyyy: datetext::AppendNumber(out, f.year, false); break;
        case DTF_h:
        case DTF_hh:
            hour24 = false;
            hour = f.hour;
            datetext::AppendNumber(out, f.hour % 12 == 0 ? 12 : f.hour % 12, t == DTF_hh);
            break;
        case DTF_H:
        case DTF_HH:
            hour24 = true;
            hour = f.hour;
            datetext::AppendNumber(out, f.hour, t == DTF_HH);
            break;
        case DTF_mm: datetext::AppendNumber(out, f.minute, true); break;
        case DTF_ss: datetext::AppendNumber(out, f.second, true); break;
        case DTF_Open: {
            std::string am, pm;
            // The section is read in any case, to move the scanner past it, but written only when
            // the last hour field was not a 24-hour one. It uses that field's hour, which may be
            // the end's.
            datetext::ReadBracket(scanner, am, pm);
            if (!hour24)
                out += hour < 12 ? am : pm;
            break;
        }
        default: break;
        }
    }
    return out;
}

std::string DateTime::FormatDefault() const { return FormatPattern("d.MMMM.yyyy HH:mm:ss \\hrs"); }

// ---- reading typed dates -----------------------------------------------------------

namespace datetext {

// The date order of the locale's short date, analysed again only when it changes.
int LocaleDateOrder()
{
    // Each thread keeps its own copy, so no lock is needed. The order -1 means nothing has been
    // analysed yet, and comparing the pattern notices a change of the settings.
    thread_local std::string pattern;
    thread_local int order = -1;
    const char* current = IntlShortDate();
    if (order < 0 || pattern != current) {
        DateLayout layout;
        MakeDateLayout(current, layout);
        pattern = current;
        order = layout.order;
    }
    return order;
}

} // namespace datetext

bool DateTime::Parse(const char* text, bool raise)
{
    const StringBufs& names = StringBufs::Get();
    auto fail = [raise]() {
        if (raise)
            throw XError(MakeXErrorCode(1, 83, 400), datetext::kMsgInvalidDateTime);
        return false;
    };
    if (!text)
        return fail();
    // The special words must be the entire text, so they are tested before it is split into
    // tokens.
    if (datetext::SameWord(text, names.EarliestWord())) {
        SetSpecial(Earliest);
        return true;
    }
    if (datetext::SameWord(text, names.LatestWord())) {
        SetSpecial(Latest);
        return true;
    }

    int numbers[6];
    int count = 0, month = 0;
    bool am = false, pm = false;
    // On the 24-hour clock the locale's own designators are read as well.
    const char* intlAm = IntlTimeFormat() == 1 ? IntlAmText() : "";
    const char* intlPm = IntlTimeFormat() == 1 ? IntlPmText() : "";
    try {
        DTPARSScanner scanner(text);
        for (int t = scanner.NextToken(); t != 0; t = scanner.NextToken()) {
            if (t == DTPARS_Number) {
                // At most three date and three time numbers; a month given as a word takes the
                // place of one.
                if (count == 6 || (month != 0 && count == 5))
                    return fail();
                long value = 0;
                // Stops after nine digits, so the value fits an int; the rest of a longer run is
                // dropped, and the value is still large enough to count as a year.
                for (const char* p = scanner.Text(); *p && value < 100000000; ++p)
                    value = value * 10 + (*p - '0');
                numbers[count++] = int(value);
            } else if (t == DTPARS_Word) {
                const char* word = scanner.Text();
                if (int m = names.MonthOfWord(word)) {
                    // The same month may be named twice, but two different ones fail. Words that
                    // are neither months nor designators, such as weekday names, are passed over.
                    if ((month != 0 && month != m) || count == 6)
                        return fail();
                    month = m;
                } else if (datetext::SameWord(word, names.AmWord()) || (*intlAm && datetext::SameWord(word, intlAm))) {
                    if (pm)
                        return fail();
                    am = true;
                } else if (datetext::SameWord(word, names.PmWord()) || (*intlPm && datetext::SameWord(word, intlPm))) {
                    if (am)
                        return fail();
                    pm = true;
                }
            }
        }
    } catch (const XError&) {
        // When raising is asked for, a fail() inside the loop throws into this handler too, and
        // this call raises the same error again, outside the try.
        return fail(); // a token longer than the scanner holds
    }
    if (count < (month ? 2 : 3))
        return fail();

    int order = datetext::LocaleDateOrder();
    bool dayBeforeYear = order != DateLayout::YearMonthDay;
    bool dayBeforeMonth = order == DateLayout::DayMonthYear;
    DateFields f;
    int next;
    if (month) {
        f.month = month;
        // A number above 99 must be the year, so "31 Oct 1968" reads alike in each locale. If both
        // are small, the first is the year only where the locale puts the year first.
        if (numbers[0] > 99 || (numbers[1] <= 99 && !dayBeforeYear)) {
            f.year = numbers[0];
            f.day = numbers[1];
        } else {
            f.day = numbers[0];
            f.year = numbers[1];
        }
        next = 2;
    } else {
        int yearAt = -1;
        for (int i = 0; i < 3 && yearAt < 0; ++i)
            if (numbers[i] > 99)
                yearAt = i;
        if (yearAt >= 0) {
            int other[2], n = 0;
            for (int i = 0; i < 3; ++i)
                if (i != yearAt)
                    other[n++] = numbers[i];
            f.year = numbers[yearAt];
            // The other two numbers keep the locale's order: 1968 5 4 is 5 April where the day
            // comes before the month and 4 May elsewhere.
            f.day = dayBeforeMonth ? other[0] : other[1];
            f.month = dayBeforeMonth ? other[1] : other[0];
        } else {
            // The rows are indexed by the layout's order and must match its values:
            // month-day-year, day-month-year, year-month-day. Row {2, 1, 0} reads 4 5 68 as day 4,
            // month 5, year 68.
            static const int kPositions[3][3] = {{2, 0, 1}, {2, 1, 0}, {0, 1, 2}}; // year, month, day
            const int* at = kPositions[order];
            f.year = numbers[at[0]];
            f.month = numbers[at[1]];
            f.day = numbers[at[2]];
        }
        next = 3;
    }
    // A short year falls in the current century, even if that lies ahead: during the 2000s, 68
    // becomes 2068.
    if (f.year < 100)
        f.year += DateTime(DTP_Year).Now().GetYear() / 100 * 100;
    f.hour = next < count ? numbers[next] : 0;
    f.minute = next + 1 < count ? numbers[next + 1] : 0;
    f.second = next + 2 < count ? numbers[next + 2] : 0;
    // A designator without an hour is ignored. With one, the hour must be 1 to 12: 12 am becomes
    // 0, 12 pm stays 12 and 1 pm becomes 13.
    if (next < count && (am || pm)) {
        if (f.hour < 1 || f.hour > 12)
            return fail();
        if (am && f.hour == 12)
            f.hour = 0;
        else if (pm && f.hour != 12)
            f.hour += 12;
    }
    // Set checks the ranges, such as day 31 in a short month. It is told not to raise, so that a
    // refusal ends in the same error as the other failures.
    if (!Set(f, false))
        return fail();
    return true;
}
