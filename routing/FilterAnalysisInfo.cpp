/*
 * Reads and writes the mail counts and dates as parameters, and turns them into an HTML page. The
 * getters and setters pass straight through to the parameter store, so a changed count appears the
 * next time the page is built. Dates are written by FormatStatisticsDate and come back through
 * ReadDate, which puts the present time in place of a text it can't use.
 * BuildRoutingStatisticsHtml fetches each count once, limits it for display and fills two table
 * templates whose placeholders must match its argument lists.
 */
#include "routing/FilterAnalysisInfo.h"

#include "addressbook/store/ZabDateTime.h"
#include "base/Format.h"
#include "options/Colors.h"
#include "settings/Params.h"

#include <algorithm>
#include <ctime>

namespace filteranalysis {

// The colour slot of the tables' header cells.
constexpr int kHeaderColor = 82;

// The present time is taken first as the fallback. An empty text returns it at once; other text is
// parsed, and the conversion to a file time decides whether the fields form a usable date. The
// converted value itself is dropped.
SystemTime ReadDate(ParamId id)
{
    SystemTime time = LocalSystemTimeNow();
    const std::string text = GetParamString(id);
    if (text.empty())
        return time;
    SystemTime read;
    ParseZabDateTime(text, read);
    uint64_t ignored = 0;
    return SystemTimeToFileTime(read, ignored) ? read : time;
}

// Multiplying by 100.0 first moves the sum into floating point, so 1 of 8 gives 12.5 and a large
// count can't overflow. A total of 0 gives 100.0 whatever the count, which avoids a division by
// zero.
double Percent(int32_t count, int32_t total) { return total == 0 ? 100.0 : count * 100.0 / total; }

const char kPageStart[] = "<body bgcolor=\"white\"><font face=\"Tahoma\" size=\"3\">";
const char kPageEnd[] = "</font></body>";

// Takes 14 arguments in this order: the period text, three header colours, then a whole number and
// a double for each of the five rows. A row added or moved here needs the same change in the call,
// since the placeholders are matched by position; %% prints a plain percent sign.
const char kRoutingTable[] =
    "<b>Routing Statistics</b> - %s</p><table vspace=\"4\" cellpadding=\"4\" cellspacing=\"0\" border=\"1\"><tr>"
    "<td width=\"200\" bgcolor=\"%s\">Description</td><td width=\"60\" bgcolor=\"%s\">Count</td>"
    "<td width=\"60\" bgcolor=\"%s\">Percent</td></tr>"
    "<tr><td width=\"200\" bgcolor=\"#FFFFFF\">Route by Email Filter</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%d</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%.1f%%</td></tr>"
    "<tr><td width=\"200\" bgcolor=\"#FFFFFF\">Route by Identity</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%d</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%.1f%%</td></tr>"
    "<tr><td width=\"200\" bgcolor=\"#FFFFFF\">Route to Junk</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%d</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%.1f%%</td></tr>"
    "<tr><td width=\"200\" bgcolor=\"#FFFFFF\">Route to Default Folder</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%d</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%.1f%%</td></tr>"
    "<tr><td width=\"200\" bgcolor=\"#FFFFFF\">Total Email Received</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%d</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%.1f%%</td></tr></table>";

const char kAvoided[] = "%d False Positives were avoided with RBI and Filters.";

// Also takes 14 arguments, but starts with the accuracy as a double where the routing table has a
// text. Three header colours and five pairs of count and percentage follow.
const char kJunkTable[] =
    "<p><b>Junk Statistics</b> - %.1f%% Accuracy</p>"
    "<table vspace=\"4\" cellpadding=\"4\" cellspacing=\"0\" border=\"1\"><tr>"
    "<td width=\"200\" bgcolor=\"%s\">Description</td><td width=\"60\" bgcolor=\"%s\">Count</td>"
    "<td width=\"60\" bgcolor=\"%s\">Percent</td></tr>"
    "<tr><td width=\"200\" bgcolor=\"#FFFFFF\">False Positives</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%d</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%.1f%%</td></tr>"
    "<tr><td width=\"200\" bgcolor=\"#FFFFFF\">False Negatives</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%d</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%.1f%%</td></tr>"
    "<tr><td width=\"200\" bgcolor=\"#FFFFFF\">Total Errors</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%d</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%.1f%%</td></tr>"
    "<tr><td width=\"200\" bgcolor=\"#FFFFFF\">Accurate Classifications</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%d</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%.1f%%</td></tr>"
    "<tr><td width=\"200\" bgcolor=\"#FFFFFF\">Total Email Received</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%d</td>"
    "<td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">%.1f%%</td></tr></table>"
    "False Positives are legitimate messages that were incorrectly classifed as Junk.<p></p>"
    "False Negatives are Junk messages that were incorrectly classified as legitimate.<p></p>";

} // namespace filteranalysis

SystemTime FilterAnalysisInfo::GetStartDate() const { return filteranalysis::ReadDate(PRM_JunkStats_StartDate); }
void FilterAnalysisInfo::SetStartDate(const SystemTime& time)
{
    SetParamString(PRM_JunkStats_StartDate, FormatStatisticsDate(time));
}
SystemTime FilterAnalysisInfo::GetEndDate() const { return filteranalysis::ReadDate(PRM_JunkStats_EndDate); }
void FilterAnalysisInfo::SetEndDate(const SystemTime& time)
{
    SetParamString(PRM_JunkStats_EndDate, FormatStatisticsDate(time));
}

void FilterAnalysisInfo::SetStartDateOnce()
{
    // The raw text is tested because GetStartDate would hide a missing date behind the present
    // time. A stored text that can't be read isn't empty, so it is left as it is.
    if (GetParamString(PRM_JunkStats_StartDate).empty())
        SetStartDate(LocalSystemTimeNow());
}

// The accessors below neither limit nor check a value: a negative count is stored and returned
// unchanged, and only the page limits it.
int32_t FilterAnalysisInfo::GetFilterCount() const { return GetParamInt(PRM_JunkStats_Filter); }
void FilterAnalysisInfo::SetFilterCount(int32_t count) { SetParamInt(PRM_JunkStats_Filter, count); }
int32_t FilterAnalysisInfo::GetRbiCount() const { return GetParamInt(PRM_JunkStats_Rbi); }
void FilterAnalysisInfo::SetRbiCount(int32_t count) { SetParamInt(PRM_JunkStats_Rbi, count); }
int32_t FilterAnalysisInfo::GetFalsePosAvoided() const { return GetParamInt(PRM_JunkStats_FalsePosAvoided); }
void FilterAnalysisInfo::SetFalsePosAvoided(int32_t count) { SetParamInt(PRM_JunkStats_FalsePosAvoided, count); }
int32_t FilterAnalysisInfo::GetJunkCount() const { return GetParamInt(PRM_JunkStats_Junk); }
void FilterAnalysisInfo::SetJunkCount(int32_t count) { SetParamInt(PRM_JunkStats_Junk, count); }
int32_t FilterAnalysisInfo::GetJunkFalsePos() const { return GetParamInt(PRM_JunkStats_JunkFalsePos); }
void FilterAnalysisInfo::SetJunkFalsePos(int32_t count) { SetParamInt(PRM_JunkStats_JunkFalsePos, count); }
int32_t FilterAnalysisInfo::GetJunkFalseNeg() const { return GetParamInt(PRM_JunkStats_JunkFalseNeg); }
void FilterAnalysisInfo::SetJunkFalseNeg(int32_t count) { SetParamInt(PRM_JunkStats_JunkFalseNeg, count); }
int32_t FilterAnalysisInfo::GetUnclassifiedCount() const { return GetParamInt(PRM_JunkStats_Unclassified); }
void FilterAnalysisInfo::SetUnclassifiedCount(int32_t count) { SetParamInt(PRM_JunkStats_Unclassified, count); }
int32_t FilterAnalysisInfo::GetMailCount() const { return GetParamInt(PRM_JunkStats_Mail); }
void FilterAnalysisInfo::SetMailCount(int32_t count) { SetParamInt(PRM_JunkStats_Mail, count); }

void FilterAnalysisInfo::Reset()
{
    // Counting starts afresh from this moment, so the date changes together with the counts.
    // Nothing is committed here; the caller does that.
    SetStartDate(LocalSystemTimeNow());
    SetFilterCount(0);
    SetRbiCount(0);
    SetFalsePosAvoided(0);
    SetJunkCount(0);
    SetJunkFalsePos(0);
    SetJunkFalseNeg(0);
    SetUnclassifiedCount(0);
    SetMailCount(0);
}

FilterAnalysisInfo& GetFilterAnalysisInfo()
{
    // Created on the first call and shared from then on. The object has no fields, so another
    // instance would read and write the same counts.
    static FilterAnalysisInfo info;
    return info;
}

std::string FormatStatisticsDate(const SystemTime& time)
{
    // The last field is a plain number of milliseconds, not a decimal fraction: 5 is written as
    // ".5" and 50 as ".50". The other fields are padded with zeros to a fixed width.
    return Format("%04d-%02d-%02dT%02d:%02d:%02d.%d", time.year, time.month, time.day, time.hour, time.minute,
                  time.second, time.milliseconds);
}

std::string FormatLocalDateTime(const SystemTime& time)
{
    struct tm fields {};
    // struct tm counts years from 1900 and months from 0, so the year 2024 becomes 124 and March,
    // month 3, becomes 2.
    fields.tm_year = time.year - 1900;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    fields.tm_wday = time.dayOfWeek;
    // A negative value says that it isn't known whether daylight saving time applies.
    fields.tm_isdst = -1;
    char date[255] = "";
    char clock[255] = "";
    // strftime returns 0 when the result doesn't fit, and the buffer's contents are then
    // unspecified. Emptying it keeps the text ended properly for Format below.
    if (strftime(date, sizeof date, "%x", &fields) == 0)
        date[0] = '\0';
    if (strftime(clock, sizeof clock, "%X", &fields) == 0)
        clock[0] = '\0';
    return Format("%.400s %.400s", date, clock);
}

std::string BuildRoutingStatisticsHtml(const FilterAnalysisInfo& info)
{
    using filteranalysis::Percent;
    // Limits a count for display only; the stored parameter keeps its negative value.
    auto shown = [](int32_t count) { return std::max<int32_t>(count, 0); };
    const int32_t total = shown(info.GetMailCount());
    const int32_t filter = shown(info.GetFilterCount());
    const int32_t rbi = shown(info.GetRbiCount());
    const int32_t junk = shown(info.GetJunkCount());
    const int32_t unclassified = shown(info.GetUnclassifiedCount());
    const std::string header = GetColorHtml(filteranalysis::kHeaderColor);
    // The period has no stored end: the end date isn't read here. Without a usable start date the
    // present time appears as the start.
    const std::string period = FormatLocalDateTime(info.GetStartDate()) + " to Current";

    std::string html = filteranalysis::kPageStart;
    // Each row's percentage is taken against the mail count on its own, so the four rows above the
    // total need not add up to 100.
    html += FormatStr(filteranalysis::kRoutingTable, period.c_str(), header.c_str(), header.c_str(), header.c_str(),
                      filter, Percent(filter, total), rbi, Percent(rbi, total), junk, Percent(junk, total),
                      unclassified, Percent(unclassified, total), total, 100.0);
    // Needs no limiting, since a count of 0 or below leaves the sentence out.
    if (const int32_t avoided = info.GetFalsePosAvoided(); avoided > 0)
        html += Format(filteranalysis::kAvoided, avoided);

    const int32_t falsePos = shown(info.GetJunkFalsePos());
    const int32_t falseNeg = shown(info.GetJunkFalseNeg());
    const int32_t errors = falsePos + falseNeg;
    // The count stops at 0 but the accuracy doesn't. With 40 messages and 3 errors they are 37 and
    // 92.5; with 10 messages and 12 errors they are 0 and -20.0. Without mail the accuracy is
    // 100.0, even when errors are recorded.
    const int32_t accurate = std::max<int32_t>(total - errors, 0);
    const double accuracy = Percent(total - errors, total);
    // The accuracy is used twice, in the heading and as the percentage of the accurate row, so the
    // two always agree.
    html += FormatStr(filteranalysis::kJunkTable, accuracy, header.c_str(), header.c_str(), header.c_str(), falsePos,
                      Percent(falsePos, total), falseNeg, Percent(falseNeg, total), errors, Percent(errors, total),
                      accurate, accuracy, total, 100.0);
    html += filteranalysis::kPageEnd;
    return html;
}
