// The body line processor with a store behind it: every receiver that keeps messages
// (article bodies, joined binaries, imported and fetched mail) writes the message it
// understands into a folder's data file through a store writer, and keeps the
// message's part list, which goes behind the text when the message ends.
//
// A stored message, in the order it is written: the 32-byte lead block (filled at the
// end with the part table's place), the text the derived class writes before the
// header (its short header line), the received header, the empty line, the body
// lines, then the part entries. Positions in the entries count from the message's
// start.
#pragma once

#include "content/Attachment.h"
#include "sessions/BodyLineProcessor.h"

#include <cstdint>
#include <string>

class BlkFile;
class StoreWriter;

class BodyTaskStream : public BodyTaskStreamBase {
public:
    BodyTaskStream(bool keepPartialHeader, bool extractAttachments, bool saveAnyFileType, bool ownsWriter,
                   bool controlLineEnds = false);
    ~BodyTaskStream() override;

    AttachmentList& GetAttachments() { return m_parts; }
    // ConsumePlain with the new blocks of the message written to the disk in runs
    // (a body is written one small block after another at the file's end); a failed
    // run raises its write error as a block written at once would. dotted: the text
    // is a server's, as received, with the dot rules (AtDataStart before it).
    void ConsumeInRuns(const char* text, size_t length, bool dotted = false);
    StoreWriter* GetWriter() const { return m_writer; }

protected:
    void OnHeader(const MsgFields& fields) override;
    void OnHeaderDone() override {}
    void OnEnd(uint32_t bodyLines) override;
    void OnRestart() override;
    uint32_t GetPosition() override;
    void OnBodyLine(const char* text, uint32_t length) override;
    void TruncateTo(uint32_t position) override;

    // Opens the writer of the message that begins (or returns null to store
    // nothing), called once per message at the end of its header, and reports how
    // much it wrote before the header.
    virtual StoreWriter* CreateWriter(const MsgFields& fields, uint32_t& prefixLength) = 0;
    // The message was committed under its stream id (its first block).
    virtual void OnStored(uint32_t streamId, uint32_t bodyLines) = 0;

    // Opens a new message on the file and reserves its lead block.
    static StoreWriter* OpenWriter(BlkFile* file);
    // The same, then the text every stored message of the folder begins with; its
    // length goes to prefixLength.
    static StoreWriter* OpenWriter(BlkFile* file, const std::string& prefix, uint32_t& prefixLength);

    // The folder a copied message came from; written into the lead block.
    uint32_t m_formerFolder = 0;

private:
    void DropWriter();

    AttachmentList m_parts;
    StoreWriter* m_writer = nullptr;
    uint32_t m_prefixLength = 0;
    uint32_t m_headerStart = 0;
    bool m_ownsWriter;
    // The writer committed its text once to cut it back: the record exists and is
    // freed when the message is dropped before its final commit.
    bool m_cutBack = false;
};
