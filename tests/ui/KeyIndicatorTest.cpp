/*
 * Checks that toggling a key indicator reports the new state to the display hook, stores it in the
 * parameter and returns it, and that the storing works with no hook set. The fixture's hook
 * records each call in a list, which the tests compare with the expected sequence.
 */
#include "ui/KeyIndicator.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class KeyIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook captures this fixture, so it has to be taken out again in TearDown before the
        // object goes away.
        m_previous = SetKeyIndicatorHook([this](int which, bool on) { shown.emplace_back(which, on); });
        m_scrollLock = GetParamBool(PRM_Browser_ScrollLock);
        m_overwrite = GetParamBool(PRM_Message_Overwrite);
    }
    void TearDown() override
    {
        SetKeyIndicatorHook(std::move(m_previous));
        SetParamBool(PRM_Browser_ScrollLock, m_scrollLock);
        SetParamBool(PRM_Message_Overwrite, m_overwrite);
    }
    std::vector<std::pair<int, bool>> shown;

private:
    KeyIndicatorHook m_previous;
    bool m_scrollLock = false, m_overwrite = false;
};

TEST_F(KeyIndicatorTest, ToggleShowsTheOppositeAndStoresIt)
{
    // The state to reverse is the last argument; the test never sets the parameter beforehand.
    EXPECT_TRUE(ToggleKeyIndicator(KEY_INDICATOR_OVERWRITE, PRM_Message_Overwrite, false));
    EXPECT_TRUE(GetParamBool(PRM_Message_Overwrite));
    EXPECT_FALSE(ToggleKeyIndicator(KEY_INDICATOR_SCROLL_LOCK, PRM_Browser_ScrollLock, true));
    EXPECT_FALSE(GetParamBool(PRM_Browser_ScrollLock));
    SetKeyIndicator(KEY_INDICATOR_SCROLL_LOCK, true);
    ClearKeyIndicator(KEY_INDICATOR_SCROLL_LOCK);  // leaves the pane as it is
    // Three entries for four calls, since the clear adds none.
    const std::vector<std::pair<int, bool>> expected = {{1, true}, {0, false}, {0, true}};
    EXPECT_EQ(expected, shown);
}

TEST_F(KeyIndicatorTest, NothingHappensWithoutADisplay)
{
    SetKeyIndicatorHook(nullptr);
    EXPECT_TRUE(ToggleKeyIndicator(KEY_INDICATOR_OVERWRITE, PRM_Message_Overwrite, false));
    EXPECT_TRUE(GetParamBool(PRM_Message_Overwrite));
    EXPECT_TRUE(shown.empty());
}

} // namespace
