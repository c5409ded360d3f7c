/*
 * Takes NZB files from the menu command to the import queue and lets the user set how their
 * entries are stored and retrieved. The command handler shows the file dialog and queues the
 * chosen paths. The options dialog works directly on the caller's NzbImportData and
 * NzbImportOptions, so both must outlive it. A change in its controls is first written into the
 * options and saved, then the controls are enabled to match and the target column is worked out
 * again from the options. List rows refer to entries by index, which lets further entries be
 * appended while the dialog is open.
 */
#include "browser/nzb/NzbDialogs.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "base/UiStrings.h"
#include "browser/FolderChoosers.h"
#include "browser/desks/NewFolderDlg.h"
#include "settings/Params.h"
#include "shell/app/AppCommands.h"
#include "store/FolderMgr.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "base/TextFit.h"
#include "ui/base/Drawing.h"
#include "ui/controls/ListCtrl.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/options/PropPageEnums.h"
#include "ui/resources/XmlHandlers.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

namespace nzbdialogs {

constexpr uint32_t kImportTitle = 13685;
constexpr uint32_t kFileTypes = 13686;
constexpr uint32_t kNewPrefix = 13690;
constexpr uint32_t kFolderQuestion = 13720;
constexpr int kOptionsHelp = 20949;
constexpr uint32_t kWhereDefault = 9162;
constexpr uint32_t kWhereGroups = 9163;
constexpr uint32_t kWhereNewFolders = 9164;

// The values here are also the source of the action images: RefreshTargets subtracts one from a
// mode to get its image index, so the numbering and the image order must change together.
const EnumItem kRetrieveModes[] = {{0, 9154}, {1, 9155}, {2, 9156}, {3, 9157}};
EnumRadioBoxXmlRegistrar<NZBRETRIEVEMODE> g_retrieveModes("EnumRadioBoxNzbRetrieve", MakeEnumTable(kRetrieveModes));

// The command handler: first among the global handlers.
class NZBEvtHandler : public GlobalCmdEvtHandler {
public:
    NZBEvtHandler()
    {
        Bind(wxEVT_MENU, &NZBEvtHandler::OnImportNzbFiles, this, CM_IMPORTNZBFILES);
        // Files may be queued at any time: an import that runs takes them after it.
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CM_IMPORTNZBFILES);
    }

    void OnImportNzbFiles(wxCommandEvent&)
    {
        // Anything but OK leaves the queue untouched, and so does an OK that yields no paths.
        ImportNZBDlg dialog(nullptr);
        if (dialog.ShowModal() != wxID_OK)
            return;
        const std::vector<std::string>& paths = dialog.GetChosenPaths();
        if (!paths.empty())
            QueueNzbImport(paths, 0);
    }
};

// The constructor runs during static initialization, so linking this file is enough to add the
// command. It hands over a maker, not a finished handler, which leaves the moment of construction
// to the registry.
struct Registration {
    Registration()
    {
        RegisterGlobalCmdHandlerMaker(1, []() -> GlobalCmdEvtHandler* { return new NZBEvtHandler; });
    }
} g_registration;

// A null pointer gives an empty string, and so do bytes that are not valid UTF-8.
wxString Utf8ToWx(const char* text) { return wxString::FromUTF8(text ? text : ""); }

// Folder 0 stands for no folder and gives an empty name, as does a folder manager that does not
// exist.
std::string FolderNameOf(FolderId folder)
{
    FolderMgrX* folders = GetFolderMgr();
    return folders && folder ? folders->GetFolderName(folder) : std::string();
}

} // namespace nzbdialogs

// ---- ImportNZBDlg ------------------------------------------------------------------------

ImportNZBDlg::ImportNZBDlg(wxWindow* parent)
    : FFileOpenDialog(parent, "DLG_IMPORTNZBFILESWIN95", nzbdialogs::kImportTitle, wxFD_MULTIPLE,
                      nzbdialogs::kFileTypes, PRM_Directories_ImportNZB, false, std::string(), 0)
{
}

// The extra panel's check box is filled before the modal loop and read after it. The setting is
// written on OK alone, so cancelling keeps the old value.
int ImportNZBDlg::ShowModal()
{
    FPanel* panel = GetExtraPanel();
    if (panel)
        panel->SetCheck(ID_PROMPT, GetParamBool(PRM_NZB_PromptForOptions));
    const int result = FFileOpenDialog::ShowModal();
    if (result == wxID_OK && panel && panel->HasControl(ID_PROMPT))
        SetParamBool(PRM_NZB_PromptForOptions, panel->GetCheck(ID_PROMPT));
    return result;
}

// ---- NzbOptionsDlg ---------------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(NzbOptionsDlg, FDialog)
    EVT_BUTTON(NzbOptionsDlg::ID_NEW_FOLDER, NzbOptionsDlg::OnNewFolder)
    EVT_CHECKBOX(NzbOptionsDlg::ID_USE_NEWSGROUP, NzbOptionsDlg::OnOptionChanged)
    EVT_CHECKBOX(NzbOptionsDlg::ID_CREATE_FOLDER, NzbOptionsDlg::OnOptionChanged)
    EVT_CHOICE(NzbOptionsDlg::ID_FOLDER, NzbOptionsDlg::OnFolderChosen)
    EVT_CHECKBOX(NzbOptionsDlg::ID_OVERRIDE, NzbOptionsDlg::OnOptionChanged)
    EVT_RADIOBOX(NzbOptionsDlg::ID_MODE, NzbOptionsDlg::OnOptionChanged)
    EVT_CHECKBOX(NzbOptionsDlg::ID_FILTER, NzbOptionsDlg::OnOptionChanged)
    EVT_TEXT(NzbOptionsDlg::ID_EXTENSIONS, NzbOptionsDlg::OnOptionChanged)
    EVT_LIST_COL_END_DRAG(NzbOptionsDlg::ID_LIST, NzbOptionsDlg::OnListEvent)
    EVT_MENU(NzbOptionsDlg::ID_INBOX_TIP, NzbOptionsDlg::OnInboxTip)
    EVT_BUTTON(NzbOptionsDlg::ID_BROWSE, NzbOptionsDlg::OnBrowseFolder)
wxEND_EVENT_TABLE()
// clang-format on

NzbOptionsDlg::NzbOptionsDlg(wxWindow* parent, NzbImportData& data, NzbImportOptions& options)
    : FDialog(parent, "DLG_IMPORTNZBFILEOPTIONS", nzbdialogs::kOptionsHelp), m_data(data), m_options(options)
{
    m_list = FindControlOf<FListCtrl>(ID_LIST);
    m_folder = FolderList::InitFromDialog(this, this, ID_FOLDER, m_options.defaultFolder, false, false, false, false);
    if (m_list) {
        // The action images, each the size of the first.
        const wxBitmap mark = LoadResourceBitmap("BITMAP_NZBMARK");
        const wxSize size = mark.IsOk() ? mark.GetSize() : wxSize(16, 16);
        m_images = std::make_unique<wxImageList>(size.x, size.y, true);
        // The order fixes the image indexes: mode 1 shows image 0, mode 2 image 1 and mode 3 image
        // 2. A bitmap that fails to load is replaced by one of the same size, because leaving it
        // out would shift the images after it.
        for (const char* name : {"BITMAP_NZBMARK", "BITMAP_NZBDL", "BITMAP_NZBDLTOP"}) {
            wxBitmap bitmap = LoadResourceBitmap(name);
            if (!bitmap.IsOk())
                bitmap = wxBitmap(size.x, size.y);
            m_images->Add(bitmap);
        }
        // SetImageList does not take ownership; m_images keeps the images alive for the list.
        m_list->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
        m_list->SetStretchColumn(COL_SUBJECT);
    }
}

// Members are destroyed before the base class destroys the child windows, so the list would
// briefly hold a pointer to deleted images if they were not detached here.
NzbOptionsDlg::~NzbOptionsDlg()
{
    if (m_list)
        m_list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

bool NzbOptionsDlg::TransferDataToWindow()
{
    // While this is set, OnOptionChanged returns at once. Otherwise an event raised halfway
    // through the filling would store controls that do not show the options yet.
    m_loading = true;
    if (m_list) {
        m_list->DeleteAllItems();
        // FillList adds to these sums, so a full refill has to start them at zero.
        m_total = m_parTotal = 0;
        FillList(0);
        m_list->SelectClamped(0);
        m_list->StretchColumn();
    }
    SetCheck(ID_USE_NEWSGROUP, m_options.useNewsgroup);
    SetCheck(ID_CREATE_FOLDER, m_options.createFolder);
    SetCheck(ID_OVERRIDE, m_options.override);
    if (auto* mode = FindControlOf<NzbRetrieveRadioBox>(ID_MODE))
        mode->SelectEnum(NZBRETRIEVEMODE(m_options.overrideSettings.mode));
    SetCheck(ID_FILTER, m_options.overrideSettings.filterByExtension);
    // ChangeValue sends no text event, unlike SetValue.
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_EXTENSIONS))
        edit->ChangeValue(AnsiToWx(m_options.overrideSettings.extensions));
    // The box says "don't show" while the parameter says "prompt", hence the negation here and
    // again in StoreOptions.
    SetCheck(ID_DONT_SHOW, !GetParamBool(PRM_NZB_PromptForOptions));
    m_loading = false;
    UpdateControls();
    FolderMgrX* folders = GetFolderMgr();
    if (m_folder && folders && m_folder->GetFolder() == folders->GetSpecialFolder(SFR_Inbox)) {
        // Posted instead of called, so the tip opens from the event loop after this transfer has
        // returned, not in the middle of setting up the dialog.
        wxCommandEvent tip(wxEVT_MENU, ID_INBOX_TIP);
        wxPostEvent(this, tip);
    }
    return true;
}

bool NzbOptionsDlg::TransferDataFromWindow()
{
    StoreOptions();
    return true;
}

void NzbOptionsDlg::PositionDialog()
{
    RestorePlacementFrom(PRM_View_ImportNzbFilesPosition);
}

void NzbOptionsDlg::OnHidden()
{
    StorePlacementIn(PRM_View_ImportNzbFilesPosition);
}

// The new entries must already be in the import data, and from must be the index of the first one
// not listed. With three rows shown and two entries added, from is 3; a smaller value would list
// rows twice and count their bytes again.
void NzbOptionsDlg::AddEntries(size_t from)
{
    FillList(from);
    RefreshTargets();
}

int NzbOptionsDlg::GetRowCount() const { return m_list ? m_list->GetItemCount() : 0; }

// Gives -1 when there is no list or the row cannot be read.
int NzbOptionsDlg::GetRowImage(int row) const
{
    if (!m_list)
        return -1;
    wxListItem item;
    item.SetId(row);
    item.SetColumn(COL_ACTION);
    item.SetMask(wxLIST_MASK_IMAGE);
    return m_list->GetItem(item) ? item.GetImage() : -1;
}

std::string NzbOptionsDlg::GetRowTarget(int row) const
{
    return m_list ? WxToAnsi(m_list->GetItemText(row, COL_TARGET)) : std::string();
}

// Appends rows for the entries starting at from and leaves the action and target columns to
// RefreshTargets, which has to follow.
void NzbOptionsDlg::FillList(size_t from)
{
    const std::string parExtensions = GetParamString(PRM_NZB_ParExtensions);
    auto& entries = m_data.Entries();
    if (m_list) {
        for (size_t i = from; i < entries.size(); ++i) {
            const NzbFileEntry& entry = entries[i];
            const long row = m_list->InsertItem(m_list->GetItemCount(), wxString(), -1);
            m_list->SetItem(row, COL_SUBJECT, nzbdialogs::Utf8ToWx(entry.subject));
            m_list->SetItem(row, COL_SIZE, AnsiToWx(FormatByteSize(entry.totalBytes, true, 0)));
            // The entry's index travels with the row, and RefreshTargets finds the entry through
            // it.
            m_list->SetItemData(row, long(i));
            m_total += entry.totalBytes;
            // PAR files are recognised by the subject and count in both sums: 700 MB of data with
            // 70 MB of PAR files shows 770 MB in all, 70 MB of them PAR.
            if (NzbMatchesExtensions(entry.subject, parExtensions))
                m_parTotal += entry.totalBytes;
        }
    }
    SetControlText(ID_COUNT_LINE,
                   FormatLayoutCount(GetStringResource(ID_COUNT_LINE), "%d files", uint64_t(GetRowCount())));
    SetControlText(ID_SIZE_LINE, FormatLayoutTexts(GetStringResource(ID_SIZE_LINE), "%s in all, %s of them PAR files",
                                                   FormatByteSize(m_total, true, 0),
                                                   FormatByteSize(m_parTotal, true, 0)));
}

// Runs on each option change as well as on OK, so the caller's options and the saved settings
// follow the controls immediately.
void NzbOptionsDlg::StoreOptions()
{
    m_options.useNewsgroup = GetCheck(ID_USE_NEWSGROUP);
    m_options.createFolder = GetCheck(ID_CREATE_FOLDER);
    if (m_folder) {
        const FolderId folder = m_folder->GetFolder();
        // With no folder chosen the previous default stays, and an unchanged folder is not set
        // again.
        if (folder && folder != m_options.defaultFolder)
            m_options.SetDefaultFolder(folder);
    }
    m_options.override = GetCheck(ID_OVERRIDE);
    // The override settings are taken over only while the override is ticked. Unticking it keeps
    // the last mode, filter and extensions for the next time.
    if (m_options.override) {
        if (auto* mode = FindControlOf<NzbRetrieveRadioBox>(ID_MODE))
            if (mode->GetSelectedValue() >= 0)
                m_options.overrideSettings.mode = int(mode->GetSelectedEnum());
        m_options.overrideSettings.filterByExtension = GetCheck(ID_FILTER);
        m_options.overrideSettings.extensions = GetControlText(ID_EXTENSIONS);
    }
    m_options.Save();
    SetParamBool(PRM_NZB_PromptForOptions, !GetCheck(ID_DONT_SHOW));
}

void NzbOptionsDlg::UpdateControls()
{
    const bool useNewsgroup = GetCheck(ID_USE_NEWSGROUP);
    const bool createFolder = GetCheck(ID_CREATE_FOLDER);
    EnableControl(ID_CREATE_FOLDER, useNewsgroup);
    // Without the newsgroup option the text names the default folder whatever the create box says,
    // since that box is then disabled.
    const uint32_t where = !useNewsgroup  ? nzbdialogs::kWhereDefault
                           : createFolder ? nzbdialogs::kWhereNewFolders
                                          : nzbdialogs::kWhereGroups;
    SetControlText(ID_WHERE, GetStringResource(int(where)));
    const bool override = GetCheck(ID_OVERRIDE);
    EnableControl(ID_MODE, override);
    int mode = NZB_ADD_ONLY;
    if (auto* radio = FindControlOf<NzbRetrieveRadioBox>(ID_MODE))
        mode = radio->GetSelectedValue();
    // The controls depend on each other in a chain: the extension filter needs the override and a
    // mode above adding only, and the extensions field also needs the filter ticked. A radio box
    // without a selection reports a negative mode and so disables both.
    const bool filterEnabled = override && mode > NZB_ADD_ONLY;
    EnableControl(ID_FILTER, filterEnabled);
    const bool extensions = filterEnabled && GetCheck(ID_FILTER);
    EnableControl(ID_EXTENSIONS_LABEL, extensions);
    EnableControl(ID_EXTENSIONS, extensions);
    RefreshTargets();
}

// Works from m_options and not from the controls, so StoreOptions must have run before it for a
// change to show.
void NzbOptionsDlg::RefreshTargets()
{
    if (!m_list)
        return;
    wxClientDC dc(m_list);
    dc.SetFont(m_list->GetFont());
    const std::string prefix = Resources::GetString(nzbdialogs::kNewPrefix);
    // The width of two capital Ms is kept free for the cell's margins.
    const int columnWidth = m_list->GetColumnWidth(COL_TARGET) - dc.GetTextExtent("MM").x;
    const int prefixWidth = dc.GetTextExtent(AnsiToWx(prefix)).x;
    auto& entries = m_data.Entries();
    for (int row = 0, n = m_list->GetItemCount(); row < n; ++row) {
        const size_t index = size_t(m_list->GetItemData(row));
        if (index >= entries.size())
            continue;
        const NzbFileEntry& entry = entries[index];
        const int mode = m_options.GetRetrieveMode(entry);
        m_list->SetItemColumnImage(row, COL_ACTION, mode > NZB_ADD_ONLY ? mode - 1 : -1);
        std::string target;
        // An entry with a folder shows that folder's name, cut to the column. One whose group
        // folder is still to be made shows the prefix and the group, and only the group is
        // shortened: with 200 pixels free and a prefix of 40, the group gets 160. The folder
        // information is read only when the default folder does not apply.
        if (m_options.UsesDefaultFolder(entry) || entry.folderInfo->folder) {
            target = FitTextToWidth(dc, nullptr, columnWidth, FIT_End, nzbdialogs::FolderNameOf(m_options.TargetOf(entry)));
        } else {
            const std::string group = entry.groups.empty() ? std::string() : entry.groups.front();
            target = prefix + FitTextToWidth(dc, nullptr, columnWidth - prefixWidth, FIT_End, group);
        }
        m_list->SetItem(row, COL_TARGET, AnsiToWx(target));
    }
}

void NzbOptionsDlg::OnNewFolder(wxCommandEvent&)
{
    if (m_folder)
        m_folder->NewFolder(this, NEWFOLDER_NZB);
    // The handler does not look at its event, so an empty one serves to store the folder list's
    // current choice and refresh the rows.
    wxCommandEvent changed;
    OnOptionChanged(changed);
}

void NzbOptionsDlg::OnOptionChanged(wxCommandEvent&)
{
    if (m_loading)
        return;
    StoreOptions();
    UpdateControls();
}

void NzbOptionsDlg::OnFolderChosen(wxCommandEvent& event)
{
    // Picking a default folder has no effect on entries that go to their newsgroup's folder, so
    // the user is asked whether to turn that option off. The question comes once per dialog,
    // whatever the answer, and the flag is set before the box opens so that it cannot be asked
    // again meanwhile.
    if (!m_loading && !m_folderAsked && GetCheck(ID_USE_NEWSGROUP) && m_folder && m_folder->GetFolder()) {
        m_folderAsked = true;
        if (MessageBoxMsg(this, wxYES_NO | wxICON_QUESTION, 0, nzbdialogs::kFolderQuestion) == ID_RESULT_YES)
            SetCheck(ID_USE_NEWSGROUP, false);
    }
    // Comes after the question so that a cleared newsgroup box is stored together with the new
    // folder.
    OnOptionChanged(event);
}

void NzbOptionsDlg::OnListEvent(wxListEvent& event)
{
    // Target texts are cut to the column's width, so they must be fitted again when it changes.
    // Skipping the event lets its other handlers see the resize.
    if (event.GetColumn() == COL_TARGET)
        RefreshTargets();
    event.Skip();
}

void NzbOptionsDlg::OnInboxTip(wxCommandEvent&)
{
    const std::string folder = m_folder ? m_folder->GetValidFolderText() : std::string();
    ShowTipDlg(this, TIP_KIND_INFO, ID_INBOX_TIP, ID_INBOX_TIP, ID_INBOX_TIP, folder.c_str());
}

void NzbOptionsDlg::OnBrowseFolder(wxCommandEvent&)
{
    if (m_folder)
        m_folder->Browse();
}
