/*
 * Exercises filter runs end to end: tests add filters through a MsgFiltersView, pass messages to a
 * mail or Usenet run, and check the resulting decision. The fixture gives each test a new
 * temporary home directory and its own inbox folder, then puts back the process-wide settings it
 * replaced. Views and runs on one filter set share that set, so a change made through a view shows
 * up in a run that is already open. Some tests instead rewrite the index file between closing a
 * view and starting a run, to give a filter an expiry day of their choosing. The rest check the
 * stored texts of filter defaults and list queries, the order of filter lists, and the thread on
 * which changes are announced.
 */
#include "filters/FilterRuns.h"

#include "base/BitSet.h"
#include "content/MsgFields.h"
#include "settings/IniFile.h"
#include "store/FileArray.h"
#include "store/FolderMgr.h"
#include "store/FolderOpsServices.h"
#include "tests/filters/FilterTestStrings.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// Folders of these tests; the folder manager keeps them for the rest of the process,
// so they use ids no other test uses.
constexpr FilterFolderId kFiled = 0x7F0000A1;
constexpr FilterFolderId kInbox = 0x7F0000A2;
constexpr FilterFolderId kOther = 0x7F0000A3;
// SetUp does not insert this id, so a filter or default that names it points to a folder that does
// not exist.
constexpr FilterFolderId kGone = 0x7F0000A9;

// SetUp and TearDown form a pair: a test that changes another process-wide parameter has to have
// it saved and restored here too, or the value leaks into later tests.
class FilterRunsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The home directory has to change before a test opens a filter set, because the tests
        // read MFILTERS.IDX back from m_dir.
        m_dir = testsupport::MakeTempDir("filterruns");
        SetHomeDirectory(m_dir + "/");
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
        FolderMgrX* mgr = GetFolderMgr();
        for (const FilterFolderId id : {kFiled, kInbox, kOther}) {
            // SetUp runs once per test while the folders outlive the test, so from the second test
            // on they are already there and must not be inserted again.
            if (!mgr->FolderExists(id)) {
                FolderRec rec;
                rec.id = id;
                rec.name = "f" + std::to_string(id);
                rec.state = FOLDER_LOADED;
                mgr->InsertRecord(rec);
            }
        }
        // The inbox in force is remembered before kInbox replaces it below; swapping these steps
        // would make TearDown restore the test's own folder.
        m_inbox = mgr->GetSpecialFolder(SFR_Inbox);
        m_views[0] = GetParamString(PRM_Filters_View);
        m_views[1] = GetParamString(PRM_EMailFilters_View);
        m_estimate[0] = GetParamInt(PRM_EMailFilters_EstimateLines);
        m_estimate[1] = GetParamInt(PRM_EMailFilters_CharsPerLine);
        mgr->SetSpecialFolder(SFR_Inbox, kInbox);
    }
    void TearDown() override
    {
        GetFolderMgr()->SetSpecialFolder(SFR_Inbox, m_inbox);
        SetParamString(PRM_EMailFilters_KillDefaults, "");
        SetParamString(PRM_EMailFilters_WatchDefaults, "");
        SetParamString(PRM_Filters_View, m_views[0]);
        SetParamString(PRM_EMailFilters_View, m_views[1]);
        SetParamInt(PRM_EMailFilters_EstimateLines, m_estimate[0]);
        SetParamInt(PRM_EMailFilters_CharsPerLine, m_estimate[1]);
    }
    // The train mark is cleared explicitly, so a test that expects it in a decision has to set it
    // on the filter itself.
    static MsgFilter Filter(const std::string& text, int action, FilterFolderId folder, int priority = 100)
    {
        MsgFilter f;
        f.text = text;
        f.action = action;
        f.folder = folder;
        f.priority = priority;
        f.train = false;
        return f;
    }
    static MsgFields Mail(const std::string& subject)
    {
        MsgFields fields;
        fields.Add("From", "jo@example.com");
        fields.Add("Subject", subject);
        return fields;
    }

    // As a member this is constructed before SetUp changes the home directory and destroyed after
    // TearDown has finished.
    testsupport::ScopedProgramPaths m_paths;
    filtertest::KeywordStrings m_strings;
    std::string m_dir;
    FilterFolderId m_inbox = 0;
    std::string m_views[2];
    int32_t m_estimate[2] = {};
};

} // namespace

// Process returns whether a filter decided, but it fills in the decision either way: with no match
// it returns false and still gives action 3 and the default folder. Action 0 is the one case here
// that leaves the caller's key alone.
TEST_F(FilterRunsTest, MailDecisionsAlwaysNameAnExistingDestination)
{
    MsgFiltersView set(FILTER_SET_MAIL);
    MsgFilter train = Filter("subject: filed", 4, kFiled);
    train.train = true;
    train.checkJunk = true;
    train.deleteFromServer = true;
    set.X().AddFilter(train);
    set.X().AddFilter(Filter("subject: gone", 3, kGone));
    set.X().AddFilter(Filter("subject: kill", 0, kFiled));
    // A recognisable starting key, so the kill case can show that Process did not write to it.
    const DocKey untouched(DK_ArticleList, 0, 12345);
    struct Case {
        const char* subject;
        bool decided;
        int action;
        FilterFolderId folder;
        bool flags;
    } cases[] = {
        {"nothing", false, 3, kInbox, false},  // no filter: the default folder, flags clear
        {"filed", true, 4, kFiled, true},
        {"gone", true, 3, kInbox, false},     // its folder was deleted: the default folder
        {"kill", true, 0, kFiled, false},     // no destination
    };
    // The argument 0 selects the special inbox folder, which SetUp has set to kInbox.
    MailMsgFiltersProc run(0);
    EXPECT_EQ(run.GetDefaultFolder(), kInbox);
    for (const Case& c : cases) {
        FilterDecision d;
        DocKey key = untouched;
        EXPECT_EQ(run.Process(Mail(c.subject), 1, d, &key), c.decided) << c.subject;
        EXPECT_EQ(d.action, c.action) << c.subject;
        EXPECT_EQ(d.folder, c.folder) << c.subject;
        EXPECT_EQ(d.train, c.flags) << c.subject;
        EXPECT_EQ(d.checkJunk, c.flags) << c.subject;
        EXPECT_EQ(d.deleteFromServer, c.flags) << c.subject;
        // The key is compared with the list key of the expected folder, except for action 0: the
        // kill filter names kFiled, yet the key must still be the starting one.
        EXPECT_TRUE(key == (c.action == 0 ? untouched : FolderListKey(c.folder))) << c.subject;
    }
    // A given default folder; and one that is gone as well, which is an error.
    MailMsgFiltersProc other(kOther);
    FilterDecision d;
    // The key is optional; the filter's own folder kGone does not exist, so the run falls back to
    // the default it was given.
    other.Process(Mail("gone"), 1, d, nullptr);
    EXPECT_EQ(d.folder, kOther);
    // The run is created outside the try block: construction with a missing default folder must
    // succeed, and the error may come only from Process, once a message really needs that folder.
    MailMsgFiltersProc nowhere(kGone);
    try {
        nowhere.Process(Mail("nothing"), 1, d, nullptr);
        // Reached only if Process returned normally; ADD_FAILURE records the failure without
        // throwing, so the handler below cannot swallow it.
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), kNoDestinationCode);
        EXPECT_EQ(e.GetMsgId(), kNoDestinationMsg);
    }
}

// The filter names kFiled, but the Usenet decision reports folder 0 and none of the mail flags.
TEST_F(FilterRunsTest, UsenetDecisionsCarryOnlyTheActionAndTheMark)
{
    UsenetMsgFiltersProc run;
    MsgFilter f = Filter("subject: hello", 4, kFiled);
    f.extraMark = true;
    run.X().AddFilter(f);
    FilterDecision d;
    run.Process("hello", "a", "b", "<c>", 3, d);
    EXPECT_EQ(d.action, 4);
    EXPECT_TRUE(d.extraMark);
    EXPECT_EQ(d.folder, 0u);
    EXPECT_FALSE(d.train || d.checkJunk || d.deleteFromServer);
    // The same decision object is reused on purpose: it still holds action 4, so Process has to
    // reset it when no filter matches.
    run.Process("other", "a", "b", "<c>", 3, d);
    EXPECT_EQ(d.action, FilterDecision::kNoDecision);
}

// A run's filters without index words follow the changes committed while it runs.
TEST_F(FilterRunsTest, ARunFollowsTheChangesCommittedWhileItRuns)
{
    UsenetMsgFiltersProc run;
    run.SetFolder(kFiled);
    // A second way into the same set, standing for a filter window that is open while the run is
    // active.
    MsgFiltersView window(FILTER_SET_USENET);
    FilterDecision d;
    run.Process("x", "a", "b", "<c>", 3, d);
    EXPECT_EQ(d.action, FilterDecision::kNoDecision);
    // The text is a range instead of a word, and the 3 given to Process lies between 0 and 10. The
    // run was created before this filter, so it can decide only if the run picked up the change.
    const uint32_t id = window.X().AddFilter(Filter("[0, 10]", 5, 0));
    run.Process("x", "a", "b", "<c>", 3, d);
    EXPECT_EQ(d.action, 5);
    MsgFilter off;
    off.disabled = true;
    // FC_DISABLED limits the change to that one field, so the empty text and other values of the
    // template are not copied into the filter.
    window.X().ModifyFilters({id}, BitSet(0, true), off, FC_DISABLED);
    run.Process("x", "a", "b", "<c>", 3, d);
    EXPECT_EQ(d.action, FilterDecision::kNoDecision);
    // A filter scoped to another group does not join this group's run.
    MsgFilter scoped = Filter("[0, 10]", 4, kOther);
    // The run was set to kFiled while this filter belongs to kOther. The first filter is still
    // disabled, so any decision below could come only from this one.
    scoped.scope = 1;
    window.X().AddFilter(scoped);
    run.Process("x", "a", "b", "<c>", 3, d);
    EXPECT_EQ(d.action, FilterDecision::kNoDecision);
}

TEST_F(FilterRunsTest, TheFirstRunDeletesExpiredFilters)
{
    {
        // The view lives in its own block so that it is closed before the index file is read and
        // rewritten underneath the set.
        MsgFiltersView set(FILTER_SET_MAIL);
        MsgFilter f = Filter("subject: old", 3, kFiled);
        f.expires = true;
        f.expiryDays = 3;
        set.X().AddFilter(f);
        set.X().AddFilter(Filter("subject: new", 3, kFiled));
    }
    // Its expiry day is yesterday.
    std::string bytes = testsupport::ReadFileText(m_dir + "/MFILTERS.IDX");
    std::vector<FilterRec> records;
    // The first 16 bytes are a header and each record takes 16 more. Two filters make 48 bytes,
    // read at offsets 16 and 32; the loop condition keeps an incomplete tail from being read past
    // the end.
    for (size_t at = 16; at + 16 <= bytes.size(); at += 16)
        records.push_back(FilterRec::Read(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
    for (FilterRec& r : records)
        if (r.Expires())
            r.expiry = uint16_t((r.expiry & ~8191) | ((FilterToday() - 1) & 8191));
    RewriteFilterIndex(FILTER_SET_MAIL, records);
    MailMsgFiltersProc run(kInbox);
    // The count is taken before any message is processed, so the expired filter is already gone
    // once the run is set up, not merely skipped while matching.
    EXPECT_EQ(run.X().Count(), 1);
    FilterDecision d;
    EXPECT_FALSE(run.Process(Mail("old"), 1, d, nullptr));
    EXPECT_TRUE(run.Process(Mail("new"), 1, d, nullptr));
}

// Each set gets one filter for kOther and one for kFiled, so a remaining count of 1 shows both
// that the deletion reached the set and that it spared the other folder. Both views stay open and
// must see the new count.
TEST_F(FilterRunsTest, DeletingAFolderDeletesItsFiltersInBothSets)
{
    MsgFiltersView news(FILTER_SET_USENET), mail(FILTER_SET_MAIL);
    MsgFilter scoped = Filter("a", 1, kOther);
    scoped.scope = 1;
    news.X().AddFilter(scoped);
    news.X().AddFilter(Filter("b", 1, kFiled));
    mail.X().AddFilter(Filter("c", 3, kOther));
    mail.X().AddFilter(Filter("d", 3, kFiled));
    // ASSERT ends the test here on a null pointer, before the next line would use it.
    ASSERT_NE(GetMsgFilters(), nullptr);
    GetMsgFilters()->RemoveFolderFilters(kOther);
    EXPECT_EQ(news.X().Count(), 1);
    EXPECT_EQ(mail.X().Count(), 1);
}

// Only actions 1 and 2 set the replaces result, and only actions 2 and 5 give a status other than
// 0.
TEST_F(FilterRunsTest, StatusOfADecision)
{
    const struct {
        int action, status;
        bool replaces;
    } cases[] = {{0, 0, false}, {1, 0, true}, {2, 2, true}, {3, 0, false}, {4, 0, false}, {5, 1, false}, {7, 0, false}};
    for (const auto& c : cases) {
        FilterDecision d;
        d.action = c.action;
        // Both results start out wrong, -1 and the opposite of the expected flag, so a value that
        // StatusOf fails to write is noticed.
        int status = -1;
        bool replaces = !c.replaces;
        FilterDecision::StatusOf(d, status, replaces);
        EXPECT_EQ(status, c.status) << c.action;
        EXPECT_EQ(replaces, c.replaces) << c.action;
    }
}

// The two settings have presets of their own: action 3 and priority 600 for watch, action 1 and
// priority 400 for kill. Numbers absent from a stored text keep the presets of the setting being
// loaded.
TEST_F(FilterRunsTest, DefaultsLoadClampedAndSaveWithEveryNumberInPlace)
{
    FilterDefaults watch;
    watch.Load(PRM_EMailFilters_WatchDefaults);
    EXPECT_EQ(watch.action, 3);
    EXPECT_EQ(watch.priority, 600);
    EXPECT_EQ(watch.expiryDays, 30);
    EXPECT_TRUE(watch.renewOnHit);
    EXPECT_TRUE(watch.train);
    EXPECT_FALSE(watch.checkJunk || watch.expires || watch.extraMark || watch.deleteFromServer);
    EXPECT_EQ(watch.fieldName, "Any-Sender");
    EXPECT_EQ(watch.pasteMode, 1);
    EXPECT_EQ(watch.folder, kInbox);
    FilterDefaults kill;
    kill.Load(PRM_EMailFilters_KillDefaults);
    EXPECT_EQ(kill.action, 1);
    EXPECT_EQ(kill.priority, 400);

    struct Case {
        // After the field name, the first number is the paste mode, the second the action, the
        // fourth the folder, the sixth the priority and the eighth the expiry days. In the first
        // row, paste mode 9 becomes 2, action 9 becomes 3, priority 5000 becomes 1000 and 3000
        // days become 2000. The folder 4294967296 is one more than 32 bits can hold and gives the
        // inbox.
        const char* text;
        int paste, action;
        FilterFolderId folder;
        int priority, days;
    } cases[] = {
        {"To 9 9 1 4294967296 1 5000 1 3000 1 0 1", 2, 3, kInbox, 1000, 2000},  // out of range: clamped
        {"To 3 5 0 2130706593 0 1000 0 2000", 3, 5, kFiled, 1000, 2000},       // the rest keep their presets
        {"Cc 0", 0, 1, kInbox, 400, 30},
    };
    for (const Case& c : cases) {
        SetParamString(PRM_EMailFilters_KillDefaults, c.text);
        FilterDefaults d;
        d.Load(PRM_EMailFilters_KillDefaults);
        EXPECT_EQ(d.pasteMode, c.paste) << c.text;
        EXPECT_EQ(d.action, c.action) << c.text;
        EXPECT_EQ(d.folder, c.folder) << c.text;
        EXPECT_EQ(d.priority, c.priority) << c.text;
        EXPECT_EQ(d.expiryDays, c.days) << c.text;
    }

    // A long name with a blank keeps the numbers in their places.
    FilterDefaults saved;
    // Save takes no argument, so the object has to be loaded first to know which setting it
    // belongs to.
    saved.Load(PRM_EMailFilters_WatchDefaults);
    // Blanks separate the stored values, so a blank inside the name would shift every number after
    // it. Saving turns blanks into underscores and cuts the name to 40 characters, which is why it
    // comes back ending in "goe".
    saved.fieldName = "X-A very long header field name that goes on and on and on";
    saved.pasteMode = 2;
    saved.action = 4;
    saved.folder = kFiled;
    saved.priority = 777;
    saved.expires = true;
    saved.expiryDays = 45;
    saved.checkJunk = true;
    saved.Save();
    FilterDefaults back;
    back.Load(PRM_EMailFilters_WatchDefaults);
    EXPECT_EQ(back.fieldName, "X-A_very_long_header_field_name_that_goe");
    EXPECT_EQ(back.pasteMode, 2);
    EXPECT_EQ(back.action, 4);
    EXPECT_EQ(back.folder, kFiled);
    EXPECT_EQ(back.priority, 777);
    EXPECT_TRUE(back.expires);
    EXPECT_EQ(back.expiryDays, 45);
    EXPECT_TRUE(back.renewOnHit);
    EXPECT_TRUE(back.train);
    EXPECT_TRUE(back.checkJunk);
}

// A query text is the flags followed by the folder. 384 is 256 + 128, and when both bits come with
// a folder, 256 is dropped and 128 remains. Without 128, as in the last row, 256 stays even though
// a folder is given.
TEST_F(FilterRunsTest, QueryTexts)
{
    FilterListView fresh;
    EXPECT_EQ(fresh.ToText(), "65535 0");
    const struct {
        const char* text;
        uint32_t flags;
        FilterFolderId folder;
    } cases[] = {
        {"895 0", 895, 0},
        {"559 0", 559, 0},
        {"384 7", 128, 7},  // this group's filters take the place of every group's
        {"256 4294967295", 256, 4294967295u},
    };
    for (const auto& c : cases) {
        FilterListView q;
        q.FromText(c.text);
        EXPECT_EQ(q.flags, c.flags) << c.text;
        EXPECT_EQ(q.folder, c.folder) << c.text;
    }
    FilterListView q;
    q.FromText("384 7");
    // Writing the query gives the adjusted flags, not the text that was read.
    EXPECT_EQ(q.ToText(), "128 7");
}

namespace {

constexpr FilterFolderId kAlpha = 0x7F0000B1;
// The capital matters: a plain byte comparison would put "Beta" before "alpha", so the expected
// lists tell a case-blind order from a case-sensitive one.
constexpr FilterFolderId kBeta = 0x7F0000B2;

void AddNamedFolders()
{
    FolderMgrX* mgr = GetFolderMgr();
    const std::pair<FilterFolderId, const char*> folders[] = {{kAlpha, "alpha"}, {kBeta, "Beta"}};
    for (const auto& [id, name] : folders) {
        if (mgr->FolderExists(id))
            continue;
        FolderRec rec;
        rec.id = id;
        rec.name = name;
        rec.state = FOLDER_LOADED;
        mgr->InsertRecord(rec);
    }
}

} // namespace

// Seven filters with one-letter texts let a whole list be compared as one string. In "eadgfcb", e
// leads scope 0 with priority 700, a precedes d because both have 500 and action 0 comes before 4,
// then alpha's g, f, c follow, and Beta's b is last despite its priority of 900.
TEST_F(FilterRunsTest, ListsTakeTheFiltersTheQueryNamesInTheirOrder)
{
    AddNamedFolders();
    MsgFiltersView news(FILTER_SET_USENET);
    MsgFiltersX& x = news.X();
    auto add = [&](const char* text, int priority, int action, int scope, FilterFolderId folder, bool mark = false) {
        MsgFilter f;
        f.text = text;
        f.priority = priority;
        f.action = action;
        f.scope = scope;
        f.folder = folder;
        f.extraMark = mark;
        x.AddFilter(f);
    };
    add("a", 500, 0, 0, 0);
    add("b", 900, 3, 1, kBeta);
    add("c", 100, 1, 1, kAlpha);
    add("d", 500, 4, 0, 0);
    add("e", 700, 6, 0, 0);          // action 6: always listed
    add("f", 300, 5, 1, kAlpha, true);
    add("g", 900, 2, 1, kAlpha);
    // The index holds filter ids in list order, so joining their texts checks selection and order
    // together.
    auto texts = [&](const MsgFilterIndex& index) {
        std::string out;
        for (const uint32_t id : index)
            out += x.GetFilter(id).text;
        return out;
    };
    struct Case {
        // In 0x302, the bit 2 (1 << 1) selects action 1 and so c, 0x200 selects f by its mark
        // although the bit of its action 5 is clear, and 0x100 admits scoped filters. The bit 64
        // for scope 0 is clear, which keeps out even e.
        std::string query;
        const char* listed;
    } cases[] = {
        // Order 0 (every group's scoped filters): scope 0 first, scoped filters by
        // folder name in any case (alpha before Beta), then priority, then action.
        {"895 0", "eadgfcb"},
        // Order 1: priority first, then scope and folder, then action; only this
        // group's scoped filters.
        {"255 " + std::to_string(kAlpha), "geadfc"},
        // Action 1 and the marked ones, scoped filters only.
        {std::to_string(0x302) + " 0", "fc"},
    };
    for (const Case& c : cases) {
        FilterListView q;
        q.FromText(c.query);
        EXPECT_EQ(texts(x.BuildView(q)), c.listed) << c.query;
    }

    // The filters that stop passing lose their places and have no new ones.
    FilterListView q;
    q.FromText("895 0");
    const MsgFilterIndex before = x.BuildView(q);
    q.FromText("831 0");  // no scope 0 any more
    // Receives one entry per row of the old list, holding its row in the new one. Here e, a and d
    // leave and get -1, while g, f, c and b move from rows 3 to 6 to rows 0 to 3.
    std::vector<int> moved;
    EXPECT_EQ(texts(x.BuildViewKeepSelection(before, moved, q)), "gfcb");
    EXPECT_EQ(moved, (std::vector<int>{-1, -1, -1, 0, 1, 2, 3}));
    EXPECT_EQ(x.ViewPosition(before[0]), -1);
    EXPECT_EQ(x.ViewPosition(before[6]), 3);
}

// In "debac", d leads with priority 200. The others tie at 100, so alpha's e (action 2) and b
// (action 3) come before Beta's a (action 3) and c (action 4).
TEST_F(FilterRunsTest, MailListsByDestinationAndServerDeletion)
{
    AddNamedFolders();
    MsgFiltersView mail(FILTER_SET_MAIL);
    MsgFiltersX& x = mail.X();
    auto add = [&](const char* text, int priority, int action, FilterFolderId folder, bool del) {
        MsgFilter f;
        f.text = text;
        f.priority = priority;
        f.action = action;
        f.folder = folder;
        f.deleteFromServer = del;
        x.AddFilter(f);
    };
    add("a", 100, 3, kBeta, false);
    add("b", 100, 3, kAlpha, true);
    add("c", 100, 4, kBeta, false);   // action 4: listed in every mail list
    add("d", 200, 0, kAlpha, false);
    add("e", 100, 2, kAlpha, false);
    auto texts = [&](const MsgFilterIndex& index) {
        std::string out;
        for (const uint32_t id : index)
            out += x.GetFilter(id).text;
        return out;
    };
    struct Case {
        // 559 is 512 + 32 + 15, which lacks the bit 16 of action 4, yet c is listed. Adding 0x400
        // narrows the list to filters that delete from the server; that leaves out c as well, so
        // only b remains.
        std::string query;
        const char* listed;
    } cases[] = {
        // Order 2: priority, folder names, action.
        {"559 0", "debac"},
        {"559 " + std::to_string(kBeta), "ac"},
        {std::to_string(559 | 0x400) + " 0", "b"},
        {"0 0", "c"},
    };
    for (const Case& c : cases) {
        FilterListView q;
        // The query text carries just flags and a folder, so the filter set has to be given
        // separately.
        q.type = FILTER_SET_MAIL;
        q.FromText(c.query);
        EXPECT_EQ(texts(x.BuildView(q)), c.listed) << c.query;
    }
}

TEST_F(FilterRunsTest, StoredQueriesAndTheMailRunsNumber)
{
    // The defaults of the two windows.
    EXPECT_EQ(LoadFilterListView(FILTER_SET_USENET).flags, 895u);
    const FilterListView mail = LoadFilterListView(FILTER_SET_MAIL);
    EXPECT_EQ(mail.flags, 559u);
    EXPECT_EQ(mail.type, FILTER_SET_MAIL);
    FilterListView q = mail;
    // 384 combined with a folder is reduced to 128 on reading, so that is the number expected in
    // the stored setting. The Usenet query must stay at its default, since each set has its own.
    q.FromText("384 " + std::to_string(kFiled));
    SaveFilterListView(q);
    EXPECT_EQ(GetParamString(PRM_EMailFilters_View), "128 " + std::to_string(kFiled));
    EXPECT_EQ(LoadFilterListView(FILTER_SET_USENET).flags, 895u);

    // Estimated by default: size / CharsPerLine (50).
    EXPECT_EQ(MailFilterNumber(5000, 7), 100u);
    // With 50 characters per line, 5000 / 50 gave 100; with 0 the size comes back undivided, as if
    // each line had one character.
    SetParamInt(PRM_EMailFilters_CharsPerLine, 0);  // never a division by zero
    EXPECT_EQ(MailFilterNumber(5000, 7), 5000u);
    // With estimating switched off, the second argument is returned as it is and the size no
    // longer counts.
    SetParamInt(PRM_EMailFilters_EstimateLines, 0);
    EXPECT_EQ(MailFilterNumber(5000, 7), 7u);
}

namespace {

// Notes the hint and the calling thread of each notification. The vectors have no lock: the test
// reads them only after the worker has been joined, and on the thread that pumps the messages.
class ThreadView : public View {
public:
    void OnDocChange(int32_t hint, int32_t, intptr_t) override
    {
        hints.push_back(hint);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<int32_t> hints;
    std::vector<std::thread::id> threads;
};

} // namespace

// A change committed on another thread: the runs follow it at once, on that thread;
// the windows hear of it on the UI thread.
TEST_F(FilterRunsTest, ACommitOnAnotherThreadReachesRunsAtOnceAndWindowsOnTheUiThread)
{
    ThreadView window;
    // The window is attached and the run created before the worker starts, so both exist when the
    // change is committed.
    window.Attach(MsgFiltersKey(FILTER_SET_USENET));
    UsenetMsgFiltersProc run;
    run.SetFolder(kFiled);
    std::thread worker([&] {
        MsgFiltersView set(FILTER_SET_USENET);
        set.X().AddFilter(Filter("[0, 10]", 5, 0));
    });
    // After the join the commit is complete, and nothing has pumped messages yet. That is what
    // allows the checks below to expect the run to be up to date and the window to have heard
    // nothing.
    worker.join();
    FilterDecision d;
    run.Process("x", "a", "b", "<c>", 3, d);
    EXPECT_EQ(d.action, 5);
    EXPECT_TRUE(window.hints.empty());  // not on the worker
    // ASSERT rather than EXPECT, because the lines below index the first entry and must not run on
    // empty vectors.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !window.hints.empty(); }));
    EXPECT_EQ(window.hints[0], MsgFilters::kChangeCommitted);
    EXPECT_EQ(window.threads[0], std::this_thread::get_id());
}

// What a mail download's stream gets from the filters.
TEST_F(FilterRunsTest, TheMailStreamsGetTheDecisionAsStoreModeAndDestination)
{
    {
        MsgFiltersView set(FILTER_SET_MAIL);
        MsgFilter watch = Filter("subject: watched", 2, kFiled);
        watch.deleteFromServer = true;
        set.X().AddFilter(watch);
        set.X().AddFilter(Filter("subject: flagged", 5, kOther));
        set.X().AddFilter(Filter("subject: junk", 0, kFiled));
    }
    MailFilterRunner filters(0);
    // Action 2 gives store mode 2 and read, action 5 gives mode 1, and the others give 0. For
    // action 0 the destination is 0 even though the filter names kFiled; without a match it is the
    // inbox.
    struct Case {
        const char* subject;
        int action;
        int mode;
        bool read;
        bool deleteFromServer;
        FolderId destination;
    } cases[] = {
        {"watched", 2, 2, true, true, kFiled},
        {"flagged", 5, 1, false, false, kOther},
        {"junk", 0, 0, false, false, 0},
        {"nothing", 3, 0, false, false, kInbox},
    };
    for (const Case& c : cases) {
        MailFilterResult result;
        // Starts as an id that no row expects, so the junk case passes only if Process really
        // writes 0.
        FolderId destination = 12345;
        filters.Process(Mail(c.subject), 4, result, destination);
        EXPECT_EQ(result.action, c.action) << c.subject;
        bool read = !c.read;
        EXPECT_EQ(result.GetStoreMode(read), c.mode) << c.subject;
        EXPECT_EQ(read, c.read) << c.subject;
        EXPECT_EQ(result.deleteFromServer, c.deleteFromServer) << c.subject;
        EXPECT_EQ(destination, c.destination) << c.subject;
    }
}

// A mail download's filters renew the deciding filter only when told that its decision
// stood: a message that routing filed elsewhere does not keep the filter alive.
TEST_F(FilterRunsTest, TheMailStreamsRenewTheDecidingFilterOnlyWhenItWasUsed)
{
    {
        MsgFiltersView set(FILTER_SET_MAIL);
        MsgFilter f = Filter("subject: renewed", 3, kFiled);
        f.expires = true;
        f.expiryDays = 30;
        f.renewOnHit = true;
        set.X().AddFilter(f);
    }
    auto readRecord = [&] {
        std::string bytes = testsupport::ReadFileText(m_dir + "/MFILTERS.IDX");
        // EXPECT is needed here because the ASSERT macros return without a value, which a lambda
        // returning a record cannot do. 32 bytes are the header and one record.
        EXPECT_GE(bytes.size(), 32u);
        return FilterRec::Read(reinterpret_cast<const uint8_t*>(bytes.data() + 16));
    };
    // Its expiry day is tomorrow.
    FilterRec record = readRecord();
    ASSERT_TRUE(record.Expires() && record.RenewOnHit());
    record.expiry = uint16_t((record.expiry & ~8191) | ((FilterToday() + 1) & 8191));
    RewriteFilterIndex(FILTER_SET_MAIL, {record});
    const uint32_t tomorrow = record.ExpiryDay();
    FilterRec renewed = record;
    renewed.Renew(FilterToday());
    // Guards the test itself: if renewal gave the same day, the cases below could not tell a
    // renewed filter from an untouched one.
    ASSERT_NE(renewed.ExpiryDay(), tomorrow);

    struct Case {
        const char* subject;
        bool used;
        uint32_t expiryDay;
    } cases[] = {
        {"renewed", false, tomorrow},  // routing filed it elsewhere
        {"other", true, tomorrow},     // no filter decided: nothing to renew
        {"renewed", true, renewed.ExpiryDay()},
    };
    // The cases share one index file, so the order counts: the case that renews has to be last,
    // because after it the stored day is no longer tomorrow.
    for (const Case& c : cases) {
        {
            MailFilterRunner filters(0);
            MailFilterResult result;
            FolderId destination = 0;
            filters.Process(Mail(c.subject), 4, result, destination);
            EXPECT_EQ(result.matched, std::string(c.subject) == "renewed") << c.subject;
            // FilterUsed takes no argument and refers to the message just processed. For "other"
            // it is called although no filter matched, and must change nothing.
            if (c.used)
                filters.FilterUsed();
        }  // the run writes its renewals when it ends
        EXPECT_EQ(readRecord().ExpiryDay(), c.expiryDay) << c.subject << " used " << c.used;
    }
}
