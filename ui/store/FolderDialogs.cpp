/*
 * Turns the store's requests for a user decision or a progress display into real dialogs.
 * InstallStoreWindows registers three hooks; a request that arrives through one of them builds its
 * window on the spot and hands back plain values, or for long work an owned progress object.
 * Layout texts that take a value are checked with TakesOnly before they serve as format strings,
 * and the two modal dialogs are refitted once their texts are filled in.
 */
#include "ui/store/FolderDialogs.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ProgressHook.h"
#include "platform/ShellExecute.h"
#include "ui/ProgressDlg.h"
#include "ui/resources/XmlHandlers.h"

#include <memory>

namespace folderdialogs {

constexpr int kDeleteAttachDirHelpId = 20918;
constexpr int kUpgradeIntroHelpId = 20548;
constexpr int kUpgradeIntroTexts[] = {8846, 8847, 8848, 8849};

// A layout text is used as a format only when it takes exactly the one value it is
// given (or none): an archive's text of another shape is shown as it stands.
bool TakesOnly(const std::string& text, const char* conversion)
{
    // With conversion "d", a text with a single %d or with no conversion passes; one with %s or
    // with two conversions fails, so Format never looks for an argument it was not given.
    std::string conversions = FormatConversions(text);
    return conversions.empty() || conversions == conversion;
}

// A progress window of the store's work, on the UI thread.
class ProgressDlgWindow : public ProgressWindow {
public:
    explicit ProgressDlgWindow(const ProgressRequest& request)
        : m_dialog(nullptr, request.layout.c_str(), int(request.helpId), request.titleId, true, request.text)
    {
    }
    void Show() override { m_dialog.Show(); }
    void SetRange(uint32_t n) override { m_dialog.SetRange(n); }
    void Advance(uint32_t n) override { m_dialog.Advance(n); }
    bool IsCancelled() override { return m_dialog.IsCancelled(); }

private:
    ProgressDlg m_dialog;
};

} // namespace folderdialogs

using namespace folderdialogs;

wxBEGIN_EVENT_TABLE(DeleteAttachDirQueryDlg, FDialog)
    EVT_BUTTON(DeleteAttachDirQueryDlg::ID_OPEN, DeleteAttachDirQueryDlg::OnOpen)
wxEND_EVENT_TABLE()

DeleteAttachDirQueryDlg::DeleteAttachDirQueryDlg(wxWindow* parent, const AttachDirQuestion& question)
    : FDialog(parent, "DLG_DELETEATTACHDIRQUERY", kDeleteAttachDirHelpId), m_question(question)
{
    SetControlTextLiteral(ID_FOLDER, question.folderName);
    std::string files = GetControlText(ID_FILES);
    if (TakesOnly(files, "d"))
        SetControlText(ID_FILES, Format(files.c_str(), int(question.fileCount)));
    // Keeping the files is preselected, so confirming without touching the choice deletes nothing.
    if (FRadioBox* choice = FRadioBox::Find(this, ID_CHOICE))
        choice->SelectItemId(ID_KEEP);
    ShowEnableControl(ID_SAME_FOR_REST, question.moreFollow);
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

int DeleteAttachDirQueryDlg::RunModal()
{
    const int button = FDialog::RunModal();
    // Cancel leaves both members as they were; after construction that means no deletion and ask
    // again.
    if (button != ID_RESULT_CANCEL) {
        const FRadioBox* choice = FRadioBox::Find(this, ID_CHOICE);
        // A layout without the choice control counts as keep.
        m_deleteDir = choice && choice->GetSelectedItemId() == ID_DELETE;
        // A ticked box matters only while more folders follow; for the last folder m_askAgain
        // stays true.
        m_askAgain = !(m_question.moreFollow && GetCheck(ID_SAME_FOR_REST));
    }
    return button;
}

void DeleteAttachDirQueryDlg::OpenDirectory(const std::string& directory) { platform::ShellOpen(directory); }

void DeleteAttachDirQueryDlg::OnOpen(wxCommandEvent&) { OpenDirectory(m_question.directory); }

int RunUpgradeIntroDlg(wxWindow* parent)
{
    FDialog dialog(parent, "DLG_UPGRADE30INTRO", kUpgradeIntroHelpId);
    for (int id : kUpgradeIntroTexts) {
        std::string text = dialog.GetControlText(id);
        if (TakesOnly(text, "s"))
            dialog.SetControlText(id, Format(text.c_str(), kUpgradeVersionText));
    }
    if (wxSizer* sizer = dialog.GetSizer())
        sizer->Fit(&dialog);
    return dialog.RunModal();
}

void InstallStoreWindows()
{
    // The caller owns the returned window, and destroying it also destroys the ProgressDlg it
    // holds by value.
    SetProgressHook([](const ProgressRequest& request) -> std::unique_ptr<ProgressWindow> {
        return std::make_unique<ProgressDlgWindow>(request);
    });
    // The dialog lives only for this call, so the answers are copied out. RunModal has to come
    // first, because it sets the two values read after it.
    SetAttachDirQueryHook([](const AttachDirQuestion& question) {
        DeleteAttachDirQueryDlg dialog(nullptr, question);
        AttachDirAnswer answer;
        answer.button = dialog.RunModal();
        answer.deleteDir = dialog.DeleteDir();
        answer.askAgain = dialog.AskAgain();
        return answer;
    });
    SetUpgradeIntroHook([] { return RunUpgradeIntroDlg(nullptr); });
}
