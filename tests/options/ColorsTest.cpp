#include "options/Colors.h"

#include "base/Broadcast.h"
#include "base/WinChange.h"
#include "settings/IniFile.h"
#include "settings/ParamTable.h"
#include "settings/ParamsStatics.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <wx/settings.h>

namespace {

std::vector<bool>* g_colourEvents = nullptr;

void RecordColourEvent(wxEvent& event)
{
    g_colourEvents->push_back(static_cast<ParamsChangedEvent&>(event).IsChanged(PRM_Notify_Colors));
}

// Fresh parameters from an INI text, a desktop whose colours the test sets, and a live
// colour manager loaded anew.
class ColorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousSource = SetSystemColourSource([this](int index) {
            auto it = desktop.find(index);
            return it != desktop.end() ? it->second : wxColour(1, 2, 3);
        });
        g_colourEvents = &events;
        m_previousHook = SetBroadcastHook(RecordColourEvent);
    }
    void TearDown() override
    {
        ResetColorMgr();
        SetBroadcastHook(m_previousHook);
        SetSystemColourSource(m_previousSource);
        ResetParams();
        SetIniBuildNumber(0);
    }
    // Loads an INI of that build with the given [Colors] lines.
    void LoadIni(uint32_t build, const std::string& colorLines)
    {
        ResetColorMgr();
        ResetParams();
        const std::string path = testsupport::MakeTempDir("colors") + "/PELBO.INI";
        testsupport::WriteFileText(path, "[Colors]\r\n" + colorLines);
        ASSERT_TRUE(GetParamsStatics().Ini().Read(path));
        GetParamsStatics().Ini().SetPath("");
        BindParams();
        SetIniBuildNumber(build);
    }

    std::map<int, wxColour> desktop = {
        {wxSYS_COLOUR_WINDOW, wxColour(250, 250, 240)},
        {wxSYS_COLOUR_WINDOWTEXT, wxColour(0, 0, 0)},
        {wxSYS_COLOUR_HIGHLIGHT, wxColour(50, 100, 200)},
    };
    std::vector<bool> events;

private:
    SystemColourSource m_previousSource;
    BroadcastHook m_previousHook = nullptr;
};

TEST_F(ColorsTest, TableMatchesItsParameters)
{
    // Colour 48 sits between the status bar's and the headers' parameters; 16-47 follow it.
    EXPECT_EQ(ColorDefs[48].paramId, 398);
    for (int id = 0; id < COLOR_COUNT; ++id) {
        const int expected = id < 16 ? 382 + id : id < 48 ? 399 + (id - 16) : id == 48 ? 398 : 431 + (id - 49);
        EXPECT_EQ(int(ColorDefs[id].paramId), expected) << id;
        EXPECT_STREQ(ParamTable[ColorDefs[id].paramId].section, "Colors") << id;
        EXPECT_EQ(ColorDefs[id].isBase, id <= 10) << id;
    }
}

TEST_F(ColorsTest, DefaultsAndStoredTexts)
{
    LoadIni(PROGRAM_BUILD,
            "TextFG=255,0,0,1\r\n"            // a base colour linked to a colour uses its own RGB
            "StatusBarBG=10,20,30,11\r\n"     // follows the window background
            "MsgListUnread=12,34\r\n"         // missing numbers are 0
            "MsgListUnreadHL=1,2,3,99\r\n"    // a link out of range is no link
            "TabsBG=\r\n");
    EXPECT_EQ(GetColor(4), wxColour(255, 0, 0));          // BrowserDrop default
    EXPECT_EQ(GetColor(0), desktop[wxSYS_COLOUR_WINDOW]); // BrowserBG: "0,0,0,11"
    EXPECT_EQ(GetColor(23), GetColor(0));                 // FoldersBG follows BrowserBG
    EXPECT_EQ(GetColor(7), wxColour(255, 0, 0));
    EXPECT_EQ(GetColorMgr().Get(7).link, 1);
    EXPECT_EQ(GetColor(11), desktop[wxSYS_COLOUR_WINDOW]);
    EXPECT_EQ(GetColorMgr().Get(11).ToText(), "250,250,240,11");
    EXPECT_EQ(GetColor(38), wxColour(12, 34, 0));
    EXPECT_EQ(GetColorMgr().Get(39).link, 0);
    EXPECT_EQ(GetColor(88), wxColour(0, 0, 0));
    EXPECT_EQ(GetColorHtml(86), "#0A2482");  // ArticleAdvisorFG default (10, 36, 130)
    EXPECT_EQ(ColorToHtml(wxColour(255, 1, 171)), "#FF01AB");
}

TEST_F(ColorsTest, DesktopChangeRecoloursLinkedSlotsAndCommits)
{
    LoadIni(PROGRAM_BUILD, "");
    const wxColour before = GetColor(34);  // MsgListBG -> BrowserBG -> window colour
    desktop[wxSYS_COLOUR_WINDOW] = wxColour(20, 20, 20);
    BroadcastSysColourChange();
    EXPECT_NE(GetColor(34), before);
    EXPECT_EQ(GetColor(34), wxColour(20, 20, 20));
    EXPECT_EQ(GetColor(4), wxColour(255, 0, 0));  // own RGB: unchanged
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0]);
    // The stored texts stay as they were: only effective colours changed.
    EXPECT_EQ(GetParamString(PRM_Colors_MsgListBG), "0,0,0,1");
}

TEST_F(ColorsTest, CommitWritesAndNotifiesOnlyOnAChange)
{
    LoadIni(PROGRAM_BUILD, "");
    ColorMgrX copy = GetColorMgr();
    GetColorMgr().Commit(copy);
    EXPECT_TRUE(events.empty());

    ColorEntry red = copy.Get(0);
    red.colour = wxColour(200, 0, 0);
    red.link = 0;
    copy.Set(red, 0);
    EXPECT_EQ(copy.Get(23).colour, wxColour(200, 0, 0));  // followers re-evaluated
    GetColorMgr().Commit(copy);
    EXPECT_EQ(GetColor(23), wxColour(200, 0, 0));
    EXPECT_EQ(GetParamString(PRM_Colors_BrowserBG), "200,0,0,0");
    EXPECT_EQ(GetParamString(PRM_Colors_FoldersBG), "200,0,0,1");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0]);
}

TEST_F(ColorsTest, OldSettingsMigrate)
{
    // Before build 692: the old keys' colours replace differing entries with link 0.
    LoadIni(600, "ArticleQuotedColor=0,0,255\r\nKillColor=128,0,0\r\nBrowserNormalColor=0,0,0\r\n");
    EXPECT_EQ(GetColor(9), wxColour(0, 0, 255));
    EXPECT_EQ(GetParamString(PRM_Colors_TextQuoted), "0,0,255,0");
    EXPECT_EQ(GetColor(55), wxColour(128, 0, 0));
    EXPECT_EQ(GetParamString(PRM_Colors_FiltersKill), "128,0,0,0");
    // Equal to the old value: left linked and unwritten.
    EXPECT_EQ(GetColorMgr().Get(2).link, 13);
    EXPECT_EQ(GetParamString(PRM_Colors_BrowserFG), "0,0,0,13");
    // Quoted-text colours follow the migrated quote colour.
    EXPECT_EQ(GetColor(65), wxColour(0, 0, 255));

    // Builds 692-777: a quote colour equal to TextQuoted's with link 0 becomes link 9.
    LoadIni(700, "TextQuoted=51,51,203,0\r\nBodyQuoted=51,51,203,0\r\nEditorQuoted=1,1,1,0\r\n");
    EXPECT_EQ(GetColorMgr().Get(65).link, 9);
    EXPECT_EQ(GetParamString(PRM_Colors_BodyQuoted), "51,51,203,9");
    EXPECT_EQ(GetColorMgr().Get(75).link, 0);

    LoadIni(800, "TextQuoted=51,51,203,0\r\nBodyQuoted=51,51,203,0\r\n");
    EXPECT_EQ(GetColorMgr().Get(65).link, 0);
    EXPECT_EQ(GetParamString(PRM_Colors_BodyQuoted), "51,51,203,0");
}

} // namespace
