/*
 * Runs two modal wizards: one ticks the folders used for training, the other collects the choices
 * for training on articles. Each Run shows the dialog, takes its result and then destroys it, so a
 * wizard object serves for one run and must be created with new. Moving forward from a page passes
 * through CanLeave and then StoreData, while GetNextPageId picks the branch from what is ticked at
 * that moment. The folder wizard keeps its ticks in the panel's rows and writes them to the zone
 * manager only after a finished run. The article pages instead share one TrainArticleOptions and
 * write into it as they are left.
 */
#include "routing/ui/TrainingWizards.h"

#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "dialogs/CheckListCtrl.h"
#include "routing/ui/TrainArticleOptions.h"
#include "settings/RoutingServices.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/controls/OptionControls.h"
#include "ui/controls/Panel.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

namespace trainingwizards {

constexpr int kNarrowCharHeight = 16;
// The question when no folder is ticked: its title and text (also its help topic).
constexpr uint32_t kNoFolderTitle = 13329;
constexpr uint32_t kNoFolderText = 13313;

const wxSize kFolderPageNarrow(400, 350);
const wxSize kFolderPageWide(470, 350);
const wxSize kArticlePageNarrow(400, 250);
const wxSize kArticlePageWide(440, 250);

// Null before the application object exists or while it has no top window; the wizards then get no
// parent.
wxWindow* WizardOwner() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

} // namespace trainingwizards

using namespace trainingwizards;

// ---- the page base ----------------------------------------------------------------------

ValidatingWizardPage::ValidatingWizardPage(const char* layoutName, uint32_t titleId, int helpId, int pageId,
                                           int nextPageId)
    : WizardPanel(layoutName, helpId, pageId, nextPageId), m_title(Resources::GetString(titleId))
{
}

// Pages that override this call it first, or their window would miss the recursive flag.
void ValidatingWizardPage::OnWindowCreated()
{
    // The page's validation and data transfer reach the controls inside its panel.
    GetWindow()->SetExtraStyle(GetWindow()->GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
}

bool ValidatingWizardPage::OnPageChanging(bool forward)
{
    // Going back is never refused and stores nothing, so an incomplete page cannot trap the user.
    if (!forward)
        return true;
    // The check comes before the store, so a refused page leaves the stored data as it was.
    if (!CanLeave())
        return false;
    StoreData();
    return true;
}

// ---- the frame ---------------------------------------------------------------------------

TrainingWizardDlg::TrainingWizardDlg(wxWindow* parent, const wxSize& narrow, const wxSize& wide)
    : WizardDlg(parent, "DLG_WIZARD", 0, PRM_Null, PRM_Null)
{
    SetTitle(wxEmptyString);
    m_pageSize = PageSize(GetCharHeight(), narrow, wide);
    SetPicture(LoadResourceBitmap("BITMAP_TRAINING_WIZARD"));
}

wxSize TrainingWizardDlg::PageSize(int charHeight, const wxSize& narrow, const wxSize& wide)
{
    // The limit itself counts as narrow: with a height of 16 the folder wizard is 400 wide, with
    // 17 it is 470.
    return charHeight <= kNarrowCharHeight ? narrow : wide;
}

void TrainingWizardDlg::OnPageShown(OptionsPanel* page)
{
    // A page of another type has no title to offer and leaves the current one standing.
    if (auto* shown = dynamic_cast<ValidatingWizardPage*>(page))
        SetTitle(AnsiToWx(shown->GetTitle()));
}

bool TrainingWizardDlg::RunWizard() { return RunModal() == wxID_OK; }

// ---- the folder list ---------------------------------------------------------------------

SelectFoldersPanel::SelectFoldersPanel(IZoneMgr& zones)
{
    // The rows are a snapshot taken before any window exists. Null zones are skipped, so a row's
    // index is its place in m_rows and not in the zone list.
    for (const Ptr<IZoneInfo>& zone : zones.GetZones()) {
        if (!zone)
            continue;
        Row row;
        row.zoneId = zone->GetId();
        row.name = zone->GetName();
        row.checked = zones.IsTrainingFolder(row.zoneId);
        m_rows.push_back(row);
    }
}

// Builds the list inside the layout's placeholder, or directly on the page when the layout has
// none. Items are inserted in the order of m_rows, so list row i is m_rows[i]; Store relies on
// this, and sorting the list would tick the wrong folders.
void SelectFoldersPanel::CreateList(wxWindow* page)
{
    wxWindow* placeholder = page->FindWindow("mpnlSelectFolders");
    wxWindow* parent = placeholder ? placeholder : page;
    m_list = new CheckListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxLC_REPORT | wxLC_NO_HEADER, wxDefaultValidator, AnsiToWx("listctrl"));
    // Report mode shows items only in columns, so one is needed even though the header is hidden.
    m_list->InsertColumn(0, AnsiToWx("Name"), wxLIST_FORMAT_LEFT, 300);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_list->InsertItem(long(i), AnsiToWx(m_rows[i].name));
        m_list->SetChecked(long(i), m_rows[i].checked);
    }
    // Only the placeholder gets a sizer, to stretch the list over it. Setting one on the page
    // itself would replace the layout the page already has.
    if (placeholder) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_list, 1, wxEXPAND);
        placeholder->SetSizer(sizer);
        placeholder->Layout();
    }
}

void SelectFoldersPanel::InitList()
{
    // An empty list has no row 0 to select.
    if (!m_list || m_list->GetItemCount() == 0)
        return;
    m_list->EnsureVisible(0);
    // Selecting and focusing the first row lets OnToggleSelected act before the user has clicked
    // anywhere.
    m_list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void SelectFoldersPanel::Store()
{
    // Without a list the rows keep the ticks read from the zone manager.
    if (!m_list)
        return;
    // Bounded by both counts, so neither the rows nor the list is read past its end.
    for (size_t i = 0; i < m_rows.size() && long(i) < m_list->GetItemCount(); ++i)
        m_rows[i].checked = m_list->IsChecked(long(i));
}

// Counts the live list once it exists, so ticks not yet copied by Store are included; before that
// it counts the rows.
long SelectFoldersPanel::CountChecked() const
{
    if (m_list)
        return m_list->CountChecked();
    long checked = 0;
    for (const Row& row : m_rows)
        checked += row.checked ? 1 : 0;
    return checked;
}

// Changes the list only; m_rows follows at the next Store.
void SelectFoldersPanel::CheckAll(bool on)
{
    if (!m_list)
        return;
    for (long row = 0, count = m_list->GetItemCount(); row < count; ++row)
        m_list->SetChecked(row, on);
}

void SelectFoldersPanel::OnCheckAll() { CheckAll(true); }

void SelectFoldersPanel::OnUncheckAll() { CheckAll(false); }

void SelectFoldersPanel::OnToggleSelected()
{
    if (!m_list)
        return;
    // The focused row decides the new state for the whole selection, so a mixed selection becomes
    // uniform. With rows 1 and 2 selected, row 1 focused and ticked and row 2 not, both end up
    // unticked. A focused row outside the selection lends its state but is not changed itself.
    const long focused = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused < 0)
        return;
    const bool on = !m_list->IsChecked(focused);
    for (long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        m_list->SetChecked(row, on);
}

// ---- the folder training wizard ----------------------------------------------------------

SelectFoldersPage::SelectFoldersPage(IZoneMgr& zones)
    : ValidatingWizardPage("PNL_TRAINING_SELECT_FOLDERS", 13203, 20829, PAGE_ID, OPTIONS_PAGE_ID), m_panel(zones)
{
    // Binds the whole id range, so ID_UNCHECK_ALL has to lie between these two ids to reach
    // OnButton.
    Bind(wxEVT_BUTTON, &SelectFoldersPage::OnButton, this, SelectFoldersPanel::ID_CHECK_ALL,
         SelectFoldersPanel::ID_TOGGLE_SELECTED);
}

void SelectFoldersPage::OnWindowCreated()
{
    ValidatingWizardPage::OnWindowCreated();
    m_panel.CreateList(GetWindow());
}

void SelectFoldersPage::OnButton(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case SelectFoldersPanel::ID_CHECK_ALL: m_panel.OnCheckAll(); break;
    case SelectFoldersPanel::ID_UNCHECK_ALL: m_panel.OnUncheckAll(); break;
    case SelectFoldersPanel::ID_TOGGLE_SELECTED: m_panel.OnToggleSelected(); break;
    // An id in the range without a case of its own is passed on to other handlers.
    default: event.Skip();
    }
}

// With no folder ticked the user must confirm with Yes; any other answer keeps the page open.
bool SelectFoldersPage::CanLeave()
{
    if (m_panel.CountChecked() != 0)
        return true;
    return MessageBoxMsgHelp(GetWindow(), wxYES_NO | wxICON_QUESTION, int(kNoFolderText), kNoFolderTitle,
                             kNoFolderText) == ID_RESULT_YES;
}

int SelectFoldersPage::GetNextPageId() const
{
    // Reads the live ticks, so the branch follows the list as it stands: one ticked folder leads
    // to the options page, none to the warning page.
    return m_panel.CountChecked() != 0 ? int(OPTIONS_PAGE_ID) : int(WARNING_PAGE_ID);
}

FolderTrainingWizard::FolderTrainingWizard(IZoneMgr& zones, wxWindow* parent)
    : TrainingWizardDlg(parent, kFolderPageNarrow, kFolderPageWide), m_zones(zones)
{
    AddPage(new ValidatingWizardPage("PNL_TRAINING_INTRO", 13202, 20828, 1, SelectFoldersPage::PAGE_ID));
    // The pointer is kept because Run reads the rows from this page after the dialog closes.
    m_selectFolders = new SelectFoldersPage(zones);
    AddPage(m_selectFolders);
    AddPage(new ValidatingWizardPage("PNL_TRAINING_OPTIONS", 13204, 20830, SelectFoldersPage::OPTIONS_PAGE_ID, 0));
    AddPage(new ValidatingWizardPage("PNL_TRAINING_WARNING", 13204, 20830, SelectFoldersPage::WARNING_PAGE_ID, 0));
}

bool FolderTrainingWizard::Run()
{
    const bool finished = RunWizard();
    // Every row is written, ticked or not, so that unticking a folder also takes it out of
    // training. A cancelled run writes nothing.
    if (finished)
        for (const SelectFoldersPanel::Row& row : m_selectFolders->GetPanel().GetRows())
            m_zones.SetTrainingFolder(row.zoneId, row.checked);
    // Comes after the rows are read, since the pages go with the dialog. The result is held in a
    // local, so no member is needed afterwards.
    Destroy();
    return finished;
}

void RunFolderTrainingWizard()
{
    // Without a zone manager there are no folders to list, so no wizard appears.
    IZoneMgr* zones = GetZoneMgr();
    if (!zones)
        return;
    (new FolderTrainingWizard(*zones, WizardOwner()))->Run();
    // The owner is asked for again after the modal run, and it is repainted whether the wizard was
    // finished or cancelled.
    if (wxWindow* main = WizardOwner())
        main->Refresh();
}

// ---- the article training wizard ---------------------------------------------------------

TrainArticleOptionsPage::TrainArticleOptionsPage(TrainArticleOptions& options)
    : ValidatingWizardPage("PNL_ARTICLE_TRAINING_WIZARD", 13186, 20845, PAGE_ID, LEGITIMATE_PAGE_ID),
      m_options(options)
{
}

// Defined here, where RadioGroup is a complete type, as deleting m_choice requires.
TrainArticleOptionsPage::~TrainArticleOptionsPage() = default;

void TrainArticleOptionsPage::OnWindowCreated()
{
    ValidatingWizardPage::OnWindowCreated();
    // The row values are the TrainOption values themselves, so the group's value can be compared
    // with TrainAsJunk directly.
    static const RadioGroupRow kRows[] = {{TrainAsJunk, ID_JUNK}, {TrainAsLegitimate, ID_LEGITIMATE}};
    m_choice = std::make_unique<RadioGroup>(GetWindow(), kRows, std::size(kRows), true);
}

void TrainArticleOptionsPage::OnClosing()
{
    // The group lets go of its buttons before they go.
    m_choice.reset();
}

void TrainArticleOptionsPage::InitPage()
{
    // The group exists only between OnWindowCreated and OnClosing; outside that time there are no
    // buttons to set.
    if (m_choice)
        m_choice->SetValue(m_options.GetTrainOption());
}

void TrainArticleOptionsPage::StoreData()
{
    // Any group value other than junk is stored as legitimate.
    if (m_choice)
        m_options.SetTrainOption(m_choice->GetValue() == TrainAsJunk ? TrainAsJunk : TrainAsLegitimate);
}

// Takes the place of the fixed next page given to the constructor. If legitimate is stored but the
// user has just chosen junk, the junk page follows, whether or not StoreData has run.
int TrainArticleOptionsPage::GetNextPageId() const
{
    // Shown on the page, the buttons decide; else what was stored.
    const int value = m_choice ? m_choice->GetValue() : int(m_options.GetTrainOption());
    return value == TrainAsJunk ? int(JUNK_PAGE_ID) : int(LEGITIMATE_PAGE_ID);
}

TrainJunkPage::TrainJunkPage(TrainArticleOptions& options)
    : ValidatingWizardPage("PNL_ARTICLE_TRAIN_JUNK", 13187, 20846, TrainArticleOptionsPage::JUNK_PAGE_ID, 0),
      m_options(options)
{
}

void TrainJunkPage::InitPage()
{
    SetCheck(ID_MOVE_TO_JUNK, m_options.GetMoveToJunk());
    SetCheck(ID_CONFIRM_CONTACT, m_options.GetConfirmJunkContact());
    SetCheck(ID_CONFIRM_DOMAIN, m_options.GetConfirmJunkDomain());
}

// The names must be the attribute names that InitPage's getters read, or a tick would not come
// back when the page is shown again.
void TrainJunkPage::StoreData()
{
    m_options.SetSwitch("MoveToJunk", GetCheck(ID_MOVE_TO_JUNK));
    m_options.SetSwitch("ConfirmJunkContact", GetCheck(ID_CONFIRM_CONTACT));
    m_options.SetSwitch("ConfirmJunkDomain", GetCheck(ID_CONFIRM_DOMAIN));
}

TrainLegitimatePage::TrainLegitimatePage(TrainArticleOptions& options)
    : ValidatingWizardPage("PNL_ARTICLE_TRAIN_LEGITIMATE", 13187, 20847,
                           TrainArticleOptionsPage::LEGITIMATE_PAGE_ID, 0),
      m_options(options)
{
    Bind(wxEVT_CHECKBOX, &TrainLegitimatePage::OnAddSender, this, ID_ADD_SENDER);
}

void TrainLegitimatePage::InitPage()
{
    SetCheck(ID_ADD_SENDER, m_options.GetAddSender());
    SetCheck(ID_CONFIRM_NEW, m_options.GetConfirmNewContact());
    SetCheck(ID_CONFIRM_REASSIGN, m_options.GetConfirmReassignContact());
    SetCheck(ID_CONFIRM_LIST, m_options.GetConfirmMailingList());
    // Must follow the SetCheck of ID_ADD_SENDER, whose state it reads.
    EnableQuestions();
}

void TrainLegitimatePage::StoreData()
{
    // The three questions are stored even while disabled, so turning the sender option off does
    // not lose their ticks.
    m_options.SetSwitch("AddSender", GetCheck(ID_ADD_SENDER));
    m_options.SetSwitch("ConfirmNewContact", GetCheck(ID_CONFIRM_NEW));
    m_options.SetSwitch("ConfirmReassignContact", GetCheck(ID_CONFIRM_REASSIGN));
    m_options.SetSwitch("ConfirmMailingList", GetCheck(ID_CONFIRM_LIST));
}

void TrainLegitimatePage::OnAddSender(wxCommandEvent& event)
{
    EnableQuestions();
    event.Skip();
}

// The questions apply only when the sender is to be added. They are disabled rather than unticked,
// so ticking the box again brings back the earlier answers.
void TrainLegitimatePage::EnableQuestions()
{
    const bool on = GetCheck(ID_ADD_SENDER);
    for (int id : {ID_CONFIRM_NEW, ID_CONFIRM_REASSIGN, ID_CONFIRM_LIST})
        EnableControl(id, on);
}

// All three pages hold a reference to the same options, which must outlive the dialog.
ArticleTrainingWizard::ArticleTrainingWizard(TrainArticleOptions& options, wxWindow* parent)
    : TrainingWizardDlg(parent, kArticlePageNarrow, kArticlePageWide)
{
    AddPage(new TrainArticleOptionsPage(options));
    AddPage(new TrainJunkPage(options));
    AddPage(new TrainLegitimatePage(options));
}

// Nothing is copied on finishing, because the pages have already written to the options. Pages
// left before a cancel have written too, so the result, not the options, tells whether the user
// finished.
bool ArticleTrainingWizard::Run()
{
    const bool finished = RunWizard();
    Destroy();
    return finished;
}

bool RunArticleTrainingWizard(TrainArticleOptions& options)
{
    // Save is not called here, so the choices reach the parameters only if the caller saves them.
    return (new ArticleTrainingWizard(options, WizardOwner()))->Run();
}
