// The small windows of the message operations of a folder's list: the dialog that
// asks where all attachments of the selected messages are saved, the batch that
// takes rows of the Trash back to their folders under one progress window, and the
// progress window of a look-up of a message by its Message-ID.
//
// Every progress window here is hidden, and the other windows enabled again, by the
// destructor of its owner, so an operation that throws leaves no window disabled.
#pragma once

#include "base/BitSet.h"
#include "store/Document.h"
#include "store/FolderServices.h"
#include "ui/ProgressDlg.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ArticleList;
class ListSet;

// Where all attachments of the selected messages are saved ([Directories]
// SaveAllAttachments, the user's documents folder while that is empty), and whether
// the saved attachments are replaced in the messages by a note (check box 8703).
class SaveAllAttachmentsDlg : public FDialog {
public:
    enum {
        ID_DIRECTORY = 8700,
        ID_DIRECTORY_LABEL = 8701,
        ID_BROWSE = 8702,
        ID_SAVE_OPTION = 8703,
    };
    static constexpr int kHelpId = 20601;
    static constexpr uint32_t kMissingFolderQuestion = 11112;
    static constexpr uint32_t kBrowseTitle = 12247;

    // saveOption: the initial state of check box 8703.
    explicit SaveAllAttachmentsDlg(bool saveOption);

    bool TransferDataToWindow() override;
    // A folder that does not exist is offered to be made (question 11112); No keeps
    // the dialog open.
    bool Validate() override;
    bool TransferDataFromWindow() override;

    // The folder chosen, as a full path (the documents folder for an empty field).
    const std::string& GetDirectory() const { return m_directory; }
    bool GetSaveOption() const { return m_saveOption; }

    // The Browse button: a folder chooser that starts at the folder in the field; the
    // chosen folder replaces the field's text.
    void OnBrowse(wxCommandEvent& event);

protected:
    // Runs the folder chooser: its closing id (5100 OK) and, on OK, the chosen path.
    virtual int RunFolderChooser(const std::string& start, std::string& chosen);

private:
    std::string m_directory;
    bool m_saveOption;

    wxDECLARE_EVENT_TABLE();
};

// Sets up the directory field 8700 with its note 8701 and the base folder for
// relative names. A plain edit stands in for the file-name field the options pages
// will bring; this is the one place to change then.
void SetupDirectoryField(wxWindow* window, int editId, int labelId, uint32_t missingQuestionId,
                         const std::string& baseDirectory);

// Rows of the Trash going back to the folders they were deleted from: one group per
// former folder (-1 for rows that name none), each moved with one transfer, under
// one progress window over the main window.
class RestoreBatch {
public:
    static constexpr int kHelpId = 20259;

    RestoreBatch(ArticleList& list, uint32_t rowCount);
    // Hides and destroys the progress window and drops the groups (Finish).
    ~RestoreBatch();
    RestoreBatch(const RestoreBatch&) = delete;
    RestoreBatch& operator=(const RestoreBatch&) = delete;

    void AddRow(int32_t row, FolderId folder);
    // Shows the progress window when more than one row takes part, then moves each
    // group back in table order until the window is cancelled. True unless the
    // window was cancelled.
    bool Run(uint32_t rowCount);
    void Finish();

    // The folders of the groups in table order.
    std::vector<FolderId> GetFolders() const;
    ProgressDlg* GetProgress() const { return m_progress.get(); }

private:
    struct Group {
        FolderId folder;
        std::unique_ptr<ListSet> rows;
        Group* next = nullptr;
    };
    Group* FindOrAdd(FolderId folder);
    template <class Visit>
    void ForEachGroup(Visit visit) const;

    ArticleList& m_list;
    std::vector<Group*> m_buckets;
    uint32_t m_count = 0;
    bool m_growable = true;
    std::unique_ptr<ProgressDlg> m_progress;
};

// The progress window of a search for a message by its Message-ID over the folders:
// shown at once (no gauge, Cancel), each folder's search a step.
class MsgIdLookupProgress {
public:
    static constexpr int kHelpId = 20659;
    static constexpr uint32_t kTitle = 10596;
    static constexpr uint32_t kFolderText = 10525;

    // Searches a folder's list for the Message-ID: the message's key, empty when not
    // there.
    using FolderSearch = std::function<DocKey(FolderId folder, const std::string& msgId)>;

    // mode 0 newsgroup folders only, 1 the other folders, 2 every folder; the folder
    // of listKey was searched before and is passed over.
    MsgIdLookupProgress(const DocKey& listKey, const std::string& msgId, int mode, FolderSearch search);
    ~MsgIdLookupProgress();
    MsgIdLookupProgress(const MsgIdLookupProgress&) = delete;
    MsgIdLookupProgress& operator=(const MsgIdLookupProgress&) = delete;

    // One folder of the enumeration: nothing once found or cancelled, or when the
    // folder's kind does not suit the mode.
    void FindInFolderStep(FolderId folder);
    const DocKey& GetFoundKey() const { return m_found; }
    bool IsCancelled() const { return m_progress && m_progress->IsCancelled(); }
    ProgressDlg* GetProgress() const { return m_progress.get(); }

private:
    DocKey m_listKey;
    std::string m_msgId;
    int m_mode;
    FolderSearch m_search;
    DocKey m_found;
    std::unique_ptr<ProgressDlg> m_progress;
};
