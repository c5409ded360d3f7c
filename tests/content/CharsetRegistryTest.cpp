/*
 * Checks how the charset registry is built and searched, and how the parts beside it behave:
 * locale texts, choice lists, the Big5 to CNS map and the store's charset lookup. Several tests
 * write small .cod files into a temporary directory, point the registry there with UseShared and
 * then ask for a charset. That first request reads the files and fills CODERROR.TXT, so files must
 * be written before it and the log read after it. Charset numbers are positions in the registry,
 * which is why many checks compare numbers, order and counts.
 */
#include "content/Big5CnsMap.h"
#include "content/CodFile.h"
#include "tests/content/CharsetEnv.h"

#include <sstream>

namespace {

using testsupport::WriteFileText;

// Takes the fixture's default page, so each test starts under Windows-1252 with the shipped code
// files selected.
class CharsetRegistryTest : public CharsetEnv {};

// Gives four header lines and no blank line after them. A caller adds further fields or the blank
// line that starts the code lines. Passing extra replaces the Codepage line, so a caller that
// still wants a code page must repeat it.
std::string Header(const std::string& name, const std::string& extra = "Codepage: 1252\r\n")
{
    return "Version: 1\r\nName: " + name + "\r\nDescription: " + name + " text\r\n" + extra;
}

TEST_F(CharsetRegistryTest, ShippedCodeFilesBuildTheRegistry)
{
    CharsetMgrX& r = GetCharsetMgr();
    const char* builtIns[] = {"ascii", "UTF7", "UTF8", "iso-2022-jp", "iso-2022-cn"};
    // The built-in charsets hold numbers 0 to 4, whatever code files are found.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.GetCharset(i)->GetName(), builtIns[i]);
        EXPECT_EQ(r.GetCharset(i)->GetNumber(), i);
    }
    EXPECT_EQ(r.GetUtf7()->GetMimeName(), "utf-7");
    EXPECT_EQ(r.GetUtf8()->GetAliasList(), "utf-8,unicode-1-1-utf-8,utf8");
    // Code files follow in listing (name) order; cp1252 covers the ANSI page, so no
    // system charset is added.
    std::vector<std::string> names;
    // Charsets read from files start at 5 and are numbered without gaps.
    for (int i = 5; i < r.Count(); ++i) {
        names.push_back(r.GetCharset(i)->GetName());
        EXPECT_EQ(r.GetCharset(i)->GetNumber(), i);
    }
    // The order is by character, not by numeric value: iso-8859-10 comes before iso-8859-2 because
    // '1' sorts before '2'.
    EXPECT_EQ(names, (std::vector<std::string>{"cp1250",      "cp1251",      "cp1252",      "cp1253",
                                               "cp1254",      "cp1255",      "cp1256",      "cp1257",
                                               "cp1258",      "cp874",       "cp932",       "cp936",
                                               "cp949",       "cp950",       "euc-jp",      "gb18030",
                                               "iso-8859-1",  "iso-8859-10", "iso-8859-13", "iso-8859-14",
                                               "iso-8859-15", "iso-8859-16", "iso-8859-2",  "iso-8859-3",
                                               "iso-8859-4",  "iso-8859-5",  "iso-8859-6",  "iso-8859-7",
                                               "iso-8859-8",  "iso-8859-9",  "koi8-u",      "koi8",
                                               "norwegian",   "swedish"}));
    // ErrorLog gives an empty string for a missing file too, so this holds whether no log was
    // written or an empty one.
    EXPECT_EQ(ErrorLog(), "");

    Charset* cp1252 = ByName("cp1252");
    // List names match without regard to case: the list itself is named "latin1".
    const CharsetList* latin1 = cp1252->FindOutboundList("LATIN1");
    ASSERT_NE(latin1, nullptr);
    std::vector<std::string> members;
    for (Charset* c : latin1->charsets)
        members.push_back(c->GetName());
    EXPECT_EQ(members, (std::vector<std::string>{"ascii", "iso-8859-1", "iso-8859-15", "UTF8"}));
    // An unknown list name falls back to a list of the charset instead of giving null. Null comes
    // back when the charset has no lists at all, as for "norwegian" below.
    EXPECT_EQ(cp1252->FindOutboundList("no such list")->name, "latin1");
    Charset* found = nullptr;
    ASSERT_TRUE(cp1252->FindInboundCharset("ISO_8859-1", found));
    EXPECT_EQ(found->GetName(), "iso-8859-1");
    // The registry does know koi8-r, as the last check of this test shows. False here means that
    // cp1252 does not list it as inbound.
    EXPECT_FALSE(cp1252->FindInboundCharset("koi8-r", found));
    // ISO-2022-JP is compatible with the Japanese page only.
    EXPECT_EQ(ByName("cp932")->FindOutboundList("iso-2022-jp")->charsets.at(1)->GetName(), "iso-2022-jp");
    // A code file without Codepage declares no lists.
    EXPECT_EQ(ByName("norwegian")->FindOutboundList("x"), nullptr);

    EXPECT_EQ(r.FindByMimeName("LATIN2")->GetName(), "iso-8859-2");
    // A failed lookup gives a charset object whose IsNone is true, not a null pointer, so the
    // result can be used directly.
    EXPECT_TRUE(r.FindByMimeName("x-unknown")->IsNone());
    // The flag picks the fallback for an unknown name: true gives the charset of the ANSI page,
    // false gives ASCII.
    EXPECT_EQ(r.FindByNameOrDefault("nothing", true)->GetName(), "cp1252");
    EXPECT_EQ(r.FindByNameOrDefault("nothing", false)->GetName(), "ascii");
    EXPECT_EQ(FindCharsetByName("KOI8")->GetMimeName(), "koi8-r");
}

// With no code file to cover page 1252, the system charset takes number 5, right after the five
// built-in ones, which makes six in all.
TEST_F(CharsetRegistryTest, WithoutCodeFilesTheAnsiPageGetsASystemCharset)
{
    // Each text is different, so the list descriptions checked below show which string each list
    // took.
    testsupport::ScopedStrings strings({{10732, "A"}, {10733, "U7"}, {10734, "U8"}, {10735, "All"}, {10736, "Sys"}});
    UseShared(MakeShared("nocod"));
    CharsetMgrX& r = GetCharsetMgr();
    ASSERT_EQ(r.Count(), 6);
    auto* system = dynamic_cast<SystemCharset*>(r.GetCharset(5));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetName(), "system");
    EXPECT_EQ(system->GetDescription(), "Sys");
    EXPECT_EQ(system->GetCodePageText(), "1252");
    EXPECT_FALSE(system->HasMimeName());
    std::vector<std::string> lists;
    for (const auto& l : system->OutboundLists())
        lists.push_back(l->name + "/" + l->description + "/" + std::to_string(l->charsets.size()));
    EXPECT_EQ(lists, (std::vector<std::string>{"all/All/2", "utf8/U8/2", "utf7/U7/2", "ascii/A/1"}));
    EXPECT_EQ(system->InboundCharsets().size(), 3u);  // ascii, UTF-8, UTF-7
    // The system charset reads the page through the code page.
    char16_t unit = 0;
    // Byte 0x80 tells the pages apart: Windows-1252 has the euro sign there, while ISO-8859-1 has
    // a control character.
    unsigned char euro = 0x80;
    EXPECT_EQ(system->ToWide(&euro, 1, true, &unit), 1u);
    EXPECT_EQ(unit, 0x20AC);
    // No charset is named cp1252 here, so the lookup falls back to the one that stands for the
    // ANSI page.
    EXPECT_EQ(r.FindByNameOrDefault("cp1252", true), system);
}

// All the broken files are read in one build, and each must leave its own message in the shared
// log.
TEST_F(CharsetRegistryTest, BrokenCodeFilesWriteTheirMessages)
{
    std::string dir = MakeShared("broken");
    struct Case {
        const char* file;
        std::string text;
        std::string message;  // after the file's path
    };
    const Case cases[] = {
        {"a1.cod", "Version: 2\r\nName: x\r\n", " (line 2) : The Version number 2 is not equal to 1"},
        {"a2.cod", "Version: 1\r\nName:  \r\nDescription: d\r\n",
         " (line 3) : The Name declaration is missing or blank"},
        {"a3.cod", "Version: 1\r\nName: n3\r\n\r\n", " (line 3) : The Description declaration is missing or blank"},
        {"a4.cod", "Version: 1\r\nName: n4\r\nDescription: d\r\n",
         " (line 3) : Both the Codepage and Charset declarations are missing or blank"},
        {"a5.cod", Header("n5") + "\r\n0x41\r\n", " (line 6) : The code line is not in the correct format"},
        {"a6.cod", Header("n6") + "Color: red\r\n#Private: x\r\n\r\n",
         " (line 6) : (Warning) Unknown field \"Color\" ignored"},
        {"a7.cod", Header("n7") + "\r\n0x141 0x41\r\n", ": The code value \"0x141\" is an invalid number"},
        {"a8.cod", Header("n8") + "\r\n0x41 0x20000\r\n", ": The Unicode value \"0x20000\" is an invalid number"},
        {"a9.cod", Header("n9") + "Inbound-Charsets: ascii bogus\r\n\r\n",
         ": The Inbound-Charsets name \"bogus\" is unknown"},
        {"b1.cod", Header("N6"), ": The Charset \"N6\" is already defined"},
        {"b2.cod", Header("n12") + "Outbound-Charsets:  ,\r\n\r\n", ": The Outbound-Charsets field is blank"},
        {"b3.cod", Header("n13") + "Outbound-Charsets: lst , ascii\r\n\r\n",
         ": The Outbound-Charsets Description is blank"},
    };
    for (const Case& c : cases)
        WriteFileText(dir + c.file, c.text);
    UseShared(dir);
    // This call reads the files; before it the log would not yet hold their messages.
    CharsetMgrX& r = GetCharsetMgr();
    std::string log = ErrorLog();
    for (const Case& c : cases)
        EXPECT_NE(log.find(dir + c.file + c.message + "\r\n"), std::string::npos) << c.file << "\n" << log;
    // a5 (format error) is rejected; a6 to a9 are kept (warnings and number errors
    // leave a file valid); b1 repeats a6's name.
    EXPECT_TRUE(ByName("n5")->IsNone());
    EXPECT_FALSE(r.FindByName("n6", true)->IsNone());
    EXPECT_FALSE(r.FindByName("n7", true)->IsNone());
    // An unknown field whose name starts with '#' is passed over without the warning that "Color"
    // gets.
    EXPECT_EQ(log.find("Unknown field \"#Private\""), std::string::npos);
    // The registry is rebuilt with a fresh log.
    ResetCharsetMgrForTest();
    // The home directory stays the same, so an empty log shows that the rebuild dropped the
    // earlier messages.
    UseShared(MakeShared("empty"));
    GetCharsetMgr();
    EXPECT_EQ(ErrorLog(), "");
    (void)r;
}

// The directory holds 61 files, e00 and f00 to f59. The duplicate f01 does not count towards the
// limit, so e00, f00 and f02 to f57 make up the 58 and take numbers 5 to 62.
TEST_F(CharsetRegistryTest, DuplicateNamesAndTheFileLimit)
{
    std::string dir = MakeShared("many");
    // 60 files: 58 are read, the other two are logged; the system charset takes 63.
    for (int i = 0; i < 60; ++i) {
        char name[16];
        snprintf(name, sizeof name, "f%02d", i);
        // File i maps byte 0x80 to code 1000 + i, so a code found later tells which file it came
        // from. The files name a Charset but no Codepage, so the ANSI page still needs the system
        // charset.
        WriteFileText(dir + name + ".cod", Header(name, "Charset: x-" + std::string(name) + "\r\n") + "\r\n0x80 " +
                                               std::to_string(1000 + i) + "\r\n");
    }
    // Sorts before the f files and claims the name first, in capitals, which makes the real f01
    // the duplicate.
    WriteFileText(dir + "e00.cod", Header("F01", "Charset: x-dup\r\n") + "\r\n0x80 0x4E00\r\n");
    UseShared(dir);
    CharsetMgrX& r = GetCharsetMgr();
    // 5 built-in charsets, 58 from files and the system charset.
    EXPECT_EQ(r.Count(), 64);
    EXPECT_EQ(r.GetCharset(5)->GetName(), "F01");
    EXPECT_EQ(r.GetCharset(6)->GetName(), "f00");
    EXPECT_EQ(r.GetCharset(62)->GetName(), "f57");  // f01 was the duplicate
    EXPECT_EQ(r.GetCharset(63)->GetName(), "system");
    std::string log = ErrorLog();
    EXPECT_NE(log.find(dir + "f01.cod: The Charset \"f01\" is already defined\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(dir + "f58.cod: There are more than 58 COD files\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(dir + "f59.cod: There are more than 58 COD files\r\n"), std::string::npos) << log;
    // The duplicate entered no character under the number the next file took.
    auto* f02 = static_cast<TableCharset*>(ByName("f02"));
    EXPECT_EQ(f02->GetNumber(), 7);
    EXPECT_EQ(f02->Entry(0x80)->code, 1002);
    // f01 would have been number 7, and f02 got that number after f01 was refused. An entry left
    // behind from f01 would make f02 seem to contain character 1001.
    EXPECT_FALSE(r.Table().Lookup(1001)->Has(7));
}

TEST_F(CharsetRegistryTest, CodeLinesAndDescriptions)
{
    std::string dir = MakeShared("codes");
    // Comment lines and blank lines among the code lines are skipped, and a comma may follow the
    // byte value. 0201 is octal: 2 * 64 + 1 = 129, or 0x81. Adding 0x10000 to a code marks it as
    // read only, so 0x120AC is U+20AC for reading and is not used for writing.
    WriteFileText(dir + "t.cod", Header("t", "Charset: x-t\r\n") +
                                     "\r\n; comment\r\n  \t \r\n0x80 0x120AC # read only\r\n0201, 0x20AC\r\n0x82 "
                                     "0x20AC\r\n0x41 0x263A\r\n");
    WriteFileText(dir + "cp.cod", Header("cp") + "Charset: x-cp\r\n\r\n");
    UseShared(dir);
    auto* t = static_cast<TableCharset*>(ByName("t"));
    EXPECT_TRUE(t->HasTable());
    EXPECT_EQ(t->Entry(0x80)->code, 0x20AC);
    EXPECT_EQ(t->Entry(0x81)->code, 0x20AC);
    EXPECT_EQ(t->Entry(0x41)->code, 0x263A);
    EXPECT_EQ(t->Entry(0x42)->code, 'B');      // unassigned ASCII keeps its character
    // Compares pointers: unassigned high bytes share the table's one unmapped entry.
    EXPECT_EQ(t->Entry(0x90), GetCharsetMgr().Table().Unmapped());  // unassigned high byte: none
    // U+20AC is written as the highest byte assigned it for writing.
    char16_t in[] = {0x20AC, 0x263A, 'A'};
    unsigned char out[12];
    // The euro sign could go to 0x81 or 0x82, and the higher wins. U+263A goes to 0x41, its
    // assigned byte. That assignment leaves 'A' without a byte, so it becomes '?'.
    EXPECT_EQ(t->ToNarrow(in, 3, true, out), 3u);
    EXPECT_EQ(std::string((char*)out, 3), "\x82\x41?");

    // A code page and no code lines: the high bytes go through the code page only.
    auto* cp = static_cast<TableCharset*>(ByName("cp"));
    EXPECT_FALSE(cp->HasTable());
    EXPECT_EQ(cp->Entry(0xE9), cp->Entry(0x80));
    EXPECT_EQ(cp->Entry(0xE9)->code, 0xFFFF);
    EXPECT_FALSE(cp->UseTable());
    unsigned char e9 = 0xE9;
    char16_t u = 0;
    // The table has no character for 0xE9, yet the conversion still gives U+00E9, since it goes
    // through page 1252.
    EXPECT_EQ(cp->ToWide(&e9, 1, false, &u), 1u);
    EXPECT_EQ(u, 0xE9);

    CodeStrings strings;
    // A line is a key, a blank, a value and a line end. Lines without a value, a blank or a line
    // end are not taken, and the second LATIN1 replaces the first.
    const char table[] = "LATIN1 Western European\r\nNOVALUE \r\nNOBLANK\r\nLATIN1 Latin one\r\nLAST no end";
    // Leaves out the literal's closing NUL, so the text really ends inside the LAST line.
    strings.Parse(table, sizeof table - 1);
    EXPECT_EQ(strings.BucketCount(), 389u);
    // The part after '#' is the key to look up; the part before it is the text used when the key
    // is not found.
    EXPECT_EQ(ResolveCodeString("Western#LATIN1", &strings), "Latin one");
    EXPECT_EQ(ResolveCodeString("Western#LATIN2", &strings), "Western");
    EXPECT_EQ(ResolveCodeString("Plain text", &strings), "Plain text");
    EXPECT_EQ(strings.Find("LAST"), nullptr);
    EXPECT_EQ(strings.Find("NOVALUE"), nullptr);
}

TEST_F(CharsetRegistryTest, ListsKeepOnlyCompatibleCharsets)
{
    std::string dir = MakeShared("lists");
    // An outbound list of only ISO-2022-JP is incompatible with a Western page and is
    // dropped; with no list left, "ascii" takes its place.
    WriteFileText(dir + "w.cod", Header("w", "Codepage: 1252\r\nCharset: x-w\r\n") +
                                     "Outbound-Charsets: jis Japanese, iso-2022-jp\r\n"
                                     "Inbound-Charsets: ascii, nonesuch\r\n\r\n");
    UseShared(dir);
    auto* w = static_cast<FileCharset*>(ByName("w"));
    ASSERT_EQ(w->OutboundLists().size(), 1u);
    EXPECT_EQ(w->OutboundLists()[0]->name, "ascii");
    // An unknown name costs that one entry and a message; the rest of the list is kept.
    ASSERT_EQ(w->InboundCharsets().size(), 1u);
    EXPECT_EQ(w->InboundCharsets()[0], GetCharsetMgr().GetAscii());
    EXPECT_NE(ErrorLog().find("The Inbound-Charsets name \"nonesuch\" is unknown"), std::string::npos);
}

// The text holds up to four parts: the local charset, the message charset, the news list and the
// mail list. Missing or unknown parts get defaults.
TEST_F(CharsetRegistryTest, LocaleCharsetText)
{
    struct Case {
        const char* text;
        const char* local;
        const char* message;
        const char* news;
        const char* mail;
    };
    // Commas in a row count as one separator, so ",,cp1251,koi8,koi8,ascii" still yields four
    // parts, and in "cp1252,,latin1" the second word becomes the message charset. A single
    // descriptive word such as "Japanese" selects a whole set. An unrecognised one gets latin1old,
    // while an empty text gets latin1.
    const Case cases[] = {
        {"cp1252,iso-8859-1,latin1,latin1", "cp1252", "iso-8859-1", "latin1", "latin1"},
        {"Japanese", "cp932", "ascii", "iso-2022-jp", "iso-2022-jp"},
        {"Russian KOI8-R>CP1250", "cp1251", "ascii", "koi8", "koi8"},
        {"Something else", "cp1252", "ascii", "latin1old", "latin1old"},
        {"cp1252,,latin1", "cp1252", "ascii", "latin1", "latin1"},  // "latin1" is no charset: ASCII
        {"cp1250,iso-8859-2,ascii", "cp1250", "iso-8859-2", "ascii", "ascii"},
        {",,cp1251,koi8,koi8,ascii", "cp1251", "koi8", "koi8", "ascii"},
        {"", "cp1252", "ascii", "latin1", "latin1"},
        {"nope,nope,nope,nope", "cp1252", "ascii", "latin1", "latin1"},
    };
    for (const Case& c : cases) {
        LocaleCharset lc(c.text);
        EXPECT_EQ(lc.local->GetName(), c.local) << c.text;
        EXPECT_EQ(lc.message->GetName(), c.message) << c.text;
        EXPECT_EQ(lc.newsList->name, c.news) << c.text;
        EXPECT_EQ(lc.mailList->name, c.mail) << c.text;
    }
    EXPECT_EQ(LocaleCharset("Latin2").ToText(), "cp1250,ascii,latin2,latin2");
    // What ToText writes must read back to the same four parts.
    EXPECT_EQ(LocaleCharset(LocaleCharset("koi8,cp1251,koi8,ascii").ToText()).ToText(), "koi8,cp1251,koi8,ascii");
    // Making LocaleCharset objects does not set the process's default, which is still none.
    EXPECT_TRUE(GetDefaultLocaleCharset().local->IsNone());
}

TEST_F(CharsetRegistryTest, ChoiceItems)
{
    testsupport::ScopedStrings strings({{10641, "Default"}, {10642, "Keep %s (%s)"}, {10731, "%s [%s]"}});
    Charset* cp1252 = ByName("cp1252");
    Charset* latin1 = ByName("iso-8859-1");
    ChoiceItems choice;
    // With true, an item to keep the current charset is added after the default item and is the
    // one selected.
    cp1252->FillCharsetChoice(choice, latin1, true);
    ASSERT_GE(choice.items.size(), 3u);
    EXPECT_EQ(choice.items[0].text, "Default");
    EXPECT_EQ(choice.items[0].data, 0u);
    EXPECT_EQ(choice.items[1].text, "Keep Western European (ISO-8859-1) (iso-8859-1)");
    EXPECT_EQ(choice.items[1].data, kKeepCurrentItem);
    EXPECT_EQ(choice.selection, 1);
    // Fills the same object again; the count of 7 below shows that the old items are replaced, not
    // added to.
    cp1252->FillCharsetChoice(choice, latin1, false);
    // An item's data is the charset's pointer as an integer, so the selection can be checked
    // without knowing its position.
    EXPECT_EQ(choice.items[choice.selection].data, ItemData(latin1));
    // Each charset once, however many lists name it.
    EXPECT_EQ(choice.items.size(), 7u);  // default, ascii, 8859-1, 8859-15, UTF-8, norwegian, swedish

    ChoiceItems news, mail, message;
    cp1252->FillListControls(news, mail, message);
    EXPECT_EQ(news.items.at(0).text, "Western (ISO-8859-1) (us-ascii, iso-8859-1, iso-8859-15, utf-8)");
    EXPECT_EQ(mail.items.size(), 5u);
    EXPECT_EQ(message.items.at(1).text, "Western European (ISO-8859-1) (iso-8859-1)");

    UsedBytes used = {};
    // The array is indexed by byte value. A charset must be able to write both 'a' and 0xE9 to be
    // offered, which rules out ascii.
    used['a'] = used[0xE9] = 1;
    ChoiceItems encodable;
    cp1252->FillEncodableList(encodable, used);
    std::vector<std::string> names;
    for (const auto& item : encodable.items)
        names.push_back(reinterpret_cast<Charset*>(item.data)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"iso-8859-1", "iso-8859-15", "UTF8"}));

    ChoiceItems pages;
    GetCharsetMgr().FillCodePageCharsets(pages);
    EXPECT_EQ(pages.items.at(0).text, "Central European (Windows) [1250]");
}

// A map line pairs a Big5 range with a CNS range of equal length. The top byte of a CNS value is
// the plane, so 0x012121 is plane 1, bytes 0x21 0x21. A line with an unknown sign, a reversed
// range, unequal lengths or a missing range is refused.
TEST_F(CharsetRegistryTest, Big5CnsMapLines)
{
    Big5CnsMap map;
    EXPECT_TRUE(map.ApplyLine("0xA140 0xA1F5 - 0x012121 0x012256"));
    int plane = 0;
    unsigned char a = 0xA1, b = 0x40;
    // Replaces a and b with the CNS bytes, so they must be set again before each lookup.
    ASSERT_TRUE(map.Big5ToCns(plane, a, b));
    EXPECT_EQ(plane, 1);
    EXPECT_EQ(a, 0x21);
    EXPECT_EQ(b, 0x21);
    unsigned char lead = 0, trail = 0;
    ASSERT_TRUE(map.CnsToBig5(1, 0x21, 0x21, lead, trail));
    EXPECT_EQ(lead, 0xA1);
    EXPECT_EQ(trail, 0x40);
    // A range that runs from one row into the next is paired index by index.
    EXPECT_TRUE(map.ApplyLine("0xA1F8 0xA2AE - 0x012259 0x01234E ; 84 characters"));
    // Big5 trail bytes run from 0x40 to 0x7E and 0xA1 to 0xFE, so the range has 7 + 63 + 14 = 84
    // characters. The CNS side has 38 in row 0x22 and 46 in row 0x23, also 84, so last meets last.
    a = 0xA2, b = 0xAE;
    ASSERT_TRUE(map.Big5ToCns(plane, a, b));
    EXPECT_EQ((a << 8) | b, 0x234E);
    // Ignored lines.
    for (const char* bad : {"0xA140 0xA1F5 = 0x012121 0x012256", "0xA1F5 0xA140 - 0x012121 0x012256",
                            "0xA140 0xA141 - 0x012121 0x012121", "0x0040 0x0041 - 0x012121 0x012122", "# note",
                            "0xA140 0xA141 -"})
        EXPECT_FALSE(map.ApplyLine(bad)) << bad;
    // '>' maps one way only.
    EXPECT_TRUE(map.ApplyLine("0xC94A 0xC94A > 0x024442 0x024442"));
    a = 0xC9, b = 0x4A;
    EXPECT_TRUE(map.Big5ToCns(plane, a, b));
    EXPECT_FALSE(map.CnsToBig5(2, 0x44, 0x42, lead, trail));

    // The built-in text has its 70 lines.
    std::string text = Big5CnsMap::BuiltInText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 70);
    EXPECT_EQ(text.substr(0, 35), "0xA140 0xA1F5 - 0x012121 0x012256\n0");
    // The shipped map file and the built-in text must stay identical, so a change to one needs the
    // same change in the other.
    EXPECT_EQ(testsupport::ReadFileText(ShippedShared() + "big5cns.map"), text);
}

TEST_F(CharsetRegistryTest, DoubleByteLeadMarksItselfOnly)
{
    Charset* cp932 = ByName("cp932");
    UsedBytes used = {};
    // In cp932, 0x88 is a lead byte and 0x41 its trail byte. Marking the trail would wrongly
    // report an 'A' in the text.
    std::istringstream in(std::string("\x88\x41z", 3));
    cp932->MarkUsedBytes(in, used);
    EXPECT_TRUE(used[0x88]);
    EXPECT_FALSE(used[0x41]);
    EXPECT_TRUE(used['z']);
    // CountMappable counts byte values, not occurrences.
    UsedBytes text = {};
    // A thousand occurrences of 'a' mark one entry, so the count is 1.
    std::istringstream as(std::string(1000, 'a'));
    ByName("cp1252")->MarkUsedBytes(as, text);
    EXPECT_EQ(ByName("cp1252")->CountMappable(*GetCharsetMgr().GetAscii(), text), 1);
}

} // namespace

#include "content/ContentInstall.h"
#include "store/FolderOpsServices.h"
#include "store/PropsServices.h"
#include "store/StoredHeader.h"

namespace {

// The store's folder records name their outgoing charset through the registry.
TEST_F(CharsetRegistryTest, StoreFindsCharsetsByName)
{
    // The services are shared by the whole process, so the current ones are saved before the
    // install and put back at the end.
    ContentServices* previous = GetContentServices();
    // The setter returns the reader it replaces, which is how the old one is obtained for
    // restoring.
    StoredHeaderReader previousReader = SetStoredHeaderReader(nullptr);
    InstallContentServices();
    const Charset* latin1 = GetContentServices()->FindCharset("ISO-8859-1");
    ASSERT_NE(latin1, nullptr);
    EXPECT_EQ(GetContentServices()->GetCharsetName(latin1), "iso-8859-1");
    // Unlike the registry, the service gives null for an unknown name, and it accepts null when
    // asked for a name.
    EXPECT_EQ(GetContentServices()->FindCharset("no-such"), nullptr);
    EXPECT_EQ(GetContentServices()->GetCharsetName(nullptr), "");
    SetStoredHeaderReader(previousReader);
    SetContentServices(previous);
    SetRfc822DateParser(nullptr);
}

} // namespace
