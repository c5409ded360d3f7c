// The retry settings' preview of the waits: the numbers a user reads before confirming
// are the ones the task channels wait after each failure.
#include "options/OptionPages.h"
#include "settings/ParamValues.h"
#include "settings/ParamsStatics.h"
#include "tasks/TaskChannel.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// With method 1 the expected numbers fit (failures × factor) ^ exponent, cut to whole seconds: the
// second failure gives (2 × 5) ^ 1.5 = 31.6, listed as 31. Method 0 repeats the fixed period.
TEST(RetryPreviewTest, ThePreviewListsTheWaitsOfTheFirstTwentyFailures)
{
    const struct {
        RetrySettings settings;
        const char* begins;
    } cases[] = {
        {{1, 60, 5.0, 1.5}, "11 31 58 89 125 "},
        {{0, 60, 5.0, 1.5}, "60 60 60 60 60 60 60 60 60 60 60 60 60 60 60 60 60 60 60 60"},
        {{1, 60, 1.0, 1.0}, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"},
    };
    for (const auto& c : cases) {
        std::string preview = RetryPreviewText(c.settings);
        EXPECT_EQ(preview.rfind(c.begins, 0), 0u) << preview;
        // Twenty numbers, one blank between each.
        std::istringstream words(preview);
        int count = 0;
        // Extraction skips runs of blanks, so a doubled blank would not change this count; the
        // search below catches it.
        for (std::string word; words >> word;)
            ++count;
        EXPECT_EQ(count, 20) << preview;
        EXPECT_EQ(preview.find("  "), std::string::npos);
    }
}

TEST(RetryPreviewTest, ThePreviewAndTheChannelsWaitAlikeForTheSameSettings)
{
    // The last settings give 100 ^ 5 = 10,000,000,000 at the first failure, more than 32 bits
    // hold, so both sides must also agree on oversized waits.
    for (RetrySettings settings :
         {RetrySettings{1, 60, 2.5, 2.0}, RetrySettings{0, 90, 5.0, 1.5}, RetrySettings{1, 60, 100.0, 5.0}}) {
        // RetryDelaySeconds takes only the failure count, so the settings must be in the
        // parameters before it is called.
        SetParamInt(PRM_Online_RetryMethod, settings.method);
        SetParamInt(PRM_Online_RetryFixedPeriod, settings.fixedPeriod);
        SetParamReal(PRM_Online_RetryPeriodFactor, settings.factor);
        SetParamReal(PRM_Online_RetryPeriodExponent, settings.exponent);
        std::string waited;
        for (uint32_t failures = 1; failures <= 20; ++failures)
            waited += (failures > 1 ? " " : "") + std::to_string(RetryDelaySeconds(failures));
        EXPECT_EQ(RetryPreviewText(settings), waited);
    }
    // Parameters outlive the test and would reach later ones.
    ResetParams();
}

} // namespace
