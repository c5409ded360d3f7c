// NZB files (the published NZB 0.9 XML format): one `file` element per posted file,
// with its poster, subject, date, newsgroups and the Message-IDs of its segments.
//
// Reading: LoadNzbDocument recognises the file, asks the user about a file that does
// not look like NZB or is too large for memory, and parses it with libxml2's push
// parser into a document; WalkNzbDocument then hands the `file` elements to a sink
// (the import's entries, the export's append step). Only what this code names of the
// format is read; everything else is ignored.
//
// What a file may hold is checked before it reaches a row or a server: a segment's
// Message-ID is trimmed and dropped when it holds a blank or control byte, DEL, '<',
// '>' or bytes that are not UTF-8, or when it is longer than a server takes
// (kNzbMaxMessageId with its brackets; it is sent in an ARTICLE command); only
// segment numbers 1 to kNzbMaxPart
// are kept; a group name only when it is printable ASCII without blanks or ','.
// Whatever the walk leaves out it tells its sink (NzbSkip), so that an import says
// what it dropped and an append refuses to drop anything. Numbers are read as C's
// atol does, held to 32 bits. Subjects and posters are kept as the file's UTF-8, so
// that every character survives to the row.
//
// A file that is not well-formed XML is parsed on in libxml2's recovery: the first
// error (its line and column) is reported, and what the recovery read is used only
// when the user agrees (an import) and never to rewrite the file (an append). The
// recovery drops what it cannot read (a character reference to NUL, a control byte,
// an entity it cannot resolve) and keeps the rest: a Message-ID from a segment the
// parser met a fault in is not the one the file names, and is left out
// (MessageIdDamaged) rather than sent as the recovery left it.
//
// Writing: NzbWriter writes `file` elements in the program's own layout (UTF-8,
// tab-indented, CR LF line ends), NzbWriter::WriteHead and WriteTail the frame.
#pragma once

#include "base/Arena.h"
#include "base/BitSet.h"
#include "base/StringPool.h"
#include "articles/bodies/NzbSegment.h"

#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

typedef struct _xmlDoc xmlDoc;
class ProgressDlg;

// The highest part number a multi-part row can hold.
inline constexpr int32_t kNzbMaxPart = 8000;
// The longest Message-ID a news server takes, angle brackets included.
inline constexpr size_t kNzbMaxMessageId = 250;
// The progress dialog's two text lines and the strings of its layout.
inline constexpr int kNzbProgressLine1 = 7790;
inline constexpr int kNzbProgressLine2 = 7791;

// A libxml2 document, freed with its holder.
struct NzbDocFree {
    void operator()(xmlDoc* doc) const;
};
using NzbDocument = std::unique_ptr<xmlDoc, NzbDocFree>;

// The progress of an import or export: 64-bit counts shown on the 32-bit gauge of a
// progress dialog (none: counted only). Tests derive to cancel at a chosen point.
class NzbProgress {
public:
    explicit NzbProgress(ProgressDlg* dialog = nullptr) : m_dialog(dialog) {}
    virtual ~NzbProgress() = default;
    NzbProgress(const NzbProgress&) = delete;
    NzbProgress& operator=(const NzbProgress&) = delete;

    ProgressDlg* GetDialog() const { return m_dialog; }
    // Shown (brought to the front) and whether it is.
    void Show();
    bool IsShown() const;
    void SetRange(uint64_t range);
    void SetPosition(uint64_t position);
    void Advance(uint64_t delta);
    uint64_t GetPosition() const { return m_position; }
    virtual bool IsCancelled() const;
    // The first and second text lines (the second fitted to its control).
    void SetLines(const std::string& first, const std::string& second);
    // A string of the dialog's layout; empty without a dialog or such a string.
    std::string LayoutString(int id) const;

private:
    void Update();

    ProgressDlg* m_dialog;
    uint64_t m_range = 1;
    uint64_t m_position = 0;
};

// The text of a layout string that is a format of the given number of integer
// arguments ("%d", "%u", "%i", each possibly with flags and width), or a built-in
// fallback when it takes anything else: the layout's text never decides what is
// read from the arguments.
std::string FormatLayoutCounts(const std::string& format, const char* fallback, uint64_t a, uint64_t b);
std::string FormatLayoutCount(const std::string& format, const char* fallback, uint64_t a);
std::string FormatLayoutText(const std::string& format, const char* fallback, const std::string& a);
std::string FormatLayoutTexts(const std::string& format, const char* fallback, const std::string& a,
                              const std::string& b);

// ---- recognising and loading ----------------------------------------------------

struct NzbRecognition {
    bool isNzb = false;
    // Where parsing starts: after line 1 when that line neither matched nor began
    // with '<' (a byte-order mark before the declaration), else 0.
    uint64_t parseStart = 0;
};
// Reads up to 10 lines of up to 1023 characters from the start; a line that is
// longer, or whose read reaches the end of the input, ends the search unexamined.
// A line holding "<nzb" or "<NZB" up to a '>' makes the input NZB.
NzbRecognition RecogniseNzb(std::istream& in);

// What LoadNzbDocument ends with.
enum : int {
    kNzbLoadRead = 5103,    // read (the holder has a document when it was well-formed)
    kNzbLoadSkip = 5104,    // the user said No: skip the file
    kNzbLoadCancel = 5101,  // the file cannot be opened, or the user chose Cancel
};

// The bytes a document of a file may take before the user is asked: a third of what
// the process can still take (memory and swap available, the address-space limit).
uint64_t NzbMemoryLimit();

// A file that is not well-formed XML: where the parser first met a fault (line and
// column in the file, from 1) and its words, and what its recovery read.
struct NzbParseProblem {
    bool found = false;
    int line = 0;
    int column = 0;
    std::string text;
    NzbDocument recovered;
};

// Loads the file: asks with 13736 when it does not look like NZB and with 13687 when
// it is larger than NzbMemoryLimit (Yes, No and, when allowCancel, Cancel), reports a
// file that cannot be opened (11286), and parses it in 64 KiB chunks without network
// access, entity expansion or DTD loading. size gets the file's size. The progress
// advances by the bytes read and may cancel the parse. Throws XError 0x027E8595 when
// the parser cannot be made.
//
// A file that is not well-formed: without `problem`, the user is asked (13693, naming
// the place) whether to keep what the recovery read: Yes puts it in the holder, No
// skips the file, Cancel ends. With `problem`, nothing is asked: the holder stays
// empty and the problem tells where (the caller reports it).
int LoadNzbDocument(const std::string& path, bool allowCancel, NzbDocument& holder, NzbProgress* progress,
                    uint64_t& size, NzbParseProblem* problem = nullptr);
// The parse alone, from the stream's position (tests and the fuzz target): the
// document when the input is well-formed; otherwise none, and the problem (when
// given) says where and holds what the recovery read. firstLine is the line of the
// file the stream starts at.
NzbDocument ParseNzbStream(std::istream& in, NzbProgress* progress, NzbParseProblem* problem = nullptr,
                           int firstLine = 1);

// ---- the walk over `file` elements ----------------------------------------------

// What a walk leaves out. Each is told to the sink with the line of its element.
enum class NzbSkip {
    FileAttributes,   // a `file` element without subject, poster or date
    SegmentFields,    // a `segment` without bytes, number or text
    SegmentNumber,    // a segment number outside 1 to kNzbMaxPart
    MessageIdLength,  // a Message-ID longer than kNzbMaxMessageId
    MessageIdText,    // a Message-ID holding a blank, control byte, DEL, '<', '>' or no UTF-8
    GroupName,        // a `group` whose name is no newsgroup name
    MessageIdDamaged, // a Message-ID the recovery of a damaged file could not read as written
};
inline constexpr size_t kNzbSkipKinds = 7;

// What a walk left out, counted by kind, and the first of it.
struct NzbSkips {
    uint64_t counts[kNzbSkipKinds] = {};
    bool any = false;
    NzbSkip firstKind = NzbSkip::FileAttributes;
    long firstLine = 0;

    void Add(NzbSkip kind, long line);
    uint64_t Total() const;
};

// The words for a kind of what a walk leaves out ("a Message-ID longer than 250
// bytes"), and the list of what was left out, one kind a line with its count.
std::string NzbSkipText(NzbSkip kind);
std::string NzbSkipsText(const NzbSkips& skips);

// Receives the elements of a walk, in document order. Texts are UTF-8.
class NzbWalkSink {
public:
    virtual ~NzbWalkSink() = default;
    virtual void BeginFile(const std::string& subject, const std::string& poster, int32_t date) = 0;
    virtual void BeginGroups() {}
    virtual void Group(const std::string& name) = 0;
    virtual void EndGroups() {}
    virtual void BeginSegments() {}
    virtual void Segment(int32_t number, uint32_t bytes, const std::string& msgId) = 0;
    virtual void EndSegments() {}
    virtual void EndFile() = 0;
    // Something of the file left out, with its element's line.
    virtual void Skipped(NzbSkip /*kind*/, long /*line*/) {}
    // After each child of the root, whatever its name.
    virtual void AfterRootChild() {}
    // True ends the walk (cancelled, or the output failed).
    virtual bool Stop() { return false; }
};

// The root's child nodes (0 when the root is not "nzb" in any case).
uint32_t CountNzbRootChildren(xmlDoc* doc);
// Whether the document's root is "nzb" (in any case).
bool IsNzbDocument(xmlDoc* doc);
void WalkNzbDocument(xmlDoc* doc, NzbWalkSink& sink);
// What a walk of the document would leave out.
void FindNzbSkips(xmlDoc* doc, NzbSkips& skips);

// The checks of the walk, for the fuzz target and the tests.
// The Message-ID text as kept (trimmed), empty when it is refused.
std::string CleanNzbMessageId(std::string_view text);
bool IsValidNzbGroup(std::string_view name);

// ---- imported entries -------------------------------------------------------------

struct NzbFolderInfo;

// One `file` element as imported. Texts point into the import data.
class NzbFileEntry {
public:
    NzbFileEntry(const char* subject, const char* poster, int32_t date);

    void AddGroup(const char* name) { groups.push_back(name); }
    // The first segment of a number wins; the others are dropped.
    void AddSegment(int32_t number, uint32_t bytes, const char* msgId);
    bool HasSegments() const { return !segments.empty(); }

    const char* subject;
    const char* poster;
    int32_t date;
    uint64_t totalBytes = 0;
    int32_t highestNumber = 0;
    BitSet numbersSeen;
    std::vector<const char*> groups;
    std::vector<NzbSegment> segments;
    // Where the entry goes: resolved by the import (none until then).
    NzbFolderInfo* folderInfo = nullptr;
};

// Everything one import reads: the paths taken in, the entries in reading order, and
// the arena and string pool that hold their texts (subjects and Message-IDs in the
// arena, posters and group names interned).
class NzbImportData {
public:
    NzbImportData();
    NzbImportData(const NzbImportData&) = delete;
    NzbImportData& operator=(const NzbImportData&) = delete;

    // False for a path this import has taken in already.
    bool TakePath(const std::string& path);
    // Reads the document's `file` elements into entries (those without a segment are
    // dropped); the progress advances by step after each child of the root. The
    // number of entries added; skips (when given) gets what the walk left out.
    size_t ReadEntries(xmlDoc* doc, NzbProgress* progress, uint64_t step, NzbSkips* skips = nullptr);

    std::deque<NzbFileEntry>& Entries() { return m_entries; }
    const std::deque<NzbFileEntry>& Entries() const { return m_entries; }
    Arena& GetArena() { return m_arena; }
    StringPool& GetPool() { return m_pool; }

private:
    Arena m_arena;
    StringPool m_pool;
    std::set<std::string> m_paths;
    std::deque<NzbFileEntry> m_entries;
};

// ---- writing ----------------------------------------------------------------------

// Writes `file` elements. Texts given to it are UTF-8 (NzbTextFromAnsi converts the
// program's text); what XML cannot carry is dropped (control characters) or replaced
// (a malformed sequence becomes U+FFFD), so the file is always well-formed.
class NzbWriter {
public:
    // announced: the number of elements for the progress texts (0: none); step: the
    // progress after each element.
    NzbWriter(std::ostream& out, uint32_t announced, NzbProgress* progress, uint64_t step);

    // Lines 1 to 3 (declaration, document type, root start) and the root's end.
    static void WriteHead(std::ostream& out);
    static void WriteTail(std::ostream& out);

    void BeginFile(const std::string& subject, const std::string& poster, int32_t date);
    void BeginGroups();
    void WriteGroup(const std::string& name);
    void EndGroups();
    void BeginSegments();
    // The Message-ID without one leading '<' and one trailing '>'.
    void WriteSegment(uint32_t bytes, uint32_t number, const std::string& msgId);
    void EndSegments();
    void EndFile();

    std::ostream& Stream() { return m_out; }

private:
    std::ostream& m_out;
    uint32_t m_announced;
    NzbProgress* m_progress;
    uint64_t m_step;
    uint32_t m_counter = 0;
};

// Writes every element of a walk again through a writer (the export's append step
// copies the old file's elements this way); the walk stops once the output failed.
class NzbCopySink : public NzbWalkSink {
public:
    explicit NzbCopySink(NzbWriter& writer) : m_writer(writer) {}
    void BeginFile(const std::string& subject, const std::string& poster, int32_t date) override
    {
        m_writer.BeginFile(subject, poster, date);
    }
    void BeginGroups() override { m_writer.BeginGroups(); }
    void Group(const std::string& name) override { m_writer.WriteGroup(name); }
    void EndGroups() override { m_writer.EndGroups(); }
    void BeginSegments() override { m_writer.BeginSegments(); }
    void Segment(int32_t number, uint32_t bytes, const std::string& msgId) override
    {
        m_writer.WriteSegment(bytes, uint32_t(number), msgId);
    }
    void EndSegments() override { m_writer.EndSegments(); }
    void EndFile() override { m_writer.EndFile(); }
    bool Stop() override { return !m_writer.Stream(); }

private:
    NzbWriter& m_writer;
};

// The program's text (the ANSI code page) as UTF-8.
std::string NzbTextFromAnsi(std::string_view text);
// UTF-8 as the writer puts it into the file, escapes aside: C0 controls dropped, a
// malformed sequence and the characters XML excludes (U+FFFE, U+FFFF) as U+FFFD.
std::string NzbCleanUtf8(std::string_view text);
