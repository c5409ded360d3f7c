/*
 * Checks how resource archives are found, chosen and read, and how text crosses between the ANSI
 * code page and wxWidgets strings. The tests write small archives into temporary folders, load
 * them with Resources::InitFrom and query the static Resources interface. That state is shared by
 * the whole program, so each test that needs an archive loads its own first. One test also
 * registers its own XML handler, to see that it is preferred to the library's.
 */
#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/XmlRegistrar.h"

#include <gtest/gtest.h>
#include <map>
#include <wx/panel.h>
#include <wx/statline.h>

namespace {

using uitest::VersionXml;
using uitest::WriteArchive;

// An archive of the language whose string 500 names it.
void Archive(const std::string& path, const std::string& language, const std::string& build = "1218")
{
    // String 500 differs by language ("de text" for "de"), so a test can tell from the text alone
    // which archive answered.
    WriteArchive(path, {{"version.xml", VersionXml(language, build)},
                        {"strings.xsr", "500 \"" + language + " text\"\n501 \"base only\"\n"},
                        {"RESID_PELBOINI", "[View]\n"}});
}

// Keeps the list's order, so a comparison checks the sorting as well as the contents.
std::vector<std::string> Languages(const std::vector<ArchiveInfo>& list)
{
    std::vector<std::string> out;
    for (const auto& a : list)
        out.push_back(a.language);
    return out;
}

} // namespace

TEST(Resources, FindsFittingArchivesOnce)
{
    std::string dir = testsupport::MakeTempDir("xrs");
    Archive(dir + "/a.xrs", "de");
    Archive(dir + "/B.XRS", "exe");
    Archive(dir + "/old.xrs", "fr", "1217");  // one build too old
    WriteArchive(dir + "/other.xrs", {{"version.xml", VersionXml("it", "1218", "Some Other")}});
    // It has strings but no version.xml, so nothing says which language or build it is for, and it
    // must be passed over.
    WriteArchive(dir + "/broken.xrs", {{"strings.xsr", "1 \"x\"\n"}});
    Archive(dir + "/ignored.zip", "es");
    // The second spelling has a trailing slash, so comparing the folder names as plain text would
    // not be enough to avoid duplicates.
    auto list = Resources::FindAllArchives({dir, dir + "/", dir});  // one folder thrice
    // The base language "exe" comes first although a.xrs precedes B.XRS by name. Its presence also
    // shows that the extension is matched in either case.
    EXPECT_EQ(Languages(list), (std::vector<std::string>{"exe", "de"}));
    ASSERT_EQ(list.size(), 2u);
    // The description is the archive's own string 500.
    EXPECT_EQ(list[0].description, "exe text");
    EXPECT_EQ(list[0].resourceBuild, 77u);
}

TEST(Resources, ChoosesTheUiArchive)
{
    std::string dir = testsupport::MakeTempDir("xrs");
    std::string other = testsupport::MakeTempDir("xrs");
    Archive(dir + "/PELBO.XRS", "exe");
    Archive(other + "/de.xrs", "de");
    Resources::Install();
    // With no request, a translation is preferred to the base archive if there is one. A request
    // ignores case, and a language that is not there ("fr") falls back to the base.
    struct Case {
        std::vector<std::string> folders;
        const char* requested;
        const char* language;
        bool isBase;
    } cases[] = {
        {{dir, other}, "", "de", false},
        {{dir, other}, "DE", "de", false},
        {{dir, other}, "EXE", "exe", true},
        {{dir, other}, "fr", "exe", true},
        {{dir}, "", "exe", true},
    };
    for (const auto& c : cases) {
        std::string language;
        uint32_t build = 0;
        // Each round loads anew over the state of the round before, so the last case, with one
        // folder, must no longer see the German archive.
        Resources::InitFrom(c.folders, c.requested);
        Resources::GetLanguage(language, build);
        EXPECT_EQ(language, c.language) << c.requested;
        EXPECT_EQ(Resources::IsBaseLanguage(), c.isBase) << c.requested;
        EXPECT_EQ(Resources::GetString(500), std::string(c.language) + " text");
        // The base text stays reachable whatever language the interface uses.
        EXPECT_EQ(Resources::GetBaseString(500), "exe text");
        EXPECT_EQ(Resources::GetString(501), "base only");
        // An unknown number gives an empty string, not an error.
        EXPECT_EQ(Resources::GetString(uint32_t(-1)), "");
    }
    CharBuf buf;
    // The last case above leaves PELBO.XRS as the only archive, so the file comes from there.
    EXPECT_TRUE(Resources::ReadFile(false, "RESID_PELBOINI", buf));
    EXPECT_EQ(buf.ToString(), "[View]\n");
    EXPECT_FALSE(Resources::ReadFile(true, "RESID_MISSING", buf));
}

TEST(Resources, NoBaseArchiveIsFatal)
{
    std::string dir = testsupport::MakeTempDir("xrs");
    Archive(dir + "/de.xrs", "de");
    try {
        Resources::InitFrom({dir}, "");
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test,
        // so the catch below does not mistake it for the expected error.
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(FormatErrorCode(e.GetCode()), "[002.166.00721]");
        // Without the base archive there is no string table to look the message up in, so the
        // error carries its full text and -1 as the number.
        EXPECT_EQ(e.GetMsgId(), -1);
        EXPECT_EQ(e.GetText(),
                  "Pelbo cannot find file PELBO.XRS (build 1218) and is unable to run without it.\n\n"
                  "File PELBO.XRS normally resides in the same folder as pelbo.\n"
                  "Try re-installing Pelbo to restore the file.\n\nThe application will now close.");
    }
    // A separate object that was never initialised, so the check does not depend on what earlier
    // tests loaded into the shared state.
    ResourceStatics fresh;
    try {
        fresh.GetResourceFile(true);
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(FormatErrorCode(e.GetCode()), "[002.166.00690]");
        EXPECT_STREQ(e.what(), "Attempt to access ResourceFile before Resources::Init() was called");
    }
}

namespace {
// A program handler for a class the library also handles: it must win.
class CountingLineHandler : public FXmlResourceHandler {
public:
    using FXmlResourceHandler::FXmlResourceHandler;
    // Static because the test never holds the handler object itself; the count is its only sign
    // that the handler ran.
    static int made;
    wxObject* DoCreateResource() override
    {
        ++made;
        // Two-step creation: the instance is made without a window, then Create gives it the
        // parent and id that the loader has set for the current XML node.
        auto* line = static_cast<wxStaticLine*>(CreateInstance());
        line->Create(m_parentAsWindow, GetID());
        return line;
    }
};
int CountingLineHandler::made = 0;
// Being a namespace-scope object, it registers itself during static initialisation, before any
// test runs.
XmlRegistrar<wxStaticLine, CountingLineHandler> g_lineRegistrar("wxStaticLine");
} // namespace

TEST(Resources, ProgramHandlersComeFirst)
{
    std::string dir = testsupport::MakeTempDir("xrs");
    WriteArchive(dir + "/PELBO.XRS",
                 {{"version.xml", VersionXml("exe")},
                  {"dialogs.xrc", "<?xml version=\"1.0\"?><resource><object class=\"wxPanel\" name=\"PNL_TEST\">"
                                  "<object class=\"wxStaticLine\" name=\"7001\"/></object></resource>"}});
    Resources::InitFrom({dir}, "");
    // Every registrar is in the list, whatever order the static objects were made in.
    const XmlRegistrarBase* registrar = XmlRegistrarBase::First();
    // The walk ends at the registrar or at null, so a missing entry fails the comparison instead
    // of running off the list.
    while (registrar && registrar != &g_lineRegistrar)
        registrar = registrar->Next();
    EXPECT_EQ(registrar, &g_lineRegistrar);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "t");
    const int madeBefore = CountingLineHandler::made;  // other tests load lines too
    wxPanel* panel = Resources::GetXmlResource().LoadPanel(frame, "PNL_TEST");
    ASSERT_NE(panel, nullptr);
    // Exactly one for the single line in the panel: zero would mean that the library's handler
    // took it.
    EXPECT_EQ(CountingLineHandler::made - madeBefore, 1);
    EXPECT_EQ(Resources::GetString(1), "");  // no strings.xsr: an empty table
    // A top-level window is removed with Destroy, not delete; the panel and its line go with it as
    // children.
    frame->Destroy();
}

TEST(WxText, ConvertsThroughTheCodePage)
{
    {
        // The block ends this object's life before the UTF-8 one below is made, so the two
        // settings do not overlap. In Windows-1252, E9 is an accented e and 80 the euro sign.
        testsupport::ScopedAnsiCodePage windows(1252);
        wxString wide = AnsiToWx("caf\xE9 \x80");
        EXPECT_EQ(wide, wxString::FromUTF8("caf\xC3\xA9 \xE2\x82\xAC"));
        EXPECT_EQ(WxToAnsi(wide), "caf\xE9 \x80");
        // This Cyrillic letter has no place in Windows-1252 and becomes a question mark.
        EXPECT_EQ(WxToAnsi(wxString::FromUTF8("\xD0\x96")), "?");
    }
    // Under UTF-8 every character crosses; the Windows-1252 text of an earlier build
    // reads as it was written.
    testsupport::ScopedAnsiCodePage utf8(65001);
    // Characters of two, three and four UTF-8 bytes; the last lies beyond U+FFFF, where a 16-bit
    // character type would need a pair.
    const wxString wide = wxString::FromUTF8("caf\xC3\xA9 \xE2\x82\xAC \xD0\x96 \xF0\x9F\x98\x80");
    EXPECT_EQ(AnsiToWx("caf\xC3\xA9 \xE2\x82\xAC \xD0\x96 \xF0\x9F\x98\x80"), wide);
    EXPECT_EQ(WxToAnsi(wide), "caf\xC3\xA9 \xE2\x82\xAC \xD0\x96 \xF0\x9F\x98\x80");
    // E9 would begin a three-byte sequence, but a blank follows, so the bytes are not valid UTF-8
    // and are read as Windows-1252 instead.
    EXPECT_EQ(AnsiToWx("caf\xE9 \x80"), wxString::FromUTF8("caf\xC3\xA9 \xE2\x82\xAC"));
}
