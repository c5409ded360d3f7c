// Picture sources of message pages and the small-font rules.
#include "display/html/FHtmlWindow.h"
#include "display/html/HtmlFmtStatics.h"

#include "content/MsgFields.h"
#include "settings/IniFile.h"
#include "settings/ParamsStatics.h"
#include "tests/support/ShippedLocales.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/fs_inet.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/thread.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A message that answers every picture request with one state, and records them.
class FakePictures : public HtmlPictureSource {
public:
    // The request is recorded whatever the state, so tests can tell "asked but not ready" from
    // "not asked". The image is filled in only for state 2; in the other states the caller's image
    // stays as it was.
    int GetCidImage(const std::string& contentId, wxImage& out) override
    {
        cids.push_back(contentId);
        if (state == 2)
            out = picture;
        return state;
    }
    int GetUrlImage(const std::string& url, wxImage& out) override
    {
        urls.push_back(url);
        if (state == 2)
            out = picture;
        return state;
    }
    // State 2 stands for a picture that is ready. The tests also use 1, 3 and 4, and none of these
    // may yield an image.
    int state = 2;
    // The size serves as a mark: a decoded image of 40 by 30 can only have come from here, since
    // the bytes given to the decoder are just an address.
    wxImage picture{40, 30};
    std::vector<std::string> cids;
    std::vector<std::string> urls;
};

// A read may return fewer bytes than asked, so only the count from LastRead is appended: 300 bytes
// arrive as 256 and then 44. The stop at a count of 0 keeps a stream that fails without reporting
// its end from looping forever.
std::string ReadAll(wxInputStream& stream)
{
    std::string text;
    char buffer[256];
    while (!stream.Eof()) {
        stream.Read(buffer, sizeof buffer);
        text.append(buffer, stream.LastRead());
        if (stream.LastRead() == 0)
            break;
    }
    return text;
}

// Decodes bytes as the HTML window does: any image type, the handlers' guesses.
wxImage Decode(const std::string& bytes)
{
    // Many tests expect the load to fail, and the toolkit would log an error each time. Logging is
    // off until this object goes; callers see a failure through IsOk on the returned image.
    wxLogNull quiet;
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    image.LoadFile(stream, wxBITMAP_TYPE_ANY);
    return image;
}

// The file-system handlers other than the program's that would open a location.
class HandlerList : public wxFileSystem {
public:
    // The list of handlers is a protected static member of wxFileSystem, and deriving from that
    // class is what gives access to it. Only this static function is used, so no object of the
    // class is needed.
    static int ForeignHandlersFor(const wxString& location)
    {
        int count = 0;
        for (auto node = m_Handlers.GetFirst(); node; node = node->GetNext()) {
            auto* handler = static_cast<wxFileSystemHandler*>(node->GetData());
            // The program's own two handlers are left out by type, not by position, so the count
            // does not depend on the order in which handlers were registered.
            if (!dynamic_cast<UrlFileHandler*>(handler) && !dynamic_cast<ArticleFileHandler*>(handler) &&
                handler->CanOpen(location))
                ++count;
        }
        return count;
    }
};

class HtmlPicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_htmlFmtStatics.Get();
        // The current article is a plain pointer shared by all tests, and the articles here are
        // locals of the test bodies. Clearing it before and after each test keeps a dangling
        // pointer from reaching the next one.
        SetCurrentHtmlArticle(nullptr);
    }
    void TearDown() override { SetCurrentHtmlArticle(nullptr); }
};

TEST_F(HtmlPicturesTest, TheFileSystemAnswersMessageSourcesWithTheirOwnText)
{
    wxFileSystem fs;
    for (const char* location : {"cid:part1.abc@example.org", "CID:Part1", "http://127.0.0.1:1/x.png",
                                 "HTTPS://example.org/y.gif?a=1&b=2"}) {
        std::unique_ptr<wxFSFile> file(fs.OpenFile(location));
        ASSERT_TRUE(file) << location;
        // The "file" behind such a location holds nothing but the location itself, letter for
        // letter. The image handlers tested below recognise that text by its prefix and ask the
        // article for the picture.
        EXPECT_EQ(ReadAll(*file->GetStream()), location);
        EXPECT_EQ(file->GetLocation(), location);
        EXPECT_TRUE(file->GetAnchor().empty());
    }
    // Nothing fetches from the network: no handler but the program's opens web
    // locations, and the protocols the program does not answer find none at all.
    // (The toolkit's network library, loaded here as in any program that uses it,
    // installs its handler at start-up.)
    EXPECT_TRUE(wxInternetFSHandler().CanOpen("http://example.org/"));
    for (const char* location : {"http://example.org/", "https://example.org/", "ftp://example.org/"})
        EXPECT_EQ(HandlerList::ForeignHandlersFor(location), 0) << location;
    std::unique_ptr<wxFSFile> ftp(fs.OpenFile("ftp://127.0.0.1:1/x.png"));
    EXPECT_FALSE(ftp);
    // The scheme is compared without regard to case, but must be complete up to its colon, so
    // "cidx:" and "httpx:" are refused though they begin with the same letters.
    ArticleFileHandler cid;
    UrlFileHandler web;
    EXPECT_TRUE(cid.CanOpen("Cid:x"));
    EXPECT_FALSE(cid.CanOpen("cidx:x"));
    EXPECT_FALSE(web.CanOpen("httpx://x"));
    EXPECT_TRUE(web.CanOpen("hTTp://x"));
}

TEST_F(HtmlPicturesTest, TheImageHandlersAskTheCurrentArticle)
{
    FakePictures pictures;
    {
        CurrentHtmlArticleScope scope(&pictures);
        EXPECT_EQ(GetCurrentHtmlArticle(), &pictures);

        wxImage image = Decode("cid:part1@example.org");
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetWidth(), 40);
        EXPECT_EQ(image.GetHeight(), 30);
        EXPECT_EQ(Decode("CID:Part2").GetWidth(), 40);
        // A cid request arrives without its prefix and with its case kept: "CID:Part2" asks for
        // "Part2". Web addresses, checked further down, are passed on whole, scheme included.
        EXPECT_EQ(pictures.cids, (std::vector<std::string>{"part1@example.org", "Part2"}));

        EXPECT_TRUE(Decode("https://example.org/a.png").IsOk());
        EXPECT_TRUE(Decode("HTTP://example.org/b.png").IsOk());
        EXPECT_EQ(pictures.urls, (std::vector<std::string>{"https://example.org/a.png", "HTTP://example.org/b.png"}));

        // Only a ready picture loads.
        for (int state : {1, 3, 4}) {
            pictures.state = state;
            EXPECT_FALSE(Decode("cid:x").IsOk()) << state;
            EXPECT_FALSE(Decode("http://example.org/x").IsOk()) << state;
        }
        pictures.state = 2;

        // Long sources are cut before they are looked up.
        pictures.cids.clear();
        pictures.urls.clear();
        // The limits are counted differently: of 600 characters after "cid:", 512 remain, while
        // the web address of 7 + 5000 characters is cut to 4095 with its scheme included.
        Decode("cid:" + std::string(600, 'c'));
        Decode("http://" + std::string(5000, 'u'));
        ASSERT_EQ(pictures.cids.size(), 1u);
        EXPECT_EQ(pictures.cids[0], std::string(512, 'c'));
        ASSERT_EQ(pictures.urls.size(), 1u);
        EXPECT_EQ(pictures.urls[0].size(), 4095u);

        // Bytes that only contain a prefix further on are not claimed.
        pictures.urls.clear();
        // The prefix has to stand at the very first byte, so a leading blank is enough to rule the
        // address out, and "htt" is too short to hold any prefix.
        EXPECT_FALSE(Decode(" http://example.org/x").IsOk());
        EXPECT_FALSE(Decode("htt").IsOk());
        EXPECT_TRUE(pictures.urls.empty());
    }
    EXPECT_EQ(GetCurrentHtmlArticle(), nullptr);

    // Without a current article nothing is asked.
    pictures.cids.clear();
    EXPECT_FALSE(Decode("cid:part1@example.org").IsOk());
    EXPECT_TRUE(pictures.cids.empty());
}

TEST_F(HtmlPicturesTest, AWorkerThreadDecodesNothingFromTheArticle)
{
    FakePictures pictures;
    CurrentHtmlArticleScope scope(&pictures);
    // Both flags start as true, the value the test does not want, so the checks below pass only if
    // the worker really ran and wrote false to them.
    bool loaded = true;
    bool wasMain = true;
    std::thread worker([&] {
        wasMain = wxThread::IsMain();
        loaded = Decode("http://example.org/x.png").IsOk();
    });
    // Joining first makes the worker's writes visible and finished before the flags and the list
    // of requests are read on this thread.
    worker.join();
    EXPECT_FALSE(wasMain);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(pictures.urls.empty());
}

TEST_F(HtmlPicturesTest, APageShowsACidPictureOnceTheArticleHasIt)
{
    uitest::UseBuiltArchive();
    testsupport::ShippedLocales locales;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "html", wxDefaultPosition, wxSize(500, 400));
    auto* window = new FHtmlWindow;
    window->Create(frame, wxID_ANY);
    frame->Show();

    FakePictures pictures;
    // At 150 pixels high the picture is much taller than the two lines of text, so the height of
    // the laid-out page alone tells whether a picture is in it.
    pictures.picture = wxImage(200, 150);
    const wxString page = "<p>before</p><img src=\"cid:pic1@x\"><img src=\"CID:pic2@x\"><p>after</p>";
    // Each call sets the whole page again with the article current only for that time, and returns
    // the height of the result. The height is taken inside the call, as the next page replaces
    // these cells.
    auto layout = [&](int state) {
        pictures.state = state;
        CurrentHtmlArticleScope scope(&pictures);
        window->SetPageWithLocale(page, 0, 0);
        return window->GetInternalRepresentation()->GetHeight();
    };
    const int pending = layout(1);
    // This check has to come before the second layout, which asks for both pictures again and
    // would add to the same list.
    EXPECT_EQ(pictures.cids, (std::vector<std::string>{"pic1@x", "pic2@x"}));
    EXPECT_LT(pending, 150);
    // The article reports the pictures ready; the page laid out again shows them.
    const int ready = layout(2);
    EXPECT_GE(ready, 150);
    EXPECT_GT(ready, pending);
    // Destroy only schedules a top-level window for deletion, so events must run afterwards for
    // the frame and its child window to go before the next test.
    frame->Destroy();
    uitest::Pump(20);
}

// [SmallFontClients]: the section is saved and put back around each test.
class SmallFontRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_htmlFmtStatics.Get();
        if (const IniFile::ParamMap* section = Ini().FindSection("SmallFontClients")) {
            // The keys and texts are copied out because the section is cleared next, which would
            // leave pointers into it useless. A missing section simply leaves nothing to put back.
            for (const auto& entry : section->Entries())
                m_saved.emplace_back(*entry.key, entry.value->GetText());
        }
        Ini().ClearSection("SmallFontClients");
    }
    void TearDown() override
    {
        Ini().ClearSection("SmallFontClients");
        for (const auto& [key, value] : m_saved)
            Ini().SetValue("SmallFontClients", key, value, false);
        // The rules in use are a parsed copy of the section, so they must be read again after the
        // entries are restored; otherwise later tests would still match by this test's rules.
        g_htmlFmtStatics->ReadSmallFontRules();
    }
    static IniFile& Ini() { return GetParamsStatics().Ini(); }
    static std::vector<std::string> Fields()
    {
        std::vector<std::string> fields;
        for (const auto& rule : g_htmlFmtStatics->GetSmallFontRules())
            fields.push_back(rule.field + "|" + rule.expression);
        return fields;
    }
    static bool Matches(const char* name, const char* value)
    {
        // The Subject field comes first so that a match must be found beyond the first field of
        // the message.
        MsgFields fields;
        fields.Add("Subject", "hello");
        fields.Add(name, value);
        return g_htmlFmtStatics->MatchesSmallFontClient(fields);
    }

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_F(SmallFontRulesTest, AnEmptySectionGetsTheTwoDefaults)
{
    // Reading an empty section also writes the two default rules into it, which is why they can be
    // looked up in the settings right after this call.
    g_htmlFmtStatics->ReadSmallFontRules();
    const std::string* microsoft = Ini().GetText("SmallFontClients", "Microsoft");
    const std::string* notes = Ini().GetText("SmallFontClients", "Notes");
    ASSERT_TRUE(microsoft && notes);
    EXPECT_EQ(*microsoft, "X-MimeOLE: ^[Pp]roduced [Bb]y [Mm]icrosoft");
    EXPECT_EQ(*notes, "X-Mailer: ^[Ll]otus [Nn]otes");
    EXPECT_EQ(Ini().FindSection("SmallFontClients")->Count(), 2u);
    EXPECT_EQ(Fields(), (std::vector<std::string>{"X-MimeOLE|^[Pp]roduced [Bb]y [Mm]icrosoft",
                                                  "X-Mailer|^[Ll]otus [Nn]otes"}));

    // The expressions are anchored with "^", so "Not Lotus Notes" fails although it contains the
    // name. A fitting value under another field, X-Newsreader here, does not count either.
    struct Case {
        const char* name;
        const char* value;
        bool matches;
    } cases[] = {
        {"X-Mailer", "Lotus Notes Release 8.5", true},
        {"x-mailer", "lotus notes", true},  // field names ignore case
        {"X-Mailer", "Not Lotus Notes", false},
        {"X-MimeOLE", "Produced By Microsoft MimeOLE V6", true},
        {"X-Newsreader", "Lotus Notes", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Matches(c.name, c.value), c.matches) << c.name << ": " << c.value;
    MsgFields none;
    EXPECT_FALSE(g_htmlFmtStatics->MatchesSmallFontClient(none));
}

TEST_F(SmallFontRulesTest, TheUsersRulesReplaceTheDefaults)
{
    // A single rule of the user's is enough to keep both defaults out, from the rules in use as
    // well as from the stored section.
    Ini().SetValue("SmallFontClients", "Mine", "User-Agent: ^Tiny", false);
    g_htmlFmtStatics->ReadSmallFontRules();
    EXPECT_EQ(Fields(), (std::vector<std::string>{"User-Agent|^Tiny"}));
    EXPECT_FALSE(Ini().GetText("SmallFontClients", "Microsoft"));
    EXPECT_TRUE(Matches("User-Agent", "TinyMail 2"));
    EXPECT_FALSE(Matches("X-Mailer", "Lotus Notes"));

    // Every key is read, however long the list of names.
    Ini().ClearSection("SmallFontClients");
    // The 120 names alone come to 2410 characters (18 letters each plus 10, 180 and 220 digits),
    // more than a small fixed buffer for the list would hold. The last rule is then tried to show
    // the tail was not cut off.
    for (int i = 0; i < 120; ++i)
        Ini().SetValue("SmallFontClients", "AQuiteLongRuleName" + std::to_string(i), "X-Rule" + std::to_string(i) + ": x",
                       false);
    g_htmlFmtStatics->ReadSmallFontRules();
    EXPECT_EQ(g_htmlFmtStatics->GetSmallFontRules().size(), 120u);
    EXPECT_TRUE(Matches("X-Rule119", "x"));
}

TEST_F(SmallFontRulesTest, RuleValuesAreReadAsStored)
{
    // The text before the colon is trimmed and must not be empty; after the colon one character is
    // skipped, whatever it is. "X-Mailer: ^Tiny" thus loses its blank, and "X-Mailer: " has no
    // expression left and is refused.
    struct Case {
        const char* value;
        bool ok;
        const char* field;
        const char* expression;
    } cases[] = {
        {"X-Mailer: ^Tiny", true, "X-Mailer", "^Tiny"},
        // Without a blank after the colon the expression loses its first character.
        {"X-Mailer:^Tiny", true, "X-Mailer", "Tiny"},
        {"  X-Mailer  : ab", true, "X-Mailer", "ab"},
        {"X-Mailer: ", false, "", ""},
        {"X-Mailer:", false, "", ""},
        {"no colon", false, "", ""},
        {" : abc", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string field, expression;
        EXPECT_EQ(HtmlFmtStatics::ParseSmallFontRule(c.value, field, expression), c.ok) << c.value;
        // The two output strings are compared only for accepted rules; what they hold after a
        // refusal is not part of what is tested.
        if (c.ok) {
            EXPECT_EQ(field, c.field) << c.value;
            EXPECT_EQ(expression, c.expression) << c.value;
        }
    }
    // The lost character changes what the stored rule finds.
    Ini().SetValue("SmallFontClients", "Tight", "X-Mailer:^Tiny", false);
    g_htmlFmtStatics->ReadSmallFontRules();
    // The stored rule has become "Tiny" without its anchor, so it is found in the middle of the
    // value. With "^Tiny" this value would not match.
    EXPECT_TRUE(Matches("X-Mailer", "Not Tiny"));
}

} // namespace
