/*
 * Checks how the date and time pattern is built, and that the shared formatter drops its pattern
 * on a setting change and builds it again on the next Get().
 */
#include "base/IntlSettings.h"
#include "base/WinChange.h"
#include "browser/framework/DateFmt.h"

#include <gtest/gtest.h>

namespace datefmttest {

TEST(DateFmtTest, ThePatternIsBuiltOnceAndAgainAfterASettingChange)
{
    EXPECT_EQ(BuildDatePattern("yyyyMMdd"), "yyyyMMdd");
    const std::string pattern = BuildDatePattern(nullptr);
    // The locale's short date, then the time in the locale's clock.
    EXPECT_EQ(pattern.rfind(IntlShortDate(), 0), 0u);
    EXPECT_NE(pattern.find(IntlTimeFormat() == 1 ? "H" : "h"), std::string::npos);
    EXPECT_NE(pattern.find("mm"), std::string::npos);

    DateFmt& fmt = DateFmt::Instance();
    EXPECT_EQ(DateFmt::Get(), pattern);
    EXPECT_TRUE(fmt.IsBuilt());
    // The broadcast leaves the formatter without a pattern; nothing is rebuilt until Get() asks
    // for it.
    BroadcastSettingChange(nullptr);
    EXPECT_FALSE(fmt.IsBuilt());
    EXPECT_EQ(DateFmt::Get(), pattern);
    EXPECT_TRUE(fmt.IsBuilt());
}

} // namespace
