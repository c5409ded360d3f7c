// Fonts and message locales. A message locale bundles what depends on the language
// of the messages read or written in a folder: the spelling language, the charsets
// (a LocaleCharset), the transfer encodings for news and mail, whether header fields
// are MIME-encoded, and five fonts. Folders and messages name their locale by id.
//
// INI storage: one section "Language%d" per locale (1, 2, 3 ... in list order; reading
// stops at the first empty "Name" or after 255 sections) with the keys Name, UID,
// Spell, Charset, UsenetEncoding, EmailEncoding, OldSpell, ListUseVariable,
// SubjectUseList, HeaderUseVariable, EmailMimeHeaders, UsenetMimeHeaders, List,
// Subject, Variable, Fixed and Printer. A font is "0" for the default message font,
// else "face, size, bold,italic, red,green,blue, charset" (size in tenths of a point).
#pragma once

#include "content/CharsetMgr.h"
#include "content/CharsetLocales.h"
#include "store/PropsServices.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class wxFont;
class LocaleListBox;
class MimeMapRef;

struct FontColour {
    bool valid = false;
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const FontColour& o) const
    {
        return valid == o.valid && (!valid || (red == o.red && green == o.green && blue == o.blue));
    }
};

class FontSpec {
public:
    FontSpec() = default;
    // style: 0 regular, 1 bold, 2 italic, 3 bold italic.
    FontSpec(std::string face, int style, int size, FontColour colour = FontColour(), int32_t sysColour = -1,
             int32_t charset = 1);

    void Parse(const std::string& text);
    std::string ToString() const;
    std::string Describe() const;
    int GetStyle() const { return (bold ? 1 : 0) | (italic ? 2 : 0); }
    // Setting the mark on a font that is not yet the default first copies the
    // default message font into it.
    void SetDefault(bool flag);
    // The wx font this description names (the stored charset number is not used for it).
    void CreateFont(wxFont& font) const;
    // After a font dialog: the chosen font without colour; an unchanged choice keeps
    // the description as it is (a default mark survives).
    void SetFromChosen(const wxFont& font);
    // The colour to draw with: `colour`, or the desktop's current colour of the
    // system-colour index (wxSystemColour numbering).
    FontColour GetColour() const;
    bool operator==(const FontSpec& o) const;
    bool operator!=(const FontSpec& o) const { return !(*this == o); }

    std::string face;
    bool bold = false;
    bool italic = false;
    int16_t size = 0;  // tenths of a point
    FontColour colour;
    int32_t sysColour = -1;
    int32_t charset = 1;
    bool isDefault = false;
};

// The face a fixed-pitch font marked as the default takes: fontconfig's name for the
// desktop's monospace font.
inline constexpr char kDefaultFixedFace[] = "Monospace";

// The default message font: the desktop's default GUI font (its face and size), or
// "Sans" 9 pt where no display is open; marked as the default.
FontSpec DefaultMessageFont();
// Replaces where the default font comes from (tests); null restores the desktop.
void SetDefaultFontSource(std::function<FontSpec()> source);

// 64-bit arithmetic, rounded half away from zero; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

enum FontKind { FK_List = 0, FK_Subject = 1, FK_Variable = 2, FK_Fixed = 3, FK_Printer = 4, FK_Header = 6 };
enum UiFontKind { UFK_Normal = 0, UFK_Header = 1, UFK_StatusBar = 2 };
FontSpec GetUiFontSpec(int kind);

class MsgLocale {
public:
    MsgLocale() = default;
    // A new locale: from the template, or with the defaults of a new installation.
    MsgLocale(const MsgLocale* templ, const std::string& name, uint32_t uid, const char* spell);

    void Read(const std::string& section);
    void Write(const std::string& section) const;
    FontSpec GetFont(int kind) const;
    // Same locale: equal non-zero ids (or equal low bytes when one id is below 256),
    // else equal non-empty names ignoring case.
    bool Matches(const MsgLocale& other) const;
    bool operator==(const MsgLocale& o) const;

    std::string name;
    uint32_t uid = 0;
    std::string spell = "enu";
    LocaleCharset charset;
    int32_t usenetEncoding = 1;
    int32_t emailEncoding = 2;
    std::string oldSpell = "enu";
    FontSpec fonts[5];
    bool listUseVariable = true;
    bool subjectUseList = true;
    bool headerUseVariable = false;
    bool emailMimeHeaders = true;
    bool usenetMimeHeaders = false;
};

// The installed spelling languages: (display name, three-letter code) pairs, in the
// order the spelling directory lists them.
using SpellLanguageList = std::function<std::vector<std::pair<std::string, std::string>>()>;
// Installs the spelling directory's list (the spelling subsystem does); none: no
// dictionaries. Returns the previous one.
SpellLanguageList SetSpellLanguageList(SpellLanguageList list);
// The installed list's languages now; none without a list.
std::vector<std::pair<std::string, std::string>> InstalledSpellLanguages();

// Serves the charset look-ups of the content layer and the locale table of the folder
// property records.
class FontMgrX : public CharsetLocales, public LocaleServices {
public:
    static constexpr int kMaxLocales = 255;

    FontMgrX();  // loads
    FontMgrX(const FontMgrX& other);  // the working copy of the option pages
    FontMgrX& operator=(const FontMgrX& other);

    void Load();
    void Save() const;
    // The locale of the id, else of the fallback id, the default language, "enu", the
    // first locale.
    const MsgLocale& Find(uint32_t id, uint32_t fallback) const;
    const MsgLocale* FindByLanguage(const std::string& code) const;
    MsgLocale* AddLocale(const std::string& name, const char* spell, const MsgLocale* templ);
    bool RenameLocale(const std::string& oldName, const std::string& newName);
    void RemoveLocale(const std::string& name);
    uint32_t NewUid() const;
    void ReplaceLocales(const FontMgrX& copy);
    const std::vector<MsgLocale>& Locales() const { return m_locales; }
    // Appends every locale (name, id) in list order (content/LocalePages.cpp).
    void FillListBox(LocaleListBox& list) const;
    int ChangeCount() const { return m_changeCount; }

    void PrepareLocaleConversion(MimeMapRef& context, uint32_t id, uint32_t fallback, bool useExplicit,
                                 bool explicitMime, bool forHeaders, bool forEmail, Charset* preferred,
                                 bool listFirst);
    void SelectLocaleForCharset(MimeMapRef& context, uint32_t& localeId, const std::string& charset,
                                bool reset) override;
    void FillLocaleCharsetChoice(uint32_t localeId, uint32_t fallbackId, ChoiceItems& choice, const Charset* current,
                                 bool keep) override;
    bool SelectLocaleForText(uint32_t& localeId, std::u16string_view text) override;
    int32_t GetLocaleEncoding(uint32_t id, uint32_t fallback, bool useExplicit, int32_t explicitEncoding,
                              bool forEmail, bool plainAllowed, bool sevenBitText, bool* mimeHeaders = nullptr) const;

    // The folder property records' view of the table.
    const MsgLocale* FindLocale(uint32_t id, uint32_t secondId) override;
    uint32_t FindLocaleByCode(const char* code, uint32_t startId) override;
    bool GetLocaleFont(FontSpec& out, int kind, uint32_t id, uint32_t secondId) override;
    std::string GetLocaleText(uint32_t id, uint32_t secondId) override;
    uint32_t GetLocaleEncoding(uint32_t id, uint32_t secondId, bool useExplicit, uint32_t explicitEncoding,
                               bool forEmail, bool sevenBitText, bool& mimeHeaders) override;
    // The choice of a locale in its dialog (SelectLocaleDlg); true after OK, with the
    // chosen id (0 for the folder's own).
    bool ChooseLocale(uint32_t& id, const GroupPropsBase* folderProps) override;

private:
    void AddDefaultLocales();
    void AddFromSpelling();

    std::vector<MsgLocale> m_locales;
    std::string m_defaultLanguage;
    int m_changeCount = 0;
    mutable std::mutex m_lock;
};

// The manager, loaded on first use; it serves the content layer's locale look-ups.
FontMgrX& TheFontMgr();
// Drops the manager so the next TheFontMgr loads again (tests).
void ResetFontMgrForTest();

FontSpec GetLocaleFont(int kind, uint32_t id, uint32_t fallback);
std::string GetLocaleName(uint32_t id, uint32_t fallback);
std::string GetLocaleSpell(uint32_t id, uint32_t fallback);
std::string GetLocaleCodePage(uint32_t id, uint32_t fallback);
uint32_t ResolveLocaleUid(uint32_t id, uint32_t fallback);
uint32_t FindLocaleByLanguage(const std::string& code, uint32_t fallback);
