// Body retrieval end to end: bodies of rows whose headers came from INN's nnrpd,
// fetched by the real task through the article list's entry points, and the cases a
// real server cannot show, against a scripted news server.
#include "tests/articles/BodyRetrievalFixture.h"
#include "tests/articles/ScriptedNntpPeer.h"
#include "tests/support/DamagedYenc.h"

#include "base/Arena.h"
#include "articles/bodies/BodyTask.h"
#include "base/Format.h"
#include "articles/bodies/NzbSegment.h"
#include "tests/articles/NewsFolderSupport.h"
#include "tests/support/BitSetSupport.h"
#include "tests/support/ScriptedBoxes.h"
#include "content/Message.h"
#include "tests/support/TestSupport.h"
#include "sessions/RetrievalParts.h"
#include "store/GroupProps.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <unistd.h>
#include <cinttypes>
#include <string>
#include <vector>

namespace bodye2etest {

using bodyfixture::EncodedFile;
using bodyfixture::GroupArticle;
using testsupport::BitSetOf;

constexpr int32_t kDate = 1262304000;  // 2010-01-01

// The group's articles: a plain text article (with a line that begins with a dot and
// a group line of its own, which the stored copy leaves out),
// a uuencoded and a yEnc file of one post each, and a yEnc file of five posts.
struct GroupPosts {
    EncodedFile uuencoded, yencSingle, yencParts;
    std::vector<GroupArticle> articles;

    static std::string PlainText()
    {
        return "From: Writer <writer@example.com>\nNewsgroups: local.test.group0\nSubject: Plain words\n"
               "X-Pelbo-Group: alt.forged\n\n"
               "First line.\n.A line that begins with a dot\n\nLast line.\n";
    }
    std::string PartId(size_t part) const { return Format("<big.%zu@example.com>", part + 1); }

    explicit GroupPosts(const std::string& dir)
    {
        const char* group = bodyfixture::NewsGroupFolder::kGroup;
        uuencoded = bodyfixture::Uuenview(dir, "notes.bin", 3000, "-u", 0, "Notes", group, 1);
        yencSingle = bodyfixture::Uuenview(dir, "small.bin", 5000, "-y", 0, "Small", group, 2);
        yencParts = bodyfixture::Uuenview(dir, "big.bin", 110000, "-y", 200, "Big", group, 3);
        uint64_t number = 1;
        int32_t date = kDate;
        articles.push_back({number++, "<plain@example.com>", ""});
        articles.back().text = bodyfixture::AsArticle(PlainText(), articles.back().msgId, date += 60);
        articles.push_back({number++, "<notes@example.com>", ""});
        articles.back().text = bodyfixture::AsArticle(uuencoded.posts.at(0), articles.back().msgId, date += 60);
        articles.push_back({number++, "<small@example.com>", ""});
        articles.back().text = bodyfixture::AsArticle(yencSingle.posts.at(0), articles.back().msgId, date += 60);
        for (size_t part = 0; part < yencParts.posts.size(); ++part) {
            articles.push_back({number++, PartId(part), ""});
            articles.back().text = bodyfixture::AsArticle(yencParts.posts[part], PartId(part), date += 60);
        }
    }
};

// The retrieval fixture with the helpers these tests share.
class BodyRetrievalE2ETest : public bodyfixture::RetrievingFolder {
protected:
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

const std::string kGroupLine = std::string("X-Pelbo-Group: ") + bodyfixture::NewsGroupFolder::kGroup + "\r\n";

// The fixture itself: uuenview's posts reach the folder as rows whose headers came
// from nnrpd's overview, each part located on server 1 by its article number; the
// five parts gathered into one row of five sections when the folder combines parts,
// five rows otherwise.
class UuenviewRowsTest : public bodyfixture::NewsGroupFolder, public ::testing::WithParamInterface<bool> {};

TEST_P(UuenviewRowsTest, PostsBecomeRowsLocatedOnTheServer)
{
    const bool combine = GetParam();
    GroupPosts posts(dir);
    ASSERT_EQ(posts.yencParts.posts.size(), 5u);
    ASSERT_EQ(posts.uuencoded.posts.size(), 1u);
    for (const std::string& post : posts.yencParts.posts)
        EXPECT_NE(post.find("=ypart begin="), std::string::npos);
    {
        FillGroup(posts.articles, combine);
        EXPECT_EQ(List().GetRowCount(), combine ? 4 : 8);
        for (const GroupArticle& article : posts.articles) {
            if (combine && article.msgId.rfind("<big.", 0) == 0 && article.msgId != posts.PartId(0))
                continue;
            int32_t row = RowOf(article.msgId);
            ASSERT_GE(row, 0) << article.msgId;
            EXPECT_FALSE(List().HasBody(row)) << article.msgId;
            NamePool pool;
            Arena arena;
            RetrievalPartList parts;
            int32_t size = 0;
            ASSERT_TRUE(List().GetRetrievalParts(row, pool, arena, parts, size, false));
            const bool sections = combine && article.msgId == posts.PartId(0);
            ASSERT_EQ(parts.GetCount(), sections ? 5u : 1u) << article.msgId;
            for (uint32_t i = 0; i < parts.GetCount(); ++i) {
                const GroupArticle& expected = sections ? posts.articles[3 + i] : article;
                EXPECT_STREQ(parts.parts[i].msgId, expected.msgId.c_str());
                ASSERT_EQ(parts.parts[i].locations.GetCount(), 1u);
                const XrefEntry& where = parts.parts[i].locations.GetEntry(0);
                EXPECT_EQ(where.GetServer(), 1u);
                EXPECT_STREQ(where.GetGroup(), kGroup);
                EXPECT_EQ(where.GetArticle(), expected.number);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PartsCombinedOrNot, UuenviewRowsTest, ::testing::Bool());

// ---- Against nnrpd ----------------------------------------------------------------

// The single articles by article number after one GROUP, or, with the server's
// GetBodiesByMsgId on, by Message-ID with no GROUP at all: each stored with the
// program's group line as its only one, a leading dot as the poster wrote it, and
// the files the posts carry decoded equal to the originals.
class ByNumberOrIdTest : public BodyRetrievalE2ETest, public ::testing::WithParamInterface<bool> {};

TEST_P(ByNumberOrIdTest, SingleArticlesAreFetchedByNumberAfterOneGroupOrByMessageId)
{
    const bool byMsgId = GetParam();
    GroupPosts posts(dir);
    FillGroup(posts.articles, true);
    UseServer(nnrpd.Port(), byMsgId);
    {
        std::vector<int32_t> rows;
        for (size_t i = 0; i < 3; ++i)
            rows.push_back(RowOf(posts.articles[i].msgId));
        EXPECT_EQ(Retrieve(rows), TaskBase::TR_SUCCEEDED);
        if (byMsgId) {
            EXPECT_TRUE(Sent("GROUP").empty());
            EXPECT_EQ(Sent("ARTICLE"), (std::vector<std::string>{"ARTICLE <plain@example.com>",
                                                                 "ARTICLE <notes@example.com>",
                                                                 "ARTICLE <small@example.com>"}));
        } else {
            EXPECT_EQ(Sent("GROUP"), std::vector<std::string>{std::string("GROUP ") + kGroup});
            EXPECT_EQ(Sent("ARTICLE"), (std::vector<std::string>{"ARTICLE 1", "ARTICLE 2", "ARTICLE 3"}));
        }
        for (int32_t row : rows) {
            EXPECT_EQ(State(row), 1) << row;
            EXPECT_EQ(Count(Stored(row), "X-Pelbo-Group:"), 1u) << row;
            EXPECT_EQ(Count(Stored(row), kGroupLine), 1u) << row;
        }
        EXPECT_NE(Stored(rows[0]).find("\r\nFirst line.\r\n.A line that begins with a dot\r\n\r\nLast line.\r\n"),
                  std::string::npos);
        EXPECT_TRUE(Decoded("notes.bin") == posts.uuencoded.data) << Decoded("notes.bin").size();
        EXPECT_TRUE(Decoded("small.bin") == posts.yencSingle.data) << Decoded("small.bin").size();
        EXPECT_TRUE(HasLine("", "Retrieved 3, not available 0, cancelled 0"));
        EXPECT_TRUE(TaskTempFilesGone());
    }
}

// The five parts of the yEnc post, one row of five sections, arrive as one decoded
// file equal to the original, through the task's temporary file, which is gone
// afterwards; the stored message has one group line.
TEST_F(BodyRetrievalE2ETest, AFivePartYencPostArrivesAsOneDecodedFile)
{
    GroupPosts posts(dir);
    FillGroup(posts.articles, true);
    const int32_t row = RowOf(posts.PartId(0));
    EXPECT_EQ(Retrieve({row}), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Sent("GROUP"), std::vector<std::string>{std::string("GROUP ") + kGroup});
    std::vector<std::string> asked = Sent("ARTICLE");
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"ARTICLE 4", "ARTICLE 5", "ARTICLE 6", "ARTICLE 7", "ARTICLE 8"}));
    EXPECT_EQ(State(row), 1);
    const std::string stored = Stored(row);
    EXPECT_EQ(Count(stored, "X-Pelbo-Group:"), 1u);
    EXPECT_EQ(Count(stored, kGroupLine), 1u);
    // Only the first part's header is kept in the body.
    EXPECT_EQ(Count(stored, "Subject: - big.bin - Big"), 1u);
    ASSERT_EQ(Decoded("big.bin").size(), posts.yencParts.data.size());
    EXPECT_TRUE(Decoded("big.bin") == posts.yencParts.data);
    EXPECT_TRUE(TaskTempFilesGone());
    EXPECT_TRUE(HasLine("", "Retrieved 1, not available 0, cancelled 0"));
}

// The stored five-part yEnc post saved again by the user: the file equals the
// original byte for byte, private to its owner; saved once more into the same folder
// it gets a numbered name.
TEST_F(BodyRetrievalE2ETest, AStoredFivePartYencPostIsSavedByteForByte)
{
    GroupPosts posts(dir);
    FillGroup(posts.articles, true);
    const int32_t row = RowOf(posts.PartId(0));
    ASSERT_EQ(Retrieve({row}), TaskBase::TR_SUCCEEDED);
    const std::string saveDir = dir + "/saved/";
    std::filesystem::create_directories(saveDir);
    std::unique_ptr<Message> message;
    {
        ArticleListLock lock(List());
        message = List().GetData()->CreateMessage(row);
    }
    ASSERT_TRUE(message->IsStored());
    testsupport::ScriptedBoxes boxes;  // nothing may be asked
    for (const char* name : {"big.bin", "big1.bin"}) {
        PartSaveChoices choices;
        choices.askOnDuplicate = false;
        ASSERT_EQ(message->SaveParts(0, Message::kAllParts, 0, true, false, choices, saveDir, false, false, ""), 0);
        const std::string saved = saveDir + name;
        ASSERT_TRUE(testsupport::FileExists(saved)) << name;
        const std::string bytes = testsupport::ReadFileText(saved);
        ASSERT_EQ(bytes.size(), posts.yencParts.data.size()) << name;
        EXPECT_TRUE(bytes == posts.yencParts.data) << name;
        EXPECT_EQ(std::filesystem::status(saved).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    EXPECT_TRUE(boxes.seen.empty());
}

// A broken symbolic link in the download folder takes its name, the temporary file's
// included: the file is saved beside it under a numbered name and nothing is written
// through the link. A file that cannot be saved at all is never lost in silence: the
// error log, the notice and the task's last word tell of it.
TEST_F(BodyRetrievalE2ETest, ALinkInTheDownloadFolderTakesItsNameAndALostFileIsReported)
{
    GroupPosts posts(dir);
    FillGroup(posts.articles, true);
    std::filesystem::create_directories(attachDir);
    for (const char* name : {"notes.bin", "TEMP.TMP"})
        ASSERT_EQ(symlink("missing", (attachDir + name).c_str()), 0);
    EXPECT_EQ(Retrieve({RowOf("<notes@example.com>")}), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(Decoded("notes1.bin") == posts.uuencoded.data) << Decoded("notes1.bin").size();
    EXPECT_FALSE(std::filesystem::exists(attachDir + "missing"));
    EXPECT_TRUE(std::filesystem::is_symlink(attachDir + "notes.bin"));
    EXPECT_TRUE(Lines("errorlog ").empty());
    EXPECT_TRUE(HasLine("tasklog ", "Retrieved 1, not available 0, cancelled 0"));

    // The download folder's place is taken by a file: no file can be made there.
    std::filesystem::remove_all(attachDir);
    testsupport::WriteFileText(dir + "/attachments", "");
    recorder.log.Clear();
    EXPECT_EQ(Retrieve({RowOf("<small@example.com>")}), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(State(RowOf("<small@example.com>")), 1);  // the body itself is stored
    const std::string lost = "The file " + attachDir + "small.bin from body 1 for " + List().GetFolderPath() +
                             " could not be saved: Not a directory.";
    EXPECT_TRUE(HasLine("errorlog ", lost));
    EXPECT_TRUE(HasLine("notify ", lost));
    EXPECT_TRUE(HasLine("tasklog ", "Retrieved 1, not available 0, cancelled 0; 1 files could not be saved"));
}

// The same post in five rows, each marked for retrieval as a part to gather: the
// marked retrieval groups them into one article of five sections.
TEST_F(BodyRetrievalE2ETest, AFivePartPostInFiveMarkedRowsArrivesAsOneDecodedFile)
{
    GroupPosts posts(dir);
    FillGroup(posts.articles, false);
    BitSet parts;
    for (size_t part = 0; part < 5; ++part)
        parts.Set(RowOf(posts.PartId(part)));
    List().MarkRows(parts, true, true, &parts);
    List().RetrieveMarked(false);
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    std::vector<std::string> asked = Sent("ARTICLE");
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"ARTICLE 4", "ARTICLE 5", "ARTICLE 6", "ARTICLE 7", "ARTICLE 8"}));
    EXPECT_TRUE(Decoded("big.bin") == posts.yencParts.data) << Decoded("big.bin").size();
    const int32_t first = RowOf(posts.PartId(0));
    ASSERT_GE(first, 0);
    EXPECT_EQ(State(first), 1);
    EXPECT_EQ(Count(Stored(first), kGroupLine), 1u);
    EXPECT_TRUE(HasLine("", "Retrieved 1, not available 0, cancelled 0"));
    EXPECT_TRUE(TaskTempFilesGone());
}

// Whether a retrieved file is saved: by the folder's choice of file types, or, for a
// retrieval that saves attachments (task type 1), whatever its type.
struct SaveCase {
    uint16_t autosave;
    const char* types;
    int taskType;
    bool saved;
};

class SavedFileTest : public BodyRetrievalE2ETest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SavedFileTest, AFileIsSavedAsTheFolderOrTheTaskTypeSays)
{
    const SaveCase c = GetParam();
    GroupPosts posts(dir);
    FillGroup(posts.articles, true);
    GroupPropsBase props;
    List().GetGroupProps(props, true);
    props.Set16(GP_AUTOSAVE_MODE, c.autosave);
    props.saveTypes = c.types;
    List().SetGroupProps(props, false);
    const int32_t row = RowOf("<small@example.com>");
    EXPECT_EQ(Retrieve({row}, c.taskType), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(State(row), 1);
    if (c.saved)
        EXPECT_TRUE(Decoded("small.bin") == posts.yencSingle.data) << Decoded("small.bin").size();
    else
        EXPECT_FALSE(testsupport::FileExists(attachDir + "small.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    AutosaveAndTaskType, SavedFileTest,
    ::testing::Values(SaveCase{GroupPropsBase::AUTOSAVE_ALL, "", 0, true},
                      SaveCase{GroupPropsBase::AUTOSAVE_NONE, "", 0, false},
                      SaveCase{GroupPropsBase::AUTOSAVE_LISTED_TYPES, "jpg bin", 0, true},
                      SaveCase{GroupPropsBase::AUTOSAVE_LISTED_TYPES, "jpg", 0, false},
                      SaveCase{GroupPropsBase::AUTOSAVE_NONE, "", 1, true}));

// Articles gone from the server after their headers came: nnrpd answers 423 (by
// number) or 430 (by Message-ID). An article missing everywhere becomes a row
// without body (status 2); a missing section of the five-part post is skipped and
// the rest is stored, the article counting as damaged: its file misses a part.
TEST_P(ByNumberOrIdTest, ArticlesGoneFromTheServerAreMarkedMissing)
{
    const bool byMsgId = GetParam();
    GroupPosts posts(dir);
    FillGroup(posts.articles, true);
    // The plain article and the third part leave the spool.
    std::vector<std::pair<uint64_t, std::string>> kept;
    for (const GroupArticle& article : posts.articles)
        if (article.number != 1 && article.number != 6)
            kept.emplace_back(article.number, article.text);
    nnrpd.StoreArticles(kGroup, kept);
    UseServer(nnrpd.Port(), byMsgId);
    {
        const int32_t plain = RowOf("<plain@example.com>"), big = RowOf(posts.PartId(0));
        ASSERT_EQ(State(plain), 0);
        // The post's file misses its third part: it is damaged, and the task says so.
        EXPECT_EQ(Retrieve({plain, big}), TaskBase::TR_FAILED);
        EXPECT_EQ(State(plain), 2);
        EXPECT_EQ(State(big), 1);
        // Each asked for once: 423 or 430 leaves no other server to try.
        EXPECT_EQ(Sent("ARTICLE").size(), 6u);
        const std::string stored = Stored(big);
        EXPECT_EQ(Count(stored, kGroupLine), 1u);
        EXPECT_EQ(stored.find("=ybegin part=3 "), std::string::npos);
        EXPECT_NE(stored.find("=ybegin part=4 "), std::string::npos);
        // Not available: the plain article and the post's third part.
        EXPECT_TRUE(HasLine("", "Retrieved 0, damaged 1, not available 2, cancelled 0"));
        EXPECT_TRUE(HasLine("errorlog ", "big.bin from body "));
        EXPECT_TRUE(TaskTempFilesGone());
    }
}

INSTANTIATE_TEST_SUITE_P(BodiesByMsgId, ByNumberOrIdTest, ::testing::Bool());

// ---- Against the scripted server --------------------------------------------------

// A server whose articles are those of the group on nnrpd, under the same numbers.
void AddGroup(nntppeer::ScriptedNntpPeer& peer, const std::vector<GroupArticle>& articles)
{
    for (const GroupArticle& article : articles)
        peer.Add(article.number, article.msgId, article.text);
}

void AddGroup(nntppeer::ScriptedNntpPeer& peer, const GroupPosts& posts) { AddGroup(peer, posts.articles); }

// A yEnc file of two posts of about 460 KB of text each, numbered 1 and 2: large
// enough that half a post fills the file writer's buffer. Other sizes make more
// posts of the same kind.
struct LargePost {
    EncodedFile file;
    std::vector<GroupArticle> articles;

    explicit LargePost(const std::string& dir, size_t bytes = 900000, int linesPerPart = 3600)
    {
        file = bodyfixture::Uuenview(dir, "large.bin", bytes, "-y", linesPerPart, "Large",
                                     bodyfixture::NewsGroupFolder::kGroup, 4);
        int32_t date = kDate;
        for (size_t part = 0; part < file.posts.size(); ++part) {
            const std::string id = Format("<large.%zu@example.com>", part + 1);
            articles.push_back({part + 1, id, bodyfixture::AsArticle(file.posts[part], id, date += 60)});
        }
    }
};

class LiveDecodeTest : public BodyRetrievalE2ETest {
protected:
    // Fills the group with the large post, serves it from a scripted server that
    // holds the command's article after bodyBytes of its body, and queues the post.
    void StartHeld(const std::string& command, size_t bodyBytes)
    {
        post = std::make_unique<LargePost>(dir);
        ASSERT_EQ(post->articles.size(), 2u);
        FillGroup(post->articles, true);
        AddGroup(peer, post->articles);
        peer.Hold(command, bodyBytes);
        UseServer(peer.Port(), false);
        row = RowOf(post->articles[0].msgId);
        Queue({row});
        ASSERT_TRUE(tasktest::PumpUntil([&] { return peer.IsHolding(); }, 60000));
    }
    // The bytes in the files the extraction is writing ("TEMP.TMP", numbered).
    uint64_t BytesBeingSaved() const
    {
        uint64_t total = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(attachDir, error))
            if (entry.path().filename().string().rfind("TEMP", 0) == 0)
                total += entry.file_size(error);
        return total;
    }

    std::unique_ptr<LargePost> post;
    nntppeer::ScriptedNntpPeer peer{kGroup};
    int32_t row = -1;
};

// The first part held after 400,000 bytes of its body: what arrived of it is decoded
// and written already, and nothing went through the task's temporary file.
TEST_F(LiveDecodeTest, APostIsDecodedWhileItsPartsArrive)
{
    StartHeld("ARTICLE 1", 400000);
    // The writer hands the file its decoded bytes in blocks of up to 256 KiB: the
    // first one is there.
    EXPECT_TRUE(tasktest::PumpUntil([&] { return BytesBeingSaved() >= 200000; }, 60000)) << BytesBeingSaved();
    EXPECT_TRUE(TaskTempFiles().empty());
    EXPECT_EQ(State(row), ARS_Queued);
    peer.Release();
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(State(row), 1);
    ASSERT_EQ(Decoded("large.bin").size(), post->file.data.size());
    EXPECT_TRUE(Decoded("large.bin") == post->file.data);
    EXPECT_TRUE(TaskTempFilesGone());
}

// The connection cut 300,000 bytes into the second part while it was being decoded:
// the part is asked for again, and the text that had gone to the decoder is not fed
// a second time.
TEST_F(LiveDecodeTest, APartCutWhileDecodedIsFetchedAgainWithoutDoublingItsText)
{
    StartHeld("ARTICLE 2", 300000);
    peer.Stop();
    ASSERT_TRUE(tasktest::PumpUntil([&] { return CountLines("notify ", "closed the connection") > 0; }, 60000))
        << ::testing::PrintToString(recorder.log.Lines());
    EXPECT_EQ(State(row), ARS_Queued);
    peer.Release();
    peer.Restart();
    mgr->Retry(ChannelKey());
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(peer.Commands("ARTICLE 2").size(), 2u);
    EXPECT_EQ(State(row), 1);
    ASSERT_EQ(Decoded("large.bin").size(), post->file.data.size());
    EXPECT_TRUE(Decoded("large.bin") == post->file.data);
    const std::string stored = Stored(row);
    EXPECT_EQ(Count(stored, "=ybegin "), 2u);
    EXPECT_EQ(Count(stored, "=yend "), 2u);
    EXPECT_EQ(Count(stored, "Subject: "), 1u);
    EXPECT_TRUE(TaskTempFilesGone());
}

// The parse thread held at the first text of the first part, on one connection.
class DecoderBehindTest : public LiveDecodeTest {
protected:
    void SetUp() override
    {
        LiveDecodeTest::SetUp();
        m_previousHook = SetLiveTextHook(&DecoderBehindTest::Hold);
        Gate().Reset();
    }
    void TearDown() override
    {
        Gate().Open();
        LiveDecodeTest::TearDown();
        SetLiveTextHook(m_previousHook);
    }
    void StartWithDecoderHeld()
    {
        post = std::make_unique<LargePost>(dir);
        ASSERT_EQ(post->articles.size(), 2u);
        FillGroup(post->articles, true);
        AddGroup(peer, post->articles);
        UseServer(peer.Port(), false);
        row = RowOf(post->articles[0].msgId);
        Queue({row});
        ASSERT_TRUE(tasktest::PumpUntil([&] { return Gate().IsHolding(); }, 60000));
    }

    struct DecoderGate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        bool holding = false;
        void Reset()
        {
            std::lock_guard<std::mutex> guard(lock);
            open = holding = false;
        }
        void Open()
        {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
            changed.notify_all();
        }
        bool IsHolding()
        {
            std::lock_guard<std::mutex> guard(lock);
            return holding;
        }
    };
    static DecoderGate& Gate()
    {
        static DecoderGate gate;
        return gate;
    }
    // Bounded, so that a test that fails never leaves the thread waiting.
    static void Hold()
    {
        DecoderGate& gate = Gate();
        std::unique_lock<std::mutex> guard(gate.lock);
        gate.holding = true;
        gate.changed.wait_for(guard, std::chrono::seconds(30), [&] { return gate.open; });
    }

private:
    LiveTextHook m_previousHook = nullptr;
};

// The first part received whole while its decoding has not begun: the one connection
// asks for the second part at once instead of waiting for the decoder, and the file
// comes out whole and in order.
TEST_F(DecoderBehindTest, TheNextPartIsAskedForWhileTheDecoderIsBehind)
{
    StartWithDecoderHeld();
    EXPECT_TRUE(tasktest::PumpUntil([&] { return peer.Commands("ARTICLE 2").size() == 1; }, 60000))
        << ::testing::PrintToString(peer.Commands());
    EXPECT_EQ(BytesBeingSaved(), 0u);
    Gate().Open();
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(peer.Connections(), 1);
    EXPECT_EQ(State(row), 1);
    ASSERT_EQ(Decoded("large.bin").size(), post->file.data.size());
    EXPECT_TRUE(Decoded("large.bin") == post->file.data);
    const std::string stored = Stored(row);
    EXPECT_EQ(Count(stored, "=ybegin "), 2u);
    EXPECT_EQ(Count(stored, "Subject: "), 1u);
    EXPECT_TRUE(TaskTempFilesGone());
}

// Cancelled while the first part's end waits for the held decoder: the task ends once
// the decoder is through, the row has no body and no file lies under the final name.
TEST_F(DecoderBehindTest, ACancelWhileThePartsEndWaitsForTheDecoderEndsTheTask)
{
    StartWithDecoderHeld();
    ASSERT_TRUE(tasktest::PumpUntil([&] { return peer.Commands("ARTICLE 2").size() == 1; }, 60000));
    List().CancelRetrieval(BitSetOf({row}));
    tasktest::RunOnBackground([](TaskMgr*) {});
    Gate().Open();
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(State(row), 0);
    EXPECT_FALSE(testsupport::FileExists(attachDir + "large.bin"));
    EXPECT_TRUE(HasLine("", "Cancelled the body retrieval for "));
    EXPECT_TRUE(TaskTempFilesGone());
}

// A 220 reply to ARTICLE by number that names another Message-ID: its text is read
// and thrown away and the article asked for by its own Message-ID on the same
// connection. A reply without the third token is taken as it is.
TEST_F(BodyRetrievalE2ETest, AReplyNamingAnotherArticleIsDumpedAndTheArticleAskedForById)
{
    GroupPosts posts(dir);
    FillGroup(posts.articles, true);
    nntppeer::ScriptedNntpPeer peer(kGroup);
    AddGroup(peer, posts);
    peer.Reply("ARTICLE 1", "220 1 <other@example.com>\r\nSubject: wrong\r\n\r\nThe wrong body.\r\n.\r\n");
    peer.Reply("ARTICLE 3", "220 3\r\n" + nntppeer::ScriptedNntpPeer::Wire(posts.articles[2].text) + ".\r\n");
    UseServer(peer.Port(), false);
    const int32_t plain = RowOf("<plain@example.com>"), small = RowOf("<small@example.com>");
    EXPECT_EQ(Retrieve({plain, small}), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(peer.Commands("ARTICLE"),
              (std::vector<std::string>{"ARTICLE 1", "ARTICLE <plain@example.com>", "ARTICLE 3"}));
    EXPECT_EQ(peer.Connections(), 1);
    EXPECT_EQ(State(plain), 1);
    EXPECT_EQ(Stored(plain).find("The wrong body."), std::string::npos);
    EXPECT_NE(Stored(plain).find("First line."), std::string::npos);
    EXPECT_EQ(State(small), 1);
    EXPECT_TRUE(Decoded("small.bin") == posts.yencSingle.data) << Decoded("small.bin").size();
}

// NZB rows: sections asked for by Message-ID only. The middle one of three is on no
// server: sections 1 and 3 are parsed in order, the header of 3 left out, and the
// article counts as retrieved. A Message-ID with CR LF (from an NZB file) is never
// sent: its section is unavailable from the start, and an article of such sections
// only becomes a row without body with no command sent for it.
TEST_F(BodyRetrievalE2ETest, NzbSectionsMissingOrWithBadIdsAreSkipped)
{
    nntppeer::ScriptedNntpPeer peer(kGroup);
    peer.Add(0, "<s1@example.com>", "Subject: three (1/3)\nX-Section: one\n\nLine of one.\n");
    peer.Add(0, "<s3@example.com>", "Subject: three (3/3)\nX-Section: three\n\nLine of three.\n");
    peer.Add(0, "<good@example.com>", "Subject: mixed (1/2)\n\nLine of good.\n");
    newsfoldertest::PlanGroupOnServer1(List(), kGroup, true);
    UseServer(peer.Port(), false);
    const std::vector<NzbSegment> three = {
        {1, 1000, "<s1@example.com>"}, {2, 1000, "<s2@example.com>"}, {3, 1000, "<s3@example.com>"}};
    const std::vector<NzbSegment> mixed = {{1, 1000, "<good@example.com>"}, {2, 1000, "<bad@example.com>\r\nQUIT"}};
    const std::vector<NzbSegment> bad = {{1, 1000, "<bad1@example.com>\r\nQUIT"}, {2, 1000, "<bad 2@example.com>"}};
    const int32_t rowThree = List().AddNzbMessage("three (1/3)", "Poster <p@example.com>", kDate, 3000, 3, three, false);
    const int32_t rowMixed = List().AddNzbMessage("mixed (1/2)", "Poster <p@example.com>", kDate, 2000, 2, mixed, false);
    const int32_t rowBad = List().AddNzbMessage("bad (1/2)", "Poster <p@example.com>", kDate, 2000, 2, bad, false);
    EXPECT_EQ(Retrieve({rowThree, rowMixed, rowBad}), TaskBase::TR_SUCCEEDED);

    EXPECT_EQ(State(rowThree), 1);
    const std::string stored = Stored(rowThree);
    size_t one = stored.find("Line of one."), threeAt = stored.find("Line of three.");
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(threeAt, std::string::npos);
    EXPECT_LT(one, threeAt);
    EXPECT_NE(stored.find("X-Section: one"), std::string::npos);
    EXPECT_EQ(stored.find("X-Section: three"), std::string::npos);
    EXPECT_EQ(State(rowMixed), 1);
    EXPECT_NE(Stored(rowMixed).find("Line of good."), std::string::npos);
    EXPECT_EQ(State(rowBad), 2);
    for (const std::string& command : peer.Commands()) {
        EXPECT_EQ(command.find("bad"), std::string::npos) << command;
        EXPECT_EQ(command.find("QUIT"), std::string::npos) << command;
    }
    std::vector<std::string> asked = peer.Commands("ARTICLE");
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"ARTICLE <good@example.com>", "ARTICLE <s1@example.com>",
                                               "ARTICLE <s2@example.com>", "ARTICLE <s3@example.com>"}));
    // Not available counts articles: s2, the bad section of "mixed" and both of "bad".
    EXPECT_TRUE(HasLine("", "Retrieved 2, not available 4, cancelled 0"));
    EXPECT_TRUE(TaskTempFilesGone());
}

// The server stops while an article is halfway through (its connection cut, new ones
// refused): the error reaches the user in the task's name, the bodies that arrived
// stay, and the task waits with its connection in the retry wait, which Retry Failed
// Tasks reaches (the channels' clock stands still, so nothing retries by itself).
// Once the server is back, Retry fetches what is left and nothing twice.
TEST_F(BodyRetrievalE2ETest, AServerStoppedMidFetchKeepsWhatArrivedAndRetryFetchesTheRest)
{
    GroupPosts posts(dir);
    FillGroup(posts.articles, true);
    nntppeer::ScriptedNntpPeer peer(kGroup);
    AddGroup(peer, posts);
    peer.Hold("ARTICLE 3");
    UseServer(peer.Port(), false);
    const int32_t plain = RowOf("<plain@example.com>"), notes = RowOf("<notes@example.com>"),
                  small = RowOf("<small@example.com>"), big = RowOf(posts.PartId(0));
    Queue({plain, notes, small, big});
    ASSERT_TRUE(tasktest::PumpUntil([&] { return peer.IsHolding(); }, 60000));
    ASSERT_TRUE(tasktest::PumpUntil([&] { return State(plain) == 1 && State(notes) == 1; }, 60000));
    peer.Stop();

    // The connection's error names the task, and the task goes on waiting.
    ASSERT_TRUE(tasktest::PumpUntil([&] { return !Lines("notify ").empty(); }, 60000));
    const std::string name = "Retrieve bodies for " + List().GetFolderPath();
    for (const std::string& line : Lines("notify ")) {
        EXPECT_NE(line.rfind("notify 0 ", 0), 0u) << line;
        EXPECT_NE(line.find("closed the connection"), std::string::npos) << line;
    }
    bool namesTask = false;
    for (const std::string& line : Lines("errorlog "))
        namesTask = namesTask || line.find(name) != std::string::npos;
    EXPECT_TRUE(namesTask) << ::testing::PrintToString(Lines("errorlog "));
    // The channel reports the error before it counts itself among the retrying ones.
    EXPECT_TRUE(tasktest::PumpUntil([&] { return mgr->HasRetryingChannels(); }, 60000));
    // The retries that come due meanwhile find the server down, and wait again.
    const int connections = peer.Connections();
    // The notice of a refusal may be seen before the channel has set its next retry
    // time: the clock goes on and the idle check runs again until the retry is made.
    for (int i = 0; i < 3; ++i) {
        auto lastTick = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        ASSERT_TRUE(tasktest::PumpUntil(
            [&] {
                if (CountLines("notify ", "refused the connection") > size_t(i))
                    return true;
                if (std::chrono::steady_clock::now() - lastTick > std::chrono::milliseconds(50)) {
                    clock.Advance(200000);
                    Tick();
                    lastTick = std::chrono::steady_clock::now();
                }
                return false;
            },
            15000))
            << ::testing::PrintToString(recorder.log.Lines());
    }
    EXPECT_EQ(peer.Connections(), connections);
    // As above: the last refusal is reported before the channel counts itself again.
    EXPECT_TRUE(tasktest::PumpUntil([&] { return mgr->HasRetryingChannels(); }, 60000));
    EXPECT_TRUE(Lines("tasklog ").empty());
    EXPECT_EQ(State(plain), 1);
    EXPECT_EQ(State(notes), 1);
    EXPECT_EQ(State(small), ARS_Queued);
    EXPECT_EQ(State(big), ARS_Queued);

    peer.Release();
    peer.Restart();
    peer.Mark();
    mgr->Retry(ChannelKey());
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    for (int32_t row : {plain, notes, small, big})
        EXPECT_EQ(State(row), 1) << row;
    EXPECT_TRUE(Decoded("notes.bin") == posts.uuencoded.data);
    EXPECT_TRUE(Decoded("small.bin") == posts.yencSingle.data);
    EXPECT_TRUE(Decoded("big.bin") == posts.yencParts.data);
    // What had arrived is not asked for again.
    EXPECT_EQ(peer.Commands("ARTICLE"),
              (std::vector<std::string>{"ARTICLE 3", "ARTICLE 4", "ARTICLE 5", "ARTICLE 6", "ARTICLE 7",
                                        "ARTICLE 8"}));
    EXPECT_FALSE(mgr->HasRetryingChannels());
    EXPECT_TRUE(TaskTempFilesGone());
}

// The connection cut halfway through the first part, which the server then no longer
// has: the part counts as unavailable, the text that had gone to the decoder stays,
// and the article goes on with the second part (without its header) and is stored.
TEST_F(LiveDecodeTest, APartLostWhileDecodedLeavesWhatArrivedAndTheArticleGoesOn)
{
    StartHeld("ARTICLE 1", 300000);
    peer.Stop();
    ASSERT_TRUE(tasktest::PumpUntil([&] { return CountLines("notify ", "closed the connection") > 0; }, 60000));
    peer.Reply("ARTICLE 1", "423 no such article number\r\n");
    peer.Release();
    peer.Restart();
    mgr->Retry(ChannelKey());
    // What arrived of the first part and the second part make a damaged file.
    EXPECT_EQ(WaitForTask(), TaskBase::TR_FAILED);
    EXPECT_EQ(peer.Commands("ARTICLE 2").size(), 1u);
    EXPECT_EQ(State(row), 1);
    const std::string stored = Stored(row);
    EXPECT_EQ(Count(stored, "=ybegin "), 2u);
    EXPECT_EQ(Count(stored, "=yend "), 1u);
    EXPECT_EQ(Count(stored, "Subject: "), 1u);
    EXPECT_TRUE(HasLine("tasklog ", "Retrieved 0, damaged 1, not available 1, cancelled 0"));
    EXPECT_TRUE(HasLine("errorlog ", "large.bin from body 1 for"));
    EXPECT_TRUE(TaskTempFilesGone());
}

// A server that allows three connections: while the first part is held halfway (fed
// to the decoder as it arrives), the other connections fetch the parts behind it,
// kept in memory or, past the memory an article may hold, in the temporary file, and
// the file comes out whole once the first part goes on.
class FetchedAheadTest : public BodyRetrievalE2ETest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        BodyRetrievalE2ETest::TearDown();
        SetHeldSectionLimit(m_limit);
    }
    size_t m_limit = SetHeldSectionLimit(GetParam() ? 64u << 20 : 0);
};

TEST_P(FetchedAheadTest, ThePartsOfAPostAreFetchedOnEveryConnectionTheServerAllows)
{
    const bool inMemory = GetParam();
    GroupPosts posts(dir);
    FillGroup(posts.articles, true);
    nntppeer::ScriptedNntpPeer peer(kGroup);
    AddGroup(peer, posts);
    peer.Hold("ARTICLE 4", 3000);
    UseServer(peer.Port(), false, 3);
    const int32_t row = RowOf(posts.PartId(0));
    Queue({row});
    ASSERT_TRUE(tasktest::PumpUntil([&] { return peer.IsHolding(); }, 60000));
    // Every other part is asked for on the other connections meanwhile (how many of
    // the two are opened depends on how fast the first one is done).
    // One of them may go out behind the held part instead, when every connection was
    // busy as its reply began (read by the server only once that part goes on).
    ASSERT_TRUE(tasktest::PumpUntil(
        [&] { return peer.Commands("ARTICLE").size() + peer.CommandsWaitingBehindHold("ARTICLE").size() == 5; },
        60000))
        << ::testing::PrintToString(peer.Commands()) << " waiting behind the held article: "
        << ::testing::PrintToString(peer.SentWhileHolding());
    std::set<int> connections;
    for (const auto& [connection, command] : peer.Journal())
        if (command.rfind("ARTICLE ", 0) == 0)
            connections.insert(connection);
    EXPECT_GE(connections.size(), 2u);
    EXPECT_EQ(TaskTempFiles().size(), inMemory ? 0u : 1u);
    EXPECT_EQ(State(row), ARS_Queued);
    peer.Release();
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    EXPECT_LE(peer.Connections(), 3);
    EXPECT_EQ(State(row), 1);
    EXPECT_TRUE(Decoded("big.bin") == posts.yencParts.data) << Decoded("big.bin").size();
    EXPECT_EQ(Count(Stored(row), "Subject: - big.bin - Big"), 1u);
    EXPECT_TRUE(TaskTempFilesGone());
}

INSTANTIATE_TEST_SUITE_P(InMemoryOrTemporaryFile, FetchedAheadTest, ::testing::Bool());

// A yEnc file of four posts whose encoder leaves a dot at a line start as it is (every
// third data line begins with one): on the wire those lines are dot-stuffed, and each
// section, kept as it came or fed while it arrives, must lose exactly that dot.
struct DottedPost {
    static constexpr int kParts = 4;
    static constexpr size_t kPartBytes = 150000;
    static constexpr size_t kLine = 128;

    std::string data;
    std::vector<GroupArticle> articles;

    DottedPost()
    {
        std::mt19937 random(11);
        const size_t size = kParts * kPartBytes - 777;
        int32_t date = kDate;
        for (int part = 1; part <= kParts; ++part) {
            const size_t begin = data.size();
            const size_t end = std::min(size, begin + kPartBytes);
            std::string text = Format("From: Poster <poster@example.com>\nNewsgroups: %s\n"
                                      "Subject: Dotted - dots.bin (%d/%d)\n\n"
                                      "=ybegin part=%d total=%d line=%zu size=%zu name=dots.bin\n"
                                      "=ypart begin=%zu end=%zu\n",
                                      bodyfixture::NewsGroupFolder::kGroup, part, kParts, part, kParts, kLine,
                                      size, begin + 1, end);
            for (size_t line = 0; data.size() < end; ++line) {
                std::string encoded;
                while (encoded.size() < kLine && data.size() < end) {
                    // 4 + 42 is the dot.
                    const unsigned char byte = encoded.empty() && line % 3 == 0 ? 4 : (unsigned char)(random());
                    data.push_back(char(byte));
                    const unsigned char e = (unsigned char)(byte + 42);
                    if (e == 0 || e == '\n' || e == '\r' || e == '=') {
                        encoded += '=';
                        encoded += char(e + 64);
                    } else {
                        encoded += char(e);
                    }
                }
                text += encoded + "\n";
            }
            text += Format("=yend size=%zu part=%d\n", end - begin, part);
            const std::string id = Format("<dots.%d@example.com>", part);
            articles.push_back({uint64_t(part), id, bodyfixture::AsArticle(text, id, date += 60)});
        }
    }
};

// Parts 2 to 4 fetched ahead over the other connections while part 1 is held halfway
// (its beginning fed as it arrived): kept in memory as the server sent them, or in
// the temporary file as lines, the file comes out byte for byte.
class DottedSectionsTest : public BodyRetrievalE2ETest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        BodyRetrievalE2ETest::TearDown();
        SetHeldSectionLimit(m_limit);
    }
    size_t m_limit = SetHeldSectionLimit(GetParam() ? 64u << 20 : 0);
};

TEST_P(DottedSectionsTest, DotStuffedLinesOfEverySectionLoseOneDot)
{
    const DottedPost post;
    FillGroup(post.articles, true);
    nntppeer::ScriptedNntpPeer peer(kGroup);
    AddGroup(peer, post.articles);
    peer.Hold("ARTICLE 1", 50000);
    UseServer(peer.Port(), false, 3);
    const int32_t row = RowOf(post.articles[0].msgId);
    ASSERT_GE(row, 0);
    Queue({row}, 1);
    ASSERT_TRUE(tasktest::PumpUntil([&] { return peer.IsHolding(); }, 60000));
    // Parts 2 to 4 go out on the other connections; but when every connection was
    // busy as part 1's reply began, the next part's command goes out behind it on the
    // first connection, where the server reads it only once part 1 goes on.
    ASSERT_TRUE(tasktest::PumpUntil(
        [&] { return peer.Commands("ARTICLE").size() + peer.CommandsWaitingBehindHold("ARTICLE").size() == 4; },
        60000))
        << ::testing::PrintToString(peer.Commands()) << " waiting behind the held article: "
        << ::testing::PrintToString(peer.SentWhileHolding());
    peer.Release();
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(State(row), 1);
    ASSERT_EQ(Decoded("dots.bin").size(), post.data.size());
    EXPECT_TRUE(Decoded("dots.bin") == post.data);
    const std::string stored = Stored(row);
    EXPECT_EQ(Count(stored, "Subject: "), 1u);
    EXPECT_EQ(Count(stored, "=ybegin "), size_t(DottedPost::kParts));
    EXPECT_TRUE(TaskTempFilesGone());
}


// The same with every connection busy when part 1's reply begins: the server answers
// part 1 only once parts 2 and 3 are asked for, and those only once the client has
// sent part 4's command ahead behind part 1. That command waits there unread until
// part 1 goes on; then it is answered, and part 4 loses its dots like the others.
TEST_P(DottedSectionsTest, APartAskedForBehindTheHeldOneLosesItsDotsToo)
{
    const DottedPost post;
    FillGroup(post.articles, true);
    nntppeer::ScriptedNntpPeer peer(kGroup);
    AddGroup(peer, post.articles);
    peer.Hold("ARTICLE 1", 50000);
    peer.OnCommand([&peer](const std::string& command) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto waitFor = [&](const std::function<bool()>& done) {
            while (!done() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        if (command == "ARTICLE 1")
            waitFor([&] { return peer.Commands("ARTICLE").size() == 3; });
        else if (command == "ARTICLE 2" || command == "ARTICLE 3")
            waitFor([&] { return !peer.CommandsWaitingBehindHold("ARTICLE").empty(); });
    });
    UseServer(peer.Port(), false, 3);
    const int32_t row = RowOf(post.articles[0].msgId);
    ASSERT_GE(row, 0);
    Queue({row}, 1);
    ASSERT_TRUE(tasktest::PumpUntil([&] { return !peer.CommandsWaitingBehindHold("ARTICLE").empty(); }, 60000))
        << ::testing::PrintToString(peer.Journal());
    EXPECT_EQ(peer.CommandsWaitingBehindHold("ARTICLE"), std::vector<std::string>{"ARTICLE 4"});
    std::vector<std::string> asked = peer.Commands("ARTICLE");
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"ARTICLE 1", "ARTICLE 2", "ARTICLE 3"}));
    peer.Release();
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    // Read behind part 1 on its connection, and asked for once.
    int first = -1;
    std::vector<std::string> onFirst;
    for (const auto& [connection, line] : peer.Journal()) {
        if (line == "ARTICLE 1")
            first = connection;
        if (connection == first && line.rfind("ARTICLE ", 0) == 0)
            onFirst.push_back(line);
    }
    EXPECT_EQ(onFirst, (std::vector<std::string>{"ARTICLE 1", "ARTICLE 4"}));
    EXPECT_EQ(peer.Commands("ARTICLE").size(), 4u);
    EXPECT_EQ(State(row), 1);
    ASSERT_EQ(Decoded("dots.bin").size(), post.data.size());
    EXPECT_TRUE(Decoded("dots.bin") == post.data);
    EXPECT_EQ(Count(Stored(row), "=ybegin "), size_t(DottedPost::kParts));
    EXPECT_TRUE(TaskTempFilesGone());
}

INSTANTIATE_TEST_SUITE_P(InMemoryOrTemporaryFile, DottedSectionsTest, ::testing::Bool());

// The five-part post with the third part held back halfway by the server, while the
// parts before it went to the decoder as they arrived.
class HeldFetchTest : public BodyRetrievalE2ETest {
protected:
    void StartHeldFetch()
    {
        posts = std::make_unique<GroupPosts>(dir);
        FillGroup(posts->articles, true);
        peer = std::make_unique<nntppeer::ScriptedNntpPeer>(kGroup);
        AddGroup(*peer, *posts);
        peer->Hold("ARTICLE 6");
        UseServer(peer->Port(), false);
        row = RowOf(posts->PartId(0));
        Queue({row});
        ASSERT_TRUE(tasktest::PumpUntil([&] { return peer->IsHolding(); }, 60000));
        // On one connection the parts arrive in order, each fed to the decoder as it
        // arrives: none waits in the task's temporary file.
        EXPECT_TRUE(TaskTempFiles().empty());
        ASSERT_EQ(State(row), ARS_Queued);
    }

    std::unique_ptr<GroupPosts> posts;
    std::unique_ptr<nntppeer::ScriptedNntpPeer> peer;
    int32_t row = -1;
};

// Cancelling mid-fetch ends the task: the row is neither queued nor given a body,
// and the temporary file is gone.
TEST_F(HeldFetchTest, ACancelMidFetchEndsTheTaskAndRemovesItsTemporaryFile)
{
    StartHeldFetch();
    List().CancelRetrieval(BitSetOf({row}));
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(State(row), 0);
    EXPECT_TRUE(TaskTempFilesGone());
    EXPECT_TRUE(HasLine("", "Cancelled the body retrieval for "));
    EXPECT_EQ(peer->Commands("ARTICLE 7").size() + peer->Commands("ARTICLE 8").size(), 0u);
}

// Cancelling the same row number in another folder: the task goes on and the file
// arrives whole.
TEST_F(HeldFetchTest, CancellingRowsOfAnotherFolderChangesNothing)
{
    StartHeldFetch();
    ArticleListView other(ArticleList::MakeKey(kOtherFolder), true, false);
    GetBodyRetrieval()->CancelBodies(ArticleList::MakeKey(kOtherFolder), BitSetOf({row}));
    // The cancel message runs on the task manager's thread before this call returns.
    tasktest::RunOnBackground([](TaskMgr*) {});
    tasktest::PumpFor(50);
    EXPECT_EQ(State(row), ARS_Queued);
    peer->Release();
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(State(row), 1);
    EXPECT_TRUE(Decoded("big.bin") == posts->yencParts.data);
    EXPECT_TRUE(HasLine("", "Retrieved 1, not available 0, cancelled 0"));
    EXPECT_TRUE(TaskTempFilesGone());
}

// ---- Several connections to nnrpd ---------------------------------------------------

// A post of many parts on a server that allows several connections: the parts are
// fetched over more than one, each asked for once, and the file comes out whole.
// With a part gone from the spool the article is stored without it, as on one
// connection. Rows: connections allowed, the part removed (0: none).
struct SeveralCase {
    int channels;
    uint64_t missing;
};

class SeveralConnectionsTest : public BodyRetrievalE2ETest, public ::testing::WithParamInterface<SeveralCase> {};

TEST_P(SeveralConnectionsTest, APostOfManyPartsIsFetchedOnSeveralConnectionsInOrder)
{
    const SeveralCase c = GetParam();
    LargePost post(dir, 3000000, 2000);  // 12 posts
    ASSERT_EQ(post.articles.size(), 12u);
    FillGroup(post.articles, true);
    if (c.missing) {
        std::vector<std::pair<uint64_t, std::string>> kept;
        for (const GroupArticle& article : post.articles)
            if (article.number != c.missing)
                kept.emplace_back(article.number, article.text);
        nnrpd.StoreArticles(kGroup, kept);
    }
    UseServer(nnrpd.Port(), false, c.channels);
    const int32_t row = RowOf(post.articles[0].msgId);
    const int before = nnrpd.Connections();
    // Without a part the file is damaged: the task says so.
    EXPECT_EQ(Retrieve({row}, 1), c.missing ? TaskBase::TR_FAILED : TaskBase::TR_SUCCEEDED);
    const int connections = nnrpd.Connections() - before;
    if (c.channels > 1) {
        EXPECT_GE(connections, 2);
    }
    EXPECT_LE(connections, c.channels);
    std::vector<std::string> asked = Sent("ARTICLE");
    std::sort(asked.begin(), asked.end());
    std::vector<std::string> expected;
    for (const GroupArticle& article : post.articles)
        expected.push_back("ARTICLE " + std::to_string(article.number));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(State(row), 1);
    const std::string stored = Stored(row);
    EXPECT_EQ(Count(stored, "Subject: "), 1u);
    if (!c.missing) {
        ASSERT_EQ(Decoded("large.bin").size(), post.file.data.size());
        EXPECT_TRUE(Decoded("large.bin") == post.file.data);
    } else {
        // The parts are stored in their order, the missing one left out.
        for (uint64_t part = 1; part <= post.articles.size(); ++part) {
            const size_t at = stored.find("=ybegin part=" + std::to_string(part) + " ");
            EXPECT_EQ(at == std::string::npos, part == c.missing) << part;
            if (part > 1 && part - 1 != c.missing && part != c.missing) {
                EXPECT_LT(stored.find("=ybegin part=" + std::to_string(part - 1) + " "), at) << part;
            }
        }
    }
    // The part the server did not have counts as an article not available.
    EXPECT_TRUE(HasLine("tasklog ", c.missing ? "Retrieved 0, damaged 1, not available 1, cancelled 0"
                                              : "Retrieved 1, not available 0, cancelled 0"));
    if (c.missing) {
        EXPECT_TRUE(HasLine("errorlog ", "large.bin from body 1 for"));
    }
    EXPECT_TRUE(TaskTempFilesGone());
}

INSTANTIATE_TEST_SUITE_P(ConnectionsAndMissingParts, SeveralConnectionsTest,
                         ::testing::Values(SeveralCase{3, 0}, SeveralCase{2, 0}, SeveralCase{1, 7},
                                           SeveralCase{3, 7}, SeveralCase{3, 1}, SeveralCase{3, 12}));

// Cancelled while the parts of a large post arrive on three connections and its
// decoded beginning is being written: the row is left without body, nothing lies in
// the download folder under the file's own name, and the task's file is gone.
TEST_F(BodyRetrievalE2ETest, ACancelWhileManyPartsArriveLeavesNoFileNamedAsDone)
{
    LargePost post(dir, 40000000, 5000);  // 63 posts
    FillGroup(post.articles, true);
    UseServer(nnrpd.Port(), false, 3);
    const int32_t row = RowOf(post.articles[0].msgId);
    Queue({row}, 1);
    auto beingSaved = [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(attachDir, error))
            if (entry.path().filename().string() != "large.bin" && entry.file_size(error) > 0)
                return true;
        return false;
    };
    ASSERT_TRUE(tasktest::PumpUntil(beingSaved, 60000));
    List().CancelRetrieval(BitSetOf({row}));
    EXPECT_EQ(WaitForTask(60000), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(State(row), 0);
    EXPECT_FALSE(testsupport::FileExists(attachDir + "large.bin"));
    EXPECT_LT(Sent("ARTICLE").size(), post.articles.size());
    EXPECT_TRUE(HasLine("", "Cancelled the body retrieval for "));
    EXPECT_TRUE(TaskTempFilesGone());
    // The half-written file under its temporary name goes with the task too.
    EXPECT_TRUE(tasktest::PumpUntil(
        [&] {
            std::error_code error;
            return std::filesystem::directory_iterator(attachDir, error) == std::filesystem::directory_iterator();
        },
        5000));
}

// ---- Damaged yEnc posts ---------------------------------------------------------------

// A three-part yEnc post whose headers came from nnrpd as it was posted, while the
// scripted server serves its bodies damaged (or one not at all). The parts are one
// row of sections; the folder saves the file as it arrives, and what it does with a
// damaged file is its ATTERRMODE (0 keep, 1 keep and replace the text, 2 delete).
struct DamagedCase {
    damagedyenc::Damage damage;
    int errorMode;
    const char* fault;  // what the error log says was wrong
};

class DamagedPostTest : public BodyRetrievalE2ETest, public ::testing::WithParamInterface<DamagedCase> {};

// Part p (from 0) of the post "dmg.bin" with the body text given.
GroupArticle DamagedArticle(size_t p, const std::string& body)
{
    const std::string id = Format("<dmg.%zu@example.com>", p + 1);
    return GroupArticle{p + 1, id,
                        bodyfixture::AsArticle(Format("From: Poster <poster@example.com>\nNewsgroups: %s\n"
                                                      "Subject: Damaged - dmg.bin (%zu/%zu)\n\n",
                                                      bodyfixture::NewsGroupFolder::kGroup, p + 1, damagedyenc::kParts) +
                                                   body,
                                               id, kDate + int32_t(p) * 60)};
}

TEST_P(DamagedPostTest, TheDamageReachesTheResultTheErrorLogAndTheFile)
{
    using damagedyenc::Damage;
    const DamagedCase c = GetParam();
    const std::string data = damagedyenc::FileBytes(21);
    const std::vector<std::string> whole = damagedyenc::Parts(data, Damage::None, "dmg.bin");
    const std::vector<std::string> served = damagedyenc::Parts(data, c.damage, "dmg.bin");
    std::vector<GroupArticle> posted;
    for (size_t p = 0; p < whole.size(); ++p)
        posted.push_back(DamagedArticle(p, whole[p]));
    FillGroup(posted, true);
    nntppeer::ScriptedNntpPeer peer(kGroup);
    for (size_t p = 0, at = 0; p < whole.size(); ++p) {
        // The missing part is one the server no longer has.
        if (c.damage == Damage::MissingPart && p == 1)
            continue;
        const GroupArticle a = DamagedArticle(p, served[at++]);
        peer.Add(a.number, a.msgId, a.text);
    }
    UseServer(peer.Port(), false);
    GroupPropsBase props;
    List().GetGroupProps(props, true);
    props.Set8(GP_ATTACH_ERROR_MODE, uint8_t(c.errorMode));
    List().SetGroupProps(props, false);

    const int32_t row = RowOf(posted[0].msgId);
    ASSERT_GE(row, 0);
    const bool damaged = c.damage != Damage::None;
    EXPECT_EQ(Retrieve({row}), damaged ? TaskBase::TR_FAILED : TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(State(row), 1);  // the body itself is stored
    const std::string saved = attachDir + "dmg.bin";
    if (!damaged) {
        EXPECT_TRUE(Decoded("dmg.bin") == data);
        EXPECT_TRUE(HasLine("", "Retrieved 1, not available 0, cancelled 0"));
        EXPECT_TRUE(Lines("errorlog ").empty());
        return;
    }
    // A part the server did not have counts as an article not available.
    EXPECT_TRUE(HasLine("", c.damage == Damage::MissingPart ? "Retrieved 0, damaged 1, not available 1, cancelled 0"
                                                            : "Retrieved 0, damaged 1, not available 0, cancelled 0"));
    const std::string told = "The file " + saved + " from body 1 for " + List().GetFolderPath() + " is damaged: ";
    EXPECT_TRUE(HasLine("errorlog ", told)) << ::testing::PrintToString(Lines("errorlog "));
    EXPECT_TRUE(HasLine("errorlog ", c.fault)) << ::testing::PrintToString(Lines("errorlog "));
    EXPECT_EQ(CountLines("errorlog ", told), 1u);
    const std::string stored = Stored(row);
    if (c.errorMode == 2) {
        EXPECT_FALSE(testsupport::FileExists(saved));
        EXPECT_TRUE(HasLine("errorlog ", "The file is deleted."));
    } else {
        ASSERT_TRUE(testsupport::FileExists(saved));
        // Never past the size the =ybegin line names, whatever the parts claim.
        EXPECT_LE(std::filesystem::file_size(saved), damagedyenc::kSize);
        EXPECT_EQ(std::filesystem::status(saved).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // Only mode 1 lets a note take the place of the encoded text.
    EXPECT_EQ(stored.find("=ybegin part=1 ") == std::string::npos, c.errorMode == 1);
    EXPECT_TRUE(TaskTempFilesGone());
}

// The same post in three rows, as a folder that does not combine parts keeps it, the
// rows retrieved together: each part is saved alone as it arrives and judged as that
// part. The part with the wrong CRC, and the one past the file's size, are damaged;
// the whole parts are no damage for lacking the others.
class AlonePartsTest : public BodyRetrievalE2ETest, public ::testing::WithParamInterface<damagedyenc::Damage> {};

TEST_P(AlonePartsTest, PartsRetrievedAloneAreJudgedAsParts)
{
    using damagedyenc::Damage;
    const std::string data = damagedyenc::FileBytes(22);
    const Damage damage = GetParam();
    const std::vector<std::string> whole = damagedyenc::Parts(data, Damage::None, "dmg.bin");
    const std::vector<std::string> served = damagedyenc::Parts(data, damage, "dmg.bin");
    std::vector<GroupArticle> posted;
    for (size_t p = 0; p < whole.size(); ++p)
        posted.push_back(DamagedArticle(p, whole[p]));
    FillGroup(posted, false);
    nntppeer::ScriptedNntpPeer peer(kGroup);
    for (size_t p = 0; p < served.size(); ++p) {
        const GroupArticle a = DamagedArticle(p, served[p]);
        peer.Add(a.number, a.msgId, a.text);
    }
    UseServer(peer.Port(), false);
    recorder.log.Clear();
    std::vector<int32_t> rows;
    for (const GroupArticle& a : posted)
        rows.push_back(RowOf(a.msgId));
    EXPECT_EQ(Retrieve(rows), TaskBase::TR_FAILED);
    EXPECT_TRUE(HasLine("", "Retrieved 2, damaged 1, not available 0, cancelled 0"));
    const std::string fault = damage == Damage::PartCrc ? "part 2 has the wrong CRC" : "part 3 reaches past";
    EXPECT_EQ(CountLines("errorlog ", " is damaged: "), 1u) << ::testing::PrintToString(Lines("errorlog "));
    EXPECT_TRUE(HasLine("errorlog ", fault)) << ::testing::PrintToString(Lines("errorlog "));
    for (const auto& entry : std::filesystem::directory_iterator(attachDir))
        EXPECT_LE(entry.file_size(), damagedyenc::kSize) << entry.path();
}

// A binary posted as posters write yEnc, once in each of their styles (lines past the
// length, blanks escaped at both ends, a leading dot doubled on the wire, lines ended
// before a pair), and once more with one data character of part 3 changed: each is
// an NZB row of five segments fetched from nnrpd by Message-ID while the folder saves
// attachments. The good files are saved byte for byte and none is called damaged;
// the changed one alone is, naming part 3 and its folder.
TEST_F(BodyRetrievalE2ETest, YencOfEveryPosterStyleFromAnNzbIsSavedWithoutAFalseDamageReport)
{
    using damagedyenc::Style;
    const std::string data = damagedyenc::PosterFile(41, 150000);
    const Style styles[] = {Style::LeadingEscapes, Style::EndsEscapedAfterCut, Style::LastPlaceEscaped,
                            Style::PairToNextLine};
    struct Post {
        std::string name;
        std::vector<std::string> ids;
        bool damaged;
    };
    std::vector<Post> posts;
    std::vector<GroupArticle> articles;
    for (size_t s = 0; s <= std::size(styles); ++s) {
        const bool damaged = s == std::size(styles);
        const Style style = damaged ? Style::EndsEscapedAfterCut : styles[s];
        Post post{Format("style%zu.bin", s), {}, damaged};
        for (size_t p = 0; p < 5; ++p) {
            std::string body = damagedyenc::WholePart(data, p, 5, post.name, style);
            if (damaged && p == 2) {
                // A data character in the middle of the part, one higher.
                size_t at = body.find('\n', body.find("=ypart")) + 1 + 40;
                while (body[at] == '=' || body[at - 1] == '=' || body[at] == '\n' || body[at] + 1 == '=' ||
                       body[at] + 1 == '\n' || body[at] + 1 == '\r' || body[at] + 1 == 0)
                    ++at;
                body[at] = char(body[at] + 1);
            }
            post.ids.push_back(Format("<style%zu.%zu@example.com>", s, p + 1));
            articles.push_back(GroupArticle{
                articles.size() + 1, post.ids.back(),
                bodyfixture::AsArticle(Format("From: Poster <poster@example.com>\nNewsgroups: %s\n"
                                              "Subject: Styles - %s (%zu/5)\n\n",
                                              bodyfixture::NewsGroupFolder::kGroup, post.name.c_str(), p + 1) +
                                           body,
                                       post.ids.back(), kDate + int32_t(articles.size()) * 60)});
        }
        posts.push_back(post);
    }
    // Lines that begin with a dot are doubled on the wire: the fixture holds some.
    size_t dotted = 0;
    for (const GroupArticle& a : articles)
        dotted += Count(a.text, "\n.");
    ASSERT_GT(dotted, 0u);
    FillGroup(articles, true);
    std::vector<int32_t> rows;
    for (const Post& post : posts) {
        std::vector<NzbSegment> segments;
        for (size_t p = 0; p < post.ids.size(); ++p)
            segments.push_back({int32_t(p + 1), 30000, post.ids[p].c_str()});
        rows.push_back(List().AddNzbMessage("Styles - " + post.name + " (1/5)", "Poster <poster@example.com>", kDate,
                                            150000, 5, segments, false));
    }
    EXPECT_EQ(Retrieve(rows), TaskBase::TR_FAILED);
    EXPECT_TRUE(HasLine("", "Retrieved 4, damaged 1, not available 0, cancelled 0"))
        << ::testing::PrintToString(Lines(""));
    ASSERT_EQ(CountLines("errorlog ", " is damaged: "), 1u) << ::testing::PrintToString(Lines("errorlog "));
    const std::string told = Lines("errorlog ")[0];
    EXPECT_NE(told.find(posts.back().name), std::string::npos) << told;
    EXPECT_NE(told.find(" for " + List().GetFolderPath() + " is damaged: part 3 has the wrong CRC"), std::string::npos)
        << told;
    for (const Post& post : posts) {
        if (!post.damaged) {
            EXPECT_TRUE(Decoded(post.name) == data) << post.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BadCrcOrPastTheSize, AlonePartsTest,
                         ::testing::Values(damagedyenc::Damage::PartCrc, damagedyenc::Damage::PastSize));

INSTANTIATE_TEST_SUITE_P(
    EveryDamage, DamagedPostTest,
    ::testing::Values(DamagedCase{damagedyenc::Damage::None, 0, ""},
                      DamagedCase{damagedyenc::Damage::PartCrc, 0, "part 2 has the wrong CRC"},
                      DamagedCase{damagedyenc::Damage::FileCrc, 0, "the file has the wrong CRC"},
                      DamagedCase{damagedyenc::Damage::NoEnd, 0, "part 3 ends without its =yend line"},
                      DamagedCase{damagedyenc::Damage::ShortPart, 0, "part 2 holds 6085 bytes, not 10000"},
                      DamagedCase{damagedyenc::Damage::PastSize, 0, "reaches past the file's size of 30000 bytes"},
                      DamagedCase{damagedyenc::Damage::Overlap, 0, "part 2 repeats bytes 5001 to 10000"},
                      DamagedCase{damagedyenc::Damage::MissingPart, 0, "bytes 10001 to 20000 are missing"},
                      DamagedCase{damagedyenc::Damage::PartCrc, 2, "part 2 has the wrong CRC"},
                      DamagedCase{damagedyenc::Damage::Overlap, 2, "part 2 repeats bytes"},
                      DamagedCase{damagedyenc::Damage::PastSize, 1, "reaches past the file's size"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) {
        std::string name = damagedyenc::DamageName(info.param.damage);
        for (char& ch : name)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return name + "_mode" + std::to_string(info.param.errorMode);
    });

} // namespace bodye2etest
