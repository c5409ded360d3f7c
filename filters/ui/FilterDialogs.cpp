/*
 * Builds the dialogs that edit filters and add new ones, for mail and for news, and carries their
 * result into the filter set. BaseFilterDlg moves a filter to and from the controls and records in
 * m_known which fields hold a definite value, which lets one dialog change several filters at
 * once. The add dialogs share their loading and differ in their defaults: news reads a folder's
 * property record, mail the settings. The run functions check for room first, show the dialog
 * modally and write only after OK.
 */
#include "filters/ui/FilterDialogs.h"

#include "articles/ArticleList.h"
#include "articles/ui/ApplyFilters.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/FolderChoosers.h"
#include "content/Message.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "content/ReplyPrefixes.h"
#include "filters/FilterLanguage.h"
#include "filters/PasteModes.h"
#include "filters/ui/PasteFieldDlg.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/OptionControls.h"

#include <cstdio>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace filterdlg {

// The action group's rows in layout order; the mail dialogs have no action 4.
const RadioGroupRow kActionRows[] = {{0, FD_ACTION0}, {1, FD_ACTION1}, {2, FD_ACTION2},
                                     {3, FD_ACTION3}, {5, FD_ACTION5}, {4, FD_ACTION4}};
const RadioGroupRow kScopeRows[] = {{0, FD_SCOPE_ALL}, {1, FD_SCOPE_FOLDER}};

constexpr uint32_t kNoFolderText = 11066;
constexpr uint32_t kSeveralFilters = 11098;
constexpr uint32_t kSetFull = 11264;
constexpr uint32_t kSubjectField = 11576;
constexpr uint32_t kAuthorField = 11577;

// The filter defaults a folder's property record keeps for new news filters.
enum : size_t {
    // Offsets into the record. Those marked byte are read with Get8 and the others with Get16, so
    // the accessor has to match the mark.
    kRenewOnHit = 512,      // byte
    kKillAction = 514,
    kWatchAction = 516,     // byte
    kWatchExtraMark = 517,  // byte
    kScope = 518,
    kKillPriority = 520,
    kWatchPriority = 522,
    kExpires = 524,
    kExpiryDays = 526,
    kKillPastes = 534,      // 0 the subject, otherwise the author
    kWatchPastes = 536,
};

constexpr int kHelpEditNews = 20279;
constexpr int kHelpEditMail = 20355;
constexpr int kHelpAddNews = 20278;
constexpr int kHelpAddMail = 20354;

// Not every layout has all of these boxes, so the loops over this list ask HasControl first.
const int kTriStateBoxes[] = {FD_DISABLED, FD_EXTRA_MARK, FD_EXPIRES, FD_RENEW,
                              FD_DELETE_FROM_SERVER, FD_TRAIN, FD_CHECK_JUNK};

// Actions 0 to 2 count as killing; -1, the value of a group with no button chosen, does not.
bool IsKillAction(int action) { return action >= 0 && action <= 2; }

wxWindow* MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

std::string Format(const char* format, const std::string& a, const std::string& b)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

// The new filter goes into the set; a word list that is full refuses it with its own
// error, and nothing is written.
bool AddToSet(MsgFiltersX& filters, const MsgFilter& filter, wxWindow* parent)
{
    wxBusyCursor busy;
    try {
        filters.AddFilter(filter);
        return true;
    } catch (const XError& error) {
        // Only the word limit becomes a message here; any other error goes on to the caller.
        if (error.GetCode() != kFilterWordLimitCode)
            throw;
        MessageBoxFmt(parent, wxOK | wxICON_EXCLAMATION, nullptr, "%s", error.GetText().c_str());
        return false;
    }
}

// Applies the filter only when the set took it and the filter was made from a list. Row -1 stands
// for the whole folder. The mode is passed through: 1 from the news dialog, 2 from the mail
// dialog.
void AddAndApply(MsgFiltersX& filters, AddFilterDlg& dialog, const FilterSource& source, int mode, wxWindow* parent)
{
    if (!AddToSet(filters, dialog.GetWorkingFilter(), parent))
        return;
    if (dialog.GetApplyNow() && source.list)
        ApplyFiltersToFolder(source.list->GetFolder(), dialog.GetApplyThisMessageOnly() ? source.row : -1, mode);
}

// A full set takes no new filter: the user is told before any dialog opens.
bool RefuseWhenFull(MsgFilters& set)
{
    if (!set.IsFull())
        return false;
    MessageBoxMsg(MainWindow(), wxOK | wxICON_EXCLAMATION, 0, kSetFull, MsgFilters::MaxFilters());
    return true;
}

} // namespace filterdlg

// ---- BaseFilterDlg ---------------------------------------------------------------

wxBEGIN_EVENT_TABLE(BaseFilterDlg, FDialog)
    EVT_BUTTON(FD_LOWER_CASE, BaseFilterDlg::OnLowerCase)
    EVT_CHECKBOX(FD_EXPIRES, BaseFilterDlg::OnExpires)
    EVT_BUTTON(FD_BROWSE, BaseFilterDlg::OnBrowse)
    EVT_BUTTON(FD_NEW_FOLDER, BaseFilterDlg::OnNewFolder)
    EVT_TEXT(FD_FOLDER, BaseFilterDlg::OnFolderText)
    EVT_CHOICE(FD_FOLDER, BaseFilterDlg::OnFolderText)
wxEND_EVENT_TABLE()

BaseFilterDlg::BaseFilterDlg(wxWindow* parent, MsgFiltersX& filters, bool multi, const char* layout, int helpId)
    : FDialog(parent, layout, helpId), m_filters(filters), m_mail(filters.Type() == 1), m_multi(multi)
{
    using namespace filterdlg;
    // The text, number and folder controls may be null when a layout lacks them, so the methods
    // below test them before use. The action group is made for both kinds, the scope group for
    // news alone.
    m_text = FindControlOf<FEdit>(FD_TEXT);
    // Mail takes the first five rows of the table, which drops action 4 because it stands last;
    // reordering the table would drop another action.
    m_action = std::make_unique<RadioGroup>(this, kActionRows, m_mail ? 5 : 6, true);
    if (!m_mail)
        m_scope = std::make_unique<RadioGroup>(this, kScopeRows, 2, true);
    m_priority = SetupTriNumEdit(this, FD_PRIORITY, false, multi, 0, 1000, 5, 0);
    m_expiryDays = SetupTriNumEdit(this, FD_EXPIRY_DAYS, false, multi, 0, 2000, 6, 0);
    m_folder = FolderList::InitFromDialog(this, this, FD_FOLDER, 0, m_mail, false, false, true);
    if (m_folder)
        m_folder->SetHint(AnsiToWx(Resources::GetString(kNoFolderText)));
    if (m_mail && HasControl(FD_CHECK_JUNK)) {
        // The layout's text is a format that names the Junk folder.
        FolderMgrX* manager = GetFolderMgr();
        const std::string junk = manager ? manager->GetSpecialFolderName(SFR_Junk) : std::string();
        char label[512];
        std::snprintf(label, sizeof label, GetControlText(FD_CHECK_JUNK).c_str(), junk.c_str());
        SetControlTextLiteral(FD_CHECK_JUNK, label);
    }
}

BaseFilterDlg::~BaseFilterDlg()
{
    m_action.reset();
    m_scope.reset();
}

// Gives -1 while no button is chosen, as when several filters are loaded together.
int BaseFilterDlg::GetAction() const { return m_action->GetValue(); }

void BaseFilterDlg::SetAction(int action) { m_action->SetValue(action); }

FilterFolderId BaseFilterDlg::GetChosenFolder() const { return m_folder ? m_folder->GetFolder() : 0; }

void BaseFilterDlg::SetChosenFolder(FilterFolderId folder)
{
    if (!m_folder)
        return;
    if (folder)
        m_folder->SetFolder(folder);
    else
        m_folder->SetValue(wxString());
}

// Shows one filter. The true passed to the number fields marks them as holding a value, where
// loading several filters passes false to leave them without one. The days left are not shown here
// but by EditFilterDlg::Load.
void BaseFilterDlg::FilterToControls(const MsgFilter& filter)
{
    if (m_text)
        m_text->SetText(filter.text);
    SetAction(filter.action);
    if (m_scope)
        m_scope->SetValue(filter.scope);
    if (m_priority)
        m_priority->SetValue(filter.priority, true);
    if (m_expiryDays)
        m_expiryDays->SetValue(filter.expiryDays, true);
    SetChosenFolder(filter.folder);
    SetCheck(FD_EXTRA_MARK, filter.extraMark);
    SetCheck(FD_EXPIRES, filter.expires);
    SetCheck(FD_DISABLED, filter.disabled);
    SetCheck(FD_RENEW, filter.renewOnHit);
    if (m_mail) {
        SetCheck(FD_DELETE_FROM_SERVER, filter.deleteFromServer);
        SetCheck(FD_TRAIN, filter.train);
        SetCheck(FD_CHECK_JUNK, filter.checkJunk);
    }
}

// Builds m_filter and m_known together. A box left undetermined or a number left empty gets a
// neutral value and no bit, so the bits tell a chosen 0 from no choice. With several filters
// loaded and only the priority set to 700, m_known holds FC_PRIORITY alone, and ModifyFilters is
// told that no other field was given.
void BaseFilterDlg::ControlsToFilter()
{
    uint32_t known = 0;
    auto check = [&](int id, uint32_t bit) {
        bool isKnown = false;
        const bool value = GetCheckAndKnown(id, isKnown);
        if (isKnown)
            known |= bit;
        return value;
    };
    auto number = [&](TriNumEdit* edit, uint32_t bit) {
        if (!edit)
            return 0;
        bool present = false;
        const long value = edit->GetValue(present);
        if (present)
            known |= bit;
        return present ? int(value) : 0;
    };
    MsgFilter filter;
    filter.disabled = check(FD_DISABLED, FC_DISABLED);
    filter.priority = number(m_priority, FC_PRIORITY);
    filter.action = GetAction();
    if (filter.action >= 0)
        known |= FC_ACTION;
    else
        filter.action = 0;
    filter.extraMark = check(FD_EXTRA_MARK, FC_EXTRAMARK);
    if (m_mail) {
        // Mail has no scope group, so the scope is fixed at 0 and FC_SCOPE stays unset.
        filter.scope = 0;
        filter.deleteFromServer = check(FD_DELETE_FROM_SERVER, FC_DELETE);
        filter.train = check(FD_TRAIN, FC_TRAIN);
        filter.checkJunk = check(FD_CHECK_JUNK, FC_CHECKJUNK);
    } else {
        const int scope = m_scope->GetValue();
        if (scope >= 0)
            known |= FC_SCOPE;
        filter.scope = scope < 0 ? 0 : scope;
        filter.deleteFromServer = false;
        filter.train = false;
        filter.checkJunk = false;
    }
    filter.text = m_text ? WxToAnsi(m_text->GetValue()) : std::string();
    // With several filters the field shows a notice instead of a filter text, so the text must not
    // count as known.
    if (!m_multi)
        known |= FC_TEXT;
    filter.expires = check(FD_EXPIRES, FC_EXPIRES);
    filter.expiryDays = number(m_expiryDays, FC_EXPIRYDAYS);
    filter.daysLeft = 0;
    filter.renewOnHit = check(FD_RENEW, FC_RENEW);
    filter.folder = GetChosenFolder();
    if (filter.folder)
        known |= FC_FOLDER;
    m_filter = filter;
    m_known = known;
}

bool BaseFilterDlg::Validate()
{
    // With several filters the field holds a notice, which is no expression to check.
    if (m_multi || !m_text)
        return FDialog::Validate();
    std::string error;
    if (!CheckFilterText(m_filters.Type(), WxToAnsi(m_text->GetValue()), error)) {
        // The error quotes the user's text: it is an argument, never a format.
        MessageBoxFmt(this, wxOK | wxICON_EXCLAMATION, nullptr, "%s", error.c_str());
        // The focus returns to the text, and the false result reports that the input was not
        // accepted.
        FocusControl(FD_TEXT);
        return false;
    }
    return FDialog::Validate();
}

bool BaseFilterDlg::TransferDataFromWindow()
{
    ControlsToFilter();
    return true;
}

void BaseFilterDlg::UpdateExpiryControls()
{
    // With several filters the box starts undetermined, so both controls stay enabled and can be
    // set without deciding whether the filters expire.
    const bool on = m_multi || GetCheck(FD_EXPIRES);
    EnableControl(FD_EXPIRY_DAYS, on);
    EnableControl(FD_RENEW, on);
}

// The two kinds use the folder differently: for mail it goes with the action, for news with the
// scope. The controls therefore follow the action group in one case and the scope button in the
// other.
void BaseFilterDlg::UpdateFolderControls()
{
    if (m_mail) {
        // An empty group counts as not deleting.
        const bool on = GetAction() != 0;
        for (int id : {FD_FOLDER, FD_FOLDER_LABEL, FD_BROWSE, FD_NEW_FOLDER})
            EnableControl(id, on);
    } else {
        const bool on = GetCheck(FD_SCOPE_FOLDER);
        EnableControl(FD_FOLDER, on);
        EnableControl(FD_BROWSE, on);
    }
}

void BaseFilterDlg::UpdateJunkControls()
{
    if (!m_mail)
        return;
    const int action = GetAction();
    // With no action chosen, -1 passes the test against 0 and 3 stands in for it, so the chosen
    // folder can still enable the boxes.
    const bool on = action != 0 && HasRealDestination(action < 0 ? 3 : action, GetChosenFolder());
    EnableControl(FD_TRAIN, on);
    EnableControl(FD_CHECK_JUNK, on);
}

// Replaces the selection, or appends when nothing is selected, and leaves the new term selected so
// that the next paste replaces it. Pasting a ten-character term behind the text "abc" puts it at 3
// and selects 3 to 13.
void BaseFilterDlg::PasteIntoText(const std::string& term)
{
    if (!m_text)
        return;
    long from = 0, to = 0;
    m_text->GetSelection(&from, &to);
    if (from == to)
        m_text->SetInsertionPointEnd();
    // Read again because the insertion point may just have moved to the end; the old position
    // would make the selection below start in the wrong place.
    m_text->GetSelection(&from, &to);
    m_text->ReplaceSelection(term);
    // The length is taken from the converted text, since positions count characters and the term
    // is in bytes, where one character can take more than one.
    m_text->SetSelection(from, from + long(AnsiToWx(term).length()));
    m_text->SetFocus();
}

// Pastes the field name and the value as one term. As the term stays selected, pasting another
// field directly afterwards replaces it instead of adding a second one.
void BaseFilterDlg::PasteField(const std::string& fieldName, const std::string& value)
{
    // Cut on a character boundary: a value in any script stays whole text.
    PasteIntoText(Format("%s: %.400s", fieldName.c_str(), TextToFilterWords(value).c_str()));
}

void BaseFilterDlg::OnLowerCase(wxCommandEvent&)
{
    if (!m_text)
        return;
    m_text->LowercaseSelection();
    m_text->SetFocus();
}

void BaseFilterDlg::OnExpires(wxCommandEvent& event)
{
    UpdateExpiryControls();
    // Skipped so that wxWidgets goes on looking for further handlers of the same event.
    event.Skip();
}

void BaseFilterDlg::OnBrowse(wxCommandEvent&)
{
    if (m_folder)
        m_folder->Browse();
    // The choice may have changed the folder, and the junk boxes depend on it.
    UpdateJunkControls();
}

void BaseFilterDlg::OnNewFolder(wxCommandEvent&)
{
    if (m_folder)
        m_folder->NewFolder(this, 1);
    UpdateJunkControls();
}

void BaseFilterDlg::OnFolderText(wxCommandEvent& event)
{
    UpdateJunkControls();
    event.Skip();
}

// ---- EditFilterDlg ---------------------------------------------------------------

wxBEGIN_EVENT_TABLE(EditFilterDlg, BaseFilterDlg)
    EVT_RADIOBUTTON(wxID_ANY, EditFilterDlg::OnRadio)
    EVT_CHECKBOX(FD_EXTRA_MARK, EditFilterDlg::OnExtraMark)
wxEND_EVENT_TABLE()

EditFilterDlg::EditFilterDlg(wxWindow* parent, MsgFiltersX& filters, const MsgFilterIndex& index,
                             const BitSet& selection)
    : BaseFilterDlg(parent, filters, selection.Count() > 1,
                    filters.Type() == 1 ? "DLG_EDITMAILFILTER" : "DLG_EDITMSGFILTER",
                    filters.Type() == 1 ? filterdlg::kHelpEditMail : filterdlg::kHelpEditNews),
      m_index(index), m_selection(selection)
{
    // Called last, as it needs the controls set up by the base class as well as the index and the
    // selection.
    Load();
}

// For one filter this shows its values. For several it puts the controls into their state without
// a value, so that ControlsToFilter later reports as known only what the user has set.
void EditFilterDlg::Load()
{
    using namespace filterdlg;
    if (m_multi) {
        for (int id : {FD_TEXT_LABEL, FD_TEXT, FD_LOWER_CASE})
            EnableControl(id, false);
        SetChosenFolder(0);
        if (m_text)
            m_text->SetText(Resources::GetString(kSeveralFilters));
        for (int id : kTriStateBoxes)
            if (HasControl(id))
                SetCheck3State(id, wxCHK_UNDETERMINED);
        m_action->SetValue(-1);
        if (m_scope)
            m_scope->SetValue(-1);
        if (m_priority)
            m_priority->SetValue(0, false);
        if (m_expiryDays)
            m_expiryDays->SetValue(0, false);
    } else {
        BitSetIterator rows(m_selection);
        const int row = rows.Next();
        // The selection holds rows of the displayed order, and m_index translates a row into the
        // filter: with an index of 5, 0, 9, row 2 loads filter 9. A row outside the index leaves
        // the filter at its defaults.
        if (row >= 0 && size_t(row) < m_index.size())
            m_filter = m_filters.GetFilter(m_index[size_t(row)]);
        FilterToControls(m_filter);
    }
    // The remaining days are shown only for a single filter that both expires and is renewed by a
    // hit.
    const bool showDaysLeft = !m_multi && m_filter.expires && m_filter.renewOnHit;
    if (showDaysLeft && HasControl(FD_DAYS_LEFT)) {
        char text[256];
        // The control's own text is the format for the number. It is replaced by the finished
        // text, so this can be done once for each dialog.
        std::snprintf(text, sizeof text, GetControlText(FD_DAYS_LEFT).c_str(), m_filter.daysLeft);
        SetControlTextLiteral(FD_DAYS_LEFT, text);
    }
    ShowControl(FD_DAYS_LEFT, showDaysLeft);
    UpdateExpiryControls();
    UpdateJunkControls();
    if (!m_multi) {
        FocusControl(FD_TEXT);
        UpdateFolderControls();
    }
    // Fitted after the texts and the visibility have changed, as both affect the size needed.
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

// The event table binds this to every radio button, so clicks on the scope buttons arrive here too
// and update the folder controls.
void EditFilterDlg::OnRadio(wxCommandEvent& event)
{
    const int id = event.GetId();
    if (id == FD_ACTION0) {
        // Action 0 does not go with the extra mark. With several filters the box returns to
        // undetermined rather than cleared, so the mark does not count as known.
        if (m_multi)
            SetCheck3State(FD_EXTRA_MARK, wxCHK_UNDETERMINED);
        else
            SetCheck(FD_EXTRA_MARK, false);
        // Emptying the field keeps FC_FOLDER out of the known fields.
        if (m_mail && m_multi)
            SetChosenFolder(0);
    }
    if (!m_multi) {
        UpdateFolderControls();
        UpdateJunkControls();
    }
    event.Skip();
}

void EditFilterDlg::OnExtraMark(wxCommandEvent& event)
{
    // The opposite direction of the rule in OnRadio: checking the mark while action 0 is chosen
    // moves the choice to action 3. An empty group stays empty.
    if (GetCheck3State(FD_EXTRA_MARK) == wxCHK_CHECKED && GetAction() == 0) {
        SetAction(3);
        if (m_mail && !m_multi)
            UpdateFolderControls();
    }
    UpdateJunkControls();
    event.Skip();
}

// Relies on TransferDataFromWindow having filled m_filter and m_known, so it belongs after the
// dialog returned OK.
void EditFilterDlg::Apply()
{
    wxBusyCursor busy;
    m_filters.ModifyFilters(m_index, m_selection, m_filter, m_known);
}

void RunEditFilterDlg(wxWindow* parent, MsgFiltersX& filters, const MsgFilterIndex& index, const BitSet& selection)
{
    EditFilterDlg dialog(parent, filters, index, selection);
    if (dialog.RunModal() == ID_RESULT_OK)
        dialog.Apply();
}

// ---- AddFilterDlg ----------------------------------------------------------------

wxBEGIN_EVENT_TABLE(AddFilterDlg, BaseFilterDlg)
    EVT_RADIOBUTTON(FD_ACTION0, AddFilterDlg::OnActionRadio)
    EVT_RADIOBUTTON(FD_ACTION1, AddFilterDlg::OnActionRadio)
    EVT_RADIOBUTTON(FD_ACTION2, AddFilterDlg::OnActionRadio)
    EVT_RADIOBUTTON(FD_ACTION3, AddFilterDlg::OnActionRadio)
    EVT_RADIOBUTTON(FD_ACTION4, AddFilterDlg::OnActionRadio)
    EVT_RADIOBUTTON(FD_ACTION5, AddFilterDlg::OnActionRadio)
    EVT_CHECKBOX(FD_EXTRA_MARK, AddFilterDlg::OnExtraMarkClick)
    EVT_CHECKBOX(FD_APPLY_NOW, AddFilterDlg::OnApplyNow)
wxEND_EVENT_TABLE()

AddFilterDlg::AddFilterDlg(wxWindow* parent, MsgFiltersX& filters, bool kill, const MsgFilter* templateFilter,
                           ParamId applyNowParam, ParamId thisMessageParam, const char* layout, int helpId)
    : BaseFilterDlg(parent, filters, false, layout, helpId), m_kill(kill), m_applyNowParam(applyNowParam),
      m_thisMessageParam(thisMessageParam)
{
    if (templateFilter)
        m_template = *templateFilter;
    // A new filter's boxes are plain two-state choices.
    for (int id : filterdlg::kTriStateBoxes)
        if (HasControl(id))
            SetCheck(id, false);
}

// Does the loading common to mail and news and is called first by both Load methods. From a
// template it takes the text, action, mark and priority; the remaining fields are set by the
// derived class.
void AddFilterDlg::LoadShared()
{
    if (m_template) {
        PasteIntoText(m_template->text);
        SetAction(m_template->action);
        SetCheck(FD_EXTRA_MARK, m_template->extraMark);
        if (m_priority)
            m_priority->SetValue(m_template->priority, true);
    }
    if (HasControl(FD_APPLY_NOW)) {
        // A parameter of 0 means the option is not offered. The box for this message alone depends
        // on the other one, so it is hidden too when applying is not offered, whatever its own
        // parameter.
        const bool applyNow = m_applyNowParam != ParamId(0);
        ShowControl(FD_APPLY_NOW, applyNow);
        if (applyNow)
            SetCheck(FD_APPLY_NOW, GetParamInt(m_applyNowParam) != 0);
        const bool both = applyNow && m_thisMessageParam != ParamId(0);
        ShowControl(FD_THIS_MESSAGE_ONLY, both);
        if (both)
            SetCheck(FD_THIS_MESSAGE_ONLY, GetParamInt(m_thisMessageParam) != 0);
        UpdateApplyControls();
    }
}

void AddFilterDlg::UpdateApplyControls()
{
    EnableControl(FD_THIS_MESSAGE_ONLY, GetCheck(FD_APPLY_NOW));
}

// Clears the modified flags, so that IsModified later reports what the user typed and not what was
// loaded. It therefore has to follow the last value set while loading.
void AddFilterDlg::MarkEditsUnchanged()
{
    if (m_text)
        m_text->DiscardEdits();
    if (m_priority)
        m_priority->DiscardEdits();
}

void AddFilterDlg::FollowDefaultPriority(bool kill)
{
    // A priority the user typed stays; only a value set here follows the kind.
    if (!m_priority || m_priority->IsModified())
        return;
    m_priority->SetValue(DefaultPriority(kill), true);
    // The value just set must not count as typed, or the next change of action could no longer
    // adjust the priority.
    MarkEditsUnchanged();
}

bool AddFilterDlg::TransferDataFromWindow()
{
    // Kept in members because AddAndApply asks for them after the dialog has ended. The second is
    // true only together with the first.
    m_applyNow = m_applyNowParam != ParamId(0) && GetCheck(FD_APPLY_NOW);
    m_thisMessageOnly = m_applyNow && m_thisMessageParam != ParamId(0) && GetCheck(FD_THIS_MESSAGE_ONLY);
    return BaseFilterDlg::TransferDataFromWindow();
}

// Stores the boxes as they stand, unlike TransferDataFromWindow: the choice for this message alone
// is remembered even while applying is switched off.
void AddFilterDlg::OnHidden()
{
    if (m_applyNowParam != ParamId(0)) {
        SetParamInt(m_applyNowParam, GetCheck(FD_APPLY_NOW) ? 1 : 0);
        if (m_thisMessageParam != ParamId(0))
            SetParamInt(m_thisMessageParam, GetCheck(FD_THIS_MESSAGE_ONLY) ? 1 : 0);
    }
}

void AddFilterDlg::OnActionRadio(wxCommandEvent& event)
{
    const int action = GetAction();
    const bool kill = filterdlg::IsKillAction(action);
    if (action == 0)
        SetCheck(FD_EXTRA_MARK, false);
    UpdateJunkControls();
    // The kind follows the chosen action, not the command that opened the dialog: picking action 1
    // in a dialog opened for watching brings the default kill priority.
    FollowDefaultPriority(kill);
    if (m_mail)
        UpdateFolderControls();
    event.Skip();
}

void AddFilterDlg::OnExtraMarkClick(wxCommandEvent& event)
{
    // The mark and action 0 exclude each other, as in OnActionRadio, so a click on the box moves
    // the choice to action 3.
    if (GetAction() == 0) {
        SetAction(3);
        UpdateJunkControls();
        if (m_mail)
            UpdateFolderControls();
    }
    event.Skip();
}

void AddFilterDlg::OnApplyNow(wxCommandEvent& event)
{
    UpdateApplyControls();
    event.Skip();
}

// ---- AddUsenetFilterDlg ----------------------------------------------------------

wxBEGIN_EVENT_TABLE(AddUsenetFilterDlg, AddFilterDlg)
    EVT_BUTTON(FD_PASTE_SUBJECT, AddUsenetFilterDlg::OnPasteSubject)
    EVT_BUTTON(FD_PASTE_AUTHOR, AddUsenetFilterDlg::OnPasteAuthor)
    EVT_RADIOBUTTON(FD_SCOPE_ALL, AddUsenetFilterDlg::OnScope)
    EVT_RADIOBUTTON(FD_SCOPE_FOLDER, AddUsenetFilterDlg::OnScope)
wxEND_EVENT_TABLE()

AddUsenetFilterDlg::AddUsenetFilterDlg(wxWindow* parent, MsgFiltersX& filters, bool kill,
                                       const MsgFilter* templateFilter, FolderId folder, const GroupPropsBase& props,
                                       bool fromMessage, const std::string& subject, const std::string& author)
    : AddFilterDlg(parent, filters, kill, templateFilter,
                   fromMessage ? PRM_Filters_ApplyNow : ParamId(0),
                   fromMessage ? PRM_Filters_ApplyThisMsgOnly : ParamId(0),
                   fromMessage ? "DLG_ADDMSGFILTERFROMMSG" : "DLG_ADDMSGFILTER", filterdlg::kHelpAddNews),
      m_folder(folder), m_props(props), m_fromMessage(fromMessage), m_subject(subject), m_author(author)
{
    // Loading waits for this constructor because it needs m_props, the subject and the author,
    // which are not yet set while the base class is being constructed.
    Load();
}

int AddUsenetFilterDlg::DefaultPriority(bool kill) const
{
    return m_props.Get16(kill ? filterdlg::kKillPriority : filterdlg::kWatchPriority);
}

void AddUsenetFilterDlg::Load()
{
    using namespace filterdlg;
    LoadShared();
    if (m_fromMessage) {
        ShowControl(FD_PASTE_SUBJECT, !m_subject.empty());
        ShowControl(FD_PASTE_AUTHOR, !m_author.empty());
        ShowControl(FD_PASTE_MODE, !m_author.empty());
        SetPasteModes(this, FD_PASTE_MODE, false);
        // The remembered mode is selected before any text is pasted, because PasteAuthor reads it
        // from this box.
        if (auto* modes = FindControlOf<PasteModeComboBox>(FD_PASTE_MODE))
            modes->SelectEnum(MsgFilter::PASTEMODE(GetParamInt(PRM_Filters_AuthorPasteMode)));
    }
    if (m_template) {
        // LoadShared has already taken the template's text, action, mark and priority, so the
        // scope is what remains here.
        m_scope->SetValue(m_template->scope);
    } else {
        // The value 0 asks for the subject, any other for the author. If the one asked for is
        // empty, nothing is pasted; the other does not take its place.
        const int pastes = m_props.Get16(m_kill ? kKillPastes : kWatchPastes);
        if (pastes == 0 && !m_subject.empty())
            PasteSubject();
        else if (pastes != 0 && !m_author.empty())
            PasteAuthor();
        const int action = m_kill ? m_props.Get16(kKillAction) : m_props.Get8(kWatchAction);
        SetAction(action);
        if (action != 0)
            SetCheck(FD_EXTRA_MARK, m_props.Get8(kWatchExtraMark) != 0);
        if (m_priority)
            m_priority->SetValue(DefaultPriority(m_kill), true);
        m_scope->SetValue(m_props.Get16(kScope));
    }
    // The source folder is filled in even when the scope is not limited to it, so it is ready when
    // the user switches the scope. The expiry values below come from the record even with a
    // template.
    SetChosenFolder(m_template ? m_template->folder : m_folder);
    SetCheck(FD_EXPIRES, m_props.Get16(kExpires) != 0);
    if (m_expiryDays)
        m_expiryDays->SetValue(m_props.Get16(kExpiryDays), true);
    SetCheck(FD_RENEW, m_props.Get8(kRenewOnHit) != 0);
    MarkEditsUnchanged();
    UpdateExpiryControls();
    UpdateFolderControls();
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

void AddUsenetFilterDlg::PasteSubject()
{
    // Reply prefixes are left out so that the term holds the subject itself.
    PasteField(Resources::GetBaseString(filterdlg::kSubjectField), SkipReplyPrefixes(m_subject.c_str()));
}

void AddUsenetFilterDlg::PasteAuthor()
{
    // A copy, because ReduceAddress changes its argument and m_author has to stay whole for
    // another paste in a different mode. Without a mode selected, the whole author is used.
    std::string author = m_author;
    int mode = MsgFilter::PASTE_WHOLE;
    if (auto* modes = FindControlOf<PasteModeComboBox>(FD_PASTE_MODE); modes && modes->GetSelection() >= 0)
        mode = modes->GetSelectedEnum();
    // A part the author lacks leaves the whole text.
    ReduceAddress(mode, author);
    PasteField(Resources::GetBaseString(filterdlg::kAuthorField), author);
}

void AddUsenetFilterDlg::OnScope(wxCommandEvent& event)
{
    UpdateFolderControls();
    event.Skip();
}

void AddUsenetFilterDlg::OnHidden()
{
    AddFilterDlg::OnHidden();
    // The mode box is shown only for a message with an author, so in other cases the stored mode
    // is left as it was.
    if (m_fromMessage && !m_author.empty())
        if (auto* modes = FindControlOf<PasteModeComboBox>(FD_PASTE_MODE); modes && modes->GetSelection() >= 0)
            SetParamInt(PRM_Filters_AuthorPasteMode, int(modes->GetSelectedEnum()));
}

// ---- AddMailFilterDlg ------------------------------------------------------------

wxBEGIN_EVENT_TABLE(AddMailFilterDlg, AddFilterDlg)
    EVT_BUTTON(FD_PASTE_FIELD, AddMailFilterDlg::OnPasteField)
wxEND_EVENT_TABLE()

AddMailFilterDlg::AddMailFilterDlg(wxWindow* parent, MsgFiltersX& filters, bool kill, const MsgFilter* templateFilter,
                                   FolderId, const MsgFields* fields)
    : AddFilterDlg(parent, filters, kill, templateFilter,
                   fields ? PRM_EMailFilters_ApplyNow : ParamId(0),
                   fields ? PRM_EMailFilters_ApplyThisMsgOnly : ParamId(0), "DLG_ADDMAILFILTER",
                   filterdlg::kHelpAddMail),
      m_fields(fields)
{
    // Both sets are read because the user can switch between kill and watch actions, and each has
    // its own priority. They must be there before Load uses them.
    m_killDefaults.Load(PRM_EMailFilters_KillDefaults);
    m_watchDefaults.Load(PRM_EMailFilters_WatchDefaults);
    Load();
}

int AddMailFilterDlg::DefaultPriority(bool kill) const
{
    return (kill ? m_killDefaults : m_watchDefaults).priority;
}

void AddMailFilterDlg::Load()
{
    LoadShared();
    const FilterDefaults& defaults = m_kill ? m_killDefaults : m_watchDefaults;
    if (m_fields) {
        // The name Any-Sender is not looked up among the fields but gets its value from
        // AnySenderValue; any other name is looked up as it stands. A message without the field
        // pastes nothing.
        std::string value = EqualsAsciiNoCase(defaults.fieldName, "Any-Sender") ? AnySenderValue(*m_fields)
                                                                                : m_fields->GetByName(defaults.fieldName);
        if (!value.empty()) {
            // A part the value lacks leaves the whole text.
            ReduceAddress(defaults.pasteMode, value);
            PasteField(defaults.fieldName, value);
        }
    } else {
        // Without a message there are no fields to choose from.
        ShowControl(FD_PASTE_FIELD, false);
    }
    if (m_template) {
        SetCheck(FD_DELETE_FROM_SERVER, m_template->deleteFromServer);
        SetChosenFolder(m_template->folder);
        SetCheck(FD_TRAIN, m_template->train);
        SetCheck(FD_CHECK_JUNK, m_template->checkJunk);
    } else {
        SetAction(defaults.action);
        if (m_priority)
            m_priority->SetValue(defaults.priority, true);
        if (defaults.action != 0)
            SetCheck(FD_EXTRA_MARK, defaults.extraMark);
        SetCheck(FD_DELETE_FROM_SERVER, defaults.deleteFromServer);
        SetChosenFolder(defaults.folder);
        // The same rule as in UpdateJunkControls, applied to the defaults, so a box that is about
        // to be disabled does not start out checked. With action 0 both stay clear even if the
        // defaults ask for them.
        const bool junkOptions = defaults.action != 0 && HasRealDestination(defaults.action, defaults.folder);
        SetCheck(FD_TRAIN, junkOptions && defaults.train);
        SetCheck(FD_CHECK_JUNK, junkOptions && defaults.checkJunk);
    }
    SetCheck(FD_EXPIRES, defaults.expires);
    if (m_expiryDays)
        m_expiryDays->SetValue(defaults.expiryDays, true);
    SetCheck(FD_RENEW, defaults.renewOnHit);
    UpdateJunkControls();
    MarkEditsUnchanged();
    UpdateExpiryControls();
    UpdateFolderControls();
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

void AddMailFilterDlg::OnPasteField(wxCommandEvent&)
{
    if (!m_fields)
        return;
    PasteFieldDlg dialog(this, *m_fields, PRM_EMailFilters_LastPasteField);
    // An empty result must not be pasted, as it would delete the text selected in the field.
    if (dialog.RunModal() == ID_RESULT_OK && !dialog.GetText().empty())
        PasteIntoText(dialog.GetText());
}

// ---- entry points ----------------------------------------------------------------

void RunAddUsenetFilterDlg(bool kill, const MsgFilter* templateFilter, const FilterSource& source, wxWindow* parent)
{
    // Type 0 is the news set. The view is declared before the dialog and so outlives it, which
    // matters because the dialog works on the view's filters.
    MsgFiltersView view(0);
    if (filterdlg::RefuseWhenFull(view.GetFilters()))
        return;
    GroupPropsBase props;
    std::string subject, author;
    FolderId folder = 0;
    // A source may name a list without a row: the folder and its defaults are used then, but the
    // dialog offers neither pasting nor applying.
    const bool fromMessage = source.list && source.row >= 0;
    if (source.list) {
        folder = source.list->GetFolder();
        source.list->GetGroupProps(props, true);
        if (fromMessage) {
            ArticleRow row = source.list->GetRow(source.row, true);
            subject = RowTextToAnsi(row.header->GetSubject(), row.locale);
            author = RowTextToAnsi(row.header->GetAuthor(), row.locale);
        }
    } else {
        // Without a list there is no folder to ask, so the general defaults serve and the folder
        // stays 0.
        g_defGroupProps->Get(props);
    }
    AddUsenetFilterDlg dialog(parent, view.X(), kill, templateFilter, folder, props, fromMessage, subject, author);
    if (dialog.RunModal() == ID_RESULT_OK)
        filterdlg::AddAndApply(view.X(), dialog, source, 1, parent);
}

void RunAddMailFilterDlg(bool kill, const MsgFilter* templateFilter, const FilterSource& source, wxWindow* parent)
{
    MsgFiltersView view(1);
    if (filterdlg::RefuseWhenFull(view.GetFilters()))
        return;
    std::unique_ptr<Message> message;
    // The list may give no message; the dialog then opens as it does without a source row.
    if (source.list && source.row >= 0)
        message = source.list->GetMessage(source.row);
    // The values are offered as the user reads them, as the filters see them: encoded
    // words decoded, in the ANSI page.
    MsgFields decoded;
    if (message) {
        MsgFields fields;
        message->LoadFields(fields, false);
        for (uint32_t sequence = 0; sequence < fields.Count(); ++sequence) {
            const std::string name = fields.NameAt(sequence);
            if (!name.empty())
                decoded.Add(name, DecodeHeaderToAnsi(fields.ValueAt(sequence)));
        }
    }
    const FolderId folder = source.list ? source.list->GetFolder() : 0;
    // A null pointer makes the dialog leave out the paste button and the apply boxes. The dialog
    // keeps the pointer it gets, so the decoded fields have to live until it is gone.
    AddMailFilterDlg dialog(parent, view.X(), kill, templateFilter, folder, message ? &decoded : nullptr);
    if (dialog.RunModal() == ID_RESULT_OK)
        filterdlg::AddAndApply(view.X(), dialog, source, 2, parent);
}

void AddUsenetFilter(bool kill, const FilterSource& source, wxWindow* parent)
{
    RunAddUsenetFilterDlg(kill, nullptr, source, parent);
}

void AddMailFilter(bool kill, const FilterSource& source, wxWindow* parent)
{
    RunAddMailFilterDlg(kill, nullptr, source, parent);
}
