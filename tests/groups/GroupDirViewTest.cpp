#include "groups/GroupDirView.h"

#include "base/LanguageWords.h"
#include "groups/GroupDirData.h"
#include "settings/ProgramPaths.h"
#include "tasks/TaskMgr.h"
#include "platform/CodePage.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/ShippedLocales.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace groupdirviewtest {

// Three servers: alpha and beta were last asked at 400, gamma never.
ServerIndex ThreeServers(std::set<uint32_t> excluded = {})
{
    ServerIndex servers;
    servers.Add(1, "alpha", 400);
    servers.Add(2, "beta", 400);
    servers.Add(3, "gamma", 0);
    servers.BuildDirect();
    for (int i = 0; i < servers.Count(); ++i)
        servers.At(i).included = !excluded.count(servers.At(i).uid);
    return servers;
}

// A row as the windows see it: "name | servers | description", with " !" when the
// row could not name all its servers.
std::vector<std::string> Texts(const GroupIndex& index)
{
    std::vector<std::string> out;
    for (int i = 0; i < index.RowCount(); ++i) {
        const GroupDirRowText row = index.GetRow(i);
        out.push_back(row.name + " | " + row.servers + " | " + row.description + (row.incomplete ? " !" : ""));
    }
    return out;
}

std::unique_ptr<GroupExpnAnalyzer> Compile(const std::string& query)
{
    auto analyzer = std::make_unique<GroupExpnAnalyzer>();
    GFLTParser parser(*analyzer);
    std::string error;
    EXPECT_TRUE(parser.ParseInto(query, error)) << query << ": " << error;
    return analyzer;
}

class GroupDirRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("groupdir-rows");
        SetHomeDirectory(m_dir + "/");
        m_data = std::make_unique<GroupDirData>([](ServerIndex&) {});
        // uid, name, description, first seen
        Merge(1, "alt.old", "old one", 100);
        Merge(2, "alt.old", "", 399);
        Merge(1, "comp.new", "new on alpha", 400);
        Merge(2, "comp.new", "", 100);
        Merge(1, "misc.desc", "plain", 100);
        Merge(2, "misc.desc", "special topic", 100);
        Merge(3, "misc.desc", "", 100);
        Merge(3, "sci.only", "three", 100);
        Merge(9, "zz.unknown", "a server nobody configured", 100);
    }

    void Merge(uint32_t uid, const char* name, const char* description, uint32_t seen)
    {
        m_data->MergeGroup(uid, name, description, seen, false);
    }

    // Builds from old (an empty set when null) and returns the new set.
    GroupIndex Build(bool newOnly, bool perServer, ServerIndex servers, const char* query = nullptr,
                     const GroupIndex* old = nullptr, RowMap* map = nullptr)
    {
        GroupRowRequest request;
        request.newOnly = newOnly;
        request.perServer = perServer;
        request.servers = servers;
        if (query)
            request.expression = Compile(query);
        GroupIndex empty;
        GroupIndex built;
        RowMap ownMap;
        EXPECT_TRUE(m_data->BuildRows(request, old ? *old : empty, built, map ? *map : ownMap, [] { return false; }));
        return built;
    }

    testsupport::ScopedStrings m_words{{{WORD_AND, "and"}, {WORD_OR, "or"}, {WORD_NOT, "not"}}};
    testsupport::ScopedProgramPaths m_paths;
    std::string m_dir;
    std::unique_ptr<GroupDirData> m_data;
};

TEST_F(GroupDirRowsTest, ModesFiltersAndExpressionsChooseTheRows)
{
    using Rows = std::vector<std::string>;
    struct Case {
        const char* what;
        bool newOnly;
        bool perServer;
        std::set<uint32_t> excluded;
        const char* query;
        Rows rows;
    };
    const Case cases[] = {
        {"one row per group, servers in uid order, the first server's description",
         false, false, {}, nullptr,
         {"alt.old | alpha, beta | old one", "comp.new | alpha, beta | new on alpha",
          "misc.desc | alpha, beta, gamma | plain", "sci.only | gamma | three"}},
        {"one row per server; a server without description shows none",
         false, true, {}, nullptr,
         {"alt.old | alpha | old one", "alt.old | beta | ", "comp.new | alpha | new on alpha", "comp.new | beta | ",
          "misc.desc | alpha | plain", "misc.desc | beta | special topic", "misc.desc | gamma | ",
          "sci.only | gamma | three"}},
        // comp.new was listed by alpha in its last retrieval (400), alt.old just
        // before it (399); gamma was never asked, so all of its groups are new.
        // misc.desc stands for gamma, which has no description: the first one in the
        // group's list (the newest entry first) shows.
        {"new only: listed in the last retrieval or later; the row still names every server",
         true, false, {}, nullptr,
         {"comp.new | alpha, beta | new on alpha", "misc.desc | alpha, beta, gamma | special topic",
          "sci.only | gamma | three"}},
        {"new only, per server", true, true, {}, nullptr,
         {"comp.new | alpha | new on alpha", "misc.desc | gamma | ", "sci.only | gamma | three"}},
        {"an excluded server gives no rows of its own", false, true, {2}, nullptr,
         {"alt.old | alpha | old one", "comp.new | alpha | new on alpha", "misc.desc | alpha | plain",
          "misc.desc | gamma | ", "sci.only | gamma | three"}},
        // Through beta: beta's description is empty, so the first one there is shows.
        {"an excluded server is still named where the group passes through another", false, false, {1}, nullptr,
         {"alt.old | alpha, beta | old one", "comp.new | alpha, beta | new on alpha",
          "misc.desc | alpha, beta, gamma | special topic", "sci.only | gamma | three"}},
        {"an expression on one server's description, per server: that server's row only", false, true, {},
         "special", {"misc.desc | beta | special topic"}},
        {"the same in one row: nothing while another server comes first", false, false, {}, "special", {}},
        {"the same in one row: the whole group once that server comes first", false, false, {1}, "special",
         {"misc.desc | alpha, beta, gamma | special topic"}},
        {"an expression on the name keeps every server", false, true, {}, "comp*",
         {"comp.new | alpha | new on alpha", "comp.new | beta | "}},
        {"three terms", false, false, {}, "misc or (only and not three)",
         {"misc.desc | alpha, beta, gamma | plain", "sci.only | gamma | three"}},
        {"every server excluded", false, false, {1, 2, 3}, nullptr, {}},
    };
    for (const Case& c : cases) {
        const GroupIndex built = Build(c.newOnly, c.perServer, ThreeServers(c.excluded), c.query);
        EXPECT_EQ(Texts(built), c.rows) << c.what;
    }
}

TEST_F(GroupDirRowsTest, AGroupOnMoreServersThanBitsIsOneIncompleteRowNamingItsFirstQualifyingServer)
{
    ServerIndex servers;
    for (uint32_t uid = 1; uid <= 30; ++uid)
        servers.Add(uid, "s" + std::to_string(uid), 0);
    servers.BuildDirect();
    servers.At(0).included = false;  // s1 names the group, but it does not qualify there
    for (uint32_t uid = 1; uid <= 30; ++uid)
        Merge(uid, "b.everywhere", "", 100);
    Merge(5, "a.two", "", 100);
    Merge(6, "a.two", "", 100);

    const GroupIndex built = Build(false, false, servers);
    int everywhere = -1;
    for (int i = 0; i < built.RowCount(); ++i)
        if (built.GetRow(i).name == "b.everywhere")
            everywhere = i;
    ASSERT_GE(everywhere, 1);
    // The groups before it took bits first; its 30 servers no longer fit in 29.
    EXPECT_EQ(Texts(built)[0], "a.two | s5, s6 | ");
    EXPECT_EQ(Texts(built)[size_t(everywhere)], "b.everywhere | s2 |  !");
    std::set<uint32_t> uids;
    built.RowServerUids(everywhere, uids);
    EXPECT_EQ(uids, std::set<uint32_t>{2});
    EXPECT_EQ(built.RowKey(everywhere), "b.everywhere,2");
    // Per server, every server has its own row and nothing is incomplete.
    const GroupIndex perServer = Build(false, true, servers);
    int rowsOfGroup = 0;
    for (int i = 0; i < perServer.RowCount(); ++i) {
        const GroupDirRowText row = perServer.GetRow(i);
        EXPECT_EQ(row.incomplete, 0);
        rowsOfGroup += row.name == "b.everywhere";
    }
    EXPECT_EQ(rowsOfGroup, 29);
}

TEST_F(GroupDirRowsTest, TheRowMapAndRowKeysFollowRowsAcrossARebuild)
{
    const GroupIndex perServer = Build(false, true, ThreeServers());
    ASSERT_EQ(perServer.RowCount(), 8);
    const std::string betaKey = perServer.RowKey(5);
    EXPECT_EQ(betaKey, "misc.desc,2");
    EXPECT_EQ(perServer.FindRow(betaKey), 5);

    // A new group sorts first, beta is excluded, and AAA.NEW's case does not matter
    // to the order.
    Merge(1, "AAA.new", "", 100);
    RowMap map;
    const GroupIndex rebuilt = Build(false, true, ThreeServers({2}), nullptr, &perServer, &map);
    ASSERT_EQ(map.GetCount(), 8);
    const std::vector<int32_t> expected = {1, -1, 2, -1, 3, -1, 4, 5};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(map.Get(i), expected[size_t(i)]) << "old row " << i;
    EXPECT_EQ(rebuilt.FindRow(perServer.RowKey(4)), 3);
    EXPECT_EQ(rebuilt.FindRow(betaKey), -1);
    EXPECT_EQ(rebuilt.FindRow("MISC.DESC,3"), 4);

    // From one row per server to one row per group: a row follows its group when the
    // group's row stands for the same server.
    RowMap toOneRow;
    const GroupIndex oneRow = Build(false, false, ThreeServers(), nullptr, &rebuilt, &toOneRow);
    EXPECT_EQ(Texts(oneRow)[0], "AAA.new | alpha | ");
    EXPECT_EQ(toOneRow.Get(0), 0);   // AAA.new, alpha
    EXPECT_EQ(toOneRow.Get(3), 3);   // misc.desc, alpha
    EXPECT_EQ(toOneRow.Get(4), -1);  // misc.desc, gamma: the group's row stands for alpha
    EXPECT_EQ(oneRow.FindRow(oneRow.RowKey(3)), 3);
}

TEST_F(GroupDirRowsTest, OutOfRangeRowsAndMalformedKeysFindNothing)
{
    const GroupIndex built = Build(false, true, ThreeServers());
    const GroupDirRowText none = built.GetRow(built.RowCount());
    EXPECT_TRUE(none.name.empty() && none.servers.empty() && none.description.empty());
    EXPECT_EQ(none.incomplete, 0);
    EXPECT_EQ(built.GetRow(-1).name, "");
    EXPECT_EQ(built.RowKey(-1), "");
    std::set<uint32_t> uids;
    built.RowServerUids(99, uids);
    EXPECT_TRUE(uids.empty());
    for (const char* key : {"", "alt.old", "alt.old,", ",1", "alt.old,x1", "alt.old,1x", "alt.old,99999999999",
                            "alt.ol,1", "alt.old,3"})
        EXPECT_EQ(built.FindRow(key), -1) << key;
    EXPECT_EQ(built.FindRow("alt.old,1"), 0);
}

TEST_F(GroupDirRowsTest, ASupersededBuildStopsAtItsCheckpointsAndLeavesNoTraces)
{
    const GroupIndex perServer = Build(false, true, ThreeServers());
    const GroupIndex oneRow = Build(false, false, ThreeServers());
    // Before sorting, after sorting, after the rows were made.
    for (int checkpoint = 1; checkpoint <= 3; ++checkpoint) {
        GroupRowRequest request;
        request.perServer = true;
        request.servers = ThreeServers();
        GroupIndex built;
        RowMap map;
        int asked = 0;
        EXPECT_FALSE(m_data->BuildRows(request, perServer, built, map, [&] { return ++asked == checkpoint; }));
        EXPECT_EQ(asked, checkpoint);
    }
    // No row number of the abandoned builds is left in the directory to misplace the
    // rows of the next one.
    // (Alpha is left out: the rows of beta, which the abandoned builds numbered, must
    // not claim the old rows that stood for alpha.)
    RowMap map;
    EXPECT_EQ(Build(false, true, ThreeServers({1}), nullptr, &oneRow, &map).RowCount(), 5);
    ASSERT_EQ(map.GetCount(), 4);
    const std::vector<int32_t> expected = {-1, -1, -1, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(map.Get(i), expected[size_t(i)]) << "old row " << i;
}

// ---- the view and its thread -------------------------------------------------------

class GroupDirViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("groupdir-view");
        SetHomeDirectory(m_dir + "/");
        m_factory = GroupDirHolder::Instance().SetFactory(
            [] { return std::make_unique<GroupDirData>([](ServerIndex&) {}); });
        m_target = TaskMgr::Get()->GetUiTarget();
        TaskMgr::Get()->SetUiTarget(wxAppConsole::GetInstance());
    }
    void TearDown() override
    {
        tasktest::PumpFor(10);
        TaskMgr::Get()->SetUiTarget(m_target);
        EXPECT_EQ(GroupDirHolder::Instance().UseCount(), 0);
        GroupDirHolder::Instance().SetFactory(m_factory);
    }

    // Records what the view is told.
    struct RecordingView : GroupDirView {
        std::vector<int> installedCounts;
        std::vector<std::vector<int32_t>> maps;
        int changes = 0;
        void OnIndexInstalled(const RowMap& map) override
        {
            installedCounts.push_back(RowCount());
            std::vector<int32_t> entries;
            for (int i = 0; i < map.GetCount(); ++i)
                entries.push_back(map.Get(i));
            maps.push_back(entries);
        }
        void OnDirectoryChanged() override { ++changes; }
    };

    static void Fill(GroupDirView& view)
    {
        GroupDirData* data = view.GetGroupDir()->GetData();
        data->MergeGroup(1, "alt.a", "first", 100, false);
        data->MergeGroup(2, "alt.a", "", 100, false);
        data->MergeGroup(2, "alt.b", "second", 100, false);
        view.GetServerIndex() = ThreeServers();
    }

    testsupport::ScopedStrings m_words{{{WORD_AND, "and"}, {WORD_OR, "or"}, {WORD_NOT, "not"}}};
    testsupport::ScopedProgramPaths m_paths;
    std::string m_dir;
    GroupDirHolder::Factory m_factory;
    wxEvtHandler* m_target = nullptr;
};

TEST_F(GroupDirViewTest, ARequestInstallsItsRowsOnTheUiThread)
{
    RecordingView view;
    EXPECT_EQ(view.RowCount(), 0);
    Fill(view);
    view.RequestUpdate(nullptr, false, false);
    ASSERT_TRUE(tasktest::PumpUntil([&] { return view.installedCounts.size() == 1; }));
    EXPECT_EQ(view.RowCount(), 2);
    EXPECT_EQ(view.GetRow(0).servers, "alpha, beta");
    EXPECT_EQ(view.GetRow(1).description, "second");
    EXPECT_TRUE(view.maps[0].empty());
    std::set<uint32_t> uids;
    view.RowServerUids(0, uids);
    EXPECT_EQ(uids, (std::set<uint32_t>{1, 2}));
    EXPECT_EQ(view.FindRow(view.RowKey(1)), 1);

    // The included marks the window sets in the current servers reach the next build.
    view.GetServerIndex().At(0).included = false;
    const std::shared_ptr<GroupExpnAnalyzer> query = Compile("alt.a");
    view.RequestUpdate(query.get(), false, true);
    ASSERT_TRUE(tasktest::PumpUntil([&] { return view.installedCounts.size() == 2; }));
    EXPECT_EQ(view.RowCount(), 1);
    EXPECT_EQ(view.GetRow(0).servers, "beta");
    EXPECT_EQ(view.maps[1], (std::vector<int32_t>{-1, -1}));  // alt.a's row stood for alpha
    EXPECT_FALSE(view.GetServerIndex().At(0).included);
}

TEST_F(GroupDirViewTest, OfTwoQuickRequestsOnlyTheSecondIsInstalled)
{
    RecordingView view;
    Fill(view);
    GroupDirData* data = view.GetGroupDir()->GetData();
    {
        // Holding the directory keeps the first build before its second checkpoint
        // until the second request is posted.
        CritSectLock hold(data->GetLock());
        view.RequestUpdate(nullptr, false, false);  // 2 rows
        view.RequestUpdate(nullptr, false, true);   // 3 rows
    }
    ASSERT_TRUE(tasktest::PumpUntil([&] { return view.installedCounts.size() == 1; }));
    EXPECT_EQ(view.installedCounts[0], 3);
    // A later request is installed after it, so nothing of the first was waiting.
    view.RequestUpdate(nullptr, false, false);
    ASSERT_TRUE(tasktest::PumpUntil([&] { return view.installedCounts.size() == 2; }));
    EXPECT_EQ(view.installedCounts, (std::vector<int>{3, 2}));
    EXPECT_EQ(view.maps[1], (std::vector<int32_t>{0, -1, 1}));
}

TEST_F(GroupDirViewTest, DirectoryChangesReachTheViewAndALateRowSetComesWithoutAMap)
{
    RecordingView view;
    Fill(view);
    view.GetGroupDir()->GetData()->PostChanged();
    ASSERT_TRUE(tasktest::PumpUntil([&] { return view.changes == 1; }));

    view.RequestUpdate(nullptr, false, true);
    ASSERT_TRUE(tasktest::PumpUntil([&] { return view.installedCounts.size() == 1; }));
    // A row set built from another than the current one: its map would misplace rows.
    UpdateGroupViewDoneMsg late(view.GetDocKey(), view.GetId(), std::make_shared<GroupIndex>());
    late.index->servers = ThreeServers();
    view.OnDocChange(GroupDirView::kInstallHint, 0, intptr_t(&late));
    ASSERT_EQ(view.maps.size(), 2u);
    EXPECT_EQ(view.maps[1], (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(view.RowCount(), 0);
}

TEST_F(GroupDirViewTest, AViewGoesAtOnceWhileItsBuildWaitsForTheUiThread)
{
    const auto start = std::chrono::steady_clock::now();
    {
        RecordingView view;
        Fill(view);
        view.RequestUpdate(nullptr, false, false);
        // The UI thread never installs: the build waits, and the view's end ends it.
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(GroupDirHolder::Instance().UseCount(), 0);
}

// Descriptions as servers list them: UTF-8 for the most part, encoded words from some
// moderators (now and then beside UTF-8), and 8-bit text of older servers. Each comes out as its characters with
// the locales of a first start, whatever the script.
TEST(GroupDescriptionTextTest, DescriptionsShowTheirCharacters)
{
    testsupport::ShippedLocales locales;
    const std::pair<std::string, std::string> cases[] = {
        {"Pelbo users.", "Pelbo users."},
        {"\u041E\u0431\u0441\u0443\u0436\u0434\u0435\u043D\u0438\u0435 Pelbo", "Обсуждение Pelbo"},
        {"\u65E5\u672C\u8A9E\u306E\u30CB\u30E5\u30FC\u30B9", "日本語のニュース"},
        {"=?iso-2022-jp?B?GyRCMnE1RCRONUQ7dk8/GyhC?=", "会議の議事録"},
        {"Discussion: =?iso-8859-7?B?yuHr5+zd8eEg6vzz7OU=?= (Moderated)", "Discussion: Καλημέρα κόσμε (Moderated)"},
        {"=?utf-8?B?0J/RgNC40LLQtdGC?=", "Привет"},
        {"=?big5?B?t3zEs7BPv/0=?=", "會議記錄"},
        {"=?euc-kr?B?yLjAx7fP?=", "회의록"},
        // UTF-8 beside encoded words: both read, as in a message header.
        {"Ελληνικά νέα: =?iso-8859-7?B?yuHr5+zd8eE=?=", "Ελληνικά νέα: Καλημέρα"},
        {"日本語 =?utf-8?B?6KGo56S6?=", "日本語 表示"},
        // Not UTF-8: the ANSI page reads it.
        {"Caf\xE9 et croissants", "Café et croissants"},
        {"\xC0\xAF overlong", "À¯ overlong"},
        {"\xED\xA0\x80 surrogate", "í\u00A0€ surrogate"},
    };
    for (const auto& [listed, shown] : cases)
        EXPECT_EQ(platform::Utf16ToUtf8(GroupDescriptionText(listed)), shown) << listed;
}

} // namespace groupdirviewtest
