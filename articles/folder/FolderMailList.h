// A folder's article list as the list that receives mail and digest messages: the
// record and short line of each message made from its header, the row added once the
// message is stored. It opens the list through a view of its own for its lifetime.
#pragma once

#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "sessions/MailTaskStream.h"

class FolderMailList : public MailFolderList {
public:
    // Opens the folder's list; raises what the open raises.
    explicit FolderMailList(FolderId folder);

    FolderId GetFolderId() const override { return m_folder; }
    // Detection is on and digests are not split (the folder's properties hold no
    // such settings); files go to the folder's attachment directory.
    bool GetFolderSettings(BodyFolderSettings& settings) override;
    std::string PrepareMessage(const MsgFields& fields, int kind, FragmentFolderSet* fragments, int storeMode,
                               bool storeAsRead, bool remaining, MailRecord& record, BlkFile*& dataFile) override;
    int32_t AddMessage(int32_t position, uint32_t streamId, MailRecord& record, uint32_t bodyLines) override;
    // The read-marking switch of the folder's properties in force.
    bool MarksRoutedMailRead() override;
    bool HoldsMessageId(const std::string& messageId) override;
    void BeginAppends() override { GetList().BeginAppends(); }
    void CommitAppends() override { GetList().CommitAppends(); }
    void EndAppends() override { GetList().EndAppends(); }

    ArticleList& GetList() const { return *m_view.GetArticleList(); }
    // Settings used in place of those read from the folder.
    void OverrideSettings(const BodyFolderSettings& settings)
    {
        m_settings = settings;
        m_overridden = true;
    }

private:
    FolderId m_folder;
    ArticleListView m_view;
    BodyFolderSettings m_settings;
    bool m_overridden = false;
};

// The opener mail streams use for the folders the filters choose; registered with
// the article lists at start-up.
std::shared_ptr<MailFolderList> OpenMailFolder(FolderId folder);
