// The charset registry: the process's one table of charsets, built on first use from
// the five built-in charsets, the shared directory's code files and, when no code
// file covers it, a "system" charset for the ANSI code page. A charset's number is
// its index here and its bit in the CharTable's masks.
//
// LocaleCharset: a message locale's four charset choices, kept as the text
// "local,message,news list,mail list".
#pragma once

#include "content/Charset.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CodeStrings;
class LocaleCharset;

class CharsetMgrX {
public:
    static constexpr int kMaxCharsets = 64;
    static constexpr int kBuiltIns = 5;
    // Code files read at most (one index stays free for the system charset).
    static constexpr unsigned kMaxCodFiles = 58;

    CharsetMgrX();
    ~CharsetMgrX();
    CharsetMgrX(const CharsetMgrX&) = delete;
    CharsetMgrX& operator=(const CharsetMgrX&) = delete;

    CharTable& Table() { return *m_table; }
    int Count() const { return m_count; }
    Charset* GetCharset(int index) const { return index >= 0 && index < m_count ? m_charsets[index] : nullptr; }
    Charset* GetAscii() const { return m_charsets[0]; }
    Charset* GetUtf7() const { return m_charsets[1]; }
    Charset* GetUtf8() const { return m_charsets[2]; }
    Charset* GetNone() const { return m_none.get(); }
    // The charset of the ANSI code page (a code file's or the system charset).
    Charset* GetAnsi() const { return m_ansi; }
    // The charset the program keeps a locale's text in: the locale's own local charset,
    // or UTF-8 (the ANSI page's charset) when the ANSI page is UTF-8, which holds
    // every script at once. The none charset stays none.
    Charset* ProgramLocal(Charset* named) const;
    const CharsetList* GetNoneList() const { return m_noneList.get(); }

    // The first charset of the name (case ignored) that has a code page
    // (needCodePage) or a MIME name; the none charset when there is none.
    Charset* FindByName(std::string_view name, bool needCodePage) const;
    // The first charset whose alias list holds the name (UTF-16 and UTF-32 too, which
    // are read only); the none charset otherwise.
    Charset* FindByMimeName(std::string_view name) const;
    // FindByName; else (needCodePage) the ANSI code page's charset; else ASCII.
    Charset* FindByNameOrDefault(std::string_view name, bool needCodePage) const;
    // ASCII, the code-file charsets with a MIME name, UTF-8, and UTF-7 unless asked.
    void GetDefaultList(std::vector<Charset*>& out, bool withoutUtf7) const;
    // One item per charset with a code page: UI string 10731 of (description, code
    // page text).
    void FillCodePageCharsets(ChoiceItems& choice) const;

    // {none, none, none list, none list}.
    const LocaleCharset& GetDefaultLocale() const { return *m_defaultLocale; }

    // While the registry is built: the code-strings table (null afterwards).
    const CodeStrings* GetCodeStrings() const { return m_codeStrings.get(); }

private:
    void Build();

    std::unique_ptr<CharTable> m_table;
    Charset* m_charsets[kMaxCharsets] = {};
    int m_count = 0;
    std::unique_ptr<Charset> m_none;
    Charset* m_ansi = nullptr;
    std::unique_ptr<CharsetList> m_noneList;
    std::unique_ptr<LocaleCharset> m_defaultLocale;
    std::unique_ptr<CodeStrings> m_codeStrings;
    // UTF-16 and UTF-32: numbered past the registry, so no table mask, list or
    // choice holds them.
    std::vector<std::unique_ptr<Charset>> m_readOnly;
};

// The registry, built on the first call. The first call happens on the UI thread at
// start-up (the charsets step); afterwards the registry is only read.
CharsetMgrX& GetCharsetMgr();
// Drops the registry so that the next GetCharsetMgr builds it again (tests that
// change the shared directory or the ANSI code page).
void ResetCharsetMgrForTest();

// The registry's charset of the name with a MIME name, and a charset's name.
Charset* FindCharsetByName(std::string_view name);
std::string GetCharsetName(const Charset* charset);

class LocaleCharset {
public:
    LocaleCharset();
    explicit LocaleCharset(std::string_view text) { Parse(text); }
    // Unset members (the registry fills them while it is being built).
    explicit LocaleCharset(std::nullptr_t) {}

    void Parse(std::string_view text);
    // "%.100s,%.100s,%.100s,%.100s": local, message, news list and mail list names.
    std::string ToText() const;

    Charset* local = nullptr;
    Charset* message = nullptr;
    const CharsetList* newsList = nullptr;
    const CharsetList* mailList = nullptr;

    // The code page of the text the program keeps for the locale (65001 under a UTF-8
    // ANSI page, else the local charset's).
    std::string GetCodePageText() const
    {
        return local ? GetCharsetMgr().ProgramLocal(local)->GetCodePageText() : std::string();
    }
    void FillCharsetChoice(ChoiceItems& choice, const Charset* current, bool keep) const
    {
        if (local)
            local->FillCharsetChoice(choice, current, keep);
    }
};

// The registry's default: {none, none, none list, none list}.
const LocaleCharset& GetDefaultLocaleCharset();
