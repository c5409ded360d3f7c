// The routing statistics: how received mail was filed since a start date, and how
// often the user corrected the junk decision. Nothing is held here: every count is a
// parameter of [JunkStats], so the counts live in the settings file; saving them is
// the caller's business. The mail download adds to the routing counts, moving and
// training messages to the error counts.
#pragma once

#include "base/SystemTime.h"

#include <cstdint>
#include <string>

class FilterAnalysisInfo {
public:
    // The start date as stored; an empty or unreadable text gives the present local
    // time.
    SystemTime GetStartDate() const;
    // Stored as "yyyy-mm-ddThh:mm:ss.m" (local time, milliseconds without padding).
    void SetStartDate(const SystemTime& time);
    SystemTime GetEndDate() const;
    void SetEndDate(const SystemTime& time);
    // The start date set to now when none is stored yet (the module's first start).
    void SetStartDateOnce();

    int32_t GetFilterCount() const;
    void SetFilterCount(int32_t count);
    int32_t GetRbiCount() const;
    void SetRbiCount(int32_t count);
    int32_t GetFalsePosAvoided() const;
    void SetFalsePosAvoided(int32_t count);
    int32_t GetJunkCount() const;
    void SetJunkCount(int32_t count);
    int32_t GetJunkFalsePos() const;
    void SetJunkFalsePos(int32_t count);
    int32_t GetJunkFalseNeg() const;
    void SetJunkFalseNeg(int32_t count);
    int32_t GetUnclassifiedCount() const;
    void SetUnclassifiedCount(int32_t count);
    int32_t GetMailCount() const;
    void SetMailCount(int32_t count);

    // A new start date (now) and every count 0; the end date stays.
    void Reset();
};

// The program's statistics (the zone module's).
FilterAnalysisInfo& GetFilterAnalysisInfo();

// The text a statistics date is stored as.
std::string FormatStatisticsDate(const SystemTime& time);

// The user's short date and time (the process locale's "%x" and "%X") joined by a
// blank.
std::string FormatLocalDateTime(const SystemTime& time);

// The statistics page: the routing table, the false positives avoided when there
// were any, and the junk table. Negative counts (a hand-edited settings file) show as
// 0; the accuracy follows from the counts shown and falls below 0 when the errors
// outnumber the mail.
std::string BuildRoutingStatisticsHtml(const FilterAnalysisInfo& info);
