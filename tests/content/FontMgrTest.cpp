#include "content/FontMgr.h"
#include "content/MimeMapRef.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "base/Format.h"
#include "platform/CodePage.h"

#include <set>
#include <wx/font.h>
#include "tests/content/CharsetEnv.h"

namespace {

class FontMgrTest : public CharsetEnv {
protected:
    void SetUp() override
    {
        CharsetEnv::SetUp();
        ResetFontMgrForTest();
        m_installed = GetParamString(PRM_Spelling_Installed);
        SetDefaultFontSource([] {
            FontSpec f("Default Sans", 0, 90);
            return f;
        });
        ClearLanguages();
    }
    void TearDown() override
    {
        ResetFontMgrForTest();
        SetSpellLanguageList(nullptr);
        SetDefaultFontSource(nullptr);
        ClearLanguages();
        SetParamString(PRM_Spelling_Installed, m_installed);
        CharsetEnv::TearDown();
    }
    static void ClearLanguages()
    {
        for (int n = 1; n <= 300; ++n)
            GetParamsStatics().Ini().ClearSection(Format("Language%d", n));
    }
    static void Set(int n, const char* key, const std::string& value)
    {
        GetParamsStatics().Ini().SetValue(Format("Language%d", n), key, value, false);
    }
    // Stores the locales of the script table (name, charset list) under the ids 301 on,
    // in that order, and loads them.
    template <size_t N>
    static FontMgrX& StoreScriptLocales(const char* (&locales)[N][2])
    {
        for (int i = 0; i < int(N); ++i) {
            Set(i + 1, "Name", locales[i][0]);
            Set(i + 1, "UID", std::to_string(301 + i));
            Set(i + 1, "Charset", locales[i][1]);
        }
        return TheFontMgr();
    }
    // Western, Japanese, Greek and Cyrillic: a locale for each script the header tests use.
    static FontMgrX& StoreFourScriptLocales()
    {
        const char* locales[][2] = {
            {"Western", "cp1252,ascii,latin1"},
            {"Japanese", "cp932,ascii,iso-2022-jp"},
            {"Greek", "cp1253,ascii,greek"},
            {"Cyrillic", "cp1251,ascii,koi8"},
        };
        return StoreScriptLocales(locales);
    }
    static std::string Get(int n, const char* key)
    {
        const std::string* text = GetParamsStatics().Ini().GetText(Format("Language%d", n), key);
        return text ? *text : std::string("<none>");
    }
    std::string m_installed;
};

TEST_F(FontMgrTest, FontText)
{
    struct Case {
        const char* text;
        std::string face;
        int size;
        bool bold, italic;
        uint8_t r, g, b;
        int charset;
        bool isDefault;
        const char* written;
    };
    const Case cases[] = {
        {"0", "Default Sans", 90, false, false, 0, 0, 0, 1, true, "0"},
        {"", "Default Sans", 90, false, false, 0, 0, 0, 1, true, "0"},
        {"Arial", "Default Sans", 90, false, false, 0, 0, 0, 1, true, "0"},
        {"Arial, 100", "Arial", 100, false, false, 0, 0, 0, 1, false, "Arial, 100, 0,0, 0,0,0, 1"},
        {"0, 90, 1,0, 0,0,128, 0", "Default Sans", 90, true, false, 0, 0, 128, 0, false,
         "Default Sans, 90, 1,0, 0,0,128, 0"},
        {"Mono, -5, 0,1", "Mono", 90, false, true, 0, 0, 0, 1, false, "Mono, 90, 0,1, 0,0,0, 1"},
    };
    for (const Case& c : cases) {
        FontSpec f;
        f.Parse(c.text);
        EXPECT_EQ(f.face, c.face) << c.text;
        EXPECT_EQ(f.size, c.size) << c.text;
        EXPECT_EQ(f.bold, c.bold) << c.text;
        EXPECT_EQ(f.italic, c.italic) << c.text;
        EXPECT_EQ(f.colour.blue, c.b) << c.text;
        EXPECT_EQ(f.charset, c.charset) << c.text;
        EXPECT_EQ(f.isDefault, c.isDefault) << c.text;
        EXPECT_EQ(f.ToString(), c.written) << c.text;
    }
    FontSpec negative("Face", 0, -20);
    EXPECT_EQ(negative.ToString(), "Face, 0, 0,0, 0,0,0, 1");
    testsupport::ScopedStrings strings({{10892, "Bold"}, {10877, "Japanese"}});
    EXPECT_EQ(FontSpec("A", 1, 95, FontColour(), -1, 128).Describe(), "A Bold 10pt (Japanese)");
    EXPECT_EQ(FontSpec("A", 0, 94).Describe(), "A 9pt");

    // A chosen font carries no colour and drops the default mark unless unchanged.
    FontSpec chosen = DefaultMessageFont();
    chosen.SetFromChosen(wxFont(wxFontInfo(9).FaceName("Default Sans")));
    EXPECT_TRUE(chosen.isDefault);
    chosen.SetFromChosen(wxFont(wxFontInfo(12).FaceName("Other").Bold()));
    EXPECT_FALSE(chosen.isDefault);
    EXPECT_EQ(chosen.ToString(), "Other, 120, 1,0, 0,0,0, 1");
    EXPECT_FALSE(chosen.GetColour().valid);

    struct Div {
        int32_t a, b, c, r;
    };
    for (Div d : {Div{720, -13, 96, -98}, Div{5, 1, 2, 3}, Div{-5, 1, 2, -3}, Div{7, 1, 2, 4}, Div{1, 1, 0, -1},
                  Div{2000000000, 2, 4, 1000000000}})
        EXPECT_EQ(MulDiv(d.a, d.b, d.c), d.r) << d.a << "*" << d.b << "/" << d.c;
}

TEST_F(FontMgrTest, LocalesLoadAndSave)
{
    Set(1, "Name", "Western");
    Set(1, "UID", "70000");
    Set(1, "Charset", "cp1252,iso-8859-1,latin1,latin1");
    Set(1, "Spell", "eng");
    Set(1, "OldSpell", "eng");
    Set(1, "Variable", "Serif, 110, 0,0, 0,0,0, 1");
    Set(2, "Name", "Cyrillic");
    Set(2, "UID", "0");
    Set(2, "Charset", "KOI8 Cyrillic");
    Set(2, "OldSpell", "rus");
    Set(3, "Name", "");
    Set(4, "Name", "Ignored");
    FontMgrX& m = TheFontMgr();
    ASSERT_EQ(m.Locales().size(), 2u);
    const MsgLocale& western = m.Locales()[0];
    EXPECT_EQ(western.uid, 70000u);
    EXPECT_EQ(western.charset.message->GetName(), "iso-8859-1");
    // "List" follows "Variable"; "Subject" is the list font in bold.
    EXPECT_EQ(western.GetFont(FK_List).face, "Serif");
    EXPECT_TRUE(western.GetFont(FK_Subject).bold);
    EXPECT_EQ(western.GetFont(FK_Header).face, "");
    // The id of 0 was replaced and the file written back in the four-name form.
    uint32_t cyrillic = m.Locales()[1].uid;
    EXPECT_NE(cyrillic, 0u);
    EXPECT_EQ(Get(2, "UID"), std::to_string(cyrillic));
    EXPECT_EQ(Get(2, "Charset"), "koi8,ascii,koi8,koi8");
    EXPECT_EQ(Get(3, "Name"), "");
    EXPECT_EQ(Get(4, "Name"), "Ignored");
    EXPECT_EQ(Get(1, "List"), "0");

    // The low-byte rule: 112 finds 70000; 368 does not.
    EXPECT_EQ(m.Find(112, 0).name, "Western");
    EXPECT_EQ(m.Find(368, cyrillic).name, "Cyrillic");
    EXPECT_EQ(m.Find(0, 0).name, "Western");  // no "enu": the first
    EXPECT_EQ(FindLocaleByLanguage("RUS", 0), cyrillic);

    FontMgrX copy(m);
    EXPECT_TRUE(copy.RenameLocale("western", "WESTERN"));
    EXPECT_FALSE(copy.RenameLocale("Western", "Cyrillic"));
    EXPECT_EQ(copy.AddLocale("cyrillic", "x", nullptr), nullptr);
    ASSERT_NE(copy.AddLocale("Greek", "ell", &western), nullptr);
    copy.RemoveLocale("Cyrillic");
    m.ReplaceLocales(copy);
    EXPECT_EQ(Get(1, "Name"), "WESTERN");
    EXPECT_EQ(Get(2, "Name"), "Greek");
    EXPECT_EQ(Get(2, "Variable"), "Serif, 110, 0,0, 0,0,0, 1");
    EXPECT_EQ(Get(3, "Name"), "");

    // Encodings.
    EXPECT_EQ(m.GetLocaleEncoding(70000, 0, false, 0, true, false, false), 2);
    EXPECT_EQ(m.GetLocaleEncoding(70000, 0, false, 0, true, true, true), 0);
    EXPECT_EQ(m.GetLocaleEncoding(70000, 0, false, 0, false, false, true), 0);  // 8bit, 7-bit text
    EXPECT_EQ(m.GetLocaleEncoding(70000, 0, true, 8, false, false, false), 8);
}

TEST_F(FontMgrTest, LocalesFromSpellingDictionaries)
{
    SetParamString(PRM_Spelling_Installed, "deu");
    SetSpellLanguageList([] {
        return std::vector<std::pair<std::string, std::string>>{
            {"English (US)", "enu"}, {"German", "deu"}, {"English", "enz"}, {"English", "ena"}};
    });
    // Only the default Western locale has a name in this table: it is the one the
    // first start creates, and it covers the "enu" dictionary.
    testsupport::ScopedStrings strings({{10737, "Default locale"}});
    FontMgrX& m = TheFontMgr();
    std::vector<std::string> names;
    for (const MsgLocale& l : m.Locales())
        names.push_back(l.name + "/" + l.oldSpell);
    // German was installed before; a second dictionary of a taken name gets " 2".
    EXPECT_EQ(names, (std::vector<std::string>{"Default locale/enu", "English/enz", "English 2/ena"}));
    EXPECT_EQ(GetParamString(PRM_Spelling_Installed), "enu,deu,enz,ena");
    EXPECT_EQ(Get(2, "Name"), "English");
}

TEST_F(FontMgrTest, SelectLocaleForCharset)
{
    Set(1, "Name", "Western");
    Set(1, "UID", "300");
    Set(1, "Charset", "cp1252,ascii,latin1");
    Set(2, "Name", "Cyrillic");
    Set(2, "UID", "301");
    Set(2, "Charset", "cp1251,ascii,koi8");
    FontMgrX& m = TheFontMgr();
    MimeMapRef context;
    uint32_t id = 300;
    m.SelectLocaleForCharset(context, id, "koi8-r", false);
    EXPECT_EQ(id, 301u);
    EXPECT_EQ(context.Local()->GetName(), "cp1251");
    // Header words reach the locale through the installed manager, and the caller
    // learns which locale's page the text is in.
    uint32_t chosen = 300;
    EXPECT_EQ(DecodeHeaderWords("=?koi8-r?Q?=C1?=", 300, &chosen), "\xE0");
    EXPECT_EQ(chosen, 301u);
    EXPECT_EQ(DecodeHeaderWords("plain ASCII", 300, &chosen), "plain ASCII");
    EXPECT_EQ(chosen, 300u) << "plain text stays in the caller's locale";
    // A caller that does not ask gets its own locale's page, where '?' stands for
    // what that page lacks; a word in its own page's charset is decoded.
    EXPECT_EQ(DecodeHeaderWords("=?koi8-r?Q?=C1?= =?iso-8859-1?Q?=E9?=", 300), "?\xE9");
    // Words whose charsets choose different locales come out in one page: that of a
    // locale that holds them all, else the last word's; text between them is the
    // caller's.
    const struct {
        const char* value;
        const char* text;  // UTF-8
        uint32_t locale;
    } mixed[] = {
        {"=?koi8-r?Q?=C1?= =?iso-8859-1?Q?=E9?=", "?é", 300},  // Western lacks а
        {"=?iso-8859-1?Q?=E9?= =?koi8-r?Q?=C1?=", "?а", 301},  // Cyrillic lacks é
        {"=?koi8-r?Q?=C1?= =?utf-8?Q?=C3=A9?=", "?é", 300},
        {"Caf\xE9 =?koi8-r?Q?=C1?=", "Caf? а", 301},                    // the raw é as Western's
        {"=?koi8-r?Q?=C1?= and =?windows-1251?Q?=E1?=", "а and б", 301},  // one page, one locale
        {"Re: =?iso-8859-1?Q?Caf=E9?= (2)", "Re: Café (2)", 300},
    };
    for (const auto& c : mixed) {
        chosen = 300;
        const std::string local = DecodeHeaderWords(c.value, 300, &chosen);
        EXPECT_EQ(chosen, c.locale) << c.value;
        EXPECT_EQ(platform::Utf16ToUtf8(LocaleTextToWide(local, chosen)), c.text) << c.value;
    }
    EXPECT_EQ(DecodeCharsetText("\xC1", "koi8-r", 300), "?");
    EXPECT_EQ(DecodeCharsetText("\xC1", "koi8-r", 301), "\xE0");
    id = 300;
    m.SelectLocaleForCharset(context, id, "", false);
    EXPECT_EQ(context.Local()->GetName(), "cp1252");
    m.SelectLocaleForCharset(context, id, "x", true);
    EXPECT_TRUE(context.IsNone());
    m.PrepareLocaleConversion(context, 301, 0, false, false, true, false, nullptr, false);
    EXPECT_TRUE(context.IsNone());  // news headers of this locale are not MIME-encoded
    m.PrepareLocaleConversion(context, 301, 0, false, false, true, true, nullptr, false);
    EXPECT_EQ(context.Local()->GetName(), "cp1251");
}

// Subjects as mail programs write them, in each charset that mail uses, with the
// locales of a reader who reads Western, Japanese, Greek, Cyrillic, Central European,
// Chinese, Korean and the other scripts. Every word comes out in the local charset of
// the locale that displays its charset, that locale is reported, and the text survives
// the stored form (UTF-8 read as the ANSI page) byte for byte.
// Every word of the table below, decoded for a folder of the given locale, comes out
// in the local charset of the locale named beside it, and survives the stored form.
void ExpectWordsInTheLocalesThatShowThem(FontMgrX& m, uint32_t folderLocale)
{
    struct Case {
        const char* word;
        const char* text;  // UTF-8
        const char* locale;
    } cases[] = {
        {"=?shift_jis?B?lVyOpg==?=", "表示", "Japanese"},
        {"=?euc-jp?B?svG1xKTOtcS79s+/?=", "会議の議事録", "Japanese"},
        {"=?iso-2022-jp?B?GyRCMnE1RCRONUQ7dk8/GyhC?=", "会議の議事録", "Japanese"},
        {"=?iso-8859-7?B?yuHr5+zd8eEg6vzz7OU=?=", "Καλημέρα κόσμε", "Greek"},
        {"=?windows-1253?B?0/Xt3O305/Pn?=", "Συνάντηση", "Greek"},
        {"=?koi8-r?B?8NLJ18XULCDNydI=?=", "Привет, мир", "Cyrillic"},
        {"=?koi8-u?B?t9bByyCmIK3Bzs/L?=", "Їжак і ґанок", "Cyrillic"},
        {"=?windows-1251?B?zvL3uPIg5+Ag7ODp?=", "Отчёт за май", "Cyrillic"},
        {"=?iso-8859-5?B?suHi4NXn0A==?=", "Встреча", "Cyrillic"},
        {"=?gb2312?B?u+HS6bzHwrw=?=", "会议记录", "Chinese Simplified"},
        {"=?gbk?B?u+HS6bzN0qo=?=", "会议纪要", "Chinese Simplified"},
        {"=?gb18030?B?u+HS6bzN0qo=?=", "会议纪要", "Chinese Simplified"},
        {"=?big5?B?t3zEs7BPv/0=?=", "會議記錄", "Chinese Traditional"},
        {"=?euc-kr?B?yLjAx7fP?=", "회의록", "Korean"},
        {"=?ks_c_5601-1987?B?yLjAx7fP?=", "회의록", "Korean"},
        {"=?iso-8859-2?B?WmG/87PmIGfqtmyx?=", "Zażółć gęślą", "Central European"},
        {"=?windows-1250?B?UPjtbGmaIJ5sdZ1vdehr/Q==?=", "Příliš žluťoučký", "Central European"},
        {"=?iso-8859-16?B?13dp/XRva3J6eXNraWU=?=", "Świętokrzyskie", "Central European"},
        {"=?iso-8859-9?B?VG9wbGFudP0g9npldGk=?=", "Toplantı özeti", "Turkish"},
        {"=?iso-8859-3?B?VG9wbGFudLk=?=", "Toplantı", "Turkish"},
        {"=?windows-1254?B?R/xuY2VsbGVtZQ==?=", "Güncelleme", "Turkish"},
        {"=?iso-8859-8?B?+ezl7Q==?=", "שלום", "Hebrew"},
        {"=?windows-1255?B?+ezl7Q==?=", "שלום", "Hebrew"},
        {"=?windows-1256?B?49HNyMc=?=", "مرحبا", "Arabic"},
        {"=?iso-8859-6?B?5dHNyMc=?=", "مرحبا", "Arabic"},
        {"=?iso-8859-13?B?wP51b2xhcw==?=", "Ąžuolas", "Baltic"},
        {"=?iso-8859-4?B?pm90aQ==?=", "Ļoti", "Baltic"},
        {"=?iso-8859-10?B?obx1b2xhcw==?=", "Ąžuolas", "Baltic"},
        {"=?windows-1257?B?wP51b2xhcw==?=", "Ąžuolas", "Baltic"},
        {"=?windows-1258?B?0OA=?=", "Đà", "Vietnamese"},
        {"=?windows-874?B?ysfRyrTV?=", "สวัสดี", "Thai"},
        {"=?tis-620?B?ysfRyrTV?=", "สวัสดี", "Thai"},
        // The Western charsets stay in the folder's locale.
        {"=?iso-8859-15?B?UHJpeCAyMCCk?=", "Prix 20 €", "Western"},
        {"=?iso-8859-1?B?Q2Fm6Q==?=", "Café", "Western"},
        {"=?windows-1252?B?k1F1b3Rlc5Q=?=", "“Quotes”", "Western"},
        {"=?iso-8859-14?B?R3d5bGlhdSBDYWbp?=", "Gwyliau Café", "Western"},
        {"=?UTF8?Q?J=C3=B6rg?=", "Jörg", "Western"},
        {"=?utf8?B?SsO2cmc=?=", "Jörg", "Western"},
        // UTF-8, which every locale reads: the characters choose the locale.
        {"Re: =?UTF-8?B?6KGo56S6?= (2)", "Re: 表示 (2)", "Japanese"},
        {"=?utf-8?Q?=CE=9A=CE=B1=CE=BB=CE=B7=CE=BC=CE=AD=CF=81=CE=B1?=", "Καλημέρα", "Greek"},
        {"=?utf-8?B?0J/RgNC40LLQtdGC?= =?utf-8?B?LCDQvNC40YA=?=", "Привет, мир", "Cyrillic"},
    };
    for (const Case& c : cases) {
        uint32_t chosen = folderLocale;
        std::string local = DecodeHeaderWords(c.word, folderLocale, &chosen);
        const MsgLocale& shown = m.Find(chosen, 0);
        EXPECT_EQ(shown.name, c.locale) << c.word;
        const Charset* page = shown.charset.local;
        ASSERT_NE(page, nullptr);
        std::vector<char16_t> units(local.size() + 1);
        size_t n = page->ToWide(reinterpret_cast<const unsigned char*>(local.data()), local.size(), page->UseTable(),
                                units.data());
        EXPECT_EQ(platform::Utf16ToUtf8(std::u16string_view(units.data(), n)), c.text) << c.word;
        // The text index stores the ANSI reading as UTF-8; the bytes come back whole.
        EXPECT_EQ(platform::Utf8ToAnsi(platform::AnsiToUtf8(local)), local) << c.word;
    }
}

TEST_F(FontMgrTest, HeaderWordsInEveryCharsetComeOutInTheLocaleThatShowsThem)
{
    const char* locales[][2] = {
        {"Western", "cp1252,ascii,latin1"},
        {"Japanese", "cp932,ascii,iso-2022-jp"},
        {"Greek", "cp1253,ascii,greek"},
        {"Cyrillic", "cp1251,ascii,koi8"},
        {"Central European", "cp1250,ascii,latin2"},
        {"Turkish", "cp1254,ascii,latin5"},
        {"Hebrew", "cp1255,ascii,hebrew"},
        {"Arabic", "cp1256,ascii,arabic"},
        {"Baltic", "cp1257,ascii,latin7"},
        {"Vietnamese", "cp1258,ascii,vietnamese"},
        {"Thai", "cp874,ascii,thai"},
        {"Chinese Simplified", "cp936,ascii,gb2312"},
        {"Chinese Traditional", "cp950,ascii,big5"},
        {"Korean", "cp949,ascii,euc-kr"},
    };
    FontMgrX& m = StoreScriptLocales(locales);
    ASSERT_EQ(m.Locales().size(), std::size(locales));
    EXPECT_EQ(ErrorLog(), "");
    ExpectWordsInTheLocalesThatShowThem(m, 301);
}

// Subjects and names written as raw 8-bit bytes, as many mail and news programs post
// them: valid UTF-8 is read as UTF-8, its characters choosing the locale as a UTF-8
// word's do; bytes that are not UTF-8 stay in the folder's page.
TEST_F(FontMgrTest, RawUtf8HeaderTextIsReadAsUtf8)
{
    FontMgrX& m = StoreFourScriptLocales();
    ASSERT_EQ(m.Locales().size(), 4u);
    const struct {
        const char* value;  // as received
        uint32_t folder;
        const char* text;  // UTF-8
        const char* locale;
    } cases[] = {
        {"Re: 会議の議事録について", 301, "Re: 会議の議事録について", "Japanese"},
        {"山田 太郎 <yamada@example.jp>", 301, "山田 太郎 <yamada@example.jp>", "Japanese"},
        {"Καλημέρα κόσμε", 301, "Καλημέρα κόσμε", "Greek"},
        {"Отчёт за май (черновик)", 301, "Отчёт за май (черновик)", "Cyrillic"},
        {"Café crème à 2 €", 301, "Café crème à 2 €", "Western"},
        // In a folder whose page holds it, the text stays there.
        {"Отчёт за май", 304, "Отчёт за май", "Cyrillic"},
        // Latin-1 and Windows-1252 bytes are not UTF-8: the folder's page reads them.
        {"Caf\xE9 cr\xE8me \xE0 2 \x80", 301, "Café crème à 2 €", "Western"},
        {"\x93Quoted\x94 J\xF6rg", 301, "“Quoted” Jörg", "Western"},
        {"\xC0\xAF overlong", 301, "À¯ overlong", "Western"},
        // Raw text beside encoded words.
        {"Fwd: Привет, =?koi8-r?B?zcnS?=", 301, "Fwd: Привет, мир", "Cyrillic"},
        {"【重要】 =?shift_jis?B?lVyOpg==?=", 301, "【重要】 表示", "Japanese"},
        {"Réunion: =?utf-8?Q?caf=C3=A9?= à midi", 301, "Réunion: café à midi", "Western"},
        {"Caf\xE9 =?iso-8859-7?B?yuHr5+zd8eE=?=", 301, "Caf? Καλημέρα", "Greek"},
    };
    for (const auto& c : cases) {
        uint32_t chosen = c.folder;
        const std::string local = DecodeHeaderWords(c.value, c.folder, &chosen);
        EXPECT_EQ(m.Find(chosen, 0).name, c.locale) << c.value;
        EXPECT_EQ(platform::Utf16ToUtf8(LocaleTextToWide(local, chosen)), c.text) << c.value;
    }
    // A caller that cannot learn the locale gets its own page, '?' for what it lacks.
    EXPECT_EQ(DecodeHeaderWords("Caf\xC3\xA9 \xCE\xBA", 301), "Caf\xE9 ?");
}

// UTF-16 and UTF-32 words, with and without a byte-order mark and in either byte
// order: their characters choose the locale, as a UTF-8 word's do.
TEST_F(FontMgrTest, Utf16AndUtf32WordsChooseTheLocaleOfTheirCharacters)
{
    FontMgrX& m = StoreFourScriptLocales();
    ASSERT_EQ(m.Locales().size(), 4u);
    const struct {
        const char* what;
        const char* value;
        const char* text;
        const char* locale;
    } cases[] = {
        {"little-endian mark", "=?utf-16?B?//5HAHIA/ADfAGUA?=", "Grüße", "Western"},
        {"big-endian mark", "=?UTF-16?B?/v8ARwByAPwA3wBl?=", "Grüße", "Western"},
        {"no mark, big-endian", "=?utf-16?B?AEcAcgD8AN8AZQ==?=", "Grüße", "Western"},
        {"no mark, little-endian", "=?utf-16?B?HwRABDgEMgQ1BEIEIAA8BDgEQAQ=?=", "Привет мир", "Cyrillic"},
        {"utf-16le", "=?utf-16le?B?5WUsZ56K?=", "日本語", "Japanese"},
        {"utf-16be", "=?utf-16be?B?BB8EQAQ4BDIENQRC?=", "Привет", "Cyrillic"},
        {"utf-32le", "=?utf-32le?B?mgMAALEDAAC7AwAAtwMAALwDAACtAwAAwQMAALEDAAA=?=", "Καλημέρα", "Greek"},
        {"utf-32be", "=?utf-32be?B?AABl5QAAZywAAIqe?=", "日本語", "Japanese"},
        {"quoted-printable", "Re: =?utf-16?Q?=FF=FE=4A=00=F6=00=72=00=67=00?= wrote", "Re: Jörg wrote", "Western"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t chosen = 301;
        const std::string local = DecodeHeaderWords(c.value, 301, &chosen);
        EXPECT_EQ(m.Find(chosen, 0).name, c.locale);
        EXPECT_EQ(platform::Utf16ToUtf8(LocaleTextToWide(local, chosen)), c.text);
    }
}

// A first start, with nothing stored: the reader has set up no locale, yet every script
// of the table is shown in its own characters, because the program creates one locale
// per script, the Western one first. They are stored, under their built-in names, and
// a dictionary of a language they cover adds none.
TEST_F(FontMgrTest, AFirstStartHasALocaleForEveryScript)
{
    testsupport::ArchiveStrings strings;
    SetSpellLanguageList([] {
        return std::vector<std::pair<std::string, std::string>>{{"English (US)", "enu"}, {"Russian", "rus"}};
    });
    FontMgrX& m = TheFontMgr();
    std::vector<std::string> names;
    for (const MsgLocale& l : m.Locales())
        names.push_back(l.name + "/" + l.oldSpell + "/" + l.charset.local->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Western/enu/cp1252", "Central European/plk/cp1250", "Cyrillic/rus/cp1251",
                         "Greek/ell/cp1253", "Turkish/trk/cp1254", "Hebrew/heb/cp1255", "Arabic/ara/cp1256",
                         "Baltic/lth/cp1257", "Vietnamese/vit/cp1258", "Thai/tha/cp874", "Japanese/jpn/cp932",
                         "Chinese Simplified/chs/cp936", "Chinese Traditional/cht/cp950", "Korean/kor/cp949",
                         "Ukrainian/ukr/cp1251"}));
    EXPECT_EQ(ErrorLog(), "");
    // Ids differ in their low byte, which is what a row stores.
    std::set<uint32_t> lowBytes;
    for (const MsgLocale& l : m.Locales())
        lowBytes.insert(l.uid & 0xFF);
    EXPECT_EQ(lowBytes.size(), m.Locales().size());
    EXPECT_EQ(lowBytes.count(0), 0u);
    // Stored in the base-language form, read back as the same list at the next start.
    EXPECT_EQ(Get(1, "Name"), "Western#");
    EXPECT_EQ(Get(11, "Charset"), "cp932,iso-2022-jp,iso-2022-jp,iso-2022-jp");
    const uint32_t japanese = m.Locales()[10].uid;
    ResetFontMgrForTest();
    ASSERT_EQ(TheFontMgr().Locales().size(), names.size());
    EXPECT_EQ(TheFontMgr().Find(japanese, 0).name, "Japanese");
    // A folder of the default properties (no locale of its own) is Western.
    EXPECT_EQ(TheFontMgr().Find(0, 0).name, "Western");
    // Fixed-pitch text is shown in the desktop's monospace face, not in its default one.
    for (const MsgLocale& l : TheFontMgr().Locales()) {
        EXPECT_EQ(l.GetFont(FK_Fixed).face, "Monospace") << l.name;
        EXPECT_FALSE(l.GetFont(FK_Fixed).isDefault) << l.name;
        EXPECT_EQ(l.GetFont(FK_Variable).face, "Default Sans") << l.name;
    }

    // The two words a fresh install used to show as question marks.
    for (auto [word, text] : {std::pair<const char*, const char*>{"=?shift_jis?B?lVyOpg==?=", "表示"},
                              {"=?UTF8?Q?J=C3=B6rg?=", "Jörg"}}) {
        uint32_t chosen = 0;
        const std::string local = DecodeHeaderWords(word, 0, &chosen);
        const Charset* page = TheFontMgr().Find(chosen, 0).charset.local;
        std::vector<char16_t> units(local.size() + 1);
        size_t n = page->ToWide(reinterpret_cast<const unsigned char*>(local.data()), local.size(),
                                page->UseTable(), units.data());
        EXPECT_EQ(platform::Utf16ToUtf8(std::u16string_view(units.data(), n)), text) << word;
    }
    ExpectWordsInTheLocalesThatShowThem(TheFontMgr(), TheFontMgr().Locales()[0].uid);
}

} // namespace
