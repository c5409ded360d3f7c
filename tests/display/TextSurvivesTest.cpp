// Every character survives from the wire to the screen: real-world mails whose From,
// Subject and body each come in a charset of their own (raw UTF-8, UTF-8 words,
// ISO-8859-1, Windows-1252, KOI8-R, ISO-2022-JP, Shift_JIS, Big5, GB2312, EUC-KR,
// emoji) are stored as the mail check stores them, then read where the user reads
// them: the message list's row, the message pane's header strip, the full-header view
// and the pane's body. Under a UTF-8 ANSI page each shows exactly; under Windows-1252
// a character that no locale's page of the row holds may become '?', but no field is
// ever read in another field's charset.
#include "articles/ArticleList.h"
#include "content/Base64.h"
#include "content/FontMgr.h"
#include "content/MimeMapRef.h"
#include "display/pane/ArticleHeaderWin.h"
#include "display/view/ArticleWinView.h"
#include "platform/CodePage.h"
#include "tests/content/CharsetEnv.h"
#include "tests/display/ArticleViewDoubles.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/support/ShippedLocales.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <wx/frame.h>

namespace textsurvives {

using namespace articleviewtest;

std::string InCharset(const char* charset, const std::string& utf8)
{
    std::string bytes;
    EXPECT_TRUE(Iconv("UTF-8", charset, utf8, bytes)) << charset;
    return bytes;
}

// An RFC 2047 word of the text in the charset.
std::string Word(const char* charset, const std::string& utf8, char encoding = 'B')
{
    const std::string bytes = InCharset(charset, utf8);
    if (encoding == 'B')
        return std::string("=?") + charset + "?B?" + EncodeBase64(bytes) + "?=";
    static const char kHex[] = "0123456789ABCDEF";
    std::string q;
    for (unsigned char c : bytes) {
        if (c == ' ')
            q += '_';
        else if (c < 0x80 && c > ' ' && c != '=' && c != '?' && c != '_')
            q += char(c);
        else
            q += std::string("=") + kHex[c >> 4] + kHex[c & 15];
    }
    return std::string("=?") + charset + "?Q?" + q + "?=";
}

struct RealMail {
    const char* what;
    std::string from;        // the field as sent
    std::string subject;     // the field as sent
    const char* bodyCharset; // null: raw UTF-8 without a charset parameter; "": no MIME fields at all
    const char* name;        // the author's name as shown (UTF-8)
    const char* title;       // the subject as shown
    const char* body;        // a line of the body as shown
};

std::vector<RealMail> RealMails()
{
    return {
        {"UTF-8 words and body", Word("UTF-8", "J\u00FCrgen Gr\u00F6\u00DFe") + " <jg@example.de>",
         Word("UTF-8", "\u00DCn\u00EFc\u00F6d\u00E9 everywhere, \u00E4\u00F6\u00FC \u00C4\u00D6\u00DC \u00DF", 'Q'),
         "UTF-8", "J\u00FCrgen Gr\u00F6\u00DFe", "\u00DCn\u00EFc\u00F6d\u00E9 everywhere, \u00E4\u00F6\u00FC \u00C4\u00D6\u00DC \u00DF",
         "Gr\u00FC\u00DFe aus K\u00F6ln"},
        {"KOI8-R author, raw UTF-8 subject, KOI8-R body",
         Word("KOI8-R", "\u041A\u0430\u0440\u043B \u0418\u0432\u0430\u043D\u043E\u0432") + " <karl@example.ru>",
         "\u00C5ngstr\u00F6m \u00D6lstand", "KOI8-R", "\u041A\u0430\u0440\u043B \u0418\u0432\u0430\u043D\u043E\u0432",
         "\u00C5ngstr\u00F6m \u00D6lstand", "\u041F\u0440\u0438\u0432\u0435\u0442 \u0438\u0437 \u041C\u043E\u0441\u043A\u0432\u044B"},
        {"ISO-8859-1 author, Windows-1252 subject and body",
         Word("ISO-8859-1", "Jos\u00E9 M\u00FCller", 'Q') + " <jose@example.es>",
         Word("WINDOWS-1252", "\u201CQuoted\u201D \u2013 \u20AC5"), "WINDOWS-1252", "Jos\u00E9 M\u00FCller",
         "\u201CQuoted\u201D \u2013 \u20AC5", "Smart \u201Cquotes\u201D cost \u20AC5"},
        {"ISO-2022-JP throughout", Word("ISO-2022-JP", "\u5C71\u7530\u592A\u90CE") + " <yamada@example.jp>",
         Word("ISO-2022-JP", "\u4F1A\u8B70\u306E\u8B70\u4E8B\u9332"), "ISO-2022-JP", "\u5C71\u7530\u592A\u90CE",
         "\u4F1A\u8B70\u306E\u8B70\u4E8B\u9332", "\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8"},
        {"Shift_JIS throughout", Word("SHIFT_JIS", "\u9234\u6728\u82B1\u5B50") + " <suzuki@example.jp>",
         Word("SHIFT_JIS", "\u8868\u793A\u306E\u78BA\u8A8D"), "SHIFT_JIS", "\u9234\u6728\u82B1\u5B50",
         "\u8868\u793A\u306E\u78BA\u8A8D", "\u30BD\u30D5\u30C8\u30A6\u30A7\u30A2"},
        {"Big5 throughout", Word("BIG5", "\u9673\u5927\u6587") + " <chan@example.tw>",
         Word("BIG5", "\u4E2D\u6587\u6E2C\u8A66"), "BIG5", "\u9673\u5927\u6587", "\u4E2D\u6587\u6E2C\u8A66",
         "\u7E41\u9AD4\u4E2D\u6587"},
        {"GB2312 throughout", Word("GB2312", "\u738B\u5C0F\u660E") + " <wang@example.cn>",
         Word("GB2312", "\u7B80\u4F53\u4E2D\u6587"), "GB2312", "\u738B\u5C0F\u660E", "\u7B80\u4F53\u4E2D\u6587",
         "\u4F60\u597D\u4E16\u754C"},
        {"EUC-KR throughout", Word("EUC-KR", "\uAE40\uCCA0\uC218") + " <kim@example.kr>",
         Word("EUC-KR", "\uD55C\uAD6D\uC5B4 \uC2DC\uD5D8"), "EUC-KR", "\uAE40\uCCA0\uC218",
         "\uD55C\uAD6D\uC5B4 \uC2DC\uD5D8", "\uC548\uB155\uD558\uC138\uC694"},
        {"emoji in words and body", Word("UTF-8", "Emoji \U0001F600 Fan") + " <fan@example.org>",
         Word("UTF-8", "Party \U0001F389 time \u263A"), "UTF-8", "Emoji \U0001F600 Fan",
         "Party \U0001F389 time \u263A", "Cake \U0001F382 for all"},
        {"Greek author, raw UTF-8 subject of four scripts, unlabelled UTF-8 body",
         Word("ISO-8859-7", "\u0393\u03B9\u03CE\u03C1\u03B3\u03BF\u03C2") + " <g@example.gr>",
         "Pr\u00FCfung \u263A \u65E5\u672C\u8A9E \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", nullptr,
         "\u0393\u03B9\u03CE\u03C1\u03B3\u03BF\u03C2",
         "Pr\u00FCfung \u263A \u65E5\u672C\u8A9E \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC",
         "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u65E5\u672C\u8A9E"},
        // A body that declares no charset is not read in the author's charset.
        {"ISO-2022-JP author, no MIME fields, a UTF-8 signature",
         Word("ISO-2022-JP", "\u5C71\u7530\u592A\u90CE") + " <yamada@example.jp>", "Meeting notes", "",
         "\u5C71\u7530\u592A\u90CE", "Meeting notes", "-- \u5C71\u7530\u592A\u90CE"},
        {"KOI8-R author, no MIME fields, a UTF-8 body",
         Word("KOI8-R", "\u041A\u0430\u0440\u043B") + " <karl@example.ru>", "Plain subject", "",
         "\u041A\u0430\u0440\u043B", "Plain subject", "\u00DCbung \u263A \u041F\u0440\u0438\u0432\u0435\u0442"},
        {"UTF-16 and UTF-32 words", Word("UTF-16", "\u00C9milie \u263A") + " <e@example.fr>",
         Word("UTF-16LE", "Gr\u00FC\u00DFe ") + " " + Word("UTF-32", "\u65E5\u672C \U0001F642"), "UTF-8",
         "\u00C9milie \u263A", "Gr\u00FC\u00DFe \u65E5\u672C \U0001F642", "Body \u00E9"},
    };
}

std::string MailText(const RealMail& m, int index)
{
    std::string text = "Message-ID: <real" + std::to_string(index) + "@example.org>\r\n"
                       "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n"
                       "From: " + m.from + "\r\n"
                       "To: reader@example.org\r\n"
                       "Subject: " + m.subject + "\r\n"
                       "MIME-Version: 1.0\r\n";
    if (m.bodyCharset && !*m.bodyCharset) {
        // An old-style message: no MIME fields, its body raw 8-bit text.
        const size_t mime = text.find("MIME-Version:");
        text = text.substr(0, mime) + "\r\n" + std::string(m.body) + "\r\n";
    } else if (m.bodyCharset) {
        text += std::string("Content-Type: text/plain; charset=") + m.bodyCharset + "\r\n"
                "Content-Transfer-Encoding: 8bit\r\n\r\n" + InCharset(m.bodyCharset, m.body) + "\r\n";
    } else {
        text += "Content-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + std::string(m.body) + "\r\n";
    }
    return text;
}

// Shown equals expected, where `lossy` lets a character be '?' (a page that cannot
// hold it) but never another character.
::testing::AssertionResult ShowsAs(const std::u16string& shown, const std::string& expectedUtf8, bool lossy)
{
    const std::u16string expected = platform::Utf8ToUtf16(expectedUtf8);
    bool same = shown == expected;
    if (!same && lossy) {
        size_t s = 0, e = 0;
        same = true;
        while (same && e < expected.size()) {
            const size_t units = expected[e] >= 0xD800 && expected[e] <= 0xDBFF && e + 1 < expected.size() ? 2 : 1;
            if (shown.compare(s, units, expected, e, units) == 0) {
                s += units;
            } else if (s < shown.size() && shown[s] == u'?') {
                // A character outside the BMP may be one '?' for each of its units.
                s += units == 2 && s + 1 < shown.size() && shown[s + 1] == u'?' && shown.compare(s + 1, 1, expected, e + 2, 1) != 0 ? 2 : 1;
            } else {
                same = false;
            }
            e += units;
        }
        same = same && s == shown.size();
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows \"" << platform::Utf16ToUtf8(shown) << "\", expected \""
                                         << expectedUtf8 << "\"";
}

// The text up to the first of the ends (its whole when none is there).
std::u16string UpTo(const std::u16string& text, std::u16string_view end)
{
    const size_t at = text.find(end);
    return text.substr(0, at);
}

bool Contains(const std::u16string& text, const std::string& utf8)
{
    return text.find(platform::Utf8ToUtf16(utf8)) != std::u16string::npos;
}

class TextSurvivesTest : public mailfolder::MailFolderTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        m_locales.emplace(GetParam());
        uitest::UseBuiltArchive();
        m_frame = new wxFrame(nullptr, wxID_ANY, "strip");
        m_strip = new ArticleHeaderWin(m_frame, nullptr, [] { return false; });
    }
    void TearDown() override
    {
        m_frame->Destroy();
        m_locales.reset();
        MailFolderTest::TearDown();
    }

    std::optional<testsupport::ShippedLocales> m_locales;
    wxFrame* m_frame = nullptr;
    ArticleHeaderWin* m_strip = nullptr;
};

TEST_P(TextSurvivesTest, RealMailInTheListTheHeaderStripTheFullHeaderAndThePane)
{
    const bool utf8 = GetParam() == 65001;
    ASSERT_EQ(platform::AnsiCodePage(), GetParam());
    const std::vector<RealMail> mails = RealMails();
    for (size_t i = 0; i < mails.size(); ++i) {
        const RealMail& m = mails[i];
        SCOPED_TRACE(m.what);
        const int32_t row = Receive(MailText(m, int(i)));
        ASSERT_GE(row, 0);
        const ArticleRow data = List().GetRow(row, true);

        // The list: subject and author read in the row's locale, as it paints them.
        EXPECT_TRUE(ShowsAs(RowTextToWide(data.header->GetSubject(), data.locale), m.title, !utf8));
        const std::u16string author = RowTextToWide(data.GetAuthorText(), data.locale);
        EXPECT_TRUE(ShowsAs(UpTo(author, u" <"), m.name, !utf8)) << platform::Utf16ToUtf8(author);

        // The header strip: the same texts.
        m_strip->SetRow(DefaultMessageFont(), data, false, false);
        const std::u16string strip = platform::Utf8ToUtf16(std::string(m_strip->ShownText().ToUTF8().data()));
        EXPECT_TRUE(ShowsAs(UpTo(strip, u" | "), m.title, !utf8)) << platform::Utf16ToUtf8(strip);

        // The pane's body and the full-header view.
        RecordingHost host;
        ScriptedNavigator navigator;
        ArticleWinView view(&host, &navigator);
        view.GoTo(List().GetPosition(row), -1, 0);
        ASSERT_TRUE(view.GetArticle());
        MsgSectionIndeces sections;
        const std::u16string body = platform::AnsiToUtf16(view.FormatPlainText(sections)->Text());
        view.SetFullHeader(true);
        const std::u16string full = platform::AnsiToUtf16(view.FormatPlainText(sections)->Text());
        if (utf8) {
            EXPECT_TRUE(Contains(body, m.body)) << platform::Utf16ToUtf8(body);
            EXPECT_TRUE(Contains(full, std::string("Subject: ") + m.title)) << platform::Utf16ToUtf8(full);
            EXPECT_TRUE(Contains(full, std::string("From: ") + m.name)) << platform::Utf16ToUtf8(full);
        } else if (data.locale == 0) {
            // Under Windows-1252 the views hold the ANSI page's text, each part in its
            // locale's page: where the row stays in the Western locale, the header
            // lines are the ANSI page's, a '?' for what it lacks.
            const size_t at = full.find(u"Subject: ");
            ASSERT_NE(at, std::u16string::npos);
            EXPECT_TRUE(ShowsAs(UpTo(full.substr(at + 9), u"\r\n"), m.title, true)) << platform::Utf16ToUtf8(full);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, TextSurvivesTest, ::testing::Values(65001u, 1252u));

// A data directory an earlier build wrote under Windows-1252 opens under UTF-8 and
// lists its rows as before: its stored rows say nothing of their code page, so text
// that is no valid UTF-8 reads in the page of the row's locale, as it was written.
using OldDataDirectoryTest = mailfolder::MailFolderTest;

TEST_F(OldDataDirectoryTest, RowsStoredUnderWindows1252ListAsBeforeUnderUtf8)
{
    testsupport::ShippedLocales locales(1252);
    struct Old {
        std::string subject;  // as sent
        const char* shown;
    };
    const Old olds[] = {
        {Word("UTF-8", "Gr\u00FC\u00DFe aus K\u00F6ln", 'Q'), "Gr\u00FC\u00DFe aus K\u00F6ln"},
        {Word("KOI8-R", "\u041F\u0440\u0438\u0432\u0435\u0442"), "\u041F\u0440\u0438\u0432\u0435\u0442"},
        {Word("ISO-2022-JP", "\u4F1A\u8B70"), "\u4F1A\u8B70"},
        {"Caf\xE9 cr\xE8me", "Caf\u00E9 cr\u00E8me"},
    };
    std::vector<int32_t> rows;
    for (size_t i = 0; i < std::size(olds); ++i) {
        rows.push_back(Receive("Message-ID: <old" + std::to_string(i) + "@example.org>\r\nFrom: Old <old@example.org>\r\n"
                               "Subject: " + olds[i].subject + "\r\n\r\nText.\r\n"));
        const ArticleRow data = List().GetRow(rows.back(), true);
        ASSERT_TRUE(ShowsAs(RowTextToWide(data.header->GetSubject(), data.locale), olds[i].shown, false));
        // What the old build stored: the locale's own page, not UTF-8.
        EXPECT_FALSE(platform::IsUtf8Text(data.header->GetSubject())) << olds[i].shown;
    }
    // The settings an old build wrote are in the same page.
    const std::string oldFolderName = "K\xF6ln \x80";

    // The next start is under UTF-8: the same locales, the same stored rows.
    {
        testsupport::ScopedAnsiCodePage utf8(65001);
        ResetCharsetMgrForTest();
        TheFontMgr();  // the locales as the next start loads them
        for (size_t i = 0; i < std::size(olds); ++i) {
            const ArticleRow data = List().GetRow(rows[i], true);
            EXPECT_TRUE(ShowsAs(RowTextToWide(data.header->GetSubject(), data.locale), olds[i].shown, false));
        }
        EXPECT_EQ(platform::AnsiToUtf16(oldFolderName), u"K\u00F6ln \u20AC");
        EXPECT_EQ(platform::AnsiToUtf8(oldFolderName), "K\xC3\xB6ln \xE2\x82\xAC");
        // A row stored now is UTF-8 beside them.
        const int32_t fresh = Receive("Message-ID: <new@example.org>\r\nFrom: New <new@example.org>\r\n"
                                      "Subject: " + Word("KOI8-R", "\u041C\u0438\u0440") + " \u263A\r\n\r\nText.\r\n");
        const ArticleRow data = List().GetRow(fresh, true);
        EXPECT_EQ(std::string(data.header->GetSubject()), "\u041C\u0438\u0440 \u263A");
        EXPECT_TRUE(ShowsAs(RowTextToWide(data.header->GetSubject(), data.locale), "\u041C\u0438\u0440 \u263A", false));
    }
    ResetCharsetMgrForTest();
    TheFontMgr();
}

} // namespace textsurvives
