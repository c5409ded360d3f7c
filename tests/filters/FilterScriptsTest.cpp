// Filter words in any script: a filter on a word of the Cyrillic, Greek, Latin-1 or
// CJK script finds it in a Subject however the mail encoded it, in both filter sets,
// and the global search finds the same messages and the word in a body, under the
// default (UTF-8) ANSI page and under Windows-1251.
#include "filters/ArticleSearch.h"
#include "filters/FilterRuns.h"
#include "filters/SearchTarget.h"

#include "base/BitSet.h"
#include "content/MimeMapRef.h"
#include "display/article/Article.h"
#include "platform/CodePage.h"
#include "store/FolderMgr.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/filters/FilterTestStrings.h"
#include "tests/support/ShippedLocales.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace filterscripts {

// A folder no other test uses: the folder manager keeps it for the rest of the process.
constexpr FolderId kFiledFolder = 0x7F0000B1;

// The mail check's own filter run, noting where it sent each message.
class RecordingMailRun : public MailFilterRun {
public:
    explicit RecordingMailRun(FolderId inbox) : m_real(inbox) {}
    void Process(const MsgFields& fields, uint32_t size, MailFilterResult& result, FolderId& destination) override
    {
        m_real.Process(fields, size, result, destination);
        this->destination = destination;
    }
    FolderId destination = 0;

private:
    MailFilterRunner m_real;
};

class FilterScriptsTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        FolderRec rec;
        rec.id = kFiledFolder;
        rec.name = "Filed";
        rec.state = FOLDER_LOADED;
        CritSectLock lock(GetFolderMgr()->GetLock());
        GetFolderMgr()->InsertRecord(rec);
    }
    void TearDown() override
    {
        m_stream.reset();
        m_run.reset();
        MailFolderTest::TearDown();
    }
    // The mail check's stream, with the mail filters.
    void StartMailCheck()
    {
        m_run = std::make_unique<RecordingMailRun>(kFolder);
        m_stream = std::make_unique<MailTaskStream>(m_run.get(), false);
        m_stream->SetFolder(m_inbox);
    }
    static void Remove(MsgFiltersX& filters, uint32_t id)
    {
        BitSet first;
        first.Set(0);
        filters.DeleteFilters({id}, first);
    }

    std::unique_ptr<RecordingMailRun> m_run;
};

enum Where { kSubject, kBody };

struct ScriptCase {
    const char* what;
    const char* filter;  // UTF-8; typed in the ANSI page
    Where where;         // the word's place: filters read header fields, the search the body too
    const char* text;    // the Subject as received, or the body's bytes
    const char* body;    // the body's charset and transfer encoding
    bool match;
    bool cyrillicPage;   // also run under Windows-1251 (the page holds the filter's word)
};

const ScriptCase kCases[] = {
    {"ASCII", "probe42", kSubject, "probe42 check", "us-ascii", true, true},
    {"UTF-8 B word", "subject: привет", kSubject, "=?utf-8?B?0J/RgNC40LLQtdGC?=", "us-ascii", true, true},
    {"KOI8-R Q word, comma after", "привет", kSubject, "=?koi8-r?Q?=F0=D2=C9=D7=C5=D4=2C_=CD=C9=D2?=", "us-ascii", true,
     true},
    {"Windows-1251 B word, lower case", "привет", kSubject, "=?windows-1251?B?7/Do4uXyIOLx5ew=?=", "us-ascii", true,
     true},
    {"upper-case subject", "привет", kSubject, "=?koi8-r?Q?=F0=F2=E9=F7=E5=F4?=", "us-ascii", true, true},
    {"a capital makes case count", "Привет", kSubject, "=?windows-1251?B?7/Do4uXyIOLx5ew=?=", "us-ascii", false, true},
    {"a capital matches the same capital", "Привет", kSubject, "=?koi8-r?Q?=F0=D2=C9=D7=C5=D4=2C_=CD=C9=D2?=",
     "us-ascii", true, true},
    {"raw 8-bit UTF-8 subject", "мир", kSubject, "Re: Привет, мир", "us-ascii", true, true},
    {"a longer word is another word", "привет", kSubject, "=?utf-8?B?0J/RgNC40LLQtdGC0YHRgtCy0LjQtQ==?=", "us-ascii",
     false, true},
    {"a prefix of three letters", "при*", kSubject, "=?utf-8?B?0J/RgNC40LLQtdGC0YHRgtCy0LjQtQ==?=", "us-ascii", true,
     true},
    // Yo and Che are letters at 0xA8, 0xB8, 0xD7 and 0xF7 of Windows-1251.
    {"capitals Yo and Che", "зелёный & чай", kSubject, "=?windows-1251?B?x8XLqM3bySDX4Ok=?=", "us-ascii", true, true},
    {"ISO-8859-5 capital Yo", "ёлка", kSubject, "=?iso-8859-5?B?odva0A==?=", "us-ascii", true, true},
    {"Greek phrase", "\"καλημέρα κόσμε\"", kSubject, "=?iso-8859-7?B?yuHr5+zd8eEg6vzz7OU=?=", "us-ascii", true, false},
    {"Latin-1 Q word", "café", kSubject, "=?iso-8859-1?Q?Caf=E9_cr=E8me?=", "us-ascii", true, false},
    {"Windows-1252 B word", "brûlée", kSubject, "=?windows-1252?B?Q3LobWUgYnL7bOll?=", "us-ascii", true, false},
    {"ideographs are words of their own", "議事録", kSubject, "=?iso-2022-jp?B?GyRCMnE1RCRONUQ7dk8/GyhC?=", "us-ascii",
     true, false},
    {"simplified ideographs", "会议", kSubject, "=?gb2312?B?u+HS6bzHwrw=?=", "us-ascii", true, false},
    {"traditional is not simplified", "會議", kSubject, "=?gb2312?B?u+HS6bzHwrw=?=", "us-ascii", false, false},
    // The GBK bytes of these ideographs read as Windows-1251 spell "»бТй".
    {"ideographs the page cannot hold", "бтй", kSubject, "=?gbk?B?u+HS6Q==?=", "us-ascii", false, true},
    {"Windows-1251 body", "привет", kBody, "\xCF\xF0\xE8\xE2\xE5\xF2, \xE4\xF0\xF3\xE7\xFC\xFF!",
     "windows-1251|8bit", true, true},
    {"UTF-8 body in base64", "привет", kBody, "Всем привет", "utf-8|base64", true, true},
    {"ISO-8859-7 body", "κόσμε", kBody, "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1 \xEA\xFC\xF3\xEC\xE5", "iso-8859-7|8bit",
     true, false},
    {"UTF-8 ideographs in the body", "議事録", kBody, "会議の議事録について", "utf-8|8bit", true, false},
    {"GBK body the page cannot hold", "бтй", kBody, "\xBB\xE1\xD2\xE9", "gbk|8bit", false, true},
};

std::string MessageText(const ScriptCase& c)
{
    std::string charset = c.where == kBody ? c.body : "us-ascii|7bit";
    const size_t bar = charset.find('|');
    const std::string encoding = bar == std::string::npos ? "7bit" : charset.substr(bar + 1);
    charset = charset.substr(0, bar);
    const std::string subject = c.where == kSubject ? c.text : "Notes";
    std::string body = c.where == kBody ? c.text : "Nothing else to say.";
    if (encoding == "base64")
        body = mailfolder::Base64Lines(body);
    else
        body += "\r\n";
    return "From: Jo <jo@example.com>\r\nTo: me@example.com\r\nSubject: " + subject +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=" + charset +
           "\r\nContent-Transfer-Encoding: " + encoding + "\r\n\r\n" + body;
}

TEST_F(FilterScriptsTest, FilterWordsMatchInEveryScriptAndCharset)
{
    for (const unsigned page : {65001u, 1251u}) {
        SCOPED_TRACE(page == 1251 ? "Windows-1251" : "UTF-8");
        // The ANSI page and the locales of a first start, and the filter sets' files of
        // this page only.
        testsupport::ShippedLocales locales(page);
        filtertest::KeywordStrings keywords;
        for (const char* name : {"FILTERS", "WORDS", "MFILTERS", "MWORDS"})
            for (const char* extension : {".IDX", ".DAT"})
                std::remove(HomePath(std::string(name) + extension).c_str());
        StartMailCheck();
        MsgFiltersView mail(FILTER_SET_MAIL);
        MsgFiltersView usenet(FILTER_SET_USENET);
        UsenetMsgFiltersProc usenetRun;
        for (const ScriptCase& c : kCases) {
            if (page == 1251 && !c.cyrillicPage)
                continue;
            SCOPED_TRACE(c.what);
            const std::string filterText = platform::Utf8ToAnsi(c.filter);
            MsgFilter filter;
            filter.text = filterText;
            filter.action = 3;
            filter.folder = kFiledFolder;
            filter.train = false;
            const uint32_t mailId = mail.X().AddFilter(filter);
            filter.action = 5;
            filter.folder = 0;
            const uint32_t usenetId = usenet.X().AddFilter(filter);
            const bool filed = c.where == kSubject && c.match;

            // The mail check files the message by the mail filters.
            const int32_t row = Receive(MessageText(c));
            ASSERT_GE(row, 0);
            EXPECT_EQ(m_run->destination, filed ? kFiledFolder : kFolder);

            // The Usenet filters read the row's subject and author, as a refilter does.
            const ArticleRow shown = List().GetRow(row, true);
            FilterDecision decision;
            usenetRun.Process(RowTextToAnsi(shown.header->GetSubject(), shown.locale),
                              RowTextToAnsi(shown.header->GetAuthor(), shown.locale), "alt.test", "<1@x>", 10,
                              decision);
            EXPECT_EQ(decision.action, filed ? 5 : FilterDecision::kNoDecision);

            // The global search finds what the filters file, and the word in the body.
            {
                ArticleView view(List().GetPosition(row));
                ASSERT_NE(view.GetArticle(), nullptr);
                ArticleSearch search(*view.GetArticle());
                EXPECT_EQ(MatchStoredMessage(search, filterText), c.match);
            }
            if (c.where == kSubject) {
                // A row without its body is searched by its own subject and author.
                MakeHeaderOnly(row);
                ArticleView view(List().GetPosition(row));
                ASSERT_NE(view.GetArticle(), nullptr);
                ArticleSearch search(*view.GetArticle());
                ASSERT_FALSE(search.IsBodyStored());
                EXPECT_EQ(MatchStoredMessage(search, filterText), c.match);
            }
            Remove(mail.X(), mailId);
            Remove(usenet.X(), usenetId);
        }
        m_stream.reset();
        m_run.reset();
    }
}

} // namespace filterscripts
