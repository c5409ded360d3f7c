/*
 * Asks the user what to do when saving or opening a message part meets a problem, and turns the
 * answers into values for the saving code. Each Run function gives RunThroughHook one lambda that
 * makes its dialog and one that copies the answers out; the second runs only when the dialog ended
 * with ID_RESULT_OK. The two dialogs with modes keep their state in members, which the transfer
 * methods move to and from the controls. ShowSaveError needs no dialog class: it shows a message
 * box and reduces the answer to 1 for going on or 2 for stopping.
 */
#include "content/PartDialogs.h"

#include "base/ModalHook.h"
#include "base/TextFit.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/FileApi.h"
#include "base/Path.h"
#include "settings/Params.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/resources/XmlHandlers.h"

#include <memory>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace partdialogs {

constexpr uint32_t kMsgReplaceTyped = 11115;
constexpr uint32_t kMsgCannotCreateTyped = 11116;
constexpr uint32_t kSaveTitle = 10359;
constexpr uint32_t kSaveFilters = 10583;
constexpr uint32_t kProgramTitle = 10414;
constexpr uint32_t kProgramFilters = 10584;

const EnumItem kDupNameModes[] = {{ATTDUP_NUMBER, 8113}, {ATTDUP_IF_FREE, 8114}, {ATTDUP_OVERWRITE, 8115},
                                  {ATTDUP_TYPED_PATH, 8116}};
const EnumItem kErrModes[] = {{ATTERR_KEEP, 8124}, {ATTERR_KEEP_AND_REPLACE, 8125}, {ATTERR_DELETE, 8126}};

// The registrars must stay below the tables they read, since objects of one file are initialised
// in the order of their definitions.
EnumRadioBoxXmlRegistrar<ATTDUPNAMEMODE> g_dupNameMode("EnumRadioBoxAttDupNameMode", MakeEnumTable(kDupNameModes));
EnumRadioBoxXmlRegistrar<ATTERRMODE> g_errMode("EnumRadioBoxAttErrMode", MakeEnumTable(kErrModes));

// The layout's text with its "%s" replaced by the value: the value comes from a
// message and is never read as a format.
std::string FillLayoutText(const std::string& layout, const std::string& value)
{
    // Only the first mark is filled: "Type %s" with "image/png" gives "Type image/png". A layout
    // text without the mark gets the value at its end, so the user sees it either way.
    std::string text = layout;
    const size_t at = text.find("%s");
    if (at == std::string::npos)
        return text + value;
    return text.replace(at, 2, value);
}

// The constructors call this last, because the texts they set and the controls they hide change
// the room the dialog needs.
void FitToLayout(wxDialog* dialog)
{
    if (wxSizer* sizer = dialog->GetSizer()) {
        dialog->Layout();
        sizer->Fit(dialog);
    }
}

} // namespace partdialogs

// ---- the taken name --------------------------------------------------------------------

DupNameErrorDlg::DupNameErrorDlg(wxWindow* parent, const std::string& existingPath, bool several, int mode, bool ask)
    : FDialog(parent, "DLG_DUPNAMEERROR", kHelpId), m_existing(existingPath), m_several(several), m_mode(mode),
      m_ask(ask)
{
    SetControlTextFitted(ID_EXISTING, m_existing, FIT_Path);
    ShowControl(ID_NO_MORE_QUESTIONS, m_several);
    Bind(wxEVT_TEXT, &DupNameErrorDlg::OnPathTyped, this, ID_PATH);
    Bind(wxEVT_BUTTON, &DupNameErrorDlg::OnBrowse, this, ID_BROWSE);
    Bind(wxEVT_BUTTON, &DupNameErrorDlg::OnRestore, this, ID_RESTORE);
    Bind(wxEVT_RADIOBOX, &DupNameErrorDlg::OnModeChanged, this, ID_MODE);
    // Fills the controls after the handlers are bound, so the text event this may raise reaches
    // OnPathTyped; m_filling tells it to ignore that event.
    TransferDataToWindow();
    partdialogs::FitToLayout(this);
}

// Shows the members in the controls. The path box starts with the taken path, so the user can edit
// it instead of typing a whole new one.
bool DupNameErrorDlg::TransferDataToWindow()
{
    // Without this flag, filling the path box would look like typing and switch the mode to
    // ATTDUP_TYPED_PATH.
    m_filling = true;
    SetControlText(ID_PATH, m_existing);
    m_filling = false;
    if (FRadioBox* box = FRadioBox::Find(this, ID_MODE))
        box->SelectValue(m_mode);
    // The box asks the opposite of what m_ask holds: a tick means that no further question is
    // wanted.
    SetCheck(ID_NO_MORE_QUESTIONS, !m_ask);
    UpdateEnabling();
    return true;
}

// Checks the answer and takes it over. A false return keeps the members as they were, since each
// of them is assigned only after the checks that can refuse.
bool DupNameErrorDlg::TransferDataFromWindow()
{
    FRadioBox* box = FRadioBox::Find(this, ID_MODE);
    const int mode = box ? box->GetSelectedValue() : m_mode;
    if (mode == ATTDUP_TYPED_PATH) {
        const std::string typed = GetControlTextTrimmed(ID_PATH, true);
        if (typed.empty())
            return false;
        // A file that is already there needs the user's consent and is not touched here; the save
        // opens it for overwriting later.
        if (Path::Exists(typed.c_str()) == 1) {
            if (MessageBoxMsg(this, wxYES_NO | wxICON_QUESTION, 0, partdialogs::kMsgReplaceTyped, typed.c_str()) !=
                ID_RESULT_YES)
                return false;
        } else {
            // The file is made at once, so that the name is known to be usable and
            // nobody else takes it before the part is written into it.
            uint32_t error = 0;
            // Opened without overwriting, then closed again, which leaves an empty file behind.
            // SaveInto therefore has to open a typed path with overwriting allowed.
            platform::FileHandle file = platform::OpenOutputFile(typed, false, &error);
            if (file == platform::kInvalidFile) {
                MessageBoxMsg(this, wxOK | wxICON_WARNING, 0, partdialogs::kMsgCannotCreateTyped, typed.c_str());
                return false;
            }
            platform::CloseFile(file);
        }
        m_typedPath = typed;
    } else if (m_several) {
        // The tick box counts only for the modes that can be repeated. With a typed path m_ask
        // keeps its value, so the next taken name is asked about again.
        m_ask = !GetCheck(ID_NO_MORE_QUESTIONS);
    }
    m_mode = mode;
    return true;
}

// Shared by typing and browsing: a path the user gave is useless unless the mode that reads it is
// selected too.
void DupNameErrorDlg::SelectTypedPath()
{
    if (FRadioBox* box = FRadioBox::Find(this, ID_MODE))
        box->SelectValue(ATTDUP_TYPED_PATH);
    UpdateEnabling();
}

void DupNameErrorDlg::OnPathTyped(wxCommandEvent&)
{
    if (!m_filling)
        SelectTypedPath();
}

void DupNameErrorDlg::OnBrowse(wxCommandEvent&)
{
    // The save dialog starts from what the path box holds now, including text typed but not yet
    // confirmed.
    FFileSaveDialog dialog(this, nullptr, partdialogs::kSaveTitle, wxFD_SAVE, partdialogs::kSaveFilters, PRM_Null,
                           false, GetControlTextTrimmed(ID_PATH, true), 0);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The flag keeps the text event out, and the mode is then selected by an explicit call, so it
    // does not depend on that event.
    m_filling = true;
    SetControlText(ID_PATH, dialog.GetChosenPath());
    m_filling = false;
    SelectTypedPath();
}

// Puts the taken path back but leaves the selected mode alone, because m_filling stops OnPathTyped
// from changing it.
void DupNameErrorDlg::OnRestore(wxCommandEvent&)
{
    m_filling = true;
    SetControlText(ID_PATH, m_existing);
    m_filling = false;
}

void DupNameErrorDlg::OnModeChanged(wxCommandEvent&) { UpdateEnabling(); }

// A typed path fits one part only, so it cannot be the standing answer for the rest. The tick box
// is therefore enabled only with several parts and another mode.
void DupNameErrorDlg::UpdateEnabling()
{
    FRadioBox* box = FRadioBox::Find(this, ID_MODE);
    const int mode = box ? box->GetSelectedValue() : m_mode;
    EnableControl(ID_NO_MORE_QUESTIONS, m_several && mode != ATTDUP_TYPED_PATH);
}

// ---- the decoding error ----------------------------------------------------------------

DecodeErrorDlg::DecodeErrorDlg(wxWindow* parent, const std::string& path, const std::string& faults, bool several,
                               int mode, bool ask)
    : FDialog(parent, "DLG_DECODEERROR", kHelpId), m_several(several), m_mode(mode), m_ask(ask)
{
    SetControlTextFitted(ID_PATH, path, FIT_Path);
    SetControlTextLiteral(ID_FAULTS, faults);
    // Long fault texts are broken at 400 device-independent pixels. This must come before
    // FitToLayout, as wrapping changes the height of the text.
    if (auto* text = dynamic_cast<wxStaticText*>(FindControl(ID_FAULTS)))
        text->Wrap(FromDIP(400));
    ShowControl(ID_NO_MORE_QUESTIONS, m_several);
    TransferDataToWindow();
    partdialogs::FitToLayout(this);
}

bool DecodeErrorDlg::TransferDataToWindow()
{
    if (FRadioBox* box = FRadioBox::Find(this, ID_MODE))
        box->SelectValue(m_mode);
    SetCheck(ID_NO_MORE_QUESTIONS, !m_ask);
    return true;
}

// Nothing here can be refused. For a single part the tick box is hidden, so m_ask stays as the
// caller gave it.
bool DecodeErrorDlg::TransferDataFromWindow()
{
    if (FRadioBox* box = FRadioBox::Find(this, ID_MODE))
        m_mode = box->GetSelectedValue();
    if (m_several)
        m_ask = !GetCheck(ID_NO_MORE_QUESTIONS);
    return true;
}

// ---- no program for the part -----------------------------------------------------------

AttachNoAppDlg::AttachNoAppDlg(wxWindow* parent, const std::string& contentType, const std::string& fileName,
                               bool several)
    : FDialog(parent, "DLG_ATTACHNOAPP", kHelpId)
{
    // The control's own text from the layout serves as the pattern, so it has to be read before it
    // is overwritten.
    SetControlText(ID_TYPE_TEXT, partdialogs::FillLayoutText(GetControlText(ID_TYPE_TEXT), contentType));
    if (fileName.empty())
        ShowControl(ID_NAME_TEXT, false);
    else
        SetControlText(ID_NAME_TEXT, partdialogs::FillLayoutText(GetControlText(ID_NAME_TEXT), fileName));
    // Cancel stops the remaining parts as well, so it is offered only when there are several.
    ShowControl(ID_RESULT_CANCEL, several);
    Bind(wxEVT_BUTTON, &AttachNoAppDlg::OnBrowse, this, ID_BROWSE);
    partdialogs::FitToLayout(this);
}

void AttachNoAppDlg::OnBrowse(wxCommandEvent&)
{
    FFileOpenDialog dialog(this, nullptr, partdialogs::kProgramTitle, wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                           partdialogs::kProgramFilters, PRM_Null, false, GetParamString(PRM_Directories_Exe), 0);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The choice is stored before EndModal, because the caller reads it as soon as the modal loop
    // returns. It is also kept as a setting.
    m_application = dialog.GetChosenPath();
    SetParamString(PRM_Attachment_LastMimeApp, m_application);
    EndModal(ID_RESULT_OK);
}

// ---- runs ------------------------------------------------------------------------------

namespace partdialogs {

// The dialog is made only when the hook lets it run, so that an answer given in its
// place (a test's) needs no window; the run itself then passes the hook once.
template <class Dialog, class Make, class Take>
int RunThroughHook(const char* layoutName, int helpId, const std::string& text, Make make, Take take)
{
    MessageBoxRequest request;
    request.dialogName = layoutName;
    request.helpId = helpId;
    request.text = text;
    // Captures by reference are enough, since the request is used up within this call while the
    // locals still live. When the hook answers without calling this, the caller's in/out values
    // stay as they were.
    request.runDialog = [&] {
        std::unique_ptr<Dialog> dialog(make());
        dialog->PositionDialog();
        // The qualified call goes past any ShowModal override of the dialog classes, so the hook
        // is not entered a second time.
        const int result = dialog->wxDialog::ShowModal();
        // The answers are copied while the dialog still exists; the unique_ptr destroys it when
        // this lambda returns.
        if (result == ID_RESULT_OK)
            take(*dialog);
        return result;
    };
    return RunModalThroughHook(std::move(request));
}

} // namespace partdialogs

int RunDupNameErrorDlg(const std::string& existingPath, bool several, int& mode, bool& ask, std::string& typedPath)
{
    return partdialogs::RunThroughHook<DupNameErrorDlg>(
        "DLG_DUPNAMEERROR", DupNameErrorDlg::kHelpId, existingPath,
        [&] { return new DupNameErrorDlg(nullptr, existingPath, several, mode, ask); },
        [&](DupNameErrorDlg& dialog) {
            mode = dialog.GetMode();
            ask = dialog.GetAsk();
            typedPath = dialog.GetTypedPath();
        });
}

int RunDecodeErrorDlg(const std::string& path, const std::string& faults, bool several, int& mode, bool& ask)
{
    return partdialogs::RunThroughHook<DecodeErrorDlg>(
        "DLG_DECODEERROR", DecodeErrorDlg::kHelpId, path + "\n" + faults,
        [&] { return new DecodeErrorDlg(nullptr, path, faults, several, mode, ask); },
        [&](DecodeErrorDlg& dialog) {
            mode = dialog.GetMode();
            ask = dialog.GetAsk();
        });
}

int RunAttachNoAppDlg(const std::string& contentType, const std::string& fileName, bool several,
                      std::string& application)
{
    return partdialogs::RunThroughHook<AttachNoAppDlg>(
        "DLG_ATTACHNOAPP", AttachNoAppDlg::kHelpId, contentType,
        [&] { return new AttachNoAppDlg(nullptr, contentType, fileName, several); },
        [&](AttachNoAppDlg& dialog) { application = dialog.GetApplication(); });
}

namespace partdialogs {

long SaveErrorStyle(bool several) { return (several ? wxOK | wxCANCEL : wxOK) | wxICON_INFORMATION; }

// Without several parts there is nothing left to stop, so each answer gives 1. With several,
// Cancel gives 2 and the loop over the parts ends.
int SaveErrorResult(bool several, int answer) { return several && answer == ID_RESULT_CANCEL ? 2 : 1; }

} // namespace partdialogs

int ShowSaveError(bool several, const std::string& text)
{
    // The text goes through "%s", so a percent sign in a file name or system message is not read
    // as a format.
    return partdialogs::SaveErrorResult(
        several, MessageBoxFmt(nullptr, partdialogs::SaveErrorStyle(several), nullptr, "%s", text.c_str()));
}

int ShowSaveError(bool several, uint32_t textId, const std::string& first, const std::string& second)
{
    return partdialogs::SaveErrorResult(several, MessageBoxMsg(nullptr, partdialogs::SaveErrorStyle(several), 0,
                                                               textId, first.c_str(), second.c_str()));
}
