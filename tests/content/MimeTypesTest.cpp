/*
 * Runs the MIME type list, the safe list and the launch question against a fake desktop registry
 * and a canned dialog. Tests put lines into the settings sections MIMETypes and SafeTypes, and the
 * first GetGlobalMimeMgr() after a reset loads them, so the stored lines must be in place before
 * that call. What the manager saves is read back from the same sections. The registry, the dialog
 * function, the build number and the settings are process-wide, which is why the fixture saves and
 * restores them around each test.
 */
#include "content/MimeTypes.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "settings/DataDirectory.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace mimetypestest {

// What the desktop registers, by extension.
class FakeRegistry : public MimeRegistry {
public:
    std::string GetOpenCommand(const std::string& extension) override { return Find(commands, extension); }
    std::string GetDescription(const std::string& extension) override { return Find(descriptions, extension); }
    // No test looks at icons, so an empty answer is enough.
    std::string GetIconFile(const std::string&) override { return {}; }

    std::map<std::string, std::string> commands;
    std::map<std::string, std::string> descriptions;

private:
    static std::string Find(const std::map<std::string, std::string>& map, const std::string& key)
    {
        // find() and not operator[], because the map is const and an unregistered extension must
        // give an empty string. Keys have no dot: "jpg", not ".jpg".
        auto it = map.find(key);
        return it == map.end() ? std::string() : it->second;
    }
};

// The defaults stand for a user who says Yes and leaves "ask again" on; the asked count starts at
// 0.
struct LaunchAnswer {
    int result = ID_RESULT_YES;
    bool askAgain = true;
    int asked = 0;
};
// AnswerLaunch is a free function with no state of its own, so its answer and its call count live
// here. SetUp resets them, and a test that asks repeatedly can reset them between questions.
LaunchAnswer g_answer;

// Stands in for the dialog: it counts the call, then hands back both the button and, through the
// reference, the "ask again" choice.
int AnswerLaunch(const std::string&, const std::string&, bool, bool& askAgain)
{
    ++g_answer.asked;
    askAgain = g_answer.askAgain;
    return g_answer.result;
}

class MimeTypesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_build = GetIniBuildNumber();
        // Any build from 1060 on keeps stored text/html flags as they are; 2000 keeps that
        // conversion out of the tests that don't set a build of their own.
        SetIniBuildNumber(2000);
        m_launchExe = GetParamInt(PRM_Confirm_LaunchEXE);
        ClearSections();
        m_previousRegistry = SetMimeRegistry(&m_registry);
        m_previousRunner = SetLaunchQueryRunner(&AnswerLaunch);
        g_answer = LaunchAnswer();
        // Comes last, so that the next GetGlobalMimeMgr() loads from the emptied sections.
        ResetGlobalMimeMgrForTest();
    }
    void TearDown() override
    {
        ResetGlobalMimeMgrForTest();
        SetLaunchQueryRunner(m_previousRunner);
        // m_registry is a member of the fixture and dies with it, so the global pointer has to
        // leave it here.
        SetMimeRegistry(m_previousRegistry);
        SetParamInt(PRM_Confirm_LaunchEXE, m_launchExe);
        ClearSections();
        SetIniBuildNumber(m_build);
    }
    static void ClearSections()
    {
        GetParamsStatics().Ini().ClearSection("MIMETypes");
        GetParamsStatics().Ini().ClearSection("SafeTypes");
    }
    // Changes the settings only. A manager loads the value when it is next created, so call this
    // before the first GetGlobalMimeMgr() or follow it with a reset.
    static void Put(const char* section, const std::string& key, const std::string& value)
    {
        GetParamsStatics().Ini().SetValue(section, key, value, false);
    }
    // The section's keys and values in order, "key=value" each.
    static std::vector<std::string> Lines(const char* section)
    {
        // A missing section and an empty one both give an empty list, so a test can't tell them
        // apart with this.
        std::vector<std::string> lines;
        if (IniFile::ParamMap* map = GetParamsStatics().Ini().FindSection(section))
            for (const auto& entry : map->Entries())
                lines.push_back(*entry.key + "=" + entry.value->GetText());
        return lines;
    }

    FakeRegistry m_registry;
    MimeRegistry* m_previousRegistry = nullptr;
    LaunchQueryRunner m_previousRunner = nullptr;
    uint32_t m_build = 0;
    int32_t m_launchExe = 1;
};

TEST_F(MimeTypesTest, EmptySectionGivesTheBuiltInRowsAllMarked)
{
    GlobalMimeMgrX& mgr = GetGlobalMimeMgr();
    ASSERT_EQ(mgr.GetTypes().size(), 17u);
    for (size_t i = 0; i < 17; ++i) {
        EXPECT_TRUE(mgr.GetTypes()[i].builtIn) << i;
        // The last row is compared on its own: its built-in line has four fields, while FormatLine
        // writes six, so the two texts differ.
        if (i < 16) {
            EXPECT_EQ(mgr.GetTypes()[i].FormatLine(), BuiltInMimeLines()[i]);
        }
    }
    // The four-field line reads with both flags 0.
    EXPECT_EQ(mgr.GetTypes()[16].FormatLine(), "application|octet-stream|||0|0");
    EXPECT_EQ(mgr.GetSafeTypes(), (std::vector<std::string>{"jpg", "jpeg", "gif", "image/jpeg", "image/gif"}));
}

// Rows follow the order in which the keys were put, not their names or numbers, so "Zeta" gives
// row 0.
TEST_F(MimeTypesTest, StoredLinesFirstOccurrenceWinsAndMissingBuiltInsAreAppended)
{
    Put("MIMETypes", "Zeta", "text|html|/usr/bin/browser %1|htm,html|0|1");
    Put("MIMETypes", "Type9", "TEXT|HTML||x|1|1");  // the same type again: dropped
    Put("MIMETypes", "Type1", "image|png||png|1|1");  // not text: both flags 0
    Put("MIMETypes", "Type2", "text|x-short||sh4");   // four fields: inline 1, attached 0
    Put("MIMETypes", "Type3", "text|x-flags||f|0|7");
    Put("MIMETypes", "Type4", "application|x-mine");  // two fields
    GlobalMimeMgrX& mgr = GetGlobalMimeMgr();
    const auto& types = mgr.GetTypes();
    ASSERT_GE(types.size(), 5u);
    EXPECT_EQ(types[0].FormatLine(), "text|html|/usr/bin/browser %1|htm,html|0|1");
    // The mark comes from the type being one of the built-in ones, not from where the row was
    // read: this row was stored and has a program of its own, yet it is marked.
    EXPECT_TRUE(types[0].builtIn);
    EXPECT_EQ(types[1].FormatLine(), "image|png||png|0|0");
    EXPECT_TRUE(types[1].builtIn);
    EXPECT_EQ(types[2].FormatLine(), "text|x-short||sh4|1|0");
    EXPECT_FALSE(types[2].builtIn);
    // A flag is read as zero or not zero, so the stored 7 is written back as 1.
    EXPECT_EQ(types[3].FormatLine(), "text|x-flags||f|0|1");
    EXPECT_EQ(types[4].FormatLine(), "application|x-mine|||0|0");
    // text/plain was not stored: the built-in row comes after the stored ones, marked.
    ASSERT_EQ(types[5].GetTypeText(), "text/plain");
    EXPECT_TRUE(types[5].builtIn);
    // Five rows came from the settings after the duplicate was dropped. Two of them, text/html and
    // image/png, are built-in types, so 17 - 2 = 15 are appended.
    EXPECT_EQ(types.size(), 5u + 15u);
    // "text" alone finds text/plain, in any case.
    ASSERT_NE(mgr.FindType("TeXt"), nullptr);
    EXPECT_EQ(mgr.FindType("TeXt")->GetTypeText(), "text/plain");
    // FindType returns a pointer into the manager's own list, so the addresses can be compared.
    EXPECT_EQ(mgr.FindType("Text/HTML"), &types[0]);
    EXPECT_EQ(mgr.FindType("text/none"), nullptr);
}

// The stored keys run from Type1 to Type300, while saving numbers them anew from Type0; row 299
// therefore moves from key Type300 to Type299.
TEST_F(MimeTypesTest, ThreeHundredRowsSurviveAReloadAndSaveNumbersFromZero)
{
    for (int i = 0; i < 300; ++i)
        Put("MIMETypes", Format("Type%d", i + 1), Format("application|x-kind-number-%d||k%d|0|0", i, i));
    GlobalMimeMgrX& mgr = GetGlobalMimeMgr();
    ASSERT_EQ(mgr.GetTypes().size(), 300u + 17u);
    mgr.SaveTypes();
    std::vector<std::string> lines = Lines("MIMETypes");
    ASSERT_EQ(lines.size(), 317u);
    EXPECT_EQ(lines[0], "Type0=application|x-kind-number-0||k0|0|0");
    EXPECT_EQ(lines[299], "Type299=application|x-kind-number-299||k299|0|0");
    EXPECT_EQ(lines[300], "Type300=text|plain||txt,text|1|0");
    ResetGlobalMimeMgrForTest();
    // Still 317 and not 334: the built-in rows are now stored themselves, so none is appended a
    // second time.
    EXPECT_EQ(GetGlobalMimeMgr().GetTypes().size(), 317u);
    EXPECT_EQ(GetGlobalMimeMgr().GetTypes()[299].GetTypeText(), "application/x-kind-number-299");
}

// The program has 5 + 1200 = 1205 characters and the extension list 890 (10 entries of 3, 90 of 4
// and 100 of 5, commas included). Reading must not cut either one.
TEST_F(MimeTypesTest, LongValuesAreReadWhole)
{
    std::string extensions;
    for (int i = 0; i < 200; ++i)
        extensions += Format("e%d,", i);
    std::string program = "/opt/" + std::string(1200, 'p');
    Put("MIMETypes", "Type0", "application|x-long|" + program + "|" + extensions + "|0|0");
    const MimeTypeRec* row = GetGlobalMimeMgr().FindType("application/x-long");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->program, program);
    // e199 is the last entry of the list, so it matches only if the whole text was read. The
    // leading dot is accepted.
    EXPECT_TRUE(row->MatchesExtension(".e199"));
    // The stored line keeps the format's widths.
    EXPECT_EQ(row->FormatLine().size(), std::string("application|x-long|").size() + 256 + 1 + 60 + 4);
}

// Builds below 1060 get the inline flag of text/html switched on while loading; 1059 and 1060 test
// both sides of that limit.
TEST_F(MimeTypesTest, OldSettingsShowHtmlInlineAndAreSavedAtOnce)
{
    Put("MIMETypes", "Type0", "text|html||htm,html|0|0");
    SetIniBuildNumber(1059);
    const MimeTypeRec* html = GetGlobalMimeMgr().FindType("text/html");
    ASSERT_NE(html, nullptr);
    EXPECT_TRUE(html->showInline);
    // No SaveTypes() call came before this: loading wrote the changed row back by itself.
    EXPECT_EQ(Lines("MIMETypes")[0], "Type0=text|html||htm,html|1|0");

    ResetGlobalMimeMgrForTest();
    // The section now holds the converted line, so the old one must be put back, or the flag would
    // be on whatever the build number.
    Put("MIMETypes", "Type0", "text|html||htm,html|0|0");
    SetIniBuildNumber(1060);
    EXPECT_FALSE(GetGlobalMimeMgr().FindType("text/html")->showInline);
}

// Only a dot in the last path component counts: "dir.d/archive" has no type, while
// "/tmp/a.b/c.png" is a PNG. The extension is compared in any case.
TEST_F(MimeTypesTest, TypeForFileAndInlineDisplay)
{
    const struct {
        const char* file;
        const char* type;
    } cases[] = {
        {"page.HTML", "text/html"}, {"notes.txt", "text/plain"}, {"README", ""},    {"dir.d/archive", ""},
        {"a.JpEg", "image/jpeg"},   {"x.unknownext", ""},        {"/tmp/a.b/c.png", "image/png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMimeTypeForFile(c.file), c.type) << c.file;
    // The results for true and false match the flags 1 and 0 of the text/plain row. The GIF row
    // has both flags 0, and a type without a row isn't shown.
    EXPECT_TRUE(IsMimeTypeShownInline("text/plain", true));
    EXPECT_FALSE(IsMimeTypeShownInline("text/plain", false));
    EXPECT_FALSE(IsMimeTypeShownInline("image/gif", true));
    EXPECT_FALSE(IsMimeTypeShownInline("text/unknown", true));
}

TEST_F(MimeTypesTest, SafeTypesArePackedInValuesOfEightyCharacters)
{
    GlobalMimeMgrX& mgr = GetGlobalMimeMgr();
    std::vector<std::string> list;
    for (int i = 0; i < 20; ++i)
        list.push_back(Format("extension%02d", i));  // 11 characters each
    // Longer than a whole value may be. It is neither cut nor split but gets a value to itself.
    list.push_back(std::string(90, 'z'));
    mgr.SetSafeTypes(list);
    std::vector<std::string> lines = Lines("SafeTypes");
    // Twenty entries at six to a value make 6 + 6 + 6 + 2, and the long entry takes the fifth
    // value.
    ASSERT_EQ(lines.size(), 5u);
    // Six entries and five commas make 71; a seventh would make 83.
    EXPECT_EQ(lines[0], "Type0=extension00,extension01,extension02,extension03,extension04,extension05");
    EXPECT_EQ(lines[3], "Type3=extension18,extension19");
    EXPECT_EQ(lines[4], "Type4=" + std::string(90, 'z'));
    ResetGlobalMimeMgrForTest();
    EXPECT_EQ(GetGlobalMimeMgr().GetSafeTypes(), list);

    // An empty list writes no key; the next start has the defaults again.
    GetGlobalMimeMgr().SetSafeTypes({});
    EXPECT_TRUE(Lines("SafeTypes").empty());
    ResetGlobalMimeMgrForTest();
    EXPECT_EQ(GetGlobalMimeMgr().GetSafeTypes().size(), 5u);

    // Values split at commas and blanks; duplicates (any case) are dropped.
    ClearSections();
    // Type5 is put before Type0, so its entries come first in the result. The first spelling is
    // kept: "txt" stays and "Txt" is dropped.
    Put("SafeTypes", "Type5", "png, PNG ,,txt");
    Put("SafeTypes", "Type0", "Txt pdf");
    ResetGlobalMimeMgrForTest();
    EXPECT_EQ(GetGlobalMimeMgr().GetSafeTypes(), (std::vector<std::string>{"png", "txt", "pdf"}));
}

// The query key is what the safe list is asked about: the file's extension when the desktop's
// registration is used, the type text when the row has its own program or the file has no
// extension.
TEST_F(MimeTypesTest, ResolvingTheProgramOfAPart)
{
    // In the "sh" command the file itself stands where the program would be, so run.sh resolves to
    // "run.sh".
    m_registry.commands = {{"jpg", "viewer %1"}, {"sh", "\"%1\" %*"}, {"tif", "tiffview %1"}};
    Put("MIMETypes", "Type0", "application|x-own|/usr/bin/own-tool --open|own|0|0");
    struct Case {
        const char* type;
        const char* file;
        bool found;
        const char* program;
        const char* extension;
        const char* queryKey;
        bool needsQuery;
    } cases[] = {
        // A JPEG without a program: the file's registration, and "jpg" is safe.
        {"image/jpeg", "photo.jpg", true, "", ".jpg", "jpg", false},
        // A user program: keyed by the type text, which is not safe.
        {"application/x-own", "data.own", true, "/usr/bin/own-tool --open", ".own", "application/x-own", true},
        // A file that opens itself.
        {"application/octet-stream", "run.sh", true, "run.sh", ".sh", "sh", true},
        // No file extension: the row's primary extension.
        {"image/tiff", "scan", true, "tiffview %1", ".tif", "image/tiff", true},
        // Unknown type, unregistered extension.
        {"application/x-nothing", "file.zzz", false, "", "", "", false},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that the empty strings expected for the unknown type
        // can't be left over from the case before.
        MimeProgram out;
        EXPECT_EQ(ResolveMimeProgram(c.type, c.file, out), c.found) << c.type;
        EXPECT_EQ(out.program, c.program) << c.type;
        EXPECT_EQ(out.extension, c.extension) << c.type;
        EXPECT_EQ(out.queryKey, c.queryKey) << c.type;
        EXPECT_EQ(out.needsQuery, c.needsQuery) << c.type;
    }
    GetGlobalMimeMgr().AddSafeType("application/x-own");
    MimeProgram out;
    // Works without a file name, from the type's row alone. The key is again the type text, which
    // was just added to the safe list, so no question is needed.
    ASSERT_TRUE(ResolveMimeProgram("application/x-own", "", out));
    EXPECT_FALSE(out.needsQuery);
    // The directory and the arguments of "/usr/bin/own-tool --open" are left out.
    EXPECT_EQ(GetGlobalMimeMgr().FindType("application/x-own")->GetProgramDescription(), "own-tool");
}

TEST_F(MimeTypesTest, TheLaunchQuestion)
{
    std::string dir = testsupport::MakeTempDir("mime-launch") + "/";
    // The literal is split because E is a hex digit: "\x7fELF" in one piece would take the E into
    // the escape.
    testsupport::WriteFileText(dir + "program.jpg", std::string("\x7f" "ELF\x02\x01\x01", 7));
    testsupport::WriteFileText(dir + "script.txt", "#!/bin/sh\nrm -rf ~\n");
    testsupport::WriteFileText(dir + "photo.jpg", "\xff\xd8\xff\xe0");
    SetParamInt(PRM_Confirm_LaunchEXE, 1);
    // The cases share one manager and depend on their order: the third adds "pdf" to the safe
    // list, and the fourth relies on that to pass without a question.
    struct Case {
        const char* key;
        const char* file;
        int answer;
        bool askAgain;
        int result;
        bool asked;
        bool safeAfter;
    } cases[] = {
        {"jpg", "photo.jpg", ID_RESULT_NO, true, ID_RESULT_YES, false, true},           // safe type
        {"pdf", "", ID_RESULT_NO, true, ID_RESULT_NO, true, false},                     // unknown: asked
        {"pdf", "", ID_RESULT_NO, false, ID_RESULT_NO, true, true},                     // No, but ask-again off
        {"pdf", "", ID_RESULT_NO, true, ID_RESULT_YES, false, true},                    // now safe
        {"exe", "", ID_RESULT_YES, false, ID_RESULT_YES, true, false},                  // executable extension
        {"desktop", "", ID_RESULT_YES, false, ID_RESULT_YES, true, false},              // desktop launcher
        {"application/x-shellscript", "", ID_RESULT_NO, false, ID_RESULT_NO, true, false},
        {"jpg", "program.jpg", ID_RESULT_CANCEL, false, ID_RESULT_CANCEL, true, true},  // an ELF file named .jpg
        {"txt", "script.txt", ID_RESULT_NO, true, ID_RESULT_NO, true, false},           // a "#!" script
        {"AppImage", "", ID_RESULT_NO, false, ID_RESULT_NO, true, false},
    };
    for (const Case& c : cases) {
        g_answer = LaunchAnswer();
        g_answer.result = c.answer;
        g_answer.askAgain = c.askAgain;
        // An empty name has to stay empty; with the directory in front, QueryLaunch would get a
        // path to look at.
        std::string file = *c.file ? dir + c.file : std::string();
        EXPECT_EQ(QueryLaunch("the file", c.key, true, file), c.result) << c.key << " " << c.file;
        EXPECT_EQ(g_answer.asked == 1, c.asked) << c.key << " " << c.file;
        EXPECT_EQ(GetGlobalMimeMgr().IsSafeType(c.key), c.safeAfter) << c.key << " " << c.file;
    }
    // "ask again" off wrote the safe types at once.
    EXPECT_EQ(Lines("SafeTypes"), (std::vector<std::string>{"Type0=jpg,jpeg,gif,image/jpeg,image/gif,pdf"}));

    // With the question switched off, only executable kinds are still asked.
    SetParamInt(PRM_Confirm_LaunchEXE, 0);
    g_answer = LaunchAnswer();
    EXPECT_EQ(QueryLaunch("x", "doc", false), ID_RESULT_YES);
    // The canned answer is Yes too, so only the count shows that nobody was asked.
    EXPECT_EQ(g_answer.asked, 0);
    g_answer.result = ID_RESULT_NO;
    EXPECT_EQ(QueryLaunch("x", "bat", false), ID_RESULT_NO);
    // The count wasn't reset after "doc", so 1 also confirms that "doc" asked nothing.
    EXPECT_EQ(g_answer.asked, 1);

    // Without a question dialog nothing runs.
    SetLaunchQueryRunner(nullptr);
    // The third argument chooses the refusal: Cancel when it is true, No when it is false.
    EXPECT_EQ(QueryLaunch("x", "exe", true), ID_RESULT_CANCEL);
    EXPECT_EQ(QueryLaunch("x", "exe", false), ID_RESULT_NO);
    // The page cannot make an executable kind safe either.
    GetGlobalMimeMgr().SetSafeTypes({"exe", "png", "sh"});
    EXPECT_EQ(GetGlobalMimeMgr().GetSafeTypes(), std::vector<std::string>{"png"});
    EXPECT_TRUE(IsExecutableFile("setup.EXE"));
    EXPECT_TRUE(IsExecutableFile("x.vbs"));
    // Narrower than the check on the safe list, which has just refused "sh" as well. A bare "exe"
    // is a name without an extension.
    EXPECT_FALSE(IsExecutableFile("x.sh"));
    EXPECT_FALSE(IsExecutableFile("exe"));
}

// Initializers are chained in a list, so the right one is recognised by the section header it
// writes. The default MIMETypes keys start at Type1, unlike saved ones, which start at Type0.
TEST_F(MimeTypesTest, ANewSettingsFileGetsTheDefaultSections)
{
    ParamsInitializer* mime = nullptr;
    for (ParamsInitializer* i = ParamsInitializer::First(); i; i = i->Next()) {
        std::ostringstream out;
        i->Write(out);
        if (out.str().find("[MIMETypes]") != std::string::npos)
            mime = i;
    }
    ASSERT_NE(mime, nullptr);
    std::ostringstream out;
    mime->Write(out);
    std::string expected = "\r\n[MIMETypes]\r\n";
    for (size_t i = 0; i < BuiltInMimeLines().size(); ++i)
        expected += Format("Type%u=%s\r\n", unsigned(i + 1), BuiltInMimeLines()[i]);
    expected += "\r\n[SafeTypes]\r\nType0=jpg,jpeg,gif,image/jpeg,image/gif\r\n";
    EXPECT_EQ(out.str(), expected);
    // The loop above takes its expected lines from the same function, so this literal pins down
    // the one with four fields.
    EXPECT_EQ(BuiltInMimeLines()[16], std::string("application|octet-stream||"));
}

TEST_F(MimeTypesTest, ApplyTakesAChangedCopyOnly)
{
    GlobalMimeMgrX& mgr = GetGlobalMimeMgr();
    GlobalMimeMgrX copy = mgr;
    // Emptied on purpose: had Apply saved an equal copy, the section would have lines again.
    GetParamsStatics().Ini().ClearSection("MIMETypes");
    mgr.Apply(copy);
    EXPECT_TRUE(Lines("MIMETypes").empty());  // equal: nothing saved
    ASSERT_NE(copy.AddType(MimeTypeRec::Make(false, "video", "x-new", "", "nv", false, false)), nullptr);
    // AddType returns null for a type already in the list, compared in any case.
    EXPECT_EQ(copy.AddType(MimeTypeRec::Make(false, "VIDEO", "X-NEW", "", "", false, false)), nullptr);
    mgr.Apply(copy);
    EXPECT_EQ(mgr.GetTypes().size(), 18u);
    // The new row is the 18th, and numbering starts at 0.
    EXPECT_EQ(Lines("MIMETypes").back(), "Type17=video|x-new||nv|0|0");
}

} // namespace mimetypestest
