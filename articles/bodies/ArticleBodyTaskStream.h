// The streams of a body retrieval.
//
// ArticleBodyTaskStream receives one article's text (while it arrives for a single
// section, or fed from the temporary file section by section) through the body line
// processor into the folder's message store, with the retrieval's "X-Pelbo-Group"
// line behind the header; files found in it are extracted as they pass.
//
// SectionStream keeps one fetched section of a multi-section article as a record of
// the task's temporary file, lines with their CR LF, until it is parsed;
// HeldSectionStream keeps it in memory, as the server sent it, while the article
// holds little.
//
// LiveSectionStream hands the section that is next in line to the article's parse
// thread while it arrives, in pieces of whole lines as the server sent them, so that
// the article is decoded as it is received and never goes through the temporary
// file. Neither splits the text into lines on the socket's thread: the parse thread
// does, once.
#pragma once

#include "articles/bodies/BodyTask.h"
#include "sessions/BodyTaskStream.h"
#include "sessions/TaskStream.h"
#include "store/StoreStream.h"

#include <cstdint>
#include <string>
#include <vector>

class BlkFile;
class BodySubTask;

// Lines counted toward the article's progress, handed to it in batches: a count
// taken per line made the socket's thread and the parse thread take turns at one
// shared counter, which cost the socket's thread more than splitting the lines.
class ProgressBatch {
public:
    static constexpr uint32_t kLines = 256;

    // Lines still in the batch when it goes are not counted: the article's end adds
    // whatever its progress lacks.
    ProgressBatch(BodySubTask* owner, uint32_t weight) : m_owner(owner), m_weight(weight) {}
    ProgressBatch(const ProgressBatch&) = delete;
    ProgressBatch& operator=(const ProgressBatch&) = delete;

    void Add(uint32_t lines = 1)
    {
        m_lines += lines;
        if (m_lines >= kLines)
            Flush();
    }
    void Flush();

private:
    BodySubTask* m_owner;
    uint32_t m_weight;
    uint32_t m_lines = 0;
};

class ArticleBodyTaskStream : public BodyTaskStream {
public:
    static constexpr const char* kGroupField = "X-Pelbo-Group";

    // multiSection: the body is joined from several sections (a message/partial header
    // is then not kept as it is); anyFileType: every attached file is saved, whatever
    // its type; flag: the body is handed to the list with the store flag.
    ArticleBodyTaskStream(BodySubTask* owner, bool multiSection, bool anyFileType, bool flag,
                          const std::string& groupName);

    void OnLine(const char* text, bool complete, bool continued, char terminator) override;
    size_t TakeLines(const char* data, size_t length, bool dotted, uint32_t& lines) override;
    // A block received straight from the socket (an article of one section).
    bool OnReceive(const char* data, size_t length) override;
    // Hands the lines counted since the last batch to the article's progress.
    void FlushProgress() { m_progress.Flush(); }

    const std::string& GetHeaderLine() const { return m_headerLine; }
    bool GetFlag() const { return m_flag; }

protected:
    void OnHeader(const MsgFields& fields) override;
    void OnHeaderDone() override;
    void OnBodyLine(const char* text, uint32_t length) override;
    ArticleList* GetArticleList() override;
    bool GetFolderSettings(BodyFolderSettings& settings) override;
    StoreWriter* CreateWriter(const MsgFields& fields, uint32_t& prefixLength) override;
    void OnStored(uint32_t streamId, uint32_t bodyLines) override;
    bool JoinsParts() const override { return m_multiSection; }

private:
    BodySubTask* m_owner;
    ProgressBatch m_progress;
    bool m_multiSection;
    bool m_flag;
    std::string m_headerLine;
    // The next text written is the article's own header block.
    bool m_headerNext = false;
};

// The article's own header without its "X-Pelbo-Group" fields (continuation lines
// included), so that the retrieval's line is the only one.
std::string DropGroupFields(const char* header, uint32_t length);

class SectionStream : public TaskStream {
public:
    SectionStream(BodySubTask* owner, BlkFile* file);

    bool OnReceive(const char* data, size_t length) override;
    void OnLine(const char* text, bool complete, bool continued, char terminator) override;
    StoreWriter& GetWriter() { return m_writer; }

private:
    StoreWriter m_writer;
    BodySubTask* m_owner;
    ProgressBatch m_progress;
};

// A section that arrives ahead of its turn, kept in memory instead of the temporary
// file while the article's held text stays small enough: the socket's thread then
// never writes it to the disk, nor the parse thread reads it back. The text is kept
// as the server sent it (its end line included, dots and CRs as they came): the
// socket's thread, which serves every connection, only finds its end, and the parse
// thread splits it into lines as it feeds it (dotted).
class HeldSectionStream : public TaskStream {
public:
    // The text is kept in pieces of this size, never copied to grow; a piece takes
    // received bytes while it has at least kMinRoom left.
    static constexpr size_t kPieceSize = 256u << 10;
    static constexpr size_t kMinRoom = 16u << 10;

    explicit HeldSectionStream(BodySubTask* owner) : m_owner(owner), m_progress(owner, 10) {}

    bool OnReceive(const char* data, size_t length) override;
    // Where received bytes go next (at least kMinRoom of them): the socket receives
    // straight into the pieces. ReceivedInRoom takes the length bytes put there.
    char* ReceiveRoom(size_t& size) override;
    bool ReceivedInRoom(size_t length) override;
    size_t UnusedTail() const override { return m_rest; }
    // The section's text (taken once received whole); none when it has no line
    // before its end line.
    std::vector<TextPiece>& GetText();

private:
    BodySubTask* m_owner;
    ProgressBatch m_progress;
    DataEndFinder m_end;
    uint64_t m_lines = 0;
    size_t m_rest = 0;  // received behind the end line
    std::vector<TextPiece> m_pieces;
};

class LiveSectionStream : public TaskStream {
public:
    // Text is handed on in pieces of about this size, received into pieces of the
    // held sections' size (so that either kind is used again for the other), while
    // kMinRoom is left.
    static constexpr size_t kPieceSize = 64u << 10;
    static constexpr size_t kMinRoom = 16u << 10;

    // The stream of one fetch of the owner's live section: what an earlier fetch
    // handed on already is dropped.
    explicit LiveSectionStream(BodySubTask* owner);

    // Keeps the received text as it came (dotted, without the end line) and hands on
    // whole lines; the parse thread splits them.
    bool OnReceive(const char* data, size_t length) override;
    // Where received bytes go next (at least kMinRoom of them): the socket receives
    // straight into the piece. ReceivedInRoom takes the length bytes put there.
    char* ReceiveRoom(size_t& size) override;
    bool ReceivedInRoom(size_t length) override;
    size_t UnusedTail() const override { return m_rest; }
    // Hands on what is gathered (the end of the section).
    void Flush();

private:
    // Whether the line that begins now goes to the parse thread (an earlier fetch did
    // not hand it on).
    bool HandsOnNextLine() const;

    BodySubTask* m_owner;
    ProgressBatch m_progress;
    DataEndFinder m_end;
    BodySubTask::LiveFed m_skip; // handed on by an earlier fetch
    BodySubTask::LiveFed m_seen; // where this fetch stands
    bool m_handOn = true;        // the current line goes on
    // The text kept, m_complete bytes of it whole lines.
    TextPiece m_piece;
    size_t m_complete = 0;
    size_t m_rest = 0;  // received behind the end line
};
