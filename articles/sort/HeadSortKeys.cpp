#include "articles/sort/HeadSortKeys.h"
#include "articles/sort/SortParts.h"

#include "articles/data/ArticleRec.h"
#include "base/Address.h"
#include "base/Arena.h"
#include "base/Endian.h"
#include "base/StringPool.h"
#include "content/ReplyPrefixes.h"
#include "platform/CodePage.h"
#include "platform/LargePages.h"
#include "store/BlkFile.h"
#include "store/BlkFileView.h"
#include "store/ChainFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace headsortkeys {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Lower-cases n bytes of text into out: byte by byte, and under UTF-8 a text beyond
// ASCII by whole characters (case keeps every length).
void LowerInto(const char* text, size_t n, char* out)
{
    const platform::CodePage& page = platform::CodePage::Active();
    bool beyondAscii = false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        beyondAscii = beyondAscii || c >= 0x80;
        out[i] = char(page.ToLower(c));
    }
    if (beyondAscii && page.IsUtf8()) {
        const std::string lowered = page.Lower(std::string_view(text, n));
        memcpy(out, lowered.data(), n);
    }
}

// Copies at most kSortKeyMax bytes of the text, cut between characters, and
// lower-cases them.
void CutAndLower(const char* text, char* out)
{
    const platform::CodePage& page = platform::CodePage::Active();
    size_t n = strnlen(text, kSortKeyMax + 4);
    n = page.CutLength(std::string_view(text, n), kSortKeyMax);
    LowerInto(text, n, out);
    out[n] = '\0';
}

// The author key's ending, from the text the name was taken from.
void FinishAuthorKey(const char* text, char* out)
{
    size_t n = platform::CodePage::Active().CutLength(std::string_view(text, strnlen(text, kSortKeyMax + 4)), kSortKeyMax);
    const char* start = text;
    const char* end = text + n;
    if (start < end && *start == '"')
        ++start;
    while (start < end && IsTrimmed(*start))
        ++start;
    while (end > start && IsTrimmed(end[-1]))
        --end;
    n = size_t(end - start);
    LowerInto(start, n, out);
    out[n] = '\0';
}

// The first address's display name, as the address parser reports it.
class FirstNameHandler : public AddressHandler {
public:
    void OnAddress(const std::string&, const std::string&, const std::string&, const std::string& displayName,
                   const std::string&, int, int) override
    {
        if (!seen)
            name = displayName;
        seen = true;
    }
    std::string name;
    bool seen = false;
};

// Characters of the address grammar's atoms.
constexpr std::array<bool, 256> kAtomChars = [] {
    std::array<bool, 256> atom{};
    for (int c = 0; c < 256; ++c)
        atom[size_t(c)] = c >= 128 || (c > ' ' && c != 127);
    for (const char* p = "\"(),:;<>@[\\]"; *p; ++p)
        atom[static_cast<unsigned char>(*p)] = false;
    return atom;
}();

bool IsAtomChar(unsigned char c) { return kAtomChars[c]; }

// The blanks the address scanner passes over.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Bytes a plain quoted string or comment may hold: no escape, no nesting, no
// control character.
bool IsPlainQuoted(unsigned char c) { return c >= ' ' && c != 127 && c != '\\'; }

// The display name of the plain forms of an author, as the address parser gives it:
// 1 with the name in `name`, 0 when the form has none (the key then comes from the
// whole text), -1 for a form this does not read.
int PlainDisplayName(const char* text, std::string& name)
{
    name.clear();
    const char* p = text;
    auto skipBlanks = [&] {
        while (IsBlank(*p))
            ++p;
    };
    auto atom = [&] {
        const char* start = p;
        while (IsAtomChar(static_cast<unsigned char>(*p)))
            ++p;
        return p > start;
    };
    // The words of a phrase, each a run of atom characters or a quoted string, joined
    // by one blank.
    int words = 0;
    bool lastQuoted = false;
    const char* lastEnd = p;
    skipBlanks();
    for (;;) {
        const char* start = p;
        if (*p == '"') {
            ++p;
            while (*p != '"') {
                if (!IsPlainQuoted(static_cast<unsigned char>(*p)))
                    return -1;
                ++p;
            }
            if (words++)
                name += ' ';
            name.append(start + 1, size_t(p - start - 1));
            ++p;
            lastQuoted = true;
        } else if (atom()) {
            if (words++)
                name += ' ';
            name.append(start, size_t(p - start));
            lastQuoted = false;
        } else {
            break;
        }
        lastEnd = p;
        skipBlanks();
    }
    if (*p == '\0')
        return words == 0 ? 0 : name.empty() ? 0 : 1;
    if (*p == '<') {
        // phrase <local@domain> or <local> with nothing after it.
        ++p;
        if (!atom())
            return -1;
        if (*p == '@') {
            ++p;
            if (!atom())
                return -1;
        }
        if (*p != '>')
            return -1;
        ++p;
        skipBlanks();
        if (*p != '\0')
            return -1;
        return name.empty() ? 0 : 1;
    }
    if (*p == '@' && words == 1 && !lastQuoted && p == lastEnd) {
        // local@domain, alone or with a comment after it.
        ++p;
        if (!atom())
            return -1;
        skipBlanks();
        if (*p == '\0') {
            name.clear();
            return 0;
        }
        if (*p != '(')
            return -1;
        const char* start = ++p;
        while (*p != ')') {
            if (!IsPlainQuoted(static_cast<unsigned char>(*p)) || *p == '(')
                return -1;
            ++p;
        }
        name.assign(start, size_t(p - start));
        ++p;
        skipBlanks();
        if (*p != '\0')
            return -1;
        return name.empty() ? 0 : 1;
    }
    return -1;
}

} // namespace headsortkeys

using namespace headsortkeys;

void MakeSubjectKey(const char* subject, char* out) { CutAndLower(SkipReplyPrefixes(subject), out); }

void MakeAuthorKey(const char* author, bool fullAddress, char* out)
{
    if (fullAddress) {
        FinishAuthorKey(author, out);
        return;
    }
    FirstNameHandler handler;
    ADRSParser parser;
    parser.Parse(author, &handler);
    FinishAuthorKey(handler.name.empty() ? author : handler.name.c_str(), out);
}

bool MakeAuthorKeyPlain(const char* author, bool fullAddress, std::string& scratch, char* out)
{
    if (fullAddress) {
        FinishAuthorKey(author, out);
        return true;
    }
    int found = PlainDisplayName(author, scratch);
    if (found < 0)
        return false;
    FinishAuthorKey(found ? scratch.c_str() : author, out);
    return true;
}

// --- HeadKeyBatch ---

// One thread's share: rows sorted by their first blocks, read a chunk at a time.
struct HeadKeyBatch::Worker {
    static constexpr size_t kChunk = 128;  // blocks read per call
    static constexpr size_t kAhead = 6;    // blocks prefetched ahead of the one read

    Worker(const HeadKeyBatch& batch, const BlkFile::SharedReads& reads, const BlkFileView& view)
        : batch(batch), reads(reads), view(view), B(reads.GetBlockSize()), fileLength(reads.GetLength()),
          arena(std::make_unique<Arena>(256 * 1024)), pool(4096, *arena)
    {
    }

    struct Item {
        uint32_t block;
        uint32_t index;  // into the batch's rows
        uint32_t length; // the record's length, for a second-stage read
    };

    // Makes the keys of items [begin, end) into keys[item.index]. The items come
    // grouped by the part of the file their blocks lie in; each group is put in block
    // order here.
    void Run(Item* begin, Item* end, const char** keys, uint32_t partBlocks)
    {
        auto byBlock = [](const Item& a, const Item& b) {
            return a.block != b.block ? a.block < b.block : a.index < b.index;
        };
        for (Item* part = begin; part < end;) {
            Item* next = part + 1;
            while (next < end && next->block / partBlocks == part->block / partBlocks)
                ++next;
            std::sort(part, next, byBlock);
            part = next;
        }
        std::vector<Item> later;
        ReadStage(begin, end, keys, true, later);
        std::sort(later.begin(), later.end(), [](const Item& a, const Item& b) { return a.block < b.block; });
        ReadStage(later.data(), later.data() + later.size(), keys, false, later);
    }

    // The first stage reads first blocks: an inline record is there whole; another's
    // first data block is read in the second stage. Blocks are looked at in place
    // where the view holds them, and only the others are copied out.
    void ReadStage(Item* begin, Item* end, const char** keys, bool first, std::vector<Item>& later)
    {
        uint32_t blocks[kChunk];
        size_t copied[kChunk];
        const uint8_t* bytes[kChunk];
        bool ok[kChunk];
        for (Item* chunk = begin; chunk < end; chunk += kChunk) {
            size_t n = std::min<size_t>(kChunk, size_t(end - chunk));
            size_t toRead = 0;
            for (size_t i = 0; i < n; ++i) {
                bytes[i] = view.GetBlock(chunk[i].block);
                if (!bytes[i]) {
                    copied[toRead] = i;
                    blocks[toRead++] = chunk[i].block;
                }
            }
            if (toRead > 0) {
                buffer.resize(kChunk * B);
                reads.ReadBlocks(blocks, toRead, buffer.data(), ok);
                for (size_t k = 0; k < toRead; ++k)
                    bytes[copied[k]] = ok[k] ? buffer.data() + k * B : nullptr;
            }
            for (size_t i = 0; i < n; ++i) {
                // The blocks ahead are asked for while this one is read: each is a
                // miss of its own.
                if (i + kAhead < n && bytes[i + kAhead]) {
                    __builtin_prefetch(bytes[i + kAhead]);
                    __builtin_prefetch(bytes[i + kAhead] + 64);
                }
                const uint8_t* block = bytes[i];
                if (!block)
                    continue;
                Item& item = chunk[i];
                if (!first) {
                    keys[item.index] = KeyOf(block, std::min(item.length, B), item.length <= B);
                    continue;
                }
                // A length the file cannot hold belongs to a damaged chain.
                uint32_t length = GetLE32(block);
                if (length >= fileLength)
                    continue;
                if (length <= B - 8)
                    keys[item.index] = KeyOf(block + 8, length, true);
                else
                    later.push_back(Item{chain::Entry(block, 0), item.index, length});
            }
        }
    }

    // The key from the first bytes of a record (whole: the record ends there), or
    // null when those bytes do not hold the whole text of the key's column.
    const char* KeyOf(const uint8_t* data, uint32_t n, bool whole)
    {
        // A lead block before the head line is told by its first word.
        uint32_t at = n >= 32 && GetLE16(data) == 6400 ? 32 : 0;
        // The line's text ends at LF, CR or NUL; its columns are split at TABs.
        auto columnEnd = [&](uint32_t from) {
            while (from < n && data[from] != '\t' && data[from] != '\n' && data[from] != '\r' && data[from] != 0)
                ++from;
            return from;
        };
        uint32_t end = columnEnd(at);
        if (batch.m_kind == Authors) {
            if (end == n && !whole)
                return nullptr;
            if (end == n || data[end] != '\t') {
                at = end = 0;
            } else {
                at = end + 1;
                end = columnEnd(at);
            }
        }
        if (end == n && !whole)
            return nullptr;
        text.assign(reinterpret_cast<const char*>(data) + at, end - at);
        if (batch.m_kind == Subjects)
            MakeSubjectKey(text.c_str(), key);
        else if (!MakeAuthorKeyPlain(text.c_str(), batch.m_fullAddress, scratch, key))
            return nullptr;
        return pool.Intern(key);
    }

    const HeadKeyBatch& batch;
    const BlkFile::SharedReads& reads;
    const BlkFileView& view;
    const uint32_t B;
    const uint64_t fileLength;
    std::unique_ptr<Arena> arena;
    StringPool pool;
    std::vector<uint8_t> buffer;
    std::string text, scratch;
    char key[kSortKeyMax + 1];
};

HeadKeyBatch::HeadKeyBatch(Kind kind, bool fullAddress) : m_kind(kind), m_fullAddress(fullAddress) {}

HeadKeyBatch::~HeadKeyBatch() = default;

std::vector<std::unique_ptr<Arena>> HeadKeyBatch::TakeArenas() { return std::move(m_arenas); }

std::vector<const char*> HeadKeyBatch::Run(BlkFile& file, const ArticleRec* records, const std::vector<uint32_t>& rows,
                                           unsigned threads)
{
    std::vector<const char*> keys(rows.size(), nullptr);
    // What the workers share is made here first: the reply prefixes are read from the
    // settings on first use.
    SkipReplyPrefixes("");
    platform::CodePage::Active();

    BlkFile::SharedReads reads(file);
    if (reads.GetBlockSize() < 64)
        return keys;
    const BlkFileView view(reads);
    const uint32_t B = reads.GetBlockSize();

    // The rows' first blocks grouped by the megabyte of the file they lie in, the
    // parts in the file's order: one pass to count and one to place, where sorting a
    // folder's rows by block would cost as much as reading their heads. Each worker
    // puts its parts in block order. A block past the file's end goes with the last
    // part (it is not read).
    const uint32_t partBlocks = std::max<uint32_t>(1, (1u << 20) / B);
    const size_t parts = size_t(reads.GetLength() / B / partBlocks) + 1;
    auto partOf = [&](uint32_t block) { return std::min<size_t>(block / partBlocks, parts - 1); };
    platform::LargeVector<uint32_t> starts(parts + 1, 0);
    for (uint32_t row : rows)
        if (uint32_t block = records[row].GetStoreBlock())
            ++starts[partOf(block) + 1];
    for (size_t p = 1; p <= parts; ++p)
        starts[p] += starts[p - 1];
    if (starts[parts] == 0)
        return keys;
    platform::LargeVector<Worker::Item> items(starts[parts]);
    for (size_t i = 0; i < rows.size(); ++i)
        if (uint32_t block = records[rows[i]].GetStoreBlock())
            items[starts[partOf(block)]++] = Worker::Item{block, uint32_t(i), 0};
    if (!threads) {
        threads = unsigned(std::min<size_t>(items.size() / kRowsPerThread + 1, kMaxThreads));
        threads = std::min(threads, std::max(1u, std::thread::hardware_concurrency()));
    }
    threads = unsigned(std::min<size_t>(threads, items.size()));

    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.push_back(std::make_unique<Worker>(*this, reads, view));
    auto slice = [&](unsigned t) { return items.data() + items.size() * t / threads; };
    // Each worker writes only its own rows' entries of keys. One that fails leaves its
    // rows to the caller.
    auto work = [&](unsigned t) {
        try {
            workers[t]->Run(slice(t), slice(t + 1), keys.data(), partBlocks);
        } catch (...) {
            for (Worker::Item* item = slice(t); item < slice(t + 1); ++item)
                keys[item->index] = nullptr;
        }
    };
    RunSortParts(threads, work);
    for (std::unique_ptr<Worker>& worker : workers)
        m_arenas.push_back(std::move(worker->arena));
    return keys;
}
