/*
 * Delivers received messages into one folder through a view held open as long as the object lives.
 * PrepareMessage turns the header fields into a record and a line, and AddMessage later adds the
 * row from that same record, which travels between the two calls as raw bytes. OpenMailFolder
 * gives null where the constructor would throw a standard exception.
 */
#include "articles/folder/FolderMailList.h"

#include "base/Hash.h"
#include "base/XError.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"

#include <cstring>

FolderMailList::FolderMailList(FolderId folder) : m_folder(folder), m_view(ArticleList::MakeKey(folder), true, false)
{
    // GetList dereferences the view's list without a check, so no object may exist without an
    // opened one.
    if (!m_view.HasOpened())
        throw XError(0, -1, "The folder could not be opened.");
}

bool FolderMailList::GetFolderSettings(BodyFolderSettings& settings)
{
    if (m_overridden) {
        settings = m_settings;
        return true;
    }
    GroupPropsBase props(true);
    GetList().GetGroupProps(props, true);
    // Starts from the defaults, so nothing the caller left in settings survives; only the
    // attachment directory is then taken from the folder.
    settings = BodyFolderSettings();
    settings.attachmentDir = FolderAttachmentDir(props);
    return true;
}

bool FolderMailList::MarksRoutedMailRead()
{
    // The second read-marking switch of the folder's properties (the record's byte 632).
    constexpr size_t kRoutedReadSwitch = 632;
    GroupPropsBase props(true);
    GetList().GetGroupProps(props, true);
    return props.Get16(kRoutedReadSwitch) != 0;
}

std::string FolderMailList::PrepareMessage(const MsgFields& fields, int kind, FragmentFolderSet* fragments,
                                           int /*storeMode*/, bool storeAsRead, bool /*remaining*/,
                                           MailRecord& record, BlkFile*& dataFile)
{
    ArticleRec rec;
    std::string line =
        GetList().PrepareMessage(fields, rec, &dataFile, kind, false, 0, fragments, 0, storeAsRead, false);
    static_assert(sizeof record.bytes == sizeof rec.bytes);
    memcpy(record.bytes, rec.bytes, sizeof rec.bytes);
    return line;
}

int32_t FolderMailList::AddMessage(int32_t position, uint32_t streamId, MailRecord& record, uint32_t bodyLines)
{
    ArticleRec rec;
    memcpy(rec.bytes, record.bytes, sizeof rec.bytes);
    return GetList().AddMessage(position, streamId, rec, int32_t(bodyLines));
}

bool FolderMailList::HoldsMessageId(const std::string& messageId)
{
    ArticleList& list = GetList();
    // Held through the whole scan, because a row number must mean the same record in ReadRecord
    // and in GetMsgId.
    ArticleListLock lock(list);
    ArticleListData* data = list.GetData();
    if (!data)
        return false;
    // The records' hashes rule out nearly every row before a stored header is read.
    const int32_t hash = HashStringPrime(messageId.c_str());
    ArticleRec record;
    // Different ids can share a hash, so a hash match only earns the row a comparison with its
    // full id, which decides.
    for (int32_t row = 0, n = data->GetRowCount(); row < n; ++row)
        if (data->ReadRecord(row, record) && record.GetMsgIdHash() == hash && data->GetMsgId(row) == messageId)
            return true;
    return false;
}

std::shared_ptr<MailFolderList> OpenMailFolder(FolderId folder)
{
    // Only a folder of the folder tree: a list opened for any other id would make
    // files for a folder nobody can see.
    {
        // Covers the lookup alone and is released before the list is opened.
        CritSectLock lock(GetFolderMgr()->GetLock());
        if (!GetFolderMgr()->FindRec(folder))
            return nullptr;
    }
    try {
        return std::make_shared<FolderMailList>(folder);
    } catch (const std::exception&) {
        return nullptr;
    }
}
