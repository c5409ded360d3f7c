/*
 * Builds a news spool from generated files, fetches its headers into a folder, and lets tests
 * queue body downloads and look at the results. Uuenview makes posts, AsArticle turns them into
 * server articles, and FillGroup stores them and fetches the rows that RowOf, Stored and Queue
 * then address. Outcomes are read back from the recorded log, the article store and the
 * directories below `dir`. The fixtures replace process-wide services in SetUp and put the
 * previous ones back in TearDown, so each replacement has to stay paired with its restore.
 */
#include "tests/articles/BodyRetrievalFixture.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/GroupProps.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/NewsFolderSupport.h"
#include "tests/articles/SortFixture.h"
#include "articles/bodies/BodyTask.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <dirent.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bodyfixture {

namespace bodyfixturefiles {

// Runs the program with the environment given and waits for it; its exit status.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    // The arrays hold pointers into the caller's strings, which stay alive until the wait below is
    // over; both must end in a null pointer.
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so argv[0] has to be a full path.
    if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait with EINTR while the child is still running, so only other
    // errors give up.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal has no exit status and gives -1, so a caller testing for non-zero
    // catches that too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lists a directory's entries that have the prefix and suffix, leaving out names that start with a
// dot. A directory that cannot be opened gives an empty list, not an error.
std::vector<std::string> Names(const std::string& dir, const std::string& prefix, const std::string& suffix)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string name = entry->d_name;
            // The length test comes first: it keeps the suffix position from going below zero and
            // stops prefix and suffix from sharing characters. With "task" and ".tmp", "task.tmp"
            // (8 characters) is the shortest match.
            if (name[0] != '.' && name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(name);
        }
        closedir(d);
    }
    // readdir promises no order; Uuenview relies on the sorted names to get its posts in part
    // order.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace bodyfixturefiles

EncodedFile Uuenview(const std::string& dir, const std::string& name, size_t size, const char* encoding,
                     int linesPerPart, const std::string& subject, const std::string& group, uint32_t seed)
{
    EncodedFile file;
    file.name = name;
    // The standard fixes mt19937's sequence, so a seed gives the same bytes on every run.
    std::mt19937 random(seed);
    file.data.resize(size);
    for (char& c : file.data)
        c = char(random() & 0xFF);
    const std::string work = dir + "/uu-" + name;
    const std::string posts = work + "/posts";
    mkdir(work.c_str(), 0700);
    // This also fails when the directory exists already, so a name can be used once per `dir`.
    if (mkdir(posts.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + posts);
    testsupport::WriteFileText(work + "/" + name, file.data);
    // uuenview pipes each post into the program INEWS names: this one numbers them.
    const std::string script = work + "/keep-post.sh";
    // The script counts the posts kept so far before writing its own, so the first becomes 000 and
    // the second 001. The zero padding makes name order equal arrival order for up to 1000 posts.
    testsupport::WriteFileText(script, "#!/bin/sh\nn=$(ls \"" + posts + "\" | wc -l)\ncat > \"" + posts +
                                           "/$(printf %03d $n)\"\n");
    if (chmod(script.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + script + " executable");
    const std::string uuenview = "/usr/bin/uuenview";
    if (access(uuenview.c_str(), X_OK) != 0)
        throw std::runtime_error("uuenview is not installed (Debian package uudeview)");
    std::vector<std::string> argv = {uuenview, encoding};
    // The line limit is passed as a bare number option: 500 becomes "-500".
    if (linesPerPart > 0)
        argv.push_back("-" + std::to_string(linesPerPart));
    for (const std::string& a : {std::string("-s"), subject, std::string("-f"),
                                 std::string("Poster <poster@example.com>"), std::string("-p"), group,
                                 work + "/" + name})
        argv.push_back(a);
    // The child sees these three variables and nothing of the test's own environment; PATH is what
    // lets the script find ls, wc and cat.
    if (bodyfixturefiles::Spawn(argv, {"INEWS=" + script, "PATH=/usr/bin:/bin", "HOME=" + work}) != 0)
        throw std::runtime_error("uuenview failed on " + name);
    for (const std::string& post : bodyfixturefiles::Names(posts, "", ""))
        file.posts.push_back(testsupport::ReadFileText(posts + "/" + post));
    return file;
}

std::string AsArticle(const std::string& post, const std::string& msgId, int32_t date)
{
    // The new header lines go straight in front of the post's own header with no empty line
    // between, so both form one header. The count is taken from the post, whose body the added
    // lines leave unchanged.
    return Format("Path: pelbo.test!not-for-mail\nMessage-ID: %s\nDate: %s\nLines: %u\n", msgId.c_str(),
                  AbsDate(time_t(date), 0).FormatRfc822().c_str(), BodyLines(post)) +
           post;
}

uint32_t BodyLines(const std::string& article)
{
    // The first empty line ends the header. In "Subject: x\n\na\nb\n" it is found at 10, counting
    // starts at 12 and gives 2; a last line without LF is not counted.
    size_t body = article.find("\n\n");
    if (body == std::string::npos)
        return 0;
    return uint32_t(std::count(article.begin() + std::ptrdiff_t(body) + 2, article.end(), '\n'));
}

class NewsGroupFolder::Usable : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t server) override { return server >= 1 && server <= 3; }
};

NewsGroupFolder::NewsGroupFolder() = default;
NewsGroupFolder::~NewsGroupFolder() = default;

void NewsGroupFolder::SetUp()
{
    // The order matters: the home directory and parameters are set before the session starts, the
    // folders exist before the view opens one, and nnrpd runs before its port is asked for.
    dir = testsupport::MakeTempDir("body-retrieval");
    SetHomeDirectory(dir + "/");
    params.Set(PRM_Misc_DATFileLargeBlocks, 1);
    params.Set(PRM_Misc_FlushFileBuffers, 0);
    // The channels' clock stands still in these tests: body steps are not spaced out.
    params.Set(PRM_Online_ThrottleBodyTasks, 0);
    SessionFixture::SetUp();
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    // googletest calls TearDown even after a failed SetUp; this flag tells it whether the services
    // below were replaced and need restoring.
    m_started = true;
    sortfixture::ResetFolderMgrWith({kFolder, kOtherFolder});
    m_usable = std::make_unique<Usable>();
    // A raw pointer is registered, so m_usable has to live until TearDown has put the previous
    // services back.
    m_previousUsable = SetNewsServerServices(m_usable.get());
    m_previousServices = SetHeadersTaskServices(newsfoldertest::RealBufferServices());
    m_view = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
    attachDir = dir + "/attachments/";
    nnrpd.Start(nnrpdOptions);
    UseServer(nnrpd.Port(), false);
}

void NewsGroupFolder::UseServer(uint16_t port, bool byMsgId, int channels)
{
    ServerSettings settings = Loopback(port);
    settings.maxChannels = channels;
    // byMsgId is captured by value, so the lambda does not depend on this call's frame.
    SetServer(SK_NNTP, sessiontest::TestServer{settings, [byMsgId](ServerProps& props) {
                                                   static_cast<NntpServerProps&>(props).getBodiesByMsgId = byMsgId;
                                               }});
}

void NewsGroupFolder::TearDown()
{
    // The session stops first, while the view and services still exist; the rest is then undone in
    // the reverse of SetUp's order.
    SessionFixture::TearDown();
    if (!m_started)
        return;
    m_view.reset();
    SetHeadersTaskServices(m_previousServices);
    SetNewsServerServices(m_previousUsable);
    sortfixture::ResetFolderMgr();
}

void NewsGroupFolder::FillGroup(const std::vector<GroupArticle>& articles, bool combineParts)
{
    PrepareFolder(combineParts);
    std::vector<std::pair<uint64_t, std::string>> stored;
    // Only number and text go to the server, so the text itself must carry the Message-ID that
    // RowOf later looks for.
    for (const GroupArticle& article : articles)
        stored.emplace_back(article.number, article.text);
    nnrpd.StoreArticles(kGroup, stored);
    FetchHeaders();
}

void NewsGroupFolder::PrepareFolder(bool combineParts)
{
    newsfoldertest::PlanGroupOnServer1(List(), kGroup, combineParts);
    {
        // Attachments go to the test's own directory, every file type saved.
        GroupPropsBase props;
        // The current properties are read first, so that writing them back changes only the fields
        // set here.
        List().GetGroupProps(props, true);
        props.SetText(GP_ATTACH_DIR, 256, attachDir);
        props.Set16(GP_ATTACH_DIR_MODE, 2);
        props.Set16(GP_ATTACH_SUBDIR, 0);
        props.Set16(GP_AUTOSAVE_MODE, GroupPropsBase::AUTOSAVE_ALL);
        props.Set8(newsfoldertest::kCombineParts, combineParts ? 1 : 0);
        List().SetGroupProps(props, false);
    }
}

void NewsGroupFolder::FetchHeaders()
{
    int result = Run(new HeadersTask(HeadersTask::OrderOf(kFolder), kFolder, RK_NewHeaders, 0));
    ASSERT_EQ(result, TaskBase::TR_SUCCEEDED);
    // The task's success is not enough: the list may still be updating, and the rows are usable
    // only once that is over.
    ASSERT_TRUE(tasktest::PumpUntil([&] { return !List().IsUpdating() && !HasHeadersTask(kFolder); }, 15000));
    // The header connection is closed, so that the retrieval's commands start on a
    // fresh session whose log the test reads alone.
    mgr->Cancel(0, true);
    // The log is cleared only after the channel has gone, so closing traffic cannot land in it.
    // WaitForTask also needs it empty of earlier "tasklog" lines.
    ASSERT_TRUE(tasktest::PumpUntil([&] { return ChannelState(SK_NNTP) == -1; }));
    recorder.log.Clear();
}

int32_t NewsGroupFolder::RowOf(const std::string& msgId)
{
    for (int32_t row = 0, n = List().GetRowCount(); row < n; ++row)
        if (List().GetMsgIdText(row) == msgId)
            return row;
    return -1;
}

std::string NewsGroupFolder::Stored(int32_t row)
{
    ArticleListLock lock(List());
    ArticleListData* data = List().GetData();
    if (!data)
        return std::string();
    // The lock is held until the chain has been read, covering both the data pointer and the row's
    // block.
    return articlestest::ReadChain(data->GetDataFile(), List().GetStoreBlock(row));
}

std::vector<std::string> NewsGroupFolder::Sent(const char* verb) const
{
    std::vector<std::string> out;
    // The task's name, then the protocol line's own indent.
    const std::string marker = std::string("    <") + verb;
    for (const std::string& line : Lines("logwin"))
        if (size_t at = line.find(marker); at != std::string::npos)
            out.push_back(line.substr(at + 5));
    return out;
}

std::vector<std::string> NewsGroupFolder::TaskTempFiles() const
{
    return bodyfixturefiles::Names(dir, "task", ".tmp");
}

bool NewsGroupFolder::TaskTempFilesGone() const
{
    // Also true at once when no such file was ever made.
    return tasktest::PumpUntil([&] { return TaskTempFiles().empty(); }, 5000);
}

void RetrievingFolder::SetUp()
{
    NewsGroupFolder::SetUp();
    if (IsSkipped())
        return;
    m_previous = GetBodyRetrieval();
    InstallBodyRetrieval();
    m_installed = true;
}

void RetrievingFolder::TearDown()
{
    // The task manager stops (and every task ends) before the folders go.
    NewsGroupFolder::TearDown();
    // Restores only what SetUp replaced; m_previous is still null if it did not get that far.
    if (m_installed)
        SetBodyRetrieval(m_previous);
}

int RetrievingFolder::Retrieve(const std::vector<int32_t>& rows, int taskType)
{
    Queue(rows, taskType);
    return WaitForTask();
}

void RetrievingFolder::Queue(const std::vector<int32_t>& rows, int taskType)
{
    BitSet set;
    for (int32_t row : rows) {
        // RowOf's -1 for an unknown Message-ID fails here, before any row is queued.
        ASSERT_GE(row, 0);
        // A set drops duplicates and the order in which the rows were given.
        set.Set(row);
    }
    List().RetrieveBodies(set, false, taskType, false);
}

int RetrievingFolder::WaitForTask(int ms)
{
    auto lastTick = std::chrono::steady_clock::now();
    bool ended = Pump(
        [&] {
            // Both are needed: the log line shows the task's result, the empty queue that its
            // clean-up is done.
            if (!Lines("tasklog ").empty() && QueuedRows().IsEmpty())
                return true;
            // Retries that wait no time start at the next idle check.
            if (std::chrono::steady_clock::now() - lastTick > std::chrono::milliseconds(50)) {
                Tick();
                lastTick = std::chrono::steady_clock::now();
            }
            return false;
        },
        ms);
    EXPECT_TRUE(ended) << "the body task did not end";
    // "tasklog <id> <name> <result> <message>"; the task's name ends in the folder's path.
    const std::string name = "Retrieve bodies for " + List().GetFolderPath() + " ";
    for (const std::string& line : Lines("tasklog "))
        if (size_t at = line.find(name); at != std::string::npos)
            return line[at + name.size()] - '0';
    return -1;
}

bool RetrievingFolder::Pump(const std::function<bool()>& done, int ms) { return tasktest::PumpUntil(done, ms); }

BitSet RetrievingFolder::QueuedRows()
{
    // The lock covers only the copy; each call gives the caller a fresh snapshot of its own.
    ArticleListLock lock(List());
    return List().GetQueuedSet();
}

std::string RetrievingFolder::Decoded(const std::string& name) const
{
    // The marker text tells a missing file from one that was saved empty.
    return testsupport::FileExists(attachDir + name) ? testsupport::ReadFileText(attachDir + name)
                                                     : std::string("(no file)");
}

} // namespace bodyfixture
