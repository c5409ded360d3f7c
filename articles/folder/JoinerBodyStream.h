// The stream that joins the stored texts of several parts into one new message: each
// part's text (the article, without the folder's lines before it) passes through the
// body line processor in turn, so that uuencoded, yEnc and MIME data spread over the
// parts is taken as one body. The header of every part after the first is dropped.
#pragma once

#include "sessions/BodyTaskStream.h"

#include <cstdint>

class ArticleListData;
class BlkFile;
class StoreWriter;

class JoinerBodyStream : public BodyTaskStream {
public:
    // The message is written to writer (not owned), whose index lines take
    // indexLength bytes behind the lead block already reserved in it.
    JoinerBodyStream(StoreWriter* writer, uint32_t indexLength, ArticleListData& data);

    // Feeds the text of the stored message whose chain begins at firstBlock: behind
    // a lead block the range it names, else everything after the index line.
    void FeedStored(BlkFile* file, uint32_t firstBlock);
    // The body ended in the writer (which is then committed).
    bool WasStored() const { return m_stored; }

protected:
    void OnHeaderDone() override {}
    ArticleList* GetArticleList() override;
    bool GetFolderSettings(BodyFolderSettings& settings) override;
    StoreWriter* CreateWriter(const MsgFields& fields, uint32_t& prefixLength) override;
    void OnStored(uint32_t streamId, uint32_t bodyLines) override;
    bool JoinsParts() const override { return true; }

private:
    StoreWriter* m_writer;
    uint32_t m_indexLength;
    char m_buffer[512];
    ArticleListData& m_data;
    bool m_stored = false;
};
