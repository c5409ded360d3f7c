// The whole-check fixture of mail retrieval: a folder of the test's that takes every
// message into one data file, filters that record what they see, the mail-check hooks
// recorded, and Dovecot's POP3 server with the account's settings. Used by the
// retrieval's own tests and by the tests that route what a check retrieves.
#pragma once

#include "sessions/GetMail.h"
#include "tests/sessions/SessionTestSupport.h"

#include "content/Attachment.h"
#include "content/MsgFields.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"
#include "store/StoreStream.h"
#include "tasks/TaskMgr.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/tasks/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace getmailtest {

using namespace channeltest;
using namespace sessiontest;
using namespace tasktest;

// ---- whole checks ----------------------------------------------------------------------

// A folder that takes each message into one data file and keeps what it was given;
// the check's folder opener hands it out for every folder.
class TestFolder : public MailFolderList {
public:
    // The file is borrowed, not owned: whoever replaces or closes it must drop the folder first,
    // as OpenDataFile and TearDown do.
    explicit TestFolder(BlkFile* file) : m_file(file) {}
    FolderId GetFolderId() const override { return 7; }
    bool GetFolderSettings(BodyFolderSettings&) override { return true; }
    std::string PrepareMessage(const MsgFields&, int, FragmentFolderSet*, int, bool, bool, MailRecord&,
                               BlkFile*& dataFile) override
    {
        dataFile = m_file;
        return std::string();
    }
    // The id and its "store" event go in under one lock, so the two lists stay in step. The result
    // is the new entry's index: 0 for the first message, 2 for the third.
    int32_t AddMessage(int32_t, uint32_t streamId, MailRecord&, uint32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        stored.push_back(streamId);
        events.push_back("store");
        return int32_t(stored.size()) - 1;
    }
    void BeginAppends() override { Event("begin"); }
    void CommitAppends() override { Event("commit"); }
    void EndAppends() override
    {
        // "end" is recorded before the callback runs, so it stays on record when the callback
        // throws. Event has released the mutex by then, so the callback may itself call Events or
        // Stored.
        Event("end");
        if (onEnd)
            onEnd();
    }
    // Also open to the tests: a scripted server adds its "DELE n" entries here, which puts
    // deletions in one sequence with stores and commits.
    void Event(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(text);
    }
    // Gives a copy taken under the lock, so a test can walk it while a check is still adding
    // entries.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::vector<uint32_t> Stored()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stored;
    }

    std::mutex mutex;
    std::vector<uint32_t> stored;
    std::vector<std::string> events;  // stores and append batch calls, in order
    // Read without the mutex, so set or clear it only while no check is running.
    std::function<void()> onEnd;      // run when the batch ends (it may throw, as a commit can)

private:
    BlkFile* m_file;
};

// The filters see the fields and the number each message is tested with.
struct SeenByFilters {
    std::mutex mutex;
    std::vector<std::string> fields;  // "name: value" lines, one string per message
    std::vector<uint32_t> numbers;
};
// Points at the running fixture's member from SetUp to TearDown. RecordingFilters uses it without
// a null check, so no filter may run outside that span.
inline SeenByFilters* g_seen = nullptr;
// Tasks get shared copies of this pointer. A copy kept by a task keeps the folder alive, but not
// the data file the folder points to.
inline std::shared_ptr<TestFolder> g_folder;

class RecordingFilters : public MailFilterRun {
public:
    // Leaves the result and the folder id untouched, so recording doesn't influence where a
    // message goes.
    void Process(const MsgFields& fields, uint32_t size, MailFilterResult&, FolderId&) override
    {
        std::ostringstream out;
        fields.WriteAll(out);
        // The text is built before the lock is taken. Both pushes happen under it, so fields[i]
        // and numbers[i] belong to the same message.
        std::lock_guard<std::mutex> lock(g_seen->mutex);
        g_seen->fields.push_back(out.str());
        g_seen->numbers.push_back(size);
    }
};

inline std::unique_ptr<MailFilterRun> MakeFilters(FolderId) { return std::make_unique<RecordingFilters>(); }
inline std::mutex g_routeLock;
inline std::vector<FolderId> g_opened;  // the folders the task stored into
// Every id gets the same folder, so only g_opened shows which folder a message was routed to.
inline std::shared_ptr<MailFolderList> OpenFolder(FolderId id)
{
    std::lock_guard<std::mutex> lock(g_routeLock);
    g_opened.push_back(id);
    return g_folder;
}

struct Report {
    uint32_t check = 0;
    bool silent = false;
    uint32_t received = 0;
};
// Guards g_reports, g_ends and g_haveMail together.
inline std::mutex g_reportLock;
inline std::vector<Report> g_reports;
inline std::vector<std::pair<uint32_t, uint32_t>> g_ends;
inline bool Summary(uint32_t check, bool silent, uint32_t received, uint32_t, uint32_t, std::string& first, std::string&)
{
    std::lock_guard<std::mutex> lock(g_reportLock);
    g_reports.push_back({check, silent, received});
    // This text is what tests look for in the "logwin" record: "received 2" after a check that
    // brought two messages.
    first = "received " + std::to_string(received);
    return false;
}
inline std::vector<bool> g_haveMail;
inline void HaveMail(bool newMail)
{
    std::lock_guard<std::mutex> lock(g_reportLock);
    g_haveMail.push_back(newMail);
}
inline void EndCheck(uint32_t check, uint32_t account)
{
    std::lock_guard<std::mutex> lock(g_reportLock);
    g_ends.emplace_back(check, account);
}

class GetMailFixture : public SessionFixture {
protected:
    void SetUp() override
    {
        // The base comes first, and the home directory must be set before OpenDataFile, which
        // builds its path from m_home.
        SessionFixture::SetUp();
        m_home = testsupport::MakeTempDir("getmailhome");
        SetHomeDirectory(m_home);
        OpenDataFile(false);
        g_seen = &seen;
        // Each setter hands back the hook it replaces, which is kept for TearDown to put back.
        m_factory = SetMailFilterRunFactory(&MakeFilters);
        m_opener = SetMailFolderOpener(&OpenFolder);
        m_summary = SetMailSummaryHook(&Summary);
        m_end = SetMailCheckEndHook(&EndCheck);
        m_haveMail = SetHaveMailHook(&HaveMail);
        // Fragments and routing start out with no factory; a test that needs one registers its own
        // after SetUp, and TearDown replaces it again.
        m_fragments = SetMailFragmentCollectorFactory(nullptr);
        m_routers = SetZoneMsgRouterFactory(nullptr);
        // TearDown writes these values back. A test that changes another parameter with
        // SetParamInt must add it here, or the change carries over into later tests.
        for (ParamId id : {PRM_EMail_CheckForDuplicates, PRM_EMail_UseUIDL, PRM_EMailFilters_EstimateLines,
                           PRM_EMailFilters_CharsPerLine, PRM_Debugging_LogMailUids, PRM_JunkStats_Mail,
                           PRM_JunkStats_Unclassified, PRM_JunkStats_Filter, PRM_JunkStats_Rbi,
                           PRM_JunkStats_FalsePosAvoided})
            m_params.emplace_back(id, GetParamInt(id));
        std::lock_guard<std::mutex> lock(g_reportLock);
        g_reports.clear();
        g_ends.clear();
        {
            // Taken while g_reportLock is held. Code that needs both locks must take them in this
            // order, or the two could deadlock.
            std::lock_guard<std::mutex> routeLock(g_routeLock);
            g_opened.clear();
        }
        g_haveMail.clear();
    }
    void TearDown() override
    {
        // The base is torn down while the hooks, g_seen, the folder and the file still exist, so
        // whatever it still runs finds them in place.
        SessionFixture::TearDown();
        SetMailFilterRunFactory(m_factory);
        SetMailFolderOpener(m_opener);
        SetMailSummaryHook(m_summary);
        SetMailCheckEndHook(m_end);
        SetHaveMailHook(m_haveMail);
        SetMailFragmentCollectorFactory(m_fragments);
        SetZoneMsgRouterFactory(m_routers);
        for (const auto& [id, value] : m_params)
            SetParamInt(id, value);
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
        // The order matters: the folder points into the file, and the file lies in the directory
        // removed last.
        g_folder.reset();
        g_seen = nullptr;
        m_file.reset();
        std::filesystem::remove_all(m_home);
    }

    // May be called again within a test. The new folder starts with empty lists and no onEnd, and
    // ids stored earlier no longer belong to m_file.
    void OpenDataFile(bool failing)
    {
        g_folder.reset();
        m_file.reset();
        std::string path = m_home + (failing ? "/FAIL.DAT" : "/INBOX.DAT");
        if (failing) {
            // The file is made first: the failure is meant for the message's write.
            BlkFile(path, 2048, true);
            SetIniString("Debugging", "FailWrite", "FAIL.DAT");
            FileArrayBase::ReloadFailWrite();
        }
        m_file = std::make_unique<BlkFile>(path, 2048, true);
        g_folder = std::make_shared<TestFolder>(m_file.get());
    }

    // Runs one check of account 1; the task's result.
    int Check(uint32_t check = 1)
    {
        // Commands and log lines seen afterwards therefore belong to this check alone, while
        // g_folder's lists and g_reports go on growing from check to check.
        recorder.log.Clear();
        return Run(new GetMailTask(check, 1, false), 30000);
    }

    std::string StoredText(uint32_t id)
    {
        StoreReader reader(m_file.get(), id);
        std::string text(reader.GetLength(), '\0');
        // Cuts the buffer to what was really read, so a short read doesn't leave zero bytes at the
        // end.
        text.resize(reader.Read(text.data(), uint32_t(text.size())));
        return text;
    }
    // "type name" of each entry of the stored part list.
    std::vector<std::string> Parts(uint32_t id)
    {
        AttachmentList parts;
        StoreReader reader(m_file.get(), id);
        // A failed load is noted and the method goes on, because GoogleTest's ASSERT macros can't
        // be used in a function that returns a value.
        EXPECT_TRUE(parts.Load(id, reader, false, false, nullptr));
        std::vector<std::string> out;
        for (int32_t i = 0; i < parts.GetCount(); ++i)
            out.push_back(parts.GetAtConst(i).GetContentType() + " " + parts.GetAtConst(i).GetName());
        return out;
    }
    std::vector<std::string> StoredTexts()
    {
        std::vector<std::string> texts;
        for (uint32_t id : g_folder->Stored())
            texts.push_back(StoredText(id));
        return texts;
    }
    std::string UidFile() { return testsupport::ReadFileText(GetMailTaskX::UidFilePath(1)); }
    bool HasUidFile() { return std::filesystem::exists(GetMailTaskX::UidFilePath(1)); }
    std::vector<std::string> Commands(const std::string& verb)
    {
        std::vector<std::string> out;
        for (const std::string& line : Lines("logwin")) {
            // The marker before the verb is six characters long, hence at + 6: "]    <DELE 2"
            // yields "DELE 2". The verb matches as a prefix, so arguments are kept.
            size_t at = line.find("]    <" + verb);
            if (at != std::string::npos)
                out.push_back(line.substr(at + 6));
        }
        return out;
    }

    SeenByFilters seen;
    std::unique_ptr<BlkFile> m_file;
    std::string m_home;

private:
    testsupport::ScopedProgramPaths m_paths;
    MailFilterRunFactory m_factory = nullptr;
    MailFolderOpener m_opener = nullptr;
    MailSummaryHook m_summary = nullptr;
    MailCheckEndHook m_end = nullptr;
    HaveMailHook m_haveMail = nullptr;
    MailFragmentCollectorFactory m_fragments = nullptr;
    ZoneMsgRouterFactory m_routers = nullptr;
    std::vector<std::pair<ParamId, int32_t>> m_params;
};

// ---- against Dovecot ---------------------------------------------------------------------

inline std::string Mail(const std::string& id, const std::string& subject, const std::string& extra = std::string(),
                 const std::string& body = "Hello.\n")
{
    // The lone newline after extra ends the header, so extra must be empty or consist of whole
    // lines, each with its own newline.
    return "From: a@example.org\nTo: mrose@example.org\nSubject: " + subject + "\nMessage-ID: " + id +
           "\nDate: Mon, 14 Dec 2026 00:00:00 +0000\n" + extra + "\n" + body;
}

class GetMailDovecotTest : public WithDovecot<GetMailFixture> {
protected:
    // Tests fill this by position, so the order of the fields counts: {false, false, false, true,
    // 2, 5} means plain POP3, nothing left, no two-site mode, and messages over 2 KB fetched only
    // with their first 5 lines, seen as "TOP 1 5".
    struct Options {
        bool tls = false;
        bool leave = false;
        bool twoSite = false;
        bool skipLong = false;
        uint32_t longKBytes = 0;
        uint32_t longLines = 0;
    };
    void SetPop(const Options& o)
    {
        TestServer server;
        server.settings = Loopback(o.tls ? dovecot.Pop3sPort() : dovecot.Pop3Port());
        server.settings.tls = o.tls;
        server.settings.userName = "mrose";
        server.settings.savePassword = true;
        server.settings.password = "tanstaaf";
        // Captures the options by value, so the callback doesn't depend on the caller's temporary.
        // The cast inside holds only because the server is registered as SK_POP.
        server.extra = [o](ServerProps& props) {
            auto& pop = static_cast<PopServerProps&>(props);
            pop.leaveOnServer = o.leave;
            pop.twoSiteMode = o.twoSite;
            pop.skipLong = o.skipLong;
            pop.skipLongKBytes = o.longKBytes;
            pop.skipLongLines = o.longLines;
        };
        SetServer(SK_POP, server);
    }
    // Ends the session, so that Dovecot carries out the deletions.
    void QuitSessions()
    {
        RunOnBackground([](TaskMgr* m) { m->GetScheduler()->GetServer(ServerKey(SK_POP, 1))->QuitAvailable(); });
        // Without this wait a test could count dovecot.Messages() before the deletions were
        // carried out.
        PumpUntil([&] { return ChannelState(SK_POP) == -1 || ChannelState(SK_POP) == TaskChannel::CS_FINISHED; });
    }
    std::vector<std::string> UidsInFile()
    {
        std::vector<std::string> lines;
        std::istringstream in(UidFile());
        // getline drops the newlines, and the last one adds no empty entry: "ULa\nULb\n" gives two
        // lines.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

} // namespace getmailtest
