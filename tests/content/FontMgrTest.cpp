#include "content/FontMgr.h"
#include "content/MimeMapRef.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "base/Format.h"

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
            {"English (US)", "enu"}, {"German", "deu"}, {"English (US)", "enz"}};
    });
    testsupport::ScopedStrings strings({{10737, "Default locale"}});
    FontMgrX& m = TheFontMgr();
    std::vector<std::string> names;
    for (const MsgLocale& l : m.Locales())
        names.push_back(l.name + "/" + l.oldSpell);
    // German was installed before; a second dictionary of a taken name gets " 2".
    EXPECT_EQ(names, (std::vector<std::string>{"English (US)/enu", "English (US) 2/enz"}));
    EXPECT_EQ(GetParamString(PRM_Spelling_Installed), "enu,deu,enz");
    EXPECT_EQ(Get(1, "Name"), "English (US)");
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
    // Header words reach the locale through the installed manager.
    EXPECT_EQ(DecodeHeaderWords("=?koi8-r?Q?=C1?=", 300), "\xE0");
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

} // namespace
