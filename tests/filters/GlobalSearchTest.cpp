#include "filters/SearchTarget.h"

#include "display/article/Article.h"
#include "filters/ArticleSearch.h"
#include "tests/display/MailFolderFixture.h"

#include "content/BodyStreams.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "platform/CodePage.h"
#include "sessions/BodyLineProcessor.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"
#include "tests/filters/FilterTestStrings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

namespace {

class TestArticle : public SearchArticle {
public:
    bool IsBodyStored() override { return message != nullptr; }
    Message& GetMessage() override { return *message; }
    std::string GetSubject() override { return subject; }
    std::string GetFrom() override { return from; }
    uint32_t GetLineCount() override { return lines; }

    Message* message = nullptr;
    std::string subject;
    std::string from;
    uint32_t lines = 0;
};

class GlobalSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousParser = SetBodyParserFactory(nullptr);
        InstallBodyLineParser();
        m_dir = testsupport::MakeTempDir("globalsearch");
        m_file = std::make_unique<BlkFile>(m_dir + "/MSGS.DAT", 512, true);
    }
    void TearDown() override
    {
        m_messages.clear();
        m_file.reset();
        SetBodyParserFactory(m_previousParser);
    }

    // Stores the article in the plain layout (an index line, then the article) and
    // opens it as the article lists do.
    Message& StoreMessage(const std::string& article)
    {
        const std::string bytes = "1\n" + article;
        StoreWriter writer;
        writer.Open(m_file.get());
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.CommitAndSync();
        m_messages.push_back(
            std::make_unique<Message>(nullptr, m_file.get(), true, false, writer.GetFirstBlock(), 0, false));
        return *m_messages.back();
    }
    static std::string Decoded(Message& message, bool raw)
    {
        std::ostringstream out;
        EXPECT_TRUE(message.DecodePart(raw, out));
        return out.str();
    }

    filtertest::KeywordStrings m_strings;
    BodyParserFactory m_previousParser = nullptr;
    std::string m_dir;
    std::unique_ptr<BlkFile> m_file;
    std::vector<std::unique_ptr<Message>> m_messages;
};

const char kTwoLines[] = "Subject: Greeting\r\nFrom: jo@example.com\r\n\r\nHello big world\r\nsecond line here\r\n";
const char kOneLine[] = "Subject: x\r\nFrom: a@b\r\n\r\nhello world\r\n";
const char kBase64[] = "Subject: coded\r\nFrom: a@b\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\nSGVsbG8gY29kZWQgd29ybGQ=\r\n";

} // namespace

TEST_F(GlobalSearchTest, BodyTermsSearchTheDecodedOrTheStoredBody)
{
    TestArticle twoLines, oneLine, coded;
    twoLines.message = &StoreMessage(kTwoLines);
    oneLine.message = &StoreMessage(kOneLine);
    coded.message = &StoreMessage(kBase64);
    struct Case {
        TestArticle* article;
        const char* expr;
        bool expected;
    } cases[] = {
        {&twoLines, "world", true},                         // no field: the headers and the body
        {&twoLines, "greeting", true},
        {&twoLines, "body: greeting", false},               // the body alone
        {&twoLines, "subject: world", false},
        {&twoLines, "body: \"world second\"", true},        // a phrase runs across the line break
        {&twoLines, "body: \"big second\"", false},
        {&twoLines, "body: sec*", true},
        {&twoLines, "body: Second", false},                 // a capital makes case count
        {&twoLines, "body: ={hello big world}", false},     // whole: a body of one line only
        {&twoLines, "body: =\"hello big world\"", false},   // whole: no word may follow
        {&twoLines, "body: {^second line}", true},          // any line may hold the match
        {&twoLines, "body: {here$}", true},
        {&oneLine, "body: ={hello world}", true},
        {&oneLine, "body: ={hello}", false},
        {&oneLine, "body: =\"hello world\"", true},
        {&coded, "body: \"hello coded world\"", true},      // decoded from base64
        {&coded, "raw-body: hello", false},                 // the raw body holds the code
        {&coded, "raw-body: SGVsbG8gY29kZWQgd29ybGQ", true},
        {&coded, "body: SGVsbG8gY29kZWQgd29ybGQ", false},
        // Switching between the two bodies refills the buffer each time.
        {&coded, "body: coded & raw-body: SGVsbG8gY29kZWQgd29ybGQ & body: world & !raw-body: world", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchStoredMessage(*c.article, c.expr), c.expected) << c.expr;
}

TEST_F(GlobalSearchTest, AnArticleWithoutItsBodySearchesItsHeaderRecord)
{
    TestArticle article;
    article.subject = "Re: Weekly report";
    article.from = "Jo Smith <jo@example.com>";
    article.lines = 40;
    struct Case {
        const char* expr;
        bool expected;
    } cases[] = {
        {"weekly", true},
        {"subject: =\"weekly report\"", true},  // the reply prefix is skipped
        {"author: smith", true},
        {"from: report", false},
        {"body: weekly", false},                // no body to search
        {"[30, 50]", true},                     // ranges compare the line count
        {"[41, *]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchStoredMessage(article, c.expr), c.expected) << c.expr;
}

// Every test message renders a body; a word of it is found by a body term, and a word
// the message does not hold is not.
TEST_F(GlobalSearchTest, RealMessagesTakeABodyTerm)
{
    const std::string dir = testsupport::SourceDir() + "/tests/display/data/email/";
    int messages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        std::string text = testsupport::ReadFileText(dir + name);
        // Stored articles end their lines with CR LF.
        std::string article;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                article += '\r';
            article += text[i];
        }
        TestArticle a;
        a.message = &StoreMessage(article);
        const std::string body = Decoded(*a.message, false);
        // The last word of the rendered body.
        size_t start = 0, end = 0;
        for (size_t at = 0; at < body.size();) {
            const size_t wordEnd = FilterWordEnd(body, at);
            if (wordEnd == at) {
                at += platform::AnsiCharSize(body.data() + at, body.size() - at);
                continue;
            }
            start = at;
            at = end = wordEnd;
        }
        if (start == end)
            continue;  // a message with nothing but attachments
        ++messages;
        const std::string word = body.substr(start, end - start);
        EXPECT_TRUE(MatchStoredMessage(a, "body: %" + word)) << name << ": " << word;
        EXPECT_TRUE(MatchStoredMessage(a, "%" + word)) << name << ": " << word;
        EXPECT_FALSE(MatchStoredMessage(a, "body: qqxqqzz")) << name;
        // The raw body holds every byte of the stored body.
        const std::string raw = Decoded(*a.message, true);
        const size_t blank = article.find("\r\n\r\n");
        ASSERT_NE(blank, std::string::npos) << name;
        EXPECT_NE(raw.find(article.substr(blank + 4, 40)), std::string::npos) << name;
    }
    EXPECT_GE(messages, 12);
}

namespace {

// The same searches over the message documents of a mail folder.
class ArticleSearchTest : public mailfolder::MailFolderTest {
protected:
    // The filter keywords over the folder's strings, and back before they go.
    void SetUp() override
    {
        MailFolderTest::SetUp();
        m_keywords.emplace();
    }
    void TearDown() override
    {
        m_keywords.reset();
        MailFolderTest::TearDown();
    }
    std::optional<filtertest::KeywordStrings> m_keywords;
};

} // namespace

TEST_F(ArticleSearchTest, AStoredRowIsSearchedWholeAndAHeaderRowByItsRecord)
{
    const int32_t plain = Receive(kTwoLines);
    const int32_t coded = Receive(kBase64);
    const int32_t header = Receive("Subject: Re: Weekly report\r\nFrom: Jo Smith <jo@example.com>\r\n\r\nbody text\r\n");
    MakeHeaderOnly(header);
    ArticleView plainView(List().GetPosition(plain));
    ArticleView codedView(List().GetPosition(coded));
    ArticleView headerView(List().GetPosition(header));
    ASSERT_NE(plainView.GetArticle(), nullptr);
    ASSERT_NE(codedView.GetArticle(), nullptr);
    ASSERT_NE(headerView.GetArticle(), nullptr);
    ArticleSearch plainSearch(*plainView.GetArticle());
    ArticleSearch codedSearch(*codedView.GetArticle());
    ArticleSearch headerSearch(*headerView.GetArticle());
    EXPECT_TRUE(plainSearch.IsBodyStored());
    EXPECT_FALSE(headerSearch.IsBodyStored());
    struct Case {
        ArticleSearch* article;
        const char* expr;
        bool expected;
    } cases[] = {
        {&plainSearch, "world", true},
        {&plainSearch, "greeting", true},
        {&plainSearch, "body: greeting", false},
        {&plainSearch, "body: \"world second\"", true},
        {&codedSearch, "body: \"hello coded world\"", true},
        {&codedSearch, "raw-body: SGVsbG8gY29kZWQgd29ybGQ", true},
        {&codedSearch, "body: SGVsbG8gY29kZWQgd29ybGQ", false},
        {&headerSearch, "subject: =\"weekly report\"", true},
        {&headerSearch, "author: smith", true},
        {&headerSearch, "body: text", false},  // the body is not here
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchStoredMessage(*c.article, c.expr), c.expected) << c.expr;
}
