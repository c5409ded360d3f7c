/*
 * Builds and owns the registry of charsets, finds charsets in it by name, MIME name or code page,
 * and converts a locale's charset text to and from pointers into it. Build fills the array in a
 * fixed order: built-in sets, code files, then a system charset if none covers the ANSI code page.
 * Failed look-ups give the shared "none" charset or a default instead of null, so callers test
 * IsNone.
 */
#include "content/CharsetMgr.h"

#include "base/DirWalk.h"
#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "base/UiStrings.h"
#include "content/CodFile.h"
#include "content/FontMgr.h"
#include "platform/CodePage.h"
#include "platform/OsPath.h"
#include "settings/ProgramPaths.h"

#include <cstdio>

namespace charsetmgr {

GModuleStatics<CharsetMgrX> g_registry;

// Maps one old setting to the name of a local charset and of an outbound list; the list serves
// both news and mail.
struct LegacyName {
    const char* old;
    const char* local;
    const char* list;
};
// Older settings kept a single name; an unknown one reads as the first row.
constexpr LegacyName kLegacyNames[] = {
    {"Latin1", "cp1252", "latin1old"},      {"ASCII", "cp1252", "ascii"},
    {"Japanese", "cp932", "iso-2022-jp"},   {"KOI8 Cyrillic", "koi8", "koi8"},
    {"Russian KOI8-R>CP1250", "cp1251", "koi8"}, {"Latin2", "cp1250", "latin2"},
    {"Norwegian", "cp1252", "norwegian"},   {"Swedish", "cp1252", "swedish"},
};

// Handed to FileCharset during Build, so it takes the registry as an argument: GetCharsetMgr
// cannot serve one still under construction. Of two files with the same name, the first read wins.
bool NameTaken(CharsetMgrX& registry, const std::string& name)
{
    for (int i = 0; i < registry.Count(); ++i)
        if (SameCharsetName(registry.GetCharset(i)->GetName(), name))
            return true;
    return false;
}

} // namespace charsetmgr

CharsetMgrX& GetCharsetMgr() { return *charsetmgr::g_registry.Get(); }

void ResetCharsetMgrForTest()
{
    // The message locales hold charsets of the registry.
    ResetFontMgrForTest();
    charsetmgr::g_registry.Destroy();
}

Charset* FindCharsetByName(std::string_view name) { return GetCharsetMgr().FindByName(name, false); }

std::string GetCharsetName(const Charset* charset) { return charset ? charset->GetName() : std::string(); }

CharsetMgrX::CharsetMgrX()
{
    m_table = std::make_unique<CharTable>();
    m_none = std::make_unique<Charset>();
    m_noneList = std::make_unique<CharsetList>();
    m_noneList->charsets.push_back(m_none.get());
    // The default constructor would call Parse, which asks GetCharsetMgr for the registry being
    // constructed here.
    m_defaultLocale = std::make_unique<LocaleCharset>(nullptr);
    m_defaultLocale->local = m_defaultLocale->message = m_none.get();
    m_defaultLocale->newsList = m_defaultLocale->mailList = m_noneList.get();
    Build();
}

CharsetMgrX::~CharsetMgrX()
{
    // The array holds owning raw pointers. They are deleted before the members go, so the
    // CharTable outlives the sets that refer to it.
    for (int i = 0; i < m_count; ++i)
        delete m_charsets[i];
}

void CharsetMgrX::Build()
{
    remove(platform::ToOsPath(HomePath(kCodErrorFile)).c_str());

    m_charsets[0] = new AsciiCharset(*m_table);
    m_charsets[1] = new Utf7Charset();
    m_charsets[2] = new Utf8Charset();
    m_charsets[3] = new Iso2022Charset(*m_table, 3, "iso-2022-jp", "Japanese ISO", "iso-2022-jp", {932, 0});
    m_charsets[4] = new Iso2022Charset(*m_table, 4, "iso-2022-cn", "Chinese ISO", "iso-2022-cn,iso-2022-cn-ext",
                                       {936, 950, 0});
    m_count = kBuiltIns;
    const struct {
        const char* name;
        const char* aliases;
        int unit;
        WideUnicodeCharset::Order order;
    } wide[] = {
        {"UTF16", "utf-16,utf16,ucs-2,iso-10646-ucs-2,csunicode", 2, WideUnicodeCharset::kByMark},
        {"UTF16LE", "utf-16le,utf16le,ucs-2le", 2, WideUnicodeCharset::kLittle},
        {"UTF16BE", "utf-16be,utf16be,ucs-2be", 2, WideUnicodeCharset::kBig},
        {"UTF32", "utf-32,utf32,ucs-4,iso-10646-ucs-4,csucs4", 4, WideUnicodeCharset::kByMark},
        {"UTF32LE", "utf-32le,utf32le", 4, WideUnicodeCharset::kLittle},
        {"UTF32BE", "utf-32be,utf32be", 4, WideUnicodeCharset::kBig},
    };
    // Numbers start at kMaxCharsets, beyond the positions of the array: the six sets get
    // kMaxCharsets to kMaxCharsets + 5.
    for (const auto& w : wide)
        m_readOnly.push_back(std::make_unique<WideUnicodeCharset>(kMaxCharsets + int32_t(m_readOnly.size()), w.name,
                                                                  w.aliases, w.unit, w.order));

    m_codeStrings = std::make_unique<CodeStrings>();
    m_codeStrings->Load();

    DirEnumerator files(SharedPath(), true, false, ".cod");
    for (std::string file = files.Next(); !file.empty(); file = files.Next()) {
        // Stops one short of the array's size to keep a slot for the system charset added below.
        // The loop goes on, so each surplus file is logged.
        if (m_count >= kMaxCharsets - 1) {
            LogCodFileError(file, "There are more than %u COD files", kMaxCodFiles);
            continue;
        }
        auto charset = std::make_unique<FileCharset>(*this, file, m_count, charsetmgr::NameTaken);
        // A rejected charset is freed here and m_count stays, so the next file gets the same
        // number.
        if (!charset->IsValid())
            continue;
        if (charset->IsDuplicate()) {
            LogCodFileError(file, "The Charset \"%.200s\" is already defined", charset->GetName().c_str());
            continue;
        }
        m_charsets[m_count++] = charset.release();
    }

    bool covered = false;
    unsigned acp = platform::AnsiCodePage();
    for (int i = 0; i < m_count; ++i) {
        // A second pass, so Init runs when all code files are already in the registry. The first
        // charset with the ANSI code page becomes m_ansi.
        m_charsets[i]->Init(*this);
        if (!covered && m_charsets[i]->GetCodePage() == int32_t(acp)) {
            covered = true;
            m_ansi = m_charsets[i];
        }
    }
    if (!covered) {
        m_charsets[m_count] = new SystemCharset(*this, m_count, acp);
        m_ansi = m_charsets[m_count];
        ++m_count;
    }
    m_codeStrings.reset();
}

// Replaces a real charset by the ANSI one when the system's ANSI code page is UTF-8 (65001). With
// 1252, for example, the named charset comes back unchanged, as null and "none" do in either case.
Charset* CharsetMgrX::ProgramLocal(Charset* named) const
{
    if (!named || named->IsNone() || !m_ansi || m_ansi->GetCodePage() != 65001)
        return named;
    return m_ansi;
}

Charset* CharsetMgrX::FindByName(std::string_view name, bool needCodePage) const
{
    for (int i = 0; i < m_count; ++i) {
        Charset* c = m_charsets[i];
        // A charset with the right name but without the required code page or MIME name is passed
        // over and the search goes on.
        if (SameCharsetName(c->GetName(), name) && (needCodePage ? c->HasCodePage() : c->HasMimeName()))
            return c;
    }
    return m_none.get();
}

Charset* CharsetMgrX::FindByMimeName(std::string_view name) const
{
    // Numbered charsets come first; a read-only UTF-16 or UTF-32 set is found only when none of
    // them has the alias.
    for (int i = 0; i < m_count; ++i)
        if (m_charsets[i]->MatchesAlias(name))
            return m_charsets[i];
    for (const std::unique_ptr<Charset>& charset : m_readOnly)
        if (charset->MatchesAlias(name))
            return charset.get();
    return m_none.get();
}

Charset* CharsetMgrX::FindByNameOrDefault(std::string_view name, bool needCodePage) const
{
    Charset* c = FindByName(name, needCodePage);
    if (!c->IsNone())
        return c;
    // An unknown local charset falls back to the one of the ANSI code page, and to ASCII only if
    // there is none.
    if (needCodePage) {
        int32_t acp = int32_t(platform::AnsiCodePage());
        for (int i = 0; i < m_count; ++i)
            if (m_charsets[i]->GetCodePage() == acp)
                return m_charsets[i];
    }
    return GetAscii();
}

// The order is one of preference: ASCII, the sets after the built-ins, then UTF-8 and UTF-7. The
// ISO-2022 sets are left out because the loop starts at kBuiltIns.
void CharsetMgrX::GetDefaultList(std::vector<Charset*>& out, bool withoutUtf7) const
{
    out.clear();
    out.push_back(GetAscii());
    for (int i = kBuiltIns; i < m_count; ++i)
        if (m_charsets[i]->HasMimeName())
            out.push_back(m_charsets[i]);
    out.push_back(GetUtf8());
    if (!withoutUtf7)
        out.push_back(GetUtf7());
}

void CharsetMgrX::FillCodePageCharsets(ChoiceItems& choice) const
{
    for (int i = 0; i < m_count; ++i) {
        Charset* c = m_charsets[i];
        if (c->HasCodePage())
            choice.items.push_back(
                {FormatMsg(10731, c->GetDescription().c_str(), c->GetCodePageText().c_str()), ItemData(c)});
    }
}

// ---- LocaleCharset -----------------------------------------------------------------------

const LocaleCharset& GetDefaultLocaleCharset() { return GetCharsetMgr().GetDefaultLocale(); }

LocaleCharset::LocaleCharset() { Parse(""); }

// Reads up to four names: local, message, news list, mail list. A run of commas counts as one, so
// an empty field shifts the later ones: "a,,b" makes b the message charset. Needs a finished
// registry.
void LocaleCharset::Parse(std::string_view text)
{
    std::vector<std::string> names;
    size_t i = 0;
    while (i < text.size() && names.size() < 4) {
        while (i < text.size() && text[i] == ',')
            ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ',')
            ++i;
        if (i > start)
            names.emplace_back(text.substr(start, i - start));
    }
    std::string localName, messageName = "ascii", newsName, mailName;
    if (names.size() == 1) {
        // For example, "Latin2" gives local cp1250 and list latin2 for news and mail, while the
        // message charset stays ascii.
        const charsetmgr::LegacyName* row = &charsetmgr::kLegacyNames[0];
        for (const auto& legacy : charsetmgr::kLegacyNames)
            if (SameCharsetName(legacy.old, names[0])) {
                row = &legacy;
                break;
            }
        localName = row->local;
        newsName = mailName = row->list;
    } else if (names.size() >= 2) {
        localName = names[0];
        messageName = names[1];
        newsName = names.size() > 2 ? names[2] : std::string();
        // With three names the mail list follows the news list.
        mailName = names.size() > 3 ? names[3] : newsName;
    }
    CharsetMgrX& registry = GetCharsetMgr();
    // Resolved first, because the outbound lists are looked up in the local charset.
    local = registry.FindByNameOrDefault(localName, true);
    message = registry.FindByNameOrDefault(messageName, false);
    newsList = local->FindOutboundList(newsName);
    mailList = local->FindOutboundList(mailName);
}

// Writes the fields in the order Parse reads them, each cut to 100 bytes; a null pointer gives an
// empty field.
std::string LocaleCharset::ToText() const
{
    auto nameOf = [](const Charset* c) { return c ? c->GetName() : std::string(); };
    auto listOf = [](const CharsetList* l) { return l ? l->name : std::string(); };
    return Format("%.100s,%.100s,%.100s,%.100s", nameOf(local).c_str(), nameOf(message).c_str(),
                  listOf(newsList).c_str(), listOf(mailList).c_str());
}
