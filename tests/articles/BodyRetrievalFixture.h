// Body retrieval end to end: a newsgroup on INN's nnrpd filled with posts that
// uuenview made of generated files (single articles and a multi-part yEnc file), a
// folder whose headers were fetched from it for real, and what a test looks at
// afterwards: the stored messages, the commands sent, the decoded files and the
// task's temporary files.
#pragma once

#include "articles/ArticleList.h"
#include "articles/bodies/BodyRetrievalServices.h"
#include "base/BitSet.h"
#include "sessions/HeadersTask.h"
#include "store/FolderServices.h"
#include "store/PropsServices.h"
#include "tests/tasks/SocketTestSupport.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/support/ScopedProgramPaths.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bodyfixture {

// A generated file and the posts uuenview made of it, in part order: each post is
// the header uuenview wrote (From, Newsgroups, Subject), an empty line and the
// encoded text, with LF line ends.
struct EncodedFile {
    std::string name;
    std::string data;
    std::vector<std::string> posts;
};

// Runs uuenview in the directory over `size` pseudo-random bytes (from the seed) in
// a file of that name; `encoding` is uuenview's option ("-y" yEnc, "-u"
// uuencode), `linesPerPart` 0 makes one post. Posting goes to a script of the
// test's own that keeps each post as a file; nothing leaves the machine.
EncodedFile Uuenview(const std::string& dir, const std::string& name, size_t size, const char* encoding,
                     int linesPerPart, const std::string& subject, const std::string& group, uint32_t seed);

// A post as the news server stores it: a path, its Message-ID, a date and its line
// count join the header.
std::string AsArticle(const std::string& post, const std::string& msgId, int32_t date);

// The lines of the text (LF ends) below its header.
uint32_t BodyLines(const std::string& article);

// One article of the group: number, Message-ID, whole text.
struct GroupArticle {
    uint64_t number;
    std::string msgId;
    std::string text;
};

class NewsGroupFolder : public sessiontest::SessionFixture {
public:
    static constexpr FolderId kFolder = 0x4E;
    // A second folder, with no rows of its own.
    static constexpr FolderId kOtherFolder = 0x4F;
    static constexpr const char* kGroup = "local.test.group0";

public:
    // Out of line: the server-usability double is complete only in the fixture's source.
    NewsGroupFolder();
    ~NewsGroupFolder() override;

protected:
    void SetUp() override;
    void TearDown() override;

    ArticleList& List() { return *m_view->GetArticleList(); }
    // Stores the articles in the group, and in the folder the rows nnrpd's overview
    // gives for them (a Get Headers through the real new-headers buffer). With
    // combineParts the parts of a multi-part post become one row of sections.
    void FillGroup(const std::vector<GroupArticle>& articles, bool combineParts);
    // FillGroup's two halves around the spool: the folder planned on server 1 with its
    // attachment settings, and the Get Headers of what the group holds on nnrpd.
    void PrepareFolder(bool combineParts);
    void FetchHeaders();
    // Server 1 is the news server on the port; byMsgId: its bodies are asked for by
    // Message-ID; channels: the connections it allows. SetUp points it at nnrpd, by
    // number, on one connection.
    void UseServer(uint16_t port, bool byMsgId, int channels = 1);
    // The folder's row holding the Message-ID (-1: none).
    int32_t RowOf(const std::string& msgId);
    // The stored message of the row (its head line, header and body as stored).
    std::string Stored(int32_t row);
    // The commands the client sent to the news server, in order ("GROUP …", "ARTICLE …").
    std::vector<std::string> Sent(const char* verb) const;
    // The "task*.tmp" files in the data directory.
    std::vector<std::string> TaskTempFiles() const;
    // Whether they are gone within a few seconds: a task's file goes with the task,
    // on the task thread, after its log line has reached the test.
    bool TaskTempFilesGone() const;

    std::string dir;        // the test's temporary directory
    std::string attachDir;  // where the folder saves attachments (with a trailing '/')
    sockettest::NnrpdServer nnrpd;
    // How SetUp starts it (set before SetUp: a kept spool directory).
    sockettest::NnrpdServer::Options nnrpdOptions;

private:
    class Usable;
    testsupport::ScopedProgramPaths m_paths;
    std::unique_ptr<Usable> m_usable;
    NewsServerServices* m_previousUsable = nullptr;
    HeadersTaskServices m_previousServices;
    std::unique_ptr<ArticleListView> m_view;
    bool m_started = false;
};

// The real body retrieval registered for the fixture; the rows' bodies are queued
// through the article list as the list commands queue them.
class RetrievingFolder : public NewsGroupFolder {
protected:
    void SetUp() override;
    void TearDown() override;

    // Queues the rows' bodies through the article list and waits for the task's end:
    // its result (-1: it did not end).
    int Retrieve(const std::vector<int32_t>& rows, int taskType = 0);
    void Queue(const std::vector<int32_t>& rows, int taskType = 0);
    // The task's log record (the log was cleared before it started) and no row left
    // queued: the task has ended and its clean-up has run.
    int WaitForTask(int ms = 60000);
    // Runs the UI thread's events until done or ms have passed (false); the tests
    // poll, a benchmark sleeps until an event is posted.
    virtual bool Pump(const std::function<bool()>& done, int ms);
    BitSet QueuedRows();
    int State(int32_t row) { return List().GetRow(row, false).GetBodyState(); }
    // The file saved under the name in the attachment folder ("(no file)": none).
    std::string Decoded(const std::string& name) const;

private:
    BodyRetrieval* m_previous = nullptr;
    bool m_installed = false;
};

} // namespace bodyfixture
