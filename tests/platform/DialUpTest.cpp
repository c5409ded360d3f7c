// The dial-up layer: the system's backend here says dial-up is unavailable and does
// nothing, and dial parameters are cut to their fields' sizes on character boundaries.
#include "platform/CodePage.h"
#include "platform/DialUp.h"

#include <gtest/gtest.h>

#include <string>

TEST(DialUpTest, TheSystemsBackendIsUnavailableAndDialsNothing)
{
    platform::DialUpBackend& backend = platform::GetDialUpBackend();
    EXPECT_FALSE(backend.IsAvailable());
    EXPECT_FALSE(backend.KeepsCredentialsPerEntry());
    std::vector<platform::DialUpConnection> connections{{1, "stale"}};
    EXPECT_NE(backend.EnumConnections(connections), 0);
    EXPECT_TRUE(connections.empty());
    uint64_t handle = 9;
    EXPECT_EQ(backend.Dial(platform::DialUpParams(), {}, handle), platform::kDialUpMissing);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(backend.EntryDialog(""), platform::kDialUpMissing);
    EXPECT_TRUE(backend.ListWindows().empty());
}

TEST(DialUpTest, ParametersAreCutToTheirFieldsOnCharacterBoundaries)
{
    const unsigned previous = platform::CodePage::SetActiveForTest(65001);
    platform::DialUpParams params;
    // 255 ASCII bytes, then a two-byte character that would end past the limit.
    params.entry = std::string(255, 'e') + "\xC3\xA9";
    params.password = std::string(256, 'p');
    params.domain = "CORPORATION-DOMAIN";
    params.Clip();
    platform::CodePage::SetActiveForTest(previous);
    EXPECT_EQ(params.entry, std::string(255, 'e'));
    EXPECT_EQ(params.password.size(), 256u);
    EXPECT_EQ(params.domain, "CORPORATION-DOM");
}
