/*
 * Carries a message between a mail stream and the folder's article list: PrepareMessage builds the
 * record and its line from the header fields, and AddMessage later takes that record back, with
 * the stream id, to store the row.
 */
#include "articles/FolderMailList.h"

#include "store/GroupProps.h"

#include <cstring>

FolderMailList::FolderMailList(ArticleListData& data) : m_data(data)
{
    // Read once: later changes to the folder's properties don't reach m_settings.
    GroupPropsBase props(true);
    m_data.GetGroupProps(props, true);
    m_settings.attachmentDir = FolderAttachmentDir(props);
}

bool FolderMailList::GetFolderSettings(BodyFolderSettings& settings)
{
    settings = m_settings;
    return true;
}

std::string FolderMailList::PrepareMessage(const MsgFields& fields, int kind, FragmentFolderSet* fragments,
                                           int /*storeMode*/, bool storeAsRead, bool /*remaining*/,
                                           MailRecord& record, BlkFile*& dataFile)
{
    ArticleRec rec;
    std::string line =
        m_data.MakeRecordFromFields(fields, rec, &dataFile, kind, false, 0, fragments, 0, storeAsRead, false);
    // The record crosses as raw bytes, so both arrays must match in size; AddMessage's copy back
    // relies on this check too.
    static_assert(sizeof record.bytes == sizeof rec.bytes);
    memcpy(record.bytes, rec.bytes, sizeof rec.bytes);
    return line;
}

int32_t FolderMailList::AddMessage(int32_t position, uint32_t streamId, MailRecord& record, uint32_t bodyLines)
{
    ArticleRec rec;
    memcpy(rec.bytes, record.bytes, sizeof rec.bytes);
    return m_data.StoreRecord(position, streamId, rec, int32_t(bodyLines));
}
