/*
 * Holds the windows behind three message operations: choosing a folder for attachments, moving
 * Trash rows back, and looking for a Message-ID. The attachment dialog checks the directory in
 * Validate and resolves it again the same way in TransferDataFromWindow, so both must go through
 * FieldDirectory. RestoreBatch collects rows with AddRow into a chained hash table keyed by
 * folder, then Run makes one transfer per group. MsgIdLookupProgress is driven from outside, one
 * folder per call, and keeps the first key found. The last two own their progress window and poll
 * it for cancelling between steps.
 */
#include "articles/ui/ArticleOpDialogs.h"

#include "articles/Article.h"
#include "articles/ArticleList.h"
#include "base/ChainedHash.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/Path.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "ui/Idle.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/lists/ListSet.h"

#include <wx/app.h>
#include <wx/dirdlg.h>

namespace articleopdialogs {

wxWindow* MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// The full path a directory field names: relative names lie below the base folder.
std::string FieldDirectory(const std::string& text, const std::string& base)
{
    // Empty text comes back empty, so callers have to treat it before they use the result as a
    // path.
    if (text.empty() || text[0] == '/')
        return text;
    // The plain concatenation relies on NormalizeDirectory to end the base with a separator: with
    // the base /docs/ the text mail gives /docs/mail.
    return NormalizeDirectory(base.c_str()) + text;
}

} // namespace articleopdialogs

// ---- SaveAllAttachmentsDlg ---------------------------------------------------------

wxBEGIN_EVENT_TABLE(SaveAllAttachmentsDlg, FDialog)
    EVT_BUTTON(SaveAllAttachmentsDlg::ID_BROWSE, SaveAllAttachmentsDlg::OnBrowse)
wxEND_EVENT_TABLE()

void SetupDirectoryField(wxWindow* window, int editId, int labelId, uint32_t missingQuestionId,
                         const std::string& baseDirectory)
{
    // The plain edit takes the text; the note and the question belong to the file-name
    // field that replaces it, which shows where a relative name leads and offers to
    // make a missing folder (SaveAllAttachmentsDlg::Validate does that meanwhile).
    (void)labelId;
    (void)missingQuestionId;
    (void)baseDirectory;
    SetupEdit(window, editId, false, true, 259);
}

SaveAllAttachmentsDlg::SaveAllAttachmentsDlg(bool saveOption)
    : FDialog(nullptr, "DLG_SAVEALLATTACHMENTS", kHelpId), m_saveOption(saveOption)
{
    SetupDirectoryField(this, ID_DIRECTORY, ID_DIRECTORY_LABEL, kMissingFolderQuestion, MyDocumentsPath());
}

bool SaveAllAttachmentsDlg::TransferDataToWindow()
{
    std::string directory = GetParamString(PRM_Directories_SaveAllAttachments);
    if (directory.empty())
        directory = MyDocumentsPath();
    SetControlText(ID_DIRECTORY, directory);
    SetCheck(ID_SAVE_OPTION, m_saveOption);
    return true;
}

bool SaveAllAttachmentsDlg::Validate()
{
    const std::string text = GetControlTextTrimmed(ID_DIRECTORY, true);
    // An empty field passes unchecked because TransferDataFromWindow turns it into the documents
    // folder.
    if (text.empty())
        return true;
    const std::string path = articleopdialogs::FieldDirectory(text, MyDocumentsPath());
    // Any result other than 2 leads to the question below.
    if (Path::Exists(path.c_str()) == 2)
        return true;
    if (MessageBoxMsg(this, wxYES_NO | wxICON_QUESTION, 0, kMissingFolderQuestion, path.c_str()) !=
        ID_RESULT_YES) {
        FocusControl(ID_DIRECTORY);
        return false;
    }
    // The dialog may close only when the whole path could be made; otherwise the message names the
    // path and the focus returns to the field.
    if (CreateDirectoryTree(path))
        return true;
    MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, 11579, path.c_str());
    FocusControl(ID_DIRECTORY);
    return false;
}

bool SaveAllAttachmentsDlg::TransferDataFromWindow()
{
    // The setting keeps the text as typed; the saves get the folder it names, the one
    // Validate checked: an empty field is the documents folder and a relative name
    // lies below it, never below the program's working directory.
    const std::string text = GetControlTextTrimmed(ID_DIRECTORY, true);
    SetParamString(PRM_Directories_SaveAllAttachments, text);
    m_directory = text.empty() ? MyDocumentsPath() : articleopdialogs::FieldDirectory(text, MyDocumentsPath());
    m_saveOption = GetCheck(ID_SAVE_OPTION);
    return true;
}

void SaveAllAttachmentsDlg::OnBrowse(wxCommandEvent&)
{
    std::string chosen;
    if (RunFolderChooser(GetControlTextTrimmed(ID_DIRECTORY, true), chosen) == ID_RESULT_OK)
        SetControlText(ID_DIRECTORY, chosen);
}

int SaveAllAttachmentsDlg::RunFolderChooser(const std::string& start, std::string& chosen)
{
    wxDirDialog chooser(this, AnsiToWx(Resources::GetString(kBrowseTitle)), AnsiToWx(start), wxDD_DEFAULT_STYLE);
    // The chooser ends with wxWidgets' own ids, which are mapped below to the ids the program's
    // dialogs use. The path is read only after OK, so a cancelled chooser leaves chosen untouched.
    const int result = RunModalThroughHook(&chooser, "wxDirDialog", 0, [&chooser] { return chooser.ShowModal(); });
    if (result == wxID_OK)
        chosen = WxToAnsi(chooser.GetPath());
    return result == wxID_OK ? int(ID_RESULT_OK) : int(ID_RESULT_CANCEL);
}

// ---- RestoreBatch ------------------------------------------------------------------

RestoreBatch::RestoreBatch(ArticleList& list, uint32_t rowCount)
    : m_list(list), m_buckets(NextHashSize(rowCount), nullptr)
{
    // The window is built here but stays unshown until Run decides that there are enough rows for
    // it.
    m_progress = std::make_unique<ProgressDlg>(articleopdialogs::MainWindow(), "DLG_COPYMOVEARTICLES", kHelpId, 0,
                                               false, std::string());
}

RestoreBatch::~RestoreBatch() { Finish(); }

// May be called early and again by the destructor: the second call finds no window and no buckets.
// Afterwards AddRow ignores its rows and Run returns false.
void RestoreBatch::Finish()
{
    m_progress.reset();
    for (Group*& head : m_buckets)
        for (Group* group = head; group;) {
            // The link is read before the group is deleted, since it lives inside the group.
            Group* next = group->next;
            delete group;
            group = next;
        }
    m_buckets.clear();
    m_count = 0;
}

RestoreBatch::Group* RestoreBatch::FindOrAdd(FolderId folder)
{
    // After Finish the table has no buckets, and the remainder below would divide by zero.
    if (m_buckets.empty())
        return nullptr;
    // The table size is unsigned, so the remainder is too, and even folder -1 lands on a valid
    // bucket.
    Group*& head = m_buckets[folder % m_buckets.size()];
    for (Group* group = head; group; group = group->next)
        if (group->folder == folder)
            return group;
    // The new group goes to the front of its chain. The chains hold raw pointers, and Finish is
    // what deletes them.
    auto* group = new Group{folder, std::make_unique<ListSet>(m_list.GetDocKey()), head};
    head = group;
    // Growing comes after the group is linked, because head refers into m_buckets and must not be
    // used once the table has changed. When growing reports false it is not tried again; the
    // chains then just get longer and look-ups still work.
    if (++m_count > m_buckets.size() && m_growable)
        m_growable = GrowChainedTable(m_buckets, [](const Group& g) { return g.folder; });
    return group;
}

void RestoreBatch::AddRow(int32_t row, FolderId folder)
{
    if (Group* group = FindOrAdd(folder))
        group->rows->Add(row);
}

// Visits in bucket order, which need not be the order in which folders were added. A visitor that
// returns false ends both loops.
template <class Visit>
void RestoreBatch::ForEachGroup(Visit visit) const
{
    for (Group* head : m_buckets)
        for (Group* group = head; group; group = group->next)
            if (!visit(*group))
                return;
}

std::vector<FolderId> RestoreBatch::GetFolders() const
{
    std::vector<FolderId> folders;
    ForEachGroup([&folders](const Group& group) {
        folders.push_back(group.folder);
        return true;
    });
    return folders;
}

bool RestoreBatch::Run(uint32_t rowCount)
{
    if (!m_progress)
        return false;
    if (rowCount > 1)
        m_progress->Show();
    MessageTransfer* transfer = GetMessageTransfer();
    ForEachGroup([&](const Group& group) {
        // The test before each group lets a cancelled run stop without starting the next transfer;
        // groups moved before that are not taken back.
        if (m_progress->IsCancelled())
            return false;
        if (transfer)
            transfer->MoveMessages(m_list, group.rows->GetRows(), ArticleList::MakeKey(group.folder), kTransferRestore,
                                   false, false, 0, m_progress.get());
        return true;
    });
    return !m_progress->IsCancelled();
}

// ---- MsgIdLookupProgress -----------------------------------------------------------

MsgIdLookupProgress::MsgIdLookupProgress(const DocKey& listKey, const std::string& msgId, int mode,
                                         FolderSearch search)
    : m_listKey(listKey), m_msgId(msgId), m_mode(mode), m_search(std::move(search))
{
    m_progress = std::make_unique<ProgressDlg>(articleopdialogs::MainWindow(), "DLG_PROGRESSNOGAUGE", kHelpId, kTitle,
                                               false, std::string());
    m_progress->Show();
}

MsgIdLookupProgress::~MsgIdLookupProgress() = default;

void MsgIdLookupProgress::FindInFolderStep(FolderId folder)
{
    // A found key turns all further calls into no-ops, so the caller's enumeration may simply run
    // on to its end.
    if (!m_found.IsEmpty() || IsCancelled())
        return;
    FolderMgrX* folders = GetFolderMgr();
    if (m_mode == 0 || m_mode == 1) {
        const bool news = folders && folders->IsNewsgroupFolder(folder);
        // The folder must be of the kind asked for: in mode 0 a mail folder gives false != true
        // and is passed over, in mode 1 a newsgroup gives true != false. Without a folder manager
        // no folder counts as news, so mode 0 searches nothing.
        if (news != (m_mode == 0))
            return;
    }
    // Yielding gives a click on Cancel the chance to arrive, which is why the state is tested a
    // second time right after it.
    YieldIfNeeded();
    if (IsCancelled() || folder == m_listKey[2])
        return;
    const std::string name = folders ? folders->GetFolderName(folder) : std::string();
    m_progress->SetControlTextFitted(ProgressDlg::ID_TEXT, FormatMsg(kFolderText, name.c_str()), 3);
    // Calling an empty std::function would throw, so without a search function the key just stays
    // empty.
    if (m_search)
        m_found = m_search(folder, m_msgId);
}
