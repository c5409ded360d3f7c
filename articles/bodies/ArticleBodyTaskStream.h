// The streams of a body retrieval.
//
// ArticleBodyTaskStream receives one article's text (while it arrives for a single
// section, or fed from the temporary file section by section) through the body line
// processor into the folder's message store, with the retrieval's "X-Pelbo-Group"
// line behind the header; files found in it are extracted as they pass.
//
// SectionStream keeps one fetched section of a multi-section article as a record of
// the task's temporary file, lines with their CR LF, until it is parsed;
// HeldSectionStream keeps it in memory while the article holds little.
//
// LiveSectionStream hands the section that is next in line to the article's parse
// thread while it arrives, in pieces of the same text, so that the article is
// decoded as it is received and never goes through the temporary file.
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

class ArticleBodyTaskStream : public BodyTaskStream {
public:
    static constexpr const char* kGroupField = "X-Pelbo-Group";

    // multiSection: the body is joined from several sections (a message/partial header
    // is then not kept as it is); anyFileType: every attached file is saved, whatever
    // its type; flag: the body is handed to the list with the store flag.
    ArticleBodyTaskStream(BodySubTask* owner, bool multiSection, bool anyFileType, bool flag,
                          const std::string& groupName);

    void OnLine(const char* text, bool complete, bool continued, char terminator) override;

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

private:
    BodySubTask* m_owner;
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

    void OnLine(const char* text, bool complete, bool continued, char terminator) override;
    StoreWriter& GetWriter() { return m_writer; }

private:
    StoreWriter m_writer;
    BodySubTask* m_owner;
};

// A section that arrives ahead of its turn, kept in memory (lines with their CR LF)
// instead of the temporary file while the article's held text stays small enough:
// the socket's thread then never writes it to the disk, nor the parse thread reads it
// back.
class HeldSectionStream : public TaskStream {
public:
    // The text is kept in pieces of up to this size, never copied to grow.
    static constexpr size_t kPieceSize = 256u << 10;

    explicit HeldSectionStream(BodySubTask* owner) : m_owner(owner) {}

    void OnLine(const char* text, bool complete, bool continued, char terminator) override;
    std::vector<std::string>& GetText() { return m_pieces; }

private:
    BodySubTask* m_owner;
    std::vector<std::string> m_pieces;
};

class LiveSectionStream : public TaskStream {
public:
    // Text is handed on in pieces of about this size.
    static constexpr size_t kPieceSize = 64u << 10;

    // The stream of one fetch of the owner's live section: what an earlier fetch
    // handed on already is dropped.
    explicit LiveSectionStream(BodySubTask* owner);

    void OnLine(const char* text, bool complete, bool continued, char terminator) override;
    // Hands on what is gathered (the end of the section).
    void Flush();

private:
    BodySubTask* m_owner;
    BodySubTask::LiveFed m_skip;  // handed on by an earlier fetch
    BodySubTask::LiveFed m_seen;  // where this fetch stands
    std::string m_piece;
};
