// Character sets. A Charset is one set the program can read or write: ASCII, UTF-7,
// UTF-8, the two ISO-2022 families, every set a code file describes and the ANSI code
// page. All byte-oriented sets share one table of Unicode characters, the CharTable,
// in which each character records (as a bit per charset number) which sets can encode
// it; converting between two table sets goes byte to byte through it.
//
// Local text is 8-bit text of a table charset; wide text is UTF-16 in 16-bit units.
// A character a target set cannot encode becomes '?'.
#pragma once

#include "base/Arena.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CharsetMgrX;
class wxItemContainer;

// One Unicode character of the table.
struct CharEntry {
    uint32_t maskLow = 0;   // bit k: charset k can encode the character (k < 32)
    uint32_t maskHigh = 0;  // the same for k = 32..63
    uint16_t code = 0xFFFF; // 0xFFFF: no character
    uint16_t index = 0;     // dense index; reverse tables are indexed by it

    bool Has(int number) const
    {
        if (number < 0 || number > 63)
            return false;
        return number < 32 ? (maskLow >> number) & 1 : (maskHigh >> (number - 32)) & 1;
    }
    void Set(int number)
    {
        if (number < 0 || number > 63)
            return;
        if (number < 32)
            maskLow |= 1u << number;
        else
            maskHigh |= 1u << (number - 32);
    }
};

class CharTable {
public:
    CharTable();
    ~CharTable();
    CharTable(const CharTable&) = delete;
    CharTable& operator=(const CharTable&) = delete;

    // The entry of a code, created (encodable by UTF-7 and UTF-8) when new; with
    // `encodable` the charset's bit is set. 0xFFFF gives the shared unmapped entry
    // and changes nothing.
    CharEntry* GetOrAdd(uint16_t code, int number, bool encodable);
    // The entry of a code; the shared unmapped entry when there is none.
    const CharEntry* Lookup(uint16_t code) const;
    // Entries handed out (the next index).
    uint32_t Count() const { return m_nextIndex; }
    const CharEntry* Unmapped() const { return &m_unmapped; }
    uint32_t BucketCount() const { return m_bucketCount; }

private:
    struct Node {
        Node* next;
        CharEntry entry;
    };
    void Grow();

    CharEntry m_direct[256];
    CharEntry m_unmapped;
    Arena m_arena;
    std::vector<Node*> m_buckets;
    uint32_t m_bucketCount;
    uint32_t m_entryCount = 0;
    uint32_t m_nextIndex = 256;
    bool m_growthStopped = false;
};

class Charset;

// An outbound list: the charsets a message may be sent in, in order of preference.
class CharsetList {
public:
    std::vector<Charset*> charsets;
    std::string raw;  // the text it was declared with
    std::string name;
    std::string description;
};

// The items a charset puts into a choice or list control: the control binds them
// (content/CharsetControls.h). Data 0 marks the first item of a charset choice; 1
// marks the keep-current item.
struct ChoiceItem {
    std::string text;
    uintptr_t data = 0;
};
struct ChoiceItems {
    std::vector<ChoiceItem> items;
    int selection = 0;
    int Find(const std::string& text) const;
    int FindData(uintptr_t data) const;
};
inline uintptr_t ItemData(const void* p) { return reinterpret_cast<uintptr_t>(p); }
constexpr uintptr_t kKeepCurrentItem = 1;

// "Used" sets: 256 bytes, non-zero for each byte value that occurs in some text.
using UsedBytes = unsigned char[256];

class Charset {
public:
    Charset() = default;
    virtual ~Charset() = default;
    Charset(const Charset&) = delete;
    Charset& operator=(const Charset&) = delete;

    const std::string& GetName() const { return m_name; }
    const std::string& GetDescription() const { return m_description; }
    const std::string& GetMimeName() const { return m_mimeName; }
    const std::string& GetAliasList() const { return m_aliases; }
    const std::string& GetCodePageText() const { return m_codePageText; }
    int32_t GetCodePage() const { return m_codePage; }
    int32_t GetNumber() const { return m_number; }
    bool IsUsAscii() const { return m_isUsAscii; }
    bool HasCodePage() const { return !m_codePageText.empty(); }
    bool HasMimeName() const { return !m_mimeName.empty(); }
    bool IsNone() const { return m_number == -1; }
    // One token of the alias list equals the name (ASCII case ignored); false without
    // a MIME name.
    bool MatchesAlias(std::string_view name) const;

    void SetName(std::string name) { m_name = std::move(name); }
    void SetDescription(std::string text) { m_description = std::move(text); }
    // The first token (split at blank, tab and comma) becomes the MIME name; a text
    // without a token leaves the MIME name as it was.
    void SetAliasList(std::string text);
    // The code page is the text read as one unsigned number in C notation, -1 when
    // the text is empty or not wholly a number.
    void SetCodePageText(std::string text);
    void SetNumber(int32_t number) { m_number = number; }

    virtual void Init(CharsetMgrX& registry);
    virtual size_t MaxEncodedLength(size_t n) const { return n; }
    virtual size_t MaxDecodedLength(size_t n) const { return n; }
    virtual void MarkUsedBytes(std::istream& in, UsedBytes used) const;
    virtual int CountMappable(const Charset& other, const UsedBytes used) const;
    virtual void FillMappable(const Charset& other, UsedBytes out) const;
    virtual bool AllMapTo7Bit(const UsedBytes used, const Charset& other) const;
    virtual bool IsAllAscii(const UsedBytes used) const;
    virtual void Translate(const Charset& other, const unsigned char* src, size_t len, unsigned char* dst) const;
    virtual size_t ToWide(const unsigned char* src, size_t len, bool useTable, char16_t* dst) const;
    // dst must hold 4 bytes per unit.
    virtual size_t ToNarrow(const char16_t* src, size_t count, bool useTable, unsigned char* dst) const;
    virtual const unsigned char* GetReverseTable() const { return nullptr; }
    virtual const CharsetList* FindOutboundList(std::string_view name) const;
    virtual bool FindInboundCharset(std::string_view mimeName, Charset*& out) const;
    // The items of the news list, mail list and message charset choices.
    virtual void FillListControls(ChoiceItems& newsLists, ChoiceItems& mailLists, ChoiceItems& messageCharsets) const;
    virtual void FillCharsetChoice(ChoiceItems& choice, const Charset* current, bool keep) const;
    virtual void FillEncodableList(ChoiceItems& list, const UsedBytes used) const;
    virtual bool IsCompatible(const Charset& other) const;
    virtual bool IsUnicodeCapable(bool allowTable) const;
    virtual bool AllUsedMapped(const UsedBytes used) const;
    virtual bool UseTable() const { return false; }

protected:
    std::string m_name;
    std::string m_description;
    std::string m_mimeName;
    std::string m_aliases;
    std::string m_codePageText;
    int32_t m_codePage = -1;
    int32_t m_number = -1;
    bool m_isUsAscii = false;
};

class TableCharset : public Charset {
public:
    TableCharset(CharTable& table, std::string name, std::string description, std::string aliases, int32_t number);
    TableCharset(CharTable& table, int32_t number);

    const CharEntry* Entry(unsigned char b) const { return m_entries[b]; }
    bool HasTable() const { return m_hasTable; }
    bool IsMultiByte() const { return m_multiByte; }
    bool IsCodePageValid() const { return m_codePageValid; }
    CharTable& Table() const { return m_table; }

    void MarkUsedBytes(std::istream& in, UsedBytes used) const override;
    int CountMappable(const Charset& other, const UsedBytes used) const override;
    void FillMappable(const Charset& other, UsedBytes out) const override;
    bool AllMapTo7Bit(const UsedBytes used, const Charset& other) const override;
    bool IsAllAscii(const UsedBytes used) const override;
    void Translate(const Charset& other, const unsigned char* src, size_t len, unsigned char* dst) const override;
    size_t ToWide(const unsigned char* src, size_t len, bool useTable, char16_t* dst) const override;
    size_t ToNarrow(const char16_t* src, size_t count, bool useTable, unsigned char* dst) const override;
    const unsigned char* GetReverseTable() const override;
    bool IsCompatible(const Charset& other) const override;
    bool IsUnicodeCapable(bool allowTable) const override;
    bool AllUsedMapped(const UsedBytes used) const override;
    bool UseTable() const override { return m_hasTable || !m_codePageValid; }

protected:
    const CharEntry* m_entries[256] = {};
    CharTable& m_table;
    // Built on first use; a later call returns the same array. The registry is
    // read-only by then, so the table's size no longer changes.
    mutable std::unique_ptr<unsigned char[]> m_reverse;
    bool m_hasTable;
    bool m_multiByte = false;
    bool m_codePageValid = false;
};

class AsciiCharset : public TableCharset {
public:
    explicit AsciiCharset(CharTable& table);
    bool IsCompatible(const Charset&) const override { return true; }
};

class UnicodeCharset : public Charset {
public:
    bool IsCompatible(const Charset& other) const override { return other.IsUnicodeCapable(true); }
    bool IsUnicodeCapable(bool) const override { return true; }
};

class Utf7Charset : public UnicodeCharset {
public:
    Utf7Charset();
    size_t MaxEncodedLength(size_t n) const override { return 5 * n; }
    size_t MaxDecodedLength(size_t n) const override { return (n + 4) / 5; }
};

class Utf8Charset : public UnicodeCharset {
public:
    Utf8Charset();
    size_t MaxEncodedLength(size_t n) const override { return 3 * n; }
    size_t MaxDecodedLength(size_t n) const override { return (n + 2) / 3; }
};

// UTF-16 and UTF-32, for reading: a received header word or text part may name them.
// They carry NUL bytes, so nothing is written in them and no list or choice offers
// them (the registry keeps them apart from its numbered charsets).
class WideUnicodeCharset : public UnicodeCharset {
public:
    // The byte order: by the text's byte-order mark, else by its zero bytes (RFC 2781
    // reads big-endian, but most text without a mark is little-endian); or fixed.
    enum Order { kByMark = 0, kLittle = 1, kBig = 2 };
    WideUnicodeCharset(int32_t number, std::string name, std::string aliases, int unitSize, Order order);
    size_t MaxEncodedLength(size_t n) const override { return 4 * n; }
    size_t MaxDecodedLength(size_t n) const override { return n / 4; }
    // Whole texts (a leading byte-order mark is dropped): at most len / 2 units.
    size_t ToWide(const unsigned char* src, size_t len, bool useTable, char16_t* dst) const override;
    // Big-endian unless the order is little-endian; no byte-order mark.
    size_t ToNarrow(const char16_t* src, size_t count, bool useTable, unsigned char* dst) const override;

    int UnitSize() const { return m_unitSize; }
    Order GetOrder() const { return m_order; }
    // The order of a text that starts with these bytes (a whole unit at least) and
    // how many bytes of mark it starts with.
    Order OrderOf(const unsigned char* src, size_t len, size_t& markLength) const;
    // Decodes whole units from the start of the text in the given order: the units
    // written (at most len / 2) and the bytes used. A unit past U+10FFFF or a lone
    // surrogate becomes U+FFFD; a high surrogate at the very end waits for its pair.
    size_t DecodeUnits(const unsigned char* src, size_t len, Order order, char16_t* dst, size_t& used) const;

private:
    int m_unitSize;
    Order m_order;
};

class Iso2022Charset : public Charset {
public:
    // codePages ends with 0.
    Iso2022Charset(CharTable& table, int32_t number, std::string name, std::string description, std::string aliases,
                   std::vector<int32_t> codePages);
    size_t MaxEncodedLength(size_t n) const override { return 8 * n; }
    size_t MaxDecodedLength(size_t n) const override { return (n + 7) / 8; }
    bool IsCompatible(const Charset& other) const override;

private:
    std::vector<int32_t> m_codePages;
};

// Case-insensitive (ASCII) comparison of charset and list names.
bool SameCharsetName(std::string_view a, std::string_view b);
// Splits a text into tokens at blanks, tabs and commas.
std::vector<std::string> SplitCharsetTokens(std::string_view text);
