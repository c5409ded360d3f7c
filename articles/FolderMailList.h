// A folder's data as the list that receives mail and digest messages: the record and
// short line of each message made from its header, the row appended once the message
// is stored. Until the article list document serves mail streams itself, this is what
// they file into; the caller holds the folder's lock.
#pragma once

#include "articles/ArticleListData.h"
#include "sessions/MailTaskStream.h"

class FolderMailList : public MailFolderList {
public:
    // The settings start from the folder's properties (its attachment directory);
    // detection is on, digest splitting off.
    explicit FolderMailList(ArticleListData& data);

    FolderId GetFolderId() const override { return m_data.GetFolderId(); }
    bool GetFolderSettings(BodyFolderSettings& settings) override;
    std::string PrepareMessage(const MsgFields& fields, int kind, FragmentFolderSet* fragments, int storeMode,
                               bool storeAsRead, bool remaining, MailRecord& record, BlkFile*& dataFile) override;
    int32_t AddMessage(int32_t position, uint32_t streamId, MailRecord& record, uint32_t bodyLines) override;

    BodyFolderSettings& Settings() { return m_settings; }

private:
    ArticleListData& m_data;
    BodyFolderSettings m_settings;
};
