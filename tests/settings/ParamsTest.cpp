/*
 * Tests the life of the parameters from the table of rows, through binding to the INI values, to
 * the commit that saves changes and announces them. The fixture puts a recording writer in place
 * of the real one and hooks the broadcast, so a test can count saves and read which ids each
 * notice names. A typical test binds, clears the modified marks, sets values and commits; without
 * the clearing, the keys added by binding would themselves count as changes to save. Other tests
 * cover use before binding, failed saves, and access from several threads.
 */
#include "base/Broadcast.h"
#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/ParamTable.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// Records every save request; throws while failing is set.
class RecordingWriter : public IniFileWriter {
public:
    // The call is counted before the throw, so failed attempts are included in calls.
    void Write(IniFile&, const char* backupName, const char* newFileName) override
    {
        ++calls;
        backup = backupName;
        newFile = newFileName;
        if (failing)
            throw XError(MakeXErrorCode(2, 104, 738), -1, "disk full");
    }
    int calls = 0;
    bool failing = false;
    std::string backup, newFile;
};

// RecordEvent is a free function without access to a fixture, so these point at the running test's
// members. SetUp sets them before it installs the hook, since RecordEvent uses both without a null
// check.
std::vector<ParamsChangedEvent>* g_events = nullptr;
std::function<void(const ParamsChangedEvent&)>* g_onEvent = nullptr;

void RecordEvent(wxEvent& event)
{
    auto& changed = static_cast<ParamsChangedEvent&>(event);
    // The event is copied into the list before the callback runs. The callback is tested first
    // because calling an empty std::function throws.
    g_events->push_back(changed);
    if (*g_onEvent)
        (*g_onEvent)(changed);
}

// Ids come out in ascending order, whatever order they were set in, so expected lists must be
// written in that order too.
std::vector<int> ChangedIds(const ParamsChangedEvent& event)
{
    std::vector<int> ids;
    for (int id = 0; id < PARAM_COUNT; ++id) {
        if (event.IsChanged((ParamId)id))
            ids.push_back(id);
    }
    return ids;
}

class ParamsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetParams();
        // A path that does not exist keeps the tests off a real settings file. It also appears in
        // the message about a failed save.
        GetParamsStatics().Ini().SetPath("/nonexistent/PELBO.INI");
        m_previousWriter = SetIniFileWriter(&m_writer);
        g_events = &m_events;
        g_onEvent = &m_onEvent;
        m_previousHook = SetBroadcastHook(RecordEvent);
    }
    void TearDown() override
    {
        // The hook and the writer go back first, because both lead to members of this fixture; the
        // parameters are reset after that.
        SetBroadcastHook(m_previousHook);
        SetIniFileWriter(m_previousWriter);
        ResetParams();
    }
    IniFile& Ini() { return GetParamsStatics().Ini(); }
    // Binds the rows and takes the keys that binding added as already saved, as the
    // start-up does.
    void BindSaved()
    {
        BindParams();
        Ini().ClearModified();
    }

    RecordingWriter m_writer;
    IniFileWriter* m_previousWriter = nullptr;
    BroadcastHook m_previousHook = nullptr;
    std::vector<ParamsChangedEvent> m_events;
    // Empty unless a test sets it; runs inside the delivery of each notice.
    std::function<void(const ParamsChangedEvent&)> m_onEvent;
};

TEST(ParamTable, SectionsAndUnkeyedRows)
{
    EXPECT_STREQ(ParamTable[0].section, "Null");
    // Rows of one section are consecutive: a new INI file is written section by section.
    std::set<std::string> finished;
    std::string current;
    for (int id = 1; id <= 800; ++id) {
        const ParamRow& row = ParamTable[id];
        if (!row.IsKeyed())
            continue;
        // A section is marked finished when the next one begins. For rows A, A, B, A the last row
        // finds A in the set and fails. The empty start value also lands there, which does no
        // harm.
        if (current != row.section) {
            EXPECT_EQ(finished.count(row.section), 0u) << "section " << row.section << " resumes at row " << id;
            finished.insert(current);
            current = row.section;
        }
    }
    for (int id : {3, 4, 5, 754})
        EXPECT_FALSE(ParamTable[id].IsKeyed()) << id;
    for (int id = 801; id <= 816; ++id)
        EXPECT_FALSE(ParamTable[id].IsKeyed()) << id;
    for (int id = 817; id < PARAM_COUNT; ++id)
        EXPECT_TRUE(ParamTable[id].IsKeyed()) << id;
    // Every keyed row names a distinct key of its section.
    std::set<std::pair<std::string, std::string>> keys;
    for (const ParamRow& row : ParamTable) {
        if (row.IsKeyed()) {
            // insert reports false in second when the pair is already there, which names the
            // duplicate row.
            EXPECT_TRUE(keys.insert({row.section, row.key}).second) << row.section << "/" << row.key;
        }
    }
}

TEST(ParamTable, RowsKeepTheFilesSpellingsAndDefaults)
{
    struct Case {
        ParamId id;
        const char* section;
        const char* key;
        const char* defaultText;
    };
    // Odd spellings such as IgnorePunctuaton are part of the expected data: the key is what a
    // stored value is looked up by, so a corrected one would miss values saved under the old
    // spelling.
    const Case cases[] = {
        {PRM_Profile_Build, "Profile", "Build", "32.1218"},
        {PRM_Online_RetryMaxDuration, "Online", "RetryMaxDuration", "86400"},
        {PRM_Online_RetryPeriodExponent, "Online", "RetryPeriodExponent", "1.5"},
        {PRM_Groups_SampleNewCount, "Groups", "SampleNewCount", "2147483647"},
        {PRM_Spelling_IgnorePunctuaton, "Spelling", "IgnorePunctuaton", "0"},
        {PRM_URL_AmbigiousAction, "URL", "AmbigiousAction", "0"},
        {PRM_Misc_WhatsNewNagTommorrow, "Misc", "WhatsNewNagTommorrow", "0"},
        {PRM_Attachment_OpenFoldersCmd, "Attachment", "OpenFoldersCmd", "xdg-open \"%1\""},
        {PRM_URL_FoldersCmd, "URL", "FoldersCmd", "xdg-open \"%1\""},
        {PRM_Article_QuotedTextMarkers, "Article", "QuotedTextMarkers", ">:|"},
        {PRM_Article_SaveArticleSeparator, "Article", "SaveArticleSeparator", "========\\n"},
        {PRM_EMailFilters_LogPath, "EMailFilters", "LogPath", "log\\"},
        {PRM_Filter_LogScaleMin, "Filter", "LogScaleMin", "-8"},
        {PRM_Colors_BrowserDrop, "Colors", "BrowserDrop", "255,0,0,0"},
        {PRM_Servers_NNTPPort, "Servers", "NNTPPort", "119"},
        {PRM_EMailFilters_View, "EMailFilters", "View", "559 0"},
    };
    for (const Case& c : cases) {
        const ParamRow& row = ParamEntry(c.id);
        EXPECT_STREQ(row.section, c.section) << c.id;
        EXPECT_STREQ(row.key, c.key) << c.id;
        EXPECT_EQ(row.GetDefaultText(), c.defaultText) << c.id;
    }
    // Pins two ids as numbers, so that a shift in the numbering is noticed even if names and rows
    // still agree with each other.
    EXPECT_EQ(PRM_Online_RetryMaxDuration, 51);
    EXPECT_EQ(PRM_Notify_NewsServers, 807);
}

TEST_F(ParamsTest, UiTextDefaultsComeFromTheCurrentLanguage)
{
    testsupport::ScopedStrings strings({{10739, "Status, 80"}, {10902, "Fwd: %Subject%"}, {13871, "[hidden]"}});
    // Binding happens while the first set of strings is active, and that is when the UI texts
    // become the stored values.
    BindParams();
    EXPECT_EQ(GetParamString(PRM_View_StatusBarFont), "Status, 80");
    EXPECT_EQ(GetParamString(PRM_Message_ForwardVerbatimSubject), "Fwd: %Subject%");
    EXPECT_EQ(GetParamString(PRM_Article_HideQuotedMarker), "[hidden]");
    // Once stored, the text stays although the language's text changes.
    testsupport::ScopedStrings other({{10739, "Other"}});
    EXPECT_EQ(GetParamString(PRM_View_StatusBarFont), "Status, 80");
}

TEST_F(ParamsTest, BindingParsesStoredIntegers)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // The prefix picks the base: 0x1F is 31 and 010 is octal 8, unlike in the number lists. Text
    // after the number is ignored, and no number gives 0. Values out of range stop at the nearest
    // limit, so 0xFFFFFFFF gives INT32_MAX and not -1.
    const Case cases[] = {
        {"42", 42},        {"0x1F", 31},      {"010", 8},           {" -7", -7},
        {"12abc", 12},     {"abc", 0},        {"", 0},              {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN}, {"0xFFFFFFFF", INT32_MAX},
    };
    for (const Case& c : cases) {
        // Every case needs unbound rows, because the text is parsed when BindParams runs.
        ResetParams();
        Ini().SetValue("Online", "RetryMaxDuration", c.text, false);
        BindParams();
        EXPECT_EQ(GetParamInt(PRM_Online_RetryMaxDuration), c.value) << c.text;
        // Parsing leaves the text alone: "0x1F" still reads back as "0x1F".
        EXPECT_EQ(GetParamString(PRM_Online_RetryMaxDuration), c.text);
    }
}

TEST_F(ParamsTest, MissingKeysTakeTheirDefaultsAndAreWritten)
{
    Ini().SetValue("Online", "Retry", "1", false);
    // Makes the value look as if it had been loaded from a file, so that a later modified mark can
    // only come from binding.
    Ini().ClearModified();
    BindParams();
    EXPECT_EQ(GetParamInt(PRM_Online_Retry), 1);
    EXPECT_EQ(GetParamInt(PRM_Online_RetryFixedPeriod), 60);
    EXPECT_TRUE(GetParamBool(PRM_Online_RetryMethod));
    EXPECT_EQ(GetParamString(PRM_Online_RetryPeriodFactor), "5");
    // Binding stored the missing keys of rows 1 to 800, so the next save writes them.
    const std::string* added = Ini().GetText("Online", "RetryFixedPeriod");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(*added, "60");
    EXPECT_TRUE(Ini().FindValue("Online", "RetryFixedPeriod")->IsModified());
    EXPECT_FALSE(Ini().FindValue("Online", "Retry")->IsModified());
}

TEST_F(ParamsTest, UnchangedValuesSendNothing)
{
    BindSaved();
    // The three values set here equal the defaults that binding has just stored. Setting an equal
    // value leaves no mark, so the commit neither saves nor sends.
    SetParamInt(PRM_Online_RetryMaxDuration, 86400);
    SetParamString(PRM_Online_RetryPeriodExponent, "1.5");
    SetParamBool(PRM_Online_RetryMethod, true);
    CommitParams();
    EXPECT_EQ(m_writer.calls, 0);
    EXPECT_TRUE(m_events.empty());
}

TEST_F(ParamsTest, CommitSavesOnceAndNamesExactlyTheChangedIds)
{
    BindSaved();
    SetParamInt(PRM_Online_RetryMaxDuration, 600);
    SetParamString(PRM_Online_HttpProxyHost, "proxy.example");
    SetParamBool(PRM_Online_UseHttpProxy, true);
    SetParamNumber(PRM_Timing_ConnectTimeout, 60);  // its default: no change
    CommitParams();
    EXPECT_EQ(m_writer.calls, 1);
    EXPECT_EQ(m_writer.backup, "pelboini.bak");
    EXPECT_EQ(m_writer.newFile, "pelboini.tmp");
    ASSERT_EQ(m_events.size(), 1u);
    // Three changes share one save and one notice. UseHttpProxy was set last but is listed second,
    // since the ids are sorted.
    EXPECT_EQ(ChangedIds(m_events[0]),
              (std::vector<int>{PRM_Online_RetryMaxDuration, PRM_Online_UseHttpProxy, PRM_Online_HttpProxyHost}));
    EXPECT_EQ(GetParamInt(PRM_Online_RetryMaxDuration), 600);
    EXPECT_EQ(*Ini().GetText("Online", "RetryMaxDuration"), "600");
    // Committed: the next commit has nothing to do.
    CommitParams();
    EXPECT_EQ(m_writer.calls, 1);
    EXPECT_EQ(m_events.size(), 1u);
}

TEST_F(ParamsTest, MarkedNoticeIdIsAnnouncedWithoutSaving)
{
    BindSaved();
    // Id 807 lies among the rows without a key, 801 to 816. There is nothing to write for it, yet
    // the notice still goes out.
    MarkParamModified(PRM_Notify_NewsServers);
    CommitParams();
    EXPECT_EQ(m_writer.calls, 0);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(ChangedIds(m_events[0]), std::vector<int>{PRM_Notify_NewsServers});
    // The mark was taken by the commit.
    CommitParams();
    EXPECT_EQ(m_events.size(), 1u);
}

TEST_F(ParamsTest, XmlBlockChangeSavesAndSendsAnEmptyNotice)
{
    BindSaved();
    SetIniXmlBlock("Bookmarks", "<Bookmark/>\n");
    CommitParams();
    EXPECT_EQ(m_writer.calls, 1);
    ASSERT_EQ(m_events.size(), 1u);
    // An XML block belongs to no parameter id, so the notice names none. Receivers still get one,
    // which tells them that something was saved.
    EXPECT_TRUE(m_events[0].IsEmpty());
    EXPECT_EQ(GetIniXmlBlock("Bookmarks").value_or(""), "<Bookmark/>\n");
    EXPECT_FALSE(GetIniXmlBlock("Personas").has_value());
}

TEST_F(ParamsTest, TransientRowsAreNeverWrittenUnlessTheFileHadThem)
{
    // Placed before binding, as if read from the file; this is what makes the row ordinary in the
    // second half of the test.
    Ini().SetValue("EMail", "SkipLongLines", "40", false);
    Ini().ClearModified();
    BindParams();
    // Missing: served from the default, added only as a transient value.
    EXPECT_EQ(GetParamInt(PRM_Servers_NNTPPort), 119);
    const IniValue* port = Ini().FindValue("Servers", "NNTPPort");
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->IsTransient());
    Ini().ClearModified();  // the keys binding added to rows 1 to 800
    // The new value is readable at once, but being transient it causes neither a save nor a
    // notice.
    SetParamInt(PRM_Servers_NNTPPort, 563);
    EXPECT_EQ(GetParamInt(PRM_Servers_NNTPPort), 563);
    CommitParams();
    EXPECT_EQ(m_writer.calls, 0);
    EXPECT_TRUE(m_events.empty());
    // Present in the file: an ordinary value.
    EXPECT_EQ(GetParamInt(PRM_EMail_SkipLongLines), 40);
    SetParamInt(PRM_EMail_SkipLongLines, 50);
    CommitParams();
    EXPECT_EQ(m_writer.calls, 1);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(ChangedIds(m_events[0]), std::vector<int>{PRM_EMail_SkipLongLines});
}

TEST_F(ParamsTest, FailedSaveKeepsTheChangesForTheNextCommit)
{
    BindSaved();
    SetParamInt(PRM_Online_MaxBGThreads, 4);
    m_writer.failing = true;
    std::vector<std::string> boxes;
    // The hook holds references to boxes, a local, so it must be replaced before this test
    // returns.
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& request) {
        boxes.push_back(request.text);
        return int(ID_RESULT_OK);
    });
    testsupport::ScopedStrings strings({{11111, "saving %s failed: %s"}});
    // Both attempts reach the writer, but only the first shows a box. No notice is sent, because
    // receivers must not hear of values that were not saved.
    CommitParams();
    CommitParams();  // still failing: the user was told already
    EXPECT_TRUE(m_events.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "saving " + Ini().GetPath() + " failed: " + "disk full");
    m_writer.failing = false;
    CommitParams();
    // Two failed attempts and one good one. The change to 4 was kept through the failures and is
    // announced now.
    EXPECT_EQ(m_writer.calls, 3);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(ChangedIds(m_events[0]), std::vector<int>{PRM_Online_MaxBGThreads});
    // A later failure is a new one: told again.
    SetParamInt(PRM_Online_MaxBGThreads, 5);
    m_writer.failing = true;
    CommitParams();
    EXPECT_EQ(boxes.size(), 2u);
    // A successful commit ends the second run of failures while the box hook is still in place.
    m_writer.failing = false;
    CommitParams();
    SetMessageBoxHook(previous);
}

TEST_F(ParamsTest, ReceiversSeeCommittedValuesWithTheLockReleased)
{
    BindSaved();
    SetParamString(PRM_Online_HttpProxyHost, "cache.example");
    bool otherThreadGotLock = false;
    std::string seen;
    m_onEvent = [&](const ParamsChangedEvent& event) {
        EXPECT_TRUE(event.IsChanged(PRM_Online_HttpProxyHost));
        seen = GetParamString(PRM_Online_HttpProxyHost);
        // A thread that takes the parameters lock is not blocked by the delivery.
        std::thread other([&] {
            // TryEnter is used because a blocking Enter would hang if the lock were held: this
            // thread would wait for the lock and the delivering thread for the join.
            if (ParamsLock().TryEnter()) {
                otherThreadGotLock = true;
                ParamsLock().Leave();
            }
        });
        // Joining inside the callback makes the answer come from the time of the delivery, and
        // lets the plain bool be read afterwards without a race.
        other.join();
    };
    CommitParams();
    EXPECT_EQ(seen, "cache.example");
    EXPECT_TRUE(otherThreadGotLock);
}

TEST_F(ParamsTest, RowsUsedBeforeStartUpAnswerTheirDefaults)
{
    // BindParams has not been called in this test. Getters answer from the table's defaults, and a
    // setter works on an unbound row as well.
    EXPECT_EQ(GetParamInt(PRM_Timing_ResponseTimeout), 180);
    EXPECT_EQ(GetParamString(PRM_Misc_ServerRenamePattern),
              "^(nntp|news|mail|pop|pop3|smtp)\\.(.+)\\.([a-z][a-z][a-z]+|[a-z][a-z]+\\.[a-z][a-z])$");
    EXPECT_EQ(GetParamString(PRM_Notify_Colors), "0");
    SetParamInt(PRM_Timing_ResponseTimeout, 30);
    EXPECT_EQ(GetParamInt(PRM_Timing_ResponseTimeout), 30);
    // Value-less rows take no value.
    SetParamInt(PRM_Notify_Colors, 5);
    EXPECT_EQ(GetParamInt(PRM_Notify_Colors), 0);
}

TEST_F(ParamsTest, RawTextIsTheStoredTextOrTheStringDefault)
{
    testsupport::ScopedStrings strings({{10741, "List, 90"}});
    EXPECT_EQ(ParamEntry(PRM_Directories_Home).GetRawText(), "");
    EXPECT_EQ(ParamEntry(PRM_Browser_NormalFont).GetRawText(), "");  // the UI text is not applied
    Ini().SetValue("Directories", "Home", "/data/", false);
    EXPECT_EQ(ParamEntry(PRM_Directories_Home).GetRawText(), "/data/");
    // Reading the raw text must not bind the row as a side effect, so its value pointer is still
    // null.
    EXPECT_EQ(ParamEntry(PRM_Directories_Home).value, nullptr);  // not bound by it
}

TEST_F(ParamsTest, ConcurrentReadersAndWritersSeeWholeValues)
{
    BindSaved();
    // Set by the reader and checked after both threads have ended; atomic because it crosses
    // threads.
    std::atomic<bool> bad{false};
    std::thread writer([] {
        for (int i = 0; i < 2000; ++i) {
            // Odd rounds write 100 and "a.example", even rounds 200 and "b.example".
            SetParamInt(PRM_Online_HeaderCacheSize, i % 2 ? 100 : 200);
            SetParamString(PRM_Online_HttpsProxyHost, i % 2 ? "a.example" : "b.example");
        }
    });
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            int32_t v = GetParamInt(PRM_Online_HeaderCacheSize);
            std::string s = GetParamString(PRM_Online_HttpsProxyHost);
            // Each value is checked by itself: a number from one round beside a host from another
            // is fine, since the two are set by separate calls. The empty host allows for reads
            // made before the first write.
            if ((v != 100 && v != 200) || (s != "a.example" && s != "b.example" && !s.empty()))
                bad = true;
        }
    });
    writer.join();
    reader.join();
    EXPECT_FALSE(bad);
}

} // namespace
