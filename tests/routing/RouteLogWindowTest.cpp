// The route log window under Xvfb over logs of both index kinds: rows newest first,
// junk hidden and shown again, the date column's direction and arrow, the outgoing
// mark, the Rule and Folder texts, a record added by a mail worker refreshing the
// list (a junk one not while junk is hidden), going to a message and opening its
// explanation, and the state a window closed and opened again keeps.
#include "routing/log/RouteLogWindow.h"

#include "addressbook/windows/ContactHtmlDialog.h"
#include "content/MsgFields.h"
#include "routing/ZabHelper.h"
#include "routing/log/RouterLogMgr.h"
#include "settings/DataDirectory.h"
#include "settings/ParamsStatics.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlNodeObj.h"
#include "store/IniSave.h"
#include "tests/routing/RoutingTestSupport.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/ShippedLocales.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/AppCommands.h"
#include "ui/Resources.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <thread>
#include <wx/checkbox.h>
#include <wx/menu.h>

namespace routelogwindowtest {

using routingtest::TestFolders;
using routingtest::TestZones;

SystemTime At(int hour, int minute, int second, int ms)
{
    SystemTime t;
    t.year = 2009;
    t.month = 5;
    t.day = 12;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.milliseconds = ms;
    return t;
}

class RouteLogWindowTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("routelogwindow");
        testsupport::WriteFileText(m_dir + "/PELBO.INI", testsupport::Crlf("[Profile]\nBuild=32.1218\n"));
        ResetParams();
        InstallIniFileWriter();
        InitProgramPaths(m_program, m_dir.c_str());
        uitest::UseBuiltArchive();
        // The lists' pictures are read through the archive access.
        m_access = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        layouts.Load();
        GetWindowLayoutManager().SetDocument(&layouts);
        SetParamBool(PRM_EMailFilters_LogFast, true);
        // The program's zone manager names the Junk folder by its path too.
        zones.names["00000099"] = "Junk";
        log = std::make_unique<RouterLogMgr>(GetParam());
        log->SetLogDir(m_dir + "/log");
        log->SetClock([this] { return now; });
        m_previousOpener = SetRouteLogMessageOpener([this](const std::string& id, FolderId folder) {
            opened.emplace_back(id, folder);
        });
    }
    void TearDown() override
    {
        CloseRouteLogWindow();
        uitest::Pump();
        SetRouteLogMessageOpener(m_previousOpener);
        SetMessageBoxHook(nullptr);
        GetWindowLayoutManager().SetDocument(nullptr);
        log.reset();
        Resources::SetArchiveAccess(m_access);
        ResetParams();
    }

    // A record as routing or the out-box makes it, added at the time.
    void Add(const std::string& id, const std::string& subject, int rule, const SystemTime& when,
             const std::string& folder = "00000010", const char* rulematch = nullptr,
             const std::string& from = "Ann <ann@example.org>")
    {
        MsgFields fields;
        fields.Add("Message-ID", id);
        fields.Add("Subject", subject);
        fields.Add("From", from);
        InitXmlLibrary();
        xmlNodePtr record = xmlNewNode(nullptr, BAD_CAST "routeinfo");
        if (rulematch) {
            xmlNodePtr rbi = xmlNewChild(record, nullptr, BAD_CAST "rbi", nullptr);
            XmlSetAttrString(rbi, "rulematch", rulematch);
        }
        WriteRouteLogRecord(record, rule, when, folder, fields);
        now = when;
        log->AddRecord(record);
    }
    void AddFour()
    {
        Add("<a@x>", "first", RLR_Rbi, At(9, 0, 0, 0), "00000010", "Sender");
        Add("<b@x>", "second", RLR_JunkFilter, At(9, 1, 0, 0));
        Add("<c@x>", "third", RLR_Outgoing, At(9, 2, 0, 0), "00000077");
        Add("<d@x>", "fourth", RLR_EmailFilters, At(9, 3, 0, 0), "00000011");
    }

    RouteLogDlg* Open()
    {
        ShowRouteLogWindow(*log);
        RouteLogDlg* window = GetRouteLogWindow();
        EXPECT_NE(window, nullptr);
        return window;
    }
    // The list of the open window, as its user sees it.
    PropNameListCtrl* List() const
    {
        RouteLogDlg* window = GetRouteLogWindow();
        if (!window)
            return nullptr;
        return window->GetIdxList() ? static_cast<PropNameListCtrl*>(window->GetIdxList())
                                    : static_cast<PropNameListCtrl*>(window->GetXmlList());
    }
    std::string Cell(long row, int column) const { return WxToAnsi(List()->OnGetItemText(row, column)); }
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> cells;
        for (long row = 0; row < List()->GetItemCount(); ++row)
            cells.push_back(Cell(row, column));
        return cells;
    }
    void ClickColumn(int column)
    {
        if (RouteLogDlg* window = GetRouteLogWindow(); window && window->GetIdxList())
            window->GetIdxList()->ColumnClick(column);
        else if (window)
            window->GetXmlList()->ColumnClick(column);
    }
    void ShowJunk(bool on) { uitest::TickIn(GetRouteLogWindow(), RouteLogDlg::ID_SHOW_JUNK, on); }
    long Selected() const { return List()->GetNextSelected(-1); }

    TestFolders folders;
    TestZones zones;
    ZabHelper layouts;
    std::unique_ptr<RouterLogMgr> log;
    SystemTime now = At(9, 0, 0, 0);
    std::vector<std::pair<std::string, FolderId>> opened;

private:
    std::string m_dir;
    const std::string m_program = ProgramFilePath();
    testsupport::ScopedProgramPaths m_paths;
    RouteLogMessageOpener m_previousOpener;
    Resources::ArchiveAccess* m_access = nullptr;
};

TEST_P(RouteLogWindowTest, RowsNewestFirstWithTheirTextsAndJunkHiddenOnRequest)
{
    AddFour();
    RouteLogDlg* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->GetSize(), wxSize(794, 568));
    EXPECT_TRUE(window->GetCheck(RouteLogDlg::ID_SHOW_JUNK));
    EXPECT_EQ(WxToAnsi(List()->GetName()), "RouteLogListCtrl");
    EXPECT_EQ(Column(1), (std::vector<std::string>{"fourth", "third", "second", "first"}));
    EXPECT_EQ(Column(4), (std::vector<std::string>{"Email Filters", "Outgoing", "Junk Filter", "RBI - Sender"}));
    // Folder ids as names; one the zones do not know stays an id.
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Family", "00000077", "Junk", "Work"}));
    EXPECT_EQ(Cell(0, 2), "Ann");
    EXPECT_EQ(Selected(), 0);
    // Only the sent message has a picture: the outgoing mark.
    std::vector<int> images;
    for (long row = 0; row < List()->GetItemCount(); ++row)
        images.push_back(List()->OnGetItemImage(row));
    EXPECT_EQ(images, (std::vector<int>{-1, 2, -1, -1}));
    uitest::Screenshot(window, "DLG_ROUTE_LOG");

    ShowJunk(false);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"fourth", "third", "first"}));
    ShowJunk(true);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"fourth", "third", "second", "first"}));
}

// The log keeps the fields as the mail had them: the list shows their encoded words
// decoded, in whatever charset, every character as sent.
TEST_P(RouteLogWindowTest, EncodedSubjectsAndAuthorsShowDecoded)
{
    testsupport::ShippedLocales locales(65001);
    const struct {
        const char* subject;  // as the mail had them
        const char* from;
        const char* shownSubject;
        const char* shownAuthor;
    } mails[] = {
        {"=?KOI8-R?B?79Teo9Qg2sEgzcHK?=", "=?KOI8-R?B?68HSzCDp18HOz9c=?= <karl@example.ru>", "Отчёт за май",
         "Карл Иванов"},
        {"=?ISO-2022-JP?B?GyRCMnE1RCRONUQ7dk8/GyhC?=", "=?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?= <y@example.jp>",
         "会議の議事録", "山田太郎"},
        {"Re: =?UTF-32?B?//4AAOVlAAAsZwAAIAAAAEL2AQA=?=", "=?utf-16?B?//7JAG0AaQBsAGkAZQAgADom?= <e@example.fr>",
         "Re: 日本 🙂", "Émilie ☺"},
        {"Grüße aus Köln", "\"Jörg M.\" <j@example.de>", "Grüße aus Köln", "Jörg M."},
    };
    for (size_t i = 0; i < std::size(mails); ++i)
        Add("<m" + std::to_string(i) + "@x>", mails[i].subject, RLR_Rbi, At(10, int(i), 0, 0), "00000010", "Sender",
            mails[i].from);
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(List()->GetItemCount(), long(std::size(mails)));
    for (size_t i = 0; i < std::size(mails); ++i) {
        const long row = long(std::size(mails) - 1 - i);  // newest first
        EXPECT_EQ(std::string(List()->OnGetItemText(row, 1).ToUTF8()), mails[i].shownSubject);
        EXPECT_EQ(std::string(List()->OnGetItemText(row, 2).ToUTF8()), mails[i].shownAuthor);
    }
}

TEST_P(RouteLogWindowTest, TheDateColumnTurnsRoundAndItsArrowFollows)
{
    AddFour();
    Open();
    EXPECT_EQ(List()->GetColumnImage(0), 1);  // descending
    ClickColumn(0);
    EXPECT_EQ(List()->GetColumnImage(0), 0);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"first", "second", "third", "fourth"}));
    ClickColumn(0);
    EXPECT_EQ(List()->GetColumnImage(0), 1);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"fourth", "third", "second", "first"}));
}

TEST_P(RouteLogWindowTest, ARecordAddedByAWorkerRefreshesTheListButAHiddenJunkRecordDoesNot)
{
    AddFour();
    Open();
    ShowJunk(false);
    List()->ClearSelection();
    List()->SetRowSelected(2, true);
    std::thread junk([this] { Add("<e@x>", "more junk", RLR_JunkFilter, At(9, 4, 0, 0)); });
    junk.join();
    uitest::Pump(200);
    EXPECT_EQ(List()->GetItemCount(), 3);
    EXPECT_EQ(Selected(), 2);  // not refreshed: the selection stays
    std::thread mail([this] { Add("<f@x>", "news from work", RLR_Rbi, At(9, 5, 0, 0), "00000010", "Sender"); });
    mail.join();
    ASSERT_TRUE(uitest::PumpUntil([this] { return List()->GetItemCount() == 4; }));
    EXPECT_EQ(Cell(0, 1), "news from work");
    EXPECT_EQ(Selected(), 0);
}

TEST_P(RouteLogWindowTest, GoingToTheMessageAndOpeningItsExplanation)
{
    AddFour();
    Open();
    // The junk record's message is in the Junk folder, the others in their folder.
    List()->ClearSelection();
    List()->SetRowSelected(2, true);
    uitest::ClickIn(GetRouteLogWindow(), RouteLogDlg::ID_SHOW_MESSAGE);
    List()->ClearSelection();
    List()->SetRowSelected(0, true);
    // The context menu's first command does the same.
    SetRouteLogMenuRunner([](wxWindow* list, wxMenu& menu, const wxPoint&) {
        EXPECT_EQ(menu.FindItemByPosition(0)->GetId(), CM_ROUTELOGSHOWMESSAGE);
        EXPECT_EQ(menu.FindItemByPosition(1)->GetId(), CM_ARTICLEANALYZE);
        wxCommandEvent command(wxEVT_MENU, CM_ROUTELOGSHOWMESSAGE);
        list->GetEventHandler()->ProcessEvent(command);
    });
    static_cast<PropNameListCtrl*>(List())->SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, 0);
    SetRouteLogMenuRunner(nullptr);
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, FolderId>>{{"<b@x>", 0x99}, {"<d@x>", 0x11}}));

    // The explanation of the selected row's record; after its day was pruned there
    // is no record to explain.
    std::vector<std::string> pages;
    SetMessageBoxHook([&pages](const MessageBoxRequest& request) {
        if (auto* dialog = dynamic_cast<ContactHtmlDialog*>(request.parent)) {
            pages.push_back(WxToAnsi(dialog->GetView()->ToText()));
            EXPECT_EQ(WxToAnsi(dialog->GetTitle()), "Filter and Routing Explanation");
            EXPECT_EQ(request.helpId, 13294);
        }
        return int(ID_RESULT_OK);
    });
    uitest::ClickIn(GetRouteLogWindow(), RouteLogDlg::ID_EXPLAIN);
    // A day later the old day's file is pruned.
    SystemTime nextDay = At(9, 0, 0, 0);
    nextDay.day = 13;
    Add("<late@x>", "late", RLR_Rbi, nextDay);
    ASSERT_TRUE(std::filesystem::remove(log->DayFilePath("2009-05-12")));
    uitest::ClickIn(GetRouteLogWindow(), RouteLogDlg::ID_EXPLAIN);
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find("The message routed to Family"), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find("The message would route to the account specific default folder"), std::string::npos)
        << pages[1];
}

TEST_P(RouteLogWindowTest, AWindowClosedAndOpenedAgainKeepsItsState)
{
    AddFour();
    Open();
    ShowJunk(false);
    ClickColumn(1);  // by subject: the binary list keeps its direction, descending
    const std::vector<std::string> sorted = Column(1);
    const std::vector<std::string> expected = GetParam() == XmlLogMgr::IdxXml
                                                  ? std::vector<std::string>{"first", "fourth", "third"}
                                                  : std::vector<std::string>{"third", "fourth", "first"};
    EXPECT_EQ(sorted, expected);
    uitest::ClickIn(GetRouteLogWindow(), wxID_CANCEL);
    EXPECT_EQ(GetRouteLogWindow(), nullptr);
    uitest::Pump();
    // The log let go of the index the window held.
    Open();
    EXPECT_FALSE(GetRouteLogWindow()->GetCheck(RouteLogDlg::ID_SHOW_JUNK));
    EXPECT_EQ(Column(1), sorted);
    // Opening again while open brings the same window forward.
    RouteLogDlg* window = GetRouteLogWindow();
    EXPECT_NE(FindAppCommand(CM_REVIEWRECENTEMAIL), nullptr);
    ShowRouteLogWindow(*log);
    EXPECT_EQ(GetRouteLogWindow(), window);
}

INSTANTIATE_TEST_SUITE_P(IndexKinds, RouteLogWindowTest, ::testing::Values(int(XmlLogMgr::IdxXml),
                                                                           int(XmlLogMgr::IdxBinary)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == XmlLogMgr::IdxXml ? std::string("Xml") : std::string("Binary");
                         });

TEST(RouteLogSortValueTest, MillisecondsSortInOrder)
{
    InitXmlLibrary();
    xmlNodePtr five = xmlNewNode(nullptr, BAD_CAST "logx");
    xmlNodePtr ten = xmlNewNode(nullptr, BAD_CAST "logx");
    XmlSetAttrString(five, "datetime", "2009-05-12T09:00:00.5");
    XmlSetAttrString(ten, "datetime", "2009-05-12T09:00:00.10");
    XmlSetAttrString(five, "junkscore", "7");
    EXPECT_EQ(GetRouteLogSortValue(five, "datetime"), "2009-05-12T09:00:00.005");
    EXPECT_EQ(GetRouteLogSortValue(ten, "datetime"), "2009-05-12T09:00:00.010");
    EXPECT_LT(GetRouteLogSortValue(five, "datetime"), GetRouteLogSortValue(ten, "datetime"));
    EXPECT_EQ(GetRouteLogSortValue(five, "junkscore"), "007");
    EXPECT_EQ(GetRouteLogSortValue(ten, "junkscore"), "000");
    xmlFreeNode(five);
    xmlFreeNode(ten);
}

// Two mails of one subject five and ten milliseconds into a second, sorted by
// subject: over the XML index the date, newest first, orders them to the
// millisecond; the binary list keeps the log's order among equal subjects.
TEST_P(RouteLogWindowTest, TiesOfASortedColumnFollowTheDateToTheMillisecond)
{
    Add("<ten@x>", "same", RLR_Rbi, At(9, 0, 0, 10));
    Add("<five@x>", "same", RLR_Rbi, At(9, 0, 0, 5));
    Add("<other@x>", "another", RLR_Rbi, At(9, 0, 1, 0));
    Open();
    ClickColumn(1);
    const std::vector<std::string> ids = [this] {
        std::vector<std::string> order;
        for (long row = 0; row < List()->GetItemCount(); ++row) {
            std::string id;
            if (RouteLogDlg* window = GetRouteLogWindow(); window->GetXmlList()) {
                id = XmlGetAttrString(window->GetXmlList()->GetRowNode(row), "logid");
            } else {
                xmlNodePtr entry = log->ReadIdxEntry(size_t(row));
                id = XmlGetAttrString(entry, "logid");
                xmlFreeNode(entry);
            }
            order.push_back(id);
        }
        return order;
    }();
    if (GetParam() == XmlLogMgr::IdxXml)
        EXPECT_EQ(ids, (std::vector<std::string>{"<other@x>", "<ten@x>", "<five@x>"}));
    else
        EXPECT_EQ(ids, (std::vector<std::string>{"<ten@x>", "<five@x>", "<other@x>"}));
}

} // namespace routelogwindowtest
