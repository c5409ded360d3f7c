/*
 * Keeps the list of message locales (fonts, charsets, transfer encodings and spelling language)
 * and answers look-ups in it. Load reads the sections Language1, Language2 and so on, fills an
 * empty list with built-in locales, adds one for newly installed spelling languages and saves when
 * that changed something. Look-ups by id go through Find, which falls back step by step and so
 * always yields a locale. TheFontMgr makes the shared manager on first use and registers it with
 * the charset and locale services. FontSpec turns fonts into settings text and back, with sizes in
 * tenths of a point.
 */
#include "content/FontMgr.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "base/UiStrings.h"
#include "content/LocaleControls.h"
#include "content/MimeMapRef.h"
#include "platform/CodePage.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <wx/app.h>
#include <wx/dcscreen.h>
#include <wx/font.h>
#include <wx/settings.h>

namespace fontmgr {

std::function<FontSpec()> g_defaultSource;
// Made on first use: the spelling subsystem installs its list from a static
// initialiser of its own, which may run before this file's.
SpellLanguageList& SpellList()
{
    static SpellLanguageList list;
    return list;
}
GModuleStatics<FontMgrX> g_manager;

// Indexed like MsgLocale::fonts, as is kFontDefaults below; changing the order of one alone would
// load a stored font into another slot.
const char* const kFontKeys[5] = {"List", "Subject", "Variable", "Fixed", "Printer"};
constexpr uint32_t kFontDefaults[5] = {10741, 10742, 10743, 10744, 10745};
// String ids of the names that are stored in the '#' form of EncodeLocaleName. The names in
// kDefaultLocales are among them.
constexpr uint32_t kBuiltInNames[15] = {11073, 11074, 11075, 11076, 11077, 11078, 11079, 11080,
                                        11081, 11082, 11083, 11084, 11085, 11086, 10737};

// The locales a first start creates: one per script that mail and news arrive in, so
// that a Japanese, Greek or Russian subject is shown in its own characters without the
// reader setting anything up. The Western one comes first (the fallback of every
// look-up); each names its local code page, the charset an unlabelled message of it is
// taken to be in, and the outbound lists for news and mail.
struct DefaultLocale {
    uint32_t name;
    // Becomes both spell and oldSpell of the new locale, so FindByLanguage finds it by this code.
    const char* spell;
    const char* charset;
};
constexpr DefaultLocale kDefaultLocales[] = {
    {10737, "enu", "cp1252,ascii,latin1,latin1"},
    {11073, "plk", "cp1250,iso-8859-2,latin2,latin2"},
    {11074, "rus", "cp1251,koi8,koi8,koi8"},
    {11075, "ell", "cp1253,iso-8859-7,greek,greek"},
    {11076, "trk", "cp1254,iso-8859-9,latin5,latin5"},
    {11077, "heb", "cp1255,iso-8859-8,hebrew,hebrew"},
    {11078, "ara", "cp1256,cp1256,arabic,arabic"},
    {11079, "lth", "cp1257,iso-8859-13,latin7,latin7"},
    {11080, "vit", "cp1258,cp1258,vietnamese,vietnamese"},
    {11081, "tha", "cp874,cp874,thai,thai"},
    {11082, "jpn", "cp932,iso-2022-jp,iso-2022-jp,iso-2022-jp"},
    {11083, "chs", "cp936,cp936,gb2312,gb2312"},
    {11084, "cht", "cp950,cp950,big5,big5"},
    {11085, "kor", "cp949,cp949,euc-kr,euc-kr"},
    {11086, "ukr", "cp1251,koi8-u,koi8,koi8"},
};

// Links a font's charset number to the string that Describe appends. A number without a row, such
// as the 1 that Parse assumes, adds nothing to the description.
struct CharsetName {
    int32_t charset;
    uint32_t text;
};
constexpr CharsetName kCharsetNames[] = {{0, 10875},   {2, 10876},   {128, 10877}, {129, 10878}, {134, 10879},
                                         {136, 10880}, {255, 10881}, {130, 10882}, {177, 10883}, {178, 10884},
                                         {161, 10885}, {162, 10886}, {222, 10887}, {238, 10888}, {204, 10889},
                                         {77, 10890},  {186, 10891}};

bool SameNoCase(const std::string& a, const std::string& b) { return platform::AnsiCompareNoCase(a.c_str(), b.c_str()) == 0; }

IniFile& Ini() { return GetParamsStatics().Ini(); }

// The fallback stands in for a missing key; a key stored with empty text gives the empty text.
std::string ReadKey(const std::string& section, const char* key, const std::string& fallback)
{
    const std::string* text = Ini().GetText(section, key);
    return text ? *text : fallback;
}

void WriteKey(const std::string& section, const char* key, const std::string& text)
{
    Ini().SetValue(section, key, text, false);
}

// Unlike ReadKey, treats empty text as missing. Text that does not start with a number reads as 0,
// not as the fallback.
int32_t ReadInt(const std::string& section, const char* key, int32_t fallback)
{
    const std::string* text = Ini().GetText(section, key);
    if (!text || text->empty())
        return fallback;
    return int32_t(strtol(text->c_str(), nullptr, 10));
}

std::string SectionName(int n) { return Format("Language%d", n); }

// Stores a built-in name as its base string plus '#', so that DecodeLocaleName can look up the
// current wording of the same string id later. A name the user made up passes through unchanged.
std::string EncodeLocaleName(const std::string& name)
{
    for (uint32_t id : kBuiltInNames) {
        std::string text = Resources::GetString(id);
        if (!text.empty() && text == name)
            return Resources::GetBaseString(id) + "#";
    }
    return name;
}

std::string DecodeLocaleName(const std::string& text)
{
    // A name that merely ends in '#' matches no base string and comes back whole, with its '#'.
    if (text.size() > 1 && text.back() == '#') {
        std::string base = text.substr(0, text.size() - 1);
        for (uint32_t id : kBuiltInNames)
            if (Resources::GetBaseString(id) == base)
                return Resources::GetString(id);
    }
    return text;
}

FontSpec ParamFont(ParamId id) { FontSpec f; f.Parse(GetParamString(id)); return f; }

} // namespace fontmgr

// ---- FontSpec ---------------------------------------------------------------------------

int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    // The error result, also given when the quotient does not fit 32 bits. A true quotient of -1
    // looks the same to the caller.
    if (c == 0)
        return -1;
    int64_t product = int64_t(a) * b;
    // Rounds to nearest with halves away from zero, on magnitudes so that both signs behave alike:
    // 7 * 1 / 2 gives (14 + 2) / 4 = 4, and -7 gives -4. The 64-bit product keeps the intermediate
    // value from overflowing.
    int64_t magnitude = (std::llabs(product) * 2 + std::llabs(c)) / (2 * std::llabs(int64_t(c)));
    int64_t result = (product < 0) != (c < 0) ? -magnitude : magnitude;
    if (result > INT32_MAX || result < INT32_MIN)
        return -1;
    return int32_t(result);
}

void SetDefaultFontSource(std::function<FontSpec()> source) { fontmgr::g_defaultSource = std::move(source); }

// Asks the installed source first, then the desktop if a GUI is running, since system fonts need
// one, and otherwise settles for 9 point Sans. Colour and the default flag are set last, so they
// hold whatever the source returned.
FontSpec DefaultMessageFont()
{
    FontSpec f;
    if (fontmgr::g_defaultSource) {
        f = fontmgr::g_defaultSource();
    } else if (wxTheApp && wxTheApp->IsGUI()) {
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        f.face = std::string(font.GetFaceName().utf8_str());
        f.size = int16_t(std::lround(font.GetFractionalPointSize() * 10));
        f.bold = font.GetWeight() >= wxFONTWEIGHT_BOLD;
        f.italic = font.GetStyle() == wxFONTSTYLE_ITALIC;
    } else {
        f.face = "Sans";
        f.size = 90;
    }
    f.colour = FontColour();
    f.sysColour = -1;
    f.isDefault = true;
    return f;
}

// The style is a bit set: 1 bold, 2 italic, 3 both. The size is in tenths of a point and is
// narrowed to 16 bits.
FontSpec::FontSpec(std::string f, int style, int s, FontColour c, int32_t sys, int32_t cs)
    : face(std::move(f)), bold(style & 1), italic(style & 2), size(int16_t(s)), colour(c), sysColour(sys), charset(cs)
{
}

// Reads the text ToString writes. Text without a comma, such as "0" or nothing at all, means the
// default font. "Arial, 120, 1,0, 0,0,255, 1" gives 12 point bold Arial in blue.
void FontSpec::Parse(const std::string& text)
{
    size_t comma = text.find(',');
    if (comma == std::string::npos) {
        *this = DefaultMessageFont();
        isDefault = true;
        return;
    }
    FontSpec def;
    bool needDefault = false;
    face = text.substr(0, comma);
    // A face of "0" followed by a comma borrows just the default face; the other values come from
    // the text and the result counts as an explicit choice.
    if (face == "0") {
        def = DefaultMessageFont();
        needDefault = true;
        face = def.face;
    }
    int s = 100;
    unsigned b = 0, i = 0, r = 0, g = 0, bl = 0, cs = 1;
    // Scanning stops at the first field it cannot read, and the fields after it keep the values
    // set above: 10 points, plain, black, charset 1.
    sscanf(text.c_str() + comma + 1, "%d,%u,%u,%u,%u,%u,%u", &s, &b, &i, &r, &g, &bl, &cs);
    // A negative size asks for the default size; the default font is fetched here unless the face
    // already needed it.
    if (s < 0) {
        if (!needDefault)
            def = DefaultMessageFont();
        s = def.size;
    }
    size = int16_t(s);
    bold = b != 0;
    italic = i != 0;
    colour.valid = true;
    colour.red = uint8_t(r);
    colour.green = uint8_t(g);
    colour.blue = uint8_t(bl);
    charset = int32_t(cs);
    sysColour = -1;
    isDefault = false;
}

// A default font is written as "0" without a comma, which Parse turns back into the default of
// that moment instead of freezing today's face. A system colour index is not written, so after
// reading back the stored RGB values apply.
std::string FontSpec::ToString() const
{
    if (isDefault)
        return "0";
    return Format("%.300s, %d, %u,%u, %u,%u,%u, %u", face.c_str(), size < 0 ? 0 : int(size), bold ? 1u : 0u,
                  italic ? 1u : 0u, unsigned(colour.red), unsigned(colour.green), unsigned(colour.blue),
                  unsigned(charset));
}

std::string FontSpec::Describe() const
{
    std::string text = face;
    if (bold)
        text += " " + Resources::GetString(10892);
    if (italic)
        text += " " + Resources::GetString(10893);
    // Rounds tenths to whole points, halves up: 105 shows as 11pt, 104 as 10pt.
    text += Format(" %dpt", (size + 5) / 10);
    for (const auto& c : fontmgr::kCharsetNames)
        if (c.charset == charset)
            text += " (" + Resources::GetString(c.text) + ")";
    return text;
}

// Switching the flag on replaces the whole font with the current default. Switching it off keeps
// the present values and makes them an explicit choice, which ToString then writes out in full.
void FontSpec::SetDefault(bool flag)
{
    if (flag && !isDefault)
        *this = DefaultMessageFont();
    isDefault = flag;
}

// Face names are held in the ANSI code page and converted to UTF-8 for wxWidgets. Colour and
// charset have no place in the wxFont and are left behind.
void FontSpec::CreateFont(wxFont& font) const
{
    font = wxFont(wxFontInfo(size / 10.0).FaceName(wxString::FromUTF8(platform::AnsiToUtf8(face)))
                      .Bold(bold)
                      .Italic(italic));
}

void FontSpec::SetFromChosen(const wxFont& font)
{
    FontSpec chosen(platform::Utf8ToAnsi(std::string(font.GetFaceName().utf8_str())),
                    (font.GetWeight() >= wxFONTWEIGHT_BOLD ? 1 : 0) | (font.GetStyle() == wxFONTSTYLE_ITALIC ? 2 : 0),
                    int(std::lround(font.GetFractionalPointSize() * 10)), FontColour(), -1, charset);
    // The flag is copied before the comparison so that confirming a default font unchanged leaves
    // it the default; only a real difference makes it explicit.
    chosen.isDefault = isDefault;
    if (chosen == *this)
        return;
    *this = chosen;
    isDefault = false;
}

FontColour FontSpec::GetColour() const
{
    // A system colour is looked up at each call, so it follows the desktop's current scheme;
    // without a GUI the stored colour is used.
    if (sysColour < 0 || !wxTheApp || !wxTheApp->IsGUI())
        return colour;
    wxColour c = wxSystemSettings::GetColour(wxSystemColour(sysColour));
    FontColour out;
    out.valid = c.IsOk();
    out.red = c.Red();
    out.green = c.Green();
    out.blue = c.Blue();
    return out;
}

bool FontSpec::operator==(const FontSpec& o) const
{
    return face == o.face && bold == o.bold && italic == o.italic && size == o.size && colour == o.colour &&
           sysColour == o.sysColour && charset == o.charset && isDefault == o.isDefault;
}

// Parses the setting anew at each call, so a changed parameter shows at the next call.
FontSpec GetUiFontSpec(int kind)
{
    switch (kind) {
    case UFK_Header: return fontmgr::ParamFont(PRM_View_HeaderFont);
    case UFK_StatusBar: return fontmgr::ParamFont(PRM_View_StatusBarFont);
    default: return fontmgr::ParamFont(PRM_Browser_NormalFont);
    }
}

// ---- MsgLocale ------------------------------------------------------------------------------

MsgLocale::MsgLocale(const MsgLocale* templ, const std::string& n, uint32_t id, const char* code)
{
    // A template supplies everything but the name and id, which are overwritten below; its
    // spelling codes stay too when no code is given.
    if (templ) {
        *this = *templ;
    } else {
        spell.clear();
        oldSpell.clear();
        charset.Parse("");
        fonts[FK_List] = GetUiFontSpec(UFK_Normal);
        // Without a template the subject font is the list font in bold, so the copy has to follow
        // the list font's assignment.
        fonts[FK_Subject] = fonts[FK_List];
        fonts[FK_Subject].bold = true;
        fonts[FK_Variable].Parse(fontmgr::ReadKey("Article", "VariableFont", Resources::GetString(10743)));
        fonts[FK_Fixed].Parse(fontmgr::ReadKey("Article", "FixedFont", Resources::GetString(10744)));
        fonts[FK_Printer].Parse(fontmgr::ReadKey("Print", "Font", Resources::GetString(10745)));
    }
    name = n;
    uid = id;
    if (code)
        spell = oldSpell = code;
}

// Missing keys get usable defaults: 8bit for news, quoted-printable for mail, MIME headers for
// mail but not for news. A missing UID reads as 0, which Load replaces with a new one.
void MsgLocale::Read(const std::string& section)
{
    using namespace fontmgr;
    name = DecodeLocaleName(ReadKey(section, "Name", ""));
    uid = uint32_t(strtoul(ReadKey(section, "UID", "0").c_str(), nullptr, 10));
    spell = ReadKey(section, "Spell", "enu");
    charset.Parse(ReadKey(section, "Charset", ""));
    usenetEncoding = ReadInt(section, "UsenetEncoding", 1);
    emailEncoding = ReadInt(section, "EmailEncoding", 2);
    oldSpell = ReadKey(section, "OldSpell", "enu");
    for (int k = 0; k < 5; ++k)
        fonts[k].Parse(ReadKey(section, kFontKeys[k], Resources::GetString(kFontDefaults[k])));
    listUseVariable = ReadInt(section, "ListUseVariable", 1) != 0;
    subjectUseList = ReadInt(section, "SubjectUseList", 1) != 0;
    headerUseVariable = ReadInt(section, "HeaderUseVariable", 0) != 0;
    emailMimeHeaders = ReadInt(section, "EmailMimeHeaders", 1) != 0;
    usenetMimeHeaders = ReadInt(section, "UsenetMimeHeaders", 0) != 0;
}

// The keys must stay in step with Read. The name must not be empty, because Load and Save take a
// section with an empty name as the end of the list.
void MsgLocale::Write(const std::string& section) const
{
    using namespace fontmgr;
    WriteKey(section, "Name", EncodeLocaleName(name));
    WriteKey(section, "UID", Format("%lu", (unsigned long)uid));
    WriteKey(section, "Spell", spell);
    WriteKey(section, "Charset", charset.ToText());
    WriteKey(section, "UsenetEncoding", Format("%d", usenetEncoding));
    WriteKey(section, "EmailEncoding", Format("%d", emailEncoding));
    WriteKey(section, "OldSpell", oldSpell);
    WriteKey(section, "ListUseVariable", Format("%d", listUseVariable ? 1 : 0));
    WriteKey(section, "SubjectUseList", Format("%d", subjectUseList ? 1 : 0));
    WriteKey(section, "HeaderUseVariable", Format("%d", headerUseVariable ? 1 : 0));
    WriteKey(section, "EmailMimeHeaders", Format("%d", emailMimeHeaders ? 1 : 0));
    WriteKey(section, "UsenetMimeHeaders", Format("%d", usenetMimeHeaders ? 1 : 0));
    for (int k = 0; k < 5; ++k)
        WriteKey(section, kFontKeys[k], fonts[k].ToString());
}

FontSpec MsgLocale::GetFont(int kind) const
{
    switch (kind) {
    case FK_List: return listUseVariable ? fonts[FK_Variable] : fonts[FK_List];
    case FK_Subject:
        // Goes through GetFont so that the list's own redirection counts as well: with both flags
        // set, the values Read assumes, the subject is shown in the variable font in bold.
        if (subjectUseList) {
            FontSpec f = GetFont(FK_List);
            f.bold = true;
            return f;
        }
        return fonts[FK_Subject];
    case FK_Header: return headerUseVariable ? fonts[FK_Variable] : FontSpec();
    case FK_Fixed:
        // "The default font" chosen for fixed-pitch text is the desktop's fixed-pitch
        // one at the default size: the default message font is proportional.
        if (fonts[FK_Fixed].isDefault) {
            FontSpec fixed = fonts[FK_Fixed];
            fixed.face = kDefaultFixedFace;
            return fixed;
        }
        return fonts[kind];
    case FK_Variable:
    case FK_Printer: return fonts[kind];
    default: return FontSpec();
    }
}

bool MsgLocale::Matches(const MsgLocale& o) const
{
    // Ids are equal in full, or in their low byte when one of them is a short id below 256. So
    // 0x12 matches 0x5F3A12, but 0x5F3A12 does not match 0x602B12. An id of 0 matches nothing.
    if (uid && o.uid && (uid == o.uid || ((uid & 0xFF) == (o.uid & 0xFF) && (uid < 256 || o.uid < 256))))
        return true;
    // Equal names match even when the ids differ, which is how Load and AddLocale keep names
    // unique regardless of case.
    return !name.empty() && !o.name.empty() && fontmgr::SameNoCase(name, o.name);
}

// Exact equality, including the case of the name, unlike Matches. ReplaceLocales relies on it to
// notice an edit, so a new setting has to be compared here or a change to it alone would be
// dropped.
bool MsgLocale::operator==(const MsgLocale& o) const
{
    for (int k = 0; k < 5; ++k)
        if (fonts[k] != o.fonts[k])
            return false;
    return name == o.name && uid == o.uid && spell == o.spell && charset.local == o.charset.local &&
           charset.message == o.charset.message && charset.newsList == o.charset.newsList &&
           charset.mailList == o.charset.mailList && usenetEncoding == o.usenetEncoding &&
           emailEncoding == o.emailEncoding && oldSpell == o.oldSpell && listUseVariable == o.listUseVariable &&
           subjectUseList == o.subjectUseList && headerUseVariable == o.headerUseVariable &&
           emailMimeHeaders == o.emailMimeHeaders && usenetMimeHeaders == o.usenetMimeHeaders;
}

// ---- FontMgrX ---------------------------------------------------------------------------------

SpellLanguageList SetSpellLanguageList(SpellLanguageList list)
{
    // The previous list is handed back so that a caller can put it back. New locales come from the
    // installed list when Load next runs.
    SpellLanguageList previous = std::move(fontmgr::SpellList());
    fontmgr::SpellList() = std::move(list);
    return previous;
}

std::vector<std::pair<std::string, std::string>> InstalledSpellLanguages()
{
    // The first pair of parentheses reaches the stored function, the second calls it; with none
    // installed the result is empty.
    return fontmgr::SpellList() ? fontmgr::SpellList()() : std::vector<std::pair<std::string, std::string>>();
}

FontMgrX::FontMgrX() { Load(); }

// Written out because a mutex cannot be copied: the copy gets a lock of its own. A new data member
// has to be added here and in the assignment below.
FontMgrX::FontMgrX(const FontMgrX& o)
    : m_locales(o.m_locales), m_defaultLanguage(o.m_defaultLanguage), m_changeCount(o.m_changeCount)
{
}

FontMgrX& FontMgrX::operator=(const FontMgrX& o)
{
    m_locales = o.m_locales;
    m_defaultLanguage = o.m_defaultLanguage;
    m_changeCount = o.m_changeCount;
    return *this;
}

void FontMgrX::Load()
{
    m_defaultLanguage = Resources::GetString(10738);
    m_changeCount = 0;
    m_locales.clear();
    bool assigned = false;
    for (int n = 1; n <= kMaxLocales; ++n) {
        std::string section = fontmgr::SectionName(n);
        // Sections are numbered without gaps, so the first one lacking a name ends the list.
        if (fontmgr::DecodeLocaleName(fontmgr::ReadKey(section, "Name", "")).empty())
            break;
        MsgLocale locale;
        locale.Read(section);
        if (locale.uid == 0) {
            locale.uid = NewUid();
            assigned = true;
        }
        bool duplicate = false;
        // A section repeating an earlier locale's id or name is dropped, so the first one wins.
        for (const MsgLocale& l : m_locales)
            duplicate = duplicate || l.Matches(locale);
        if (!duplicate && locale.uid)
            m_locales.push_back(std::move(locale));
    }
    // Counted before anything is added, so that the comparison at the end tells whether there are
    // new locales to save.
    size_t count = m_locales.size();
    if (m_locales.empty())
        AddDefaultLocales();
    // Comes after the defaults, whose language codes then count as covered and do not get a second
    // locale.
    AddFromSpelling();
    if (m_locales.empty())
        AddLocale(Resources::GetString(10737), "enu", nullptr);
    if (assigned || count != m_locales.size())
        Save();
}

void FontMgrX::AddDefaultLocales()
{
    for (const fontmgr::DefaultLocale& d : fontmgr::kDefaultLocales) {
        // A name the string table lacks would end the stored list at this locale.
        const std::string name = Resources::GetString(d.name);
        if (name.empty())
            continue;
        // The pointer leads into the list and is used before the next AddLocale, which may move
        // the elements.
        if (MsgLocale* added = AddLocale(name, d.spell, nullptr))
            added->charset.Parse(d.charset);
    }
}

// Adds a locale for a spelling language that is neither in the stored list of codes seen last time
// nor covered by a locale. With "enu,deu" stored and "enu,fra" reported, just "fra" is considered,
// and "enu,fra" is stored. A locale the user removed therefore does not return while its language
// stays installed.
void FontMgrX::AddFromSpelling()
{
    std::vector<std::pair<std::string, std::string>> languages;
    if (fontmgr::SpellList())
        languages = fontmgr::SpellList()();
    std::string installed = GetParamString(PRM_Spelling_Installed), seen;
    for (const auto& [display, code] : languages) {
        if (!seen.empty())
            seen += ',';
        seen += code;
        bool known = false;
        for (const std::string& item : SplitCharsetTokens(installed))
            known = known || fontmgr::SameNoCase(item, code);
        if (known || FindByLanguage(code))
            continue;
        std::string name = display;
        auto taken = [&](const std::string& n) {
            for (const MsgLocale& l : m_locales)
                if (fontmgr::SameNoCase(l.name, n))
                    return true;
            return false;
        };
        // Makes the name unique by numbering from 2: a second "Greek" becomes "Greek 2". Without
        // this AddLocale would refuse it.
        for (unsigned k = 2; taken(name) && k < 1000; ++k)
            name = Format("%s %u", display.c_str(), k);
        AddLocale(name, code.c_str(), nullptr);
    }
    // Replaces the stored codes with those reported now, so a language that disappears counts as
    // new if it comes back.
    SetParamString(PRM_Spelling_Installed, seen);
}

void FontMgrX::Save() const
{
    // Old sections are cleared first. After a list of five shrinks to four, a leftover Language5
    // would otherwise be read as a locale at the next Load.
    for (int n = 1;; ++n) {
        std::string section = fontmgr::SectionName(n);
        if (fontmgr::ReadKey(section, "Name", "").empty())
            break;
        fontmgr::Ini().ClearSection(section);
    }
    for (size_t i = 0; i < m_locales.size(); ++i)
        m_locales[i].Write(fontmgr::SectionName(int(i) + 1));
}

// Starts from the current time and counts up until the low byte is free, since short ids find a
// locale by that byte alone. A low byte of 0 is skipped because a short id of 0 means none. 256
// consecutive candidates cover each byte value once, so a result of 0 means that none is left.
uint32_t FontMgrX::NewUid() const
{
    uint32_t candidate = uint32_t(AbsDate::NowUtc().ToTimeT());
    for (int tries = 0; tries < 256; ++tries, ++candidate) {
        uint32_t low = candidate & 0xFF;
        if (low == 0)
            continue;
        MsgLocale probe;
        probe.name.clear();
        probe.uid = low;
        bool used = false;
        for (const MsgLocale& l : m_locales)
            used = used || l.Matches(probe);
        if (!used)
            return candidate;
    }
    return 0;
}

// Returns null when the name is taken or no id is free. The pointer is valid until the list next
// changes. The new locale is not written to the settings until Save runs.
MsgLocale* FontMgrX::AddLocale(const std::string& name, const char* spell, const MsgLocale* templ)
{
    uint32_t uid = NewUid();
    if (uid == 0)
        return nullptr;
    MsgLocale locale(templ, name, uid, spell);
    for (const MsgLocale& l : m_locales)
        if (l.Matches(locale))
            return nullptr;
    ++m_changeCount;
    m_locales.push_back(std::move(locale));
    return &m_locales.back();
}

bool FontMgrX::RenameLocale(const std::string& oldName, const std::string& newName)
{
    MsgLocale *from = nullptr, *to = nullptr;
    for (MsgLocale& l : m_locales) {
        if (!from && fontmgr::SameNoCase(l.name, oldName))
            from = &l;
        if (!to && fontmgr::SameNoCase(l.name, newName))
            to = &l;
    }
    // Finding the same locale under both names is allowed, so a change of case such as "greek" to
    // "Greek" works.
    if (!from || (to && to != from))
        return false;
    from->name = newName;
    ++m_changeCount;
    return true;
}

void FontMgrX::RemoveLocale(const std::string& name)
{
    MsgLocale probe;
    probe.name = name;
    // With no id the probe matches by name alone. The change count goes up even if nothing was
    // removed.
    probe.uid = 0;
    std::erase_if(m_locales, [&](const MsgLocale& l) { return l.Matches(probe); });
    ++m_changeCount;
}

const MsgLocale* FontMgrX::FindByLanguage(const std::string& code) const
{
    // Compares oldSpell, not spell, so choosing another spelling language for a locale does not
    // change which code finds it. The first match in list order wins.
    for (const MsgLocale& l : m_locales)
        if (fontmgr::SameNoCase(l.oldSpell, code))
            return &l;
    return nullptr;
}

// Tries the id, then the fallback, then the default language, then "enu", then the first locale.
// Find(0, 0) thus goes straight to the default language. The reference points into the list and
// must not be kept across a change to it.
const MsgLocale& FontMgrX::Find(uint32_t id, uint32_t fallback) const
{
    for (uint32_t probeId : {id, fallback}) {
        MsgLocale probe;
        probe.name.clear();
        probe.uid = probeId;
        for (const MsgLocale& l : m_locales)
            if (l.Matches(probe))
                return l;
    }
    if (const MsgLocale* l = FindByLanguage(m_defaultLanguage))
        return *l;
    if (const MsgLocale* l = FindByLanguage("enu"))
        return *l;
    // Stands in for a locale when the list is empty, so the reference is valid even then.
    static const MsgLocale empty;
    return m_locales.empty() ? empty : m_locales.front();
}

void FontMgrX::ReplaceLocales(const FontMgrX& copy)
{
    // An unchanged list is neither saved nor given the copy's change count.
    if (copy.m_locales.size() == m_locales.size() && std::equal(m_locales.begin(), m_locales.end(), copy.m_locales.begin()))
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_locales = copy.m_locales;
        m_defaultLanguage = copy.m_defaultLanguage;
        m_changeCount = copy.m_changeCount;
    }
    Save();
}

void FontMgrX::PrepareLocaleConversion(MimeMapRef& context, uint32_t id, uint32_t fallback, bool useExplicit,
                                       bool explicitMime, bool forHeaders, bool forEmail, Charset* preferred,
                                       bool listFirst)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const MsgLocale& locale = Find(id, fallback);
    // Bodies always get the locale's charset. For headers an explicit choice comes first, then the
    // locale's flag for mail or news; when that says no, the context is reset instead.
    bool mime = !forHeaders || (useExplicit ? explicitMime : forEmail ? locale.emailMimeHeaders : locale.usenetMimeHeaders);
    if (mime)
        context.SetLocaleCharset(locale.charset, forEmail, preferred, listFirst);
    else
        context.Reset();
}

// Prefers the current locale and moves localeId only when another locale accepts the named
// charset. An empty name just applies the current locale's charsets.
void FontMgrX::SelectLocaleForCharset(MimeMapRef& context, uint32_t& localeId, const std::string& charset, bool reset)
{
    if (reset) {
        context.Reset();
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    const MsgLocale& found = Find(localeId, 0);
    if (charset.empty()) {
        context.SetLocaleCharset(found.charset, false, nullptr, false);
        return;
    }
    if (context.SetCharsetByName(found.charset, charset))
        return;
    for (const MsgLocale& l : m_locales)
        if (context.SetCharsetByName(l.charset, charset)) {
            localeId = l.uid;
            return;
        }
    // No locale accepted the name; the call is repeated so that the last attempt made on the
    // context is with the current locale and not with the last in the list.
    context.SetCharsetByName(found.charset, charset);
}

// Returns true only when localeId was changed. A current locale that can hold the text is kept,
// even if another would need fewer bytes.
bool FontMgrX::SelectLocaleForText(uint32_t& localeId, std::u16string_view text)
{
    // A locale holds the text when its local charset carries every character there and
    // back ('?' stands for what it cannot carry); the result is the length it takes
    // there, 0 when it does not hold it.
    auto holds = [&](const MsgLocale& l) -> size_t {
        const Charset* local = l.charset.local;
        if (!local || local->IsNone())
            return 0;
        // Leaves room for four bytes per UTF-16 unit, plus one so that the buffer exists for empty
        // text.
        std::vector<unsigned char> narrow(text.size() * 4 + 1);
        size_t length = local->ToNarrow(text.data(), text.size(), local->UseTable(), narrow.data());
        std::vector<char16_t> back(length + 1);
        size_t count = local->ToWide(narrow.data(), length, local->UseTable(), back.data());
        // At least 1, so that empty text counts as held and not as a failure.
        return std::u16string_view(back.data(), count) == text ? std::max<size_t>(length, 1) : 0;
    };
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_locales.empty() || holds(Find(localeId, 0)))
        return false;
    // Of the locales that hold it, the one whose page is made for it: the text takes
    // the fewest bytes there (Russian fits the Japanese page too, in twice the bytes).
    const MsgLocale* best = nullptr;
    size_t bestLength = 0;
    // The strict comparison lets the earlier locale win a tie: six Cyrillic letters take six bytes
    // in both cp1251 locales, and the default order puts Russian before Ukrainian.
    for (const MsgLocale& l : m_locales)
        if (size_t length = holds(l); length && (!best || length < bestLength)) {
            best = &l;
            bestLength = length;
        }
    if (!best)
        return false;
    localeId = best->uid;
    return true;
}

void FontMgrX::FillLocaleCharsetChoice(uint32_t id, uint32_t fallback, ChoiceItems& choice, const Charset* current,
                                       bool keep)
{
    Find(id, fallback).charset.FillCharsetChoice(choice, current, keep);
}

int32_t FontMgrX::GetLocaleEncoding(uint32_t id, uint32_t fallback, bool useExplicit, int32_t explicitEncoding,
                                    bool forEmail, bool plainAllowed, bool sevenBitText, bool* mimeHeaders) const
{
    const MsgLocale& l = Find(id, fallback);
    // Reports the locale's own header flag, even when the encoding is given explicitly.
    if (mimeHeaders)
        *mimeHeaders = forEmail ? l.emailMimeHeaders : l.usenetMimeHeaders;
    int32_t encoding = useExplicit ? explicitEncoding : forEmail ? l.emailEncoding : l.usenetEncoding;
    // Text without 8-bit characters needs no 8bit label. Where plain text is allowed,
    // quoted-printable and base64 give way as well: encoding 2 becomes 0 for 7-bit text and 1
    // otherwise. Other values pass through.
    if (encoding == 1 && sevenBitText)
        return 0;
    if ((encoding == 2 || encoding == 3) && plainAllowed)
        return sevenBitText ? 0 : 1;
    return encoding;
}

const MsgLocale* FontMgrX::FindLocale(uint32_t id, uint32_t secondId)
{
    return m_locales.empty() ? nullptr : &Find(id, secondId);
}

uint32_t FontMgrX::FindLocaleByCode(const char* code, uint32_t startId)
{
    // A null code is looked up as an empty one; when nothing matches, the caller's startId comes
    // back unchecked.
    const MsgLocale* l = FindByLanguage(code ? code : "");
    return l ? l->uid : startId;
}

bool FontMgrX::GetLocaleFont(FontSpec& out, int kind, uint32_t id, uint32_t secondId)
{
    if (m_locales.empty())
        return false;
    out = Find(id, secondId).GetFont(kind);
    return true;
}

std::string FontMgrX::GetLocaleText(uint32_t id, uint32_t secondId)
{
    return m_locales.empty() ? std::string() : Find(id, secondId).spell;
}

uint32_t FontMgrX::GetLocaleEncoding(uint32_t id, uint32_t secondId, bool useExplicit, uint32_t explicitEncoding,
                                     bool forEmail, bool sevenBitText, bool& mimeHeaders)
{
    // Passes false for plainAllowed, so quoted-printable and base64 are kept as chosen.
    return uint32_t(GetLocaleEncoding(id, secondId, useExplicit, int32_t(explicitEncoding), forEmail, false,
                                      sevenBitText, &mimeHeaders));
}

FontMgrX& TheFontMgr()
{
    // Asked before Get, which creates the manager, so that registration happens once per instance.
    // Creating it runs Load, so the first call reads the settings and may write them.
    bool first = !fontmgr::g_manager.Exists();
    FontMgrX& manager = *fontmgr::g_manager.Get();
    if (first) {
        SetCharsetLocales(&manager);
        SetLocaleServices(&manager);
    }
    return manager;
}

void ResetFontMgrForTest()
{
    if (fontmgr::g_manager.Exists()) {
        // The services hold a pointer to the manager, so they are detached before it is destroyed.
        SetCharsetLocales(nullptr);
        SetLocaleServices(nullptr);
    }
    fontmgr::g_manager.Destroy();
}

FontSpec GetLocaleFont(int kind, uint32_t id, uint32_t fallback) { return TheFontMgr().Find(id, fallback).GetFont(kind); }
std::string GetLocaleName(uint32_t id, uint32_t fallback) { return TheFontMgr().Find(id, fallback).name; }
std::string GetLocaleSpell(uint32_t id, uint32_t fallback) { return TheFontMgr().Find(id, fallback).spell; }
std::string GetLocaleCodePage(uint32_t id, uint32_t fallback)
{
    return TheFontMgr().Find(id, fallback).charset.GetCodePageText();
}
// Turns a short or unknown id into the full id of the locale that Find settles on.
uint32_t ResolveLocaleUid(uint32_t id, uint32_t fallback) { return TheFontMgr().Find(id, fallback).uid; }
uint32_t FindLocaleByLanguage(const std::string& code, uint32_t fallback)
{
    FontMgrX& m = TheFontMgr();
    if (const MsgLocale* l = m.FindByLanguage(code))
        return l->uid;
    // The fallback id is returned without checking that a locale has it; 0 asks for the first
    // locale instead, and the result is 0 when there is none.
    if (fallback)
        return fallback;
    return m.Locales().empty() ? 0 : m.Locales().front().uid;
}

bool FontMgrX::ChooseLocale(uint32_t& id, const GroupPropsBase* folderProps)
{
    return RunSelectLocaleDlg(this, id, folderProps);
}
