/*
 * Checks how the named message views are loaded from the [ViewFilters] section, looked up by id or
 * menu command, changed, saved and put into menus. Each test first calls LoadIni, which drops the
 * view manager, the keyword maps and the parameters, so that the next use of the manager reads the
 * new text. Entry reads back what the manager has written to the settings. Hooks replace the
 * broadcast and the message box, and their records in events and boxes show whether a change was
 * announced or refused.
 */
#include "filters/MsgViewMgr.h"

#include "base/Broadcast.h"
#include "base/ModalHook.h"
#include "browser/list/MessageListServices.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "shell/frame/DynamicMenu.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/menu.h>

namespace {

// The broadcast hook is a free function, so it reaches the running test's events vector through
// this pointer, which SetUp sets before installing the hook.
std::vector<bool>* g_viewEvents = nullptr;

void RecordViewEvent(wxEvent& event)
{
    auto& changed = static_cast<ParamsChangedEvent&>(event);
    // Records true only when one event carries both notifications, since a changed view list
    // affects the views as well as the menus.
    g_viewEvents->push_back(changed.IsChanged(PRM_Notify_MessageViews) &&
                            changed.IsChanged(PRM_Notify_MenusAndToolbars));
}

class MsgViewMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_viewEvents = &events;
        m_previousHook = SetBroadcastHook(RecordViewEvent);
        // Answers OK and keeps the text id, so a refused change can be told by its message without
        // a dialog opening.
        m_previousBox = SetMessageBoxHook([this](const MessageBoxRequest& r) {
            boxes.push_back(r.textId);
            return int(ID_RESULT_OK);
        });
    }
    void TearDown() override
    {
        // The manager and the keyword maps hold data built from this test's settings and strings,
        // so they are dropped before the next test can use them.
        ResetMsgViewMgr();
        ResetViewKeywords();
        SetMessageBoxHook(m_previousBox);
        SetBroadcastHook(m_previousHook);
        ResetParams();
    }
    // Parameters from an INI text; the view manager and the keyword maps load anew.
    void LoadIni(const std::string& text)
    {
        ResetMsgViewMgr();
        ResetViewKeywords();
        ResetParams();
        const std::string path = testsupport::MakeTempDir("views") + "/PELBO.INI";
        testsupport::WriteFileText(path, text);
        // A failed ASSERT in a helper leaves only the helper; the calling test would carry on.
        ASSERT_TRUE(GetParamsStatics().Ini().Read(path));
        GetParamsStatics().Ini().SetPath("");
        BindParams();
        // Cleared after loading, so that IsModified later reports only what the view manager
        // itself writes.
        GetParamsStatics().Ini().ClearModified();
    }
    // The fallback text tells a missing entry apart from one that is present but empty.
    std::string Entry(int n) { return GetIniString("ViewFilters", "View" + std::to_string(n), "<none>"); }

    // The keywords come first. The four default views have the form name|mode|expression with no
    // id, because ids are given out when the views are loaded.
    testsupport::ScopedStrings strings{{
        {11020, "and"}, {11021, "or"}, {11022, "not"}, {11023, "mark"}, {11024, "read"}, {11028, "kept"},
        {11026, "watched"}, {11029, "marked"},
        {10354, "View %s\nShow %s"}, {10924, "(none)"}, {10988, "(empty)"},
        {10925, "&Unread|-|not read"}, {10926, "&Watched|-|watched"}, {10927, "&Kept|-|kept"},
        {13856, "&Marked|-|marked"}, {14901, "Name %s over %u"}, {14902, "Text %s over %u"},
    }};
    std::vector<bool> events;
    std::vector<uint32_t> boxes;

private:
    BroadcastHook m_previousHook = nullptr;
    MessageBoxHook m_previousBox;
};

TEST_F(MsgViewMgrTest, ANewSettingsFileGetsTheDefaultViews)
{
    LoadIni("");
    const auto& views = GetMsgViewMgrX().Views();
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views[0].DisplayName(), "Unread");
    // Programs are in postfix order and end with 0: "not read" puts the operand 7 first and the
    // operator 1 after it.
    EXPECT_EQ(views[0].filter.program, (std::vector<uint32_t>{7, 1, 0}));
    EXPECT_NE(views[0].id, 0u);
    EXPECT_NE(views[1].id, views[0].id);
    // View0 marks the list as already stored. Without it the defaults are created; with it alone
    // the list stays empty, as the next test shows.
    EXPECT_EQ(Entry(0), "dummy");
    // Saving puts the newly assigned id between the name and the mode.
    EXPECT_EQ(Entry(1), "&Unread|" + std::to_string(views[0].id) + "|-|not read");
    EXPECT_EQ(Entry(5), "<none>");
}

TEST_F(MsgViewMgrTest, EntriesLoadAsWritten)
{
    LoadIni("[ViewFilters]\r\nView0=dummy\r\n");
    EXPECT_TRUE(GetMsgViewMgrX().Views().empty());
    // Reading an entry list that needs no repair must not cause a write.
    EXPECT_FALSE(GetParamsStatics().Ini().IsModified());

    std::string ini = "[ViewFilters]\r\nView0=dummy\r\n"
                      "View1=Mine|*|!read\r\n"           // no id: a fresh one
                      "View2=MINE|77|-|kept\r\n"          // same name: dropped
                      "View3=Both|77|-|read | kept\r\n"   // the expression may hold '|'
                      "View4=Again|77|-|kept\r\n";        // the same id: the first one gets a fresh one
    // Adds 25 more views, V5 to V29, to run past the limit of 20. Mine, Both and Again take three
    // places, so V5 to V21 fill the other 17 and the rest are dropped.
    for (int i = 5; i < 30; ++i)
        ini += "View" + std::to_string(i) + "=V" + std::to_string(i) + "|" + std::to_string(1000 + i) + "|-|read\r\n";
    LoadIni(ini);
    const auto& views = GetMsgViewMgrX().Views();
    ASSERT_EQ(views.size(), 20u);
    EXPECT_EQ(views[0].name, "Mine");
    EXPECT_TRUE(views[0].expressionMode);
    EXPECT_EQ(views[0].expression, "!read");
    EXPECT_NE(views[0].id, 0u);
    EXPECT_EQ(views[1].name, "Both");
    EXPECT_NE(views[1].id, 77u);
    EXPECT_NE(views[1].id, 0u);
    // Only the first three bars separate fields; the one in "read | kept" belongs to the
    // expression and becomes the operator 4 after both operands.
    EXPECT_EQ(views[1].filter.program, (std::vector<uint32_t>{7, 11, 4, 0}));
    // Of two entries with the same id the later one keeps it, so Again still has 77 and Both was
    // renumbered.
    EXPECT_EQ(views[2].id, 77u);
    EXPECT_EQ(views[19].name, "V21");
    // The kept views are saved without gaps as View1 to View20, so V21 is now stored under View20.
    EXPECT_EQ(Entry(21), "<none>");  // the save dropped what was not kept
}

TEST_F(MsgViewMgrTest, LookupsByIdAndCommand)
{
    // "&&" stands for a literal ampersand and a single "&" marks the access key, so the display
    // names are "A&B" and "Kept".
    LoadIni("[ViewFilters]\r\nView0=dummy\r\nView1=A&&B|5|-|read\r\nView2=&Kept|6|-|kept\r\n"
            "[Browser]\r\nDefaultGroupView=&kept\r\nDefaultFolderView=Nothing\r\n");
    // Commands follow list positions, not ids: id 6 is the second view, hence CM_MSGVIEW1 + 1. An
    // unknown id falls back to the command that shows everything.
    EXPECT_EQ(CommandOfView(6), CM_MSGVIEW1 + 1);
    EXPECT_EQ(CommandOfView(99), CM_MSGVIEWALL);
    EXPECT_EQ(GetViewName(5), "A&B");
    EXPECT_EQ(GetViewName(99), "(none)");
    EXPECT_TRUE(GetViewFilter(99).all);
    EXPECT_EQ(GetViewFilter(6).program, (std::vector<uint32_t>{11, 0}));
    EXPECT_TRUE(IsViewCommand(CM_MSGVIEW1 + 1));
    EXPECT_FALSE(IsViewCommand(CM_MSGVIEW1 + 2));
    // Both start at 1 so that a 0 can only come from the call. "&kept" finds "&Kept" regardless of
    // case, and "Nothing" matches no view.
    uint32_t group = 1, folder = 1;
    GetDefaultViews(group, folder);
    EXPECT_EQ(group, 6u);
    EXPECT_EQ(folder, 0u);

    uint32_t id = 99;
    // Command 0 is accepted and selects no view; the 99 set above proves that the id was
    // overwritten.
    EXPECT_TRUE(SelectView(0, id));
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(SelectView(CM_MSGVIEW1 + 1, id));
    EXPECT_EQ(id, 6u);
    EXPECT_EQ(GetMsgViewMgrX().CommandText(CM_MSGVIEW1), "View A&B\nShow A&B");
    // A view command beyond the end of the list still gets a text, with the placeholder in place
    // of a name.
    EXPECT_EQ(GetMsgViewMgrX().CommandText(CM_MSGVIEW1 + 5), "View (empty)\nShow (empty)");
}

TEST_F(MsgViewMgrTest, TheMessageListNamesAndSelectsViewsHere)
{
    LoadIni("[ViewFilters]\r\nView0=dummy\r\nView1=A&&B|5|-|read\r\nView2=&Kept|6|-|kept\r\n");
    MessageListServices& services = GetMessageListServices();
    // Checked before the calls below, because calling an unset callback would end the test run
    // instead of failing one test.
    ASSERT_TRUE(services.viewName && services.viewOfCommand && services.commandOfView);
    EXPECT_EQ(services.viewName(6), "Kept");
    EXPECT_EQ(services.commandOfView(5), CM_MSGVIEW1);
    uint32_t id = 0;
    EXPECT_TRUE(services.viewOfCommand(CM_MSGVIEW1 + 1, id));
    EXPECT_EQ(id, 6u);
}

TEST_F(MsgViewMgrTest, SetViewsStoresOnlyChangesAndRefusesWhatTheEntryWouldCut)
{
    LoadIni("[ViewFilters]\r\nView0=dummy\r\nView1=One|5|-|read\r\n");
    MsgViewMgrX& mgr = GetMsgViewMgrX();
    std::vector<ViewDef> views = mgr.Views();
    // An unchanged list returns false and sends no broadcast, so callers can pass the list back
    // without checking for changes.
    EXPECT_FALSE(mgr.SetViews(views));
    EXPECT_TRUE(events.empty());

    // The text has no id field, so the manager has to assign one when it accepts the view.
    ViewDef added = ViewDef::FromText("Two|*|kept");
    views.push_back(added);
    EXPECT_TRUE(mgr.SetViews(views));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0]);
    EXPECT_NE(mgr.Views()[1].id, 0u);
    EXPECT_EQ(Entry(2), "Two|" + std::to_string(mgr.Views()[1].id) + "|*|kept");

    std::vector<ViewDef> longName = mgr.Views();
    // One view that is too long refuses the whole list; 151 characters are already over the name
    // limit.
    longName[0].name = std::string(151, 'n');
    EXPECT_FALSE(mgr.SetViews(longName));
    std::vector<ViewDef> longText = mgr.Views();
    longText[0].expression = "read";
    // Fifty times the 8 characters of " or read" after "read" make 404, too long for the
    // expression.
    for (int i = 0; i < 50; ++i)
        longText[0].expression += " or read";
    EXPECT_FALSE(mgr.SetViews(longText));
    EXPECT_EQ(boxes, (std::vector<uint32_t>{14901, 14902}));
    EXPECT_EQ(mgr.Views()[0].name, "One");
    // Still the single event from adding Two: refused lists change nothing and announce nothing.
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(MsgViewMgrTest, TheViewMenuIsFilledOncePerGeneration)
{
    LoadIni("[ViewFilters]\r\nView0=dummy\r\nView1=&One|5|-|read\r\nView2=Two|6|-|kept\r\n");
    MsgViewMgrX& mgr = GetMsgViewMgrX();
    auto ids = [](wxMenu& menu) {
        std::vector<int> out;
        for (size_t i = 0; i < menu.GetMenuItemCount(); ++i)
            out.push_back(menu.FindItemByPosition(i)->GetId());
        return out;
    };
    const int sep = wxID_SEPARATOR;

    wxMenu withNoView;
    withNoView.AppendCheckItem(CM_MSGVIEWALL, "No view");
    withNoView.AppendSeparator();
    withNoView.Append(CM_MSGVIEWSELECT, "Choose");
    withNoView.Append(CM_MSGVIEWMANAGE, "Manage");
    withNoView.Append(1, "Other");
    // Each menu has its own counter of the list it was last filled from, so filling one menu does
    // not make another look current.
    int generation = 0;
    mgr.FillMenu(withNoView, generation);
    // The views go in just before the choose command, followed by a separator of their own; the
    // items already there keep their order.
    EXPECT_EQ(ids(withNoView),
              (std::vector<int>{CM_MSGVIEWALL, sep, CM_MSGVIEW1, CM_MSGVIEW1 + 1, sep, CM_MSGVIEWSELECT, CM_MSGVIEWMANAGE, 1}));
    EXPECT_EQ(withNoView.FindItem(CM_MSGVIEW1)->GetItemLabel(), "&One");
    // The help text is the part of the command text before the line break, with the access key
    // mark removed.
    EXPECT_EQ(withNoView.FindItem(CM_MSGVIEW1)->GetHelp(), "View One");

    wxMenu plain;
    plain.Append(CM_MSGVIEWSELECT, "Choose");
    plain.Append(CM_MSGVIEWMANAGE, "Manage");
    int plainGeneration = 0;
    mgr.FillMenu(plain, plainGeneration);
    EXPECT_EQ(ids(plain), (std::vector<int>{CM_MSGVIEW1, CM_MSGVIEW1 + 1, sep, CM_MSGVIEWSELECT, CM_MSGVIEWMANAGE}));

    // A new list: rebuilt once, with the new count.
    std::vector<ViewDef> views = mgr.Views();
    views.pop_back();
    ASSERT_TRUE(mgr.SetViews(views));
    // The changed list makes the stored counter out of date, so the two old items are replaced by
    // one instead of being added to.
    mgr.FillMenu(plain, plainGeneration);
    EXPECT_EQ(ids(plain), (std::vector<int>{CM_MSGVIEW1, sep, CM_MSGVIEWSELECT, CM_MSGVIEWMANAGE}));
    mgr.FillMenu(withNoView, generation);
    EXPECT_EQ(ids(withNoView), (std::vector<int>{CM_MSGVIEWALL, sep, CM_MSGVIEW1, sep, CM_MSGVIEWSELECT, CM_MSGVIEWMANAGE, 1}));
}

// A menu that ends with the manage command is the program's view menu: the dynamic
// menu managers fill it when it opens.
TEST_F(MsgViewMgrTest, TheViewMenuIsOneOfTheDynamicMenus)
{
    LoadIni("[ViewFilters]\r\nView0=dummy\r\nView1=&One|5|-|read\r\n");
    wxMenu menu;
    menu.Append(CM_MSGVIEWSELECT, "Choose");
    menu.Append(CM_MSGVIEWMANAGE, "Manage");
    DynamicMenuMgr* manager = nullptr;
    // Walks the linked managers and stops at the first that claims this menu.
    for (DynamicMenuMgr* m = DynamicMenuMgr::First(); m && !manager; m = m->Next())
        if (m->IsManagedMenu(&menu))
            manager = m;
    ASSERT_NE(manager, nullptr);
    manager->FillMenu(&menu);
    // The second call finds the menu up to date and adds nothing: one view, its separator and the
    // two commands make 4 items.
    manager->FillMenu(&menu);
    EXPECT_EQ(menu.GetMenuItemCount(), 4u);
    EXPECT_EQ(menu.FindItemByPosition(0)->GetId(), CM_MSGVIEW1);
    std::string text;
    EXPECT_TRUE(manager->GetCommandText(CM_MSGVIEW1, text));
    EXPECT_EQ(text, "View One\nShow One");
}

} // namespace
