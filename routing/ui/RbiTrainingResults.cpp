#include "routing/ui/RbiTrainingResults.h"

#include "addressbook/store/ContactMetaData.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactEditor.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "routing/ui/TrainingWizards.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <algorithm>
#include <libxml/tree.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace rbitrainingresults {

const char kTitle[] = "RBI Training Results";
const wxSize kSize(400, 300);
// The width the result texts wrap at, as the layout's own labels do.
constexpr int kWrapWidth = 360;

// A label of the layout used as a format of two strings; a label that takes anything
// else is left as it is.
std::string FormatLabel(const std::string& label, const std::string& first, const std::string& second)
{
    std::string format = label;
    std::replace(format.begin(), format.end(), '\n', ' ');  // the layout's wrapping
    if (FormatConversions(format) != "ss")
        return label;
    return FormatStr(format.c_str(), first.c_str(), second.c_str());
}

} // namespace rbitrainingresults

using namespace rbitrainingresults;

// ---- the panel --------------------------------------------------------------------------

RbiTrainingResultsPanel::RbiTrainingResultsPanel(wxWindow* parent, ZabMgr& book, const RbiTrainingResult& result)
    : FPanel(parent, LayoutName(result.kind), RbiTrainingResultsDlg::HELP_ID), m_book(book), m_result(result)
{
    Bind(wxEVT_BUTTON, &RbiTrainingResultsPanel::OnButton, this, ID_EDIT_ENTRY);
    Bind(wxEVT_BUTTON, &RbiTrainingResultsPanel::OnButton, this, ID_TRAINING_FOLDERS);
}

const char* RbiTrainingResultsPanel::LayoutName(uint32_t kind)
{
    return kind == RBI_RESULT_NEW_ENTRY ? "PNL_RBI_TRAINING_RESULTS" : "PNL_RBI_TRAINING_RESULTS_UPDATE";
}

void RbiTrainingResultsPanel::ShowResult()
{
    // Names go into labels, where '&' would mark a key.
    const std::string type = EscapeAmpersands(m_result.typeText);
    const std::string folder = EscapeAmpersands(m_result.folderName);
    SetControlText(ID_RESULT_TEXT, FormatLabel(GetControlText(ID_RESULT_TEXT), Resources::GetString(m_result.kind),
                                               type));
    SetControlTextLiteral(ID_ADDRESS, m_result.address);
    SetControlText(ID_FOLDER_TEXT, FormatLabel(GetControlText(ID_FOLDER_TEXT), type, folder));
    SetControlTextLiteral(ID_FOLDER, m_result.folderName);
    for (int id : {int(ID_RESULT_TEXT), int(ID_FOLDER_TEXT)})
        if (auto* text = FindControlOf<wxStaticText>(id))
            text->Wrap(FromDIP(kWrapWidth));
    // The editor is there only for an entry that is.
    if (wxWindow* edit = FindControl(ID_EDIT_ENTRY)) {
        xmlNodePtr entry = m_book.FindContactById(m_result.entryId);
        edit->Enable(entry != nullptr);
        xmlFreeNode(entry);
    }
    if (wxWindow* close = FindControl(wxID_CANCEL))
        close->SetFocus();
    if (wxSizer* sizer = GetSizer())
        sizer->Layout();
}

void RbiTrainingResultsPanel::EditEntry()
{
    xmlNodePtr contact = m_book.FindContactById(m_result.entryId);
    if (!contact) {
        // Deleted since the training made it.
        if (wxWindow* edit = FindControl(ID_EDIT_ENTRY))
            edit->Enable(false);
        return;
    }
    Ptr<ContactMetaData> metadata = m_book.GetMetaData();
    if (RunContactEditor(this, m_book, contact, *metadata) == ID_RESULT_OK)
        m_book.SetMetaData(*metadata);
    // An editor that took the element itself into the book owns it now.
    if (!contact->parent)
        xmlFreeNode(contact);
}

void RbiTrainingResultsPanel::ChooseTrainingFolders() { RunFolderTrainingWizard(); }

void RbiTrainingResultsPanel::OnButton(wxCommandEvent& event)
{
    if (event.GetId() == ID_EDIT_ENTRY)
        EditEntry();
    else
        ChooseTrainingFolders();
}

// ---- the window -------------------------------------------------------------------------

RbiTrainingResultsDlg::RbiTrainingResultsDlg(wxWindow* parent, ZabMgr& book, const RbiTrainingResult& result)
    : FDialog(HELP_ID)
{
    wxDialog::Create(GetParentForModalDialog(parent, 0), wxID_ANY, AnsiToWx(kTitle), wxDefaultPosition, kSize,
                     wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    m_panel = new RbiTrainingResultsPanel(this, book, result);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_panel, 1, wxEXPAND);
    SetSizer(sizer);
    m_panel->ShowResult();
    SetMinSize(GetBestSize());
    SetSize(kSize.x, std::max(kSize.y, GetBestSize().y));
    Bind(wxEVT_INIT_DIALOG, &RbiTrainingResultsDlg::OnInit, this);
}

void RbiTrainingResultsDlg::OnInit(wxInitDialogEvent& event)
{
    event.Skip();
    if (wxWindow* close = m_panel->FindControl(wxID_CANCEL))
        close->SetFocus();
}

void ShowRoutingTrainingResults(ZabMgr& book, const RbiTrainingResult& result, wxWindow* parent)
{
    if (!parent && wxTheApp)
        parent = wxTheApp->GetTopWindow();
    RbiTrainingResultsDlg dialog(parent, book, result);
    WindowLayoutManager& layouts = GetWindowLayoutManager();
    // Where the user left it last time; centred at its own size the first time.
    layouts.RestoreLayout(&dialog);
    dialog.ShowModal();
    layouts.SaveLayout(&dialog);
}
