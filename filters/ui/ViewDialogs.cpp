/*
 * Edits the list of named message views and lets the user pick one of them. ManageViewsPanel works
 * on its own copy of the views and serves both the manage dialog and the options page; the view
 * manager gets the copy back only in SaveControls. The controls show one view at a time, the one
 * at m_current: Refresh fills them from its expression and SavePage writes them back, so SavePage
 * has to run before another view is shown. While code fills the controls m_loading is set, and the
 * handlers then ignore the events. SelectViewDlg translates between list rows and view commands,
 * and the entry points at the end open the dialogs.
 */
#include "filters/ui/ViewDialogs.h"

#include "base/DateTime.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/framework/BrowserServices.h"
#include "browser/framework/DateFmt.h"
#include "platform/CodePage.h"
#include "shell/app/AppCommands.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/MainWin.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlg.h"

#include <algorithm>
#include <climits>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

namespace viewdialogs {

constexpr const char* kAccelerators = "ACCEL_CONFIG";
// Days and weeks; a bound of at most 2147483647 seconds.
constexpr uint32_t kAgeUnits = 8 | 16;
constexpr int32_t kAgeMaxSeconds = INT32_MAX;
// The duration controls work in seconds, the age range of a view in whole days; this converts both
// ways.
constexpr int kDaySeconds = 86400;

// Restores a flag when it leaves scope.
class Guard {
public:
    // The old value is restored rather than false, because guards nest: UpdateControls holds one
    // while Refresh and UpdateButtons set their own, and the flag must stay set until the
    // outermost ends.
    explicit Guard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Guard() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

// The main window's command: the manage dialog over the first view.
class MsgViewCmdEvtHandler : public GlobalCmdEvtHandler {
public:
    MsgViewCmdEvtHandler()
    {
        // CM_MSGVIEWALL names no single view, so ManageViews falls back to position 0.
        Bind(
            wxEVT_MENU, [](wxCommandEvent&) { ManageViews(CM_MSGVIEWALL); }, CM_MSGVIEWMANAGE);
        Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CM_MSGVIEWMANAGE);
    }
};

// Seventh in the start-up order of the global command handlers; the browse windows
// open the dialog at their list's view.
struct Registration {
    Registration()
    {
        // Only a maker is registered here; the handler itself is created when the maker is called.
        RegisterGlobalCmdHandlerMaker(7, []() -> GlobalCmdEvtHandler* { return new MsgViewCmdEvtHandler; });
        // A negative index, a list without a view, opens the dialog at the first view. Index 2
        // becomes CM_MSGVIEW1 + 2, which ManageViews turns back into position 2.
        GetBrowserServices().runViewsManager = [](wxWindow*, int viewIndex) {
            ManageViews(CM_MSGVIEW1 + std::max(0, viewIndex));
        };
    }
} g_registration;

const ConfigPageRegistrar g_page{configrow::VIEWS, [](ConfigPageContext&) { return CreateViewsPage(); }};

} // namespace viewdialogs

// ---- ManageViewsPanel --------------------------------------------------------------

ManageViewsPanel::ManageViewsPanel(const std::vector<ViewDef>& views, int preselect, bool embedded)
    : OptionsPanel("DLG_MANAGEVIEWSPANEL", HELP_ID, int(viewdlg::kPageTitle), 0), m_views(views),
      m_embedded(embedded), m_ageFirst(std::make_unique<DurationControl>(viewdialogs::kAgeUnits,
                                                                         viewdialogs::kAgeMaxSeconds)),
      m_ageSecond(std::make_unique<DurationControl>(viewdialogs::kAgeUnits, viewdialogs::kAgeMaxSeconds))
{
    // m_current is a valid index whenever there are views, and 0 when there are none. Code that
    // indexes m_views with it checks for an empty list first, and each change of the list has to
    // keep this rule. With 3 views a preselect of 7 becomes 2.
    m_current = m_views.empty() ? 0 : std::clamp(preselect, 0, int(m_views.size()) - 1);
    Bind(wxEVT_LISTBOX, &ManageViewsPanel::OnSelect, this, ID_LIST);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { AddView(); }, ID_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { RenameView(); }, ID_RENAME);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteView(); }, ID_DELETE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { MoveView(-1); }, ID_UP);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { MoveView(+1); }, ID_DOWN);
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent&) {
            // A multi-line field takes no length limit of its own: a longer text is cut
            // back to the limit (in characters).
            if (auto* expression = FindControlOf<wxTextCtrl>(ID_EXPRESSION)) {
                const wxString text = expression->GetValue();
                if (text.length() > size_t(viewdlg::kExpressionMax)) {
                    const long at = expression->GetInsertionPoint();
                    // ChangeValue sends no text event, so cutting the text does not call this
                    // handler again. The caret is put back where it was, or at the new end if it
                    // stood beyond it.
                    expression->ChangeValue(text.Left(size_t(viewdlg::kExpressionMax)));
                    expression->SetInsertionPoint(std::min(at, long(viewdlg::kExpressionMax)));
                }
            }
            // Text put in by Refresh is not an edit by the user and must not mark the page as
            // modified.
            if (!m_loading)
                SetModified();
        },
        ID_EXPRESSION);
    // Bound without an id, so every check box of the panel arrives in one handler, which sorts
    // them by id.
    Bind(wxEVT_CHECKBOX, &ManageViewsPanel::OnCheckBox, this);
    for (int id : {int(ID_AGE_FIRST_VALUE), int(ID_AGE_SECOND_VALUE)})
        Bind(wxEVT_TEXT, &ManageViewsPanel::OnBoundsChanged, this, id);
    for (int id : {int(ID_AGE_FIRST_UNIT), int(ID_AGE_SECOND_UNIT)})
        Bind(wxEVT_CHOICE, &ManageViewsPanel::OnBoundsChanged, this, id);
    // The pages are 0 (simple controls) and 1 (expression), so 1 minus the current page is the
    // other one.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { TurnToPage(1 - BookPage()); }, CMD_OTHER_PAGE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { TurnToPage(1 - BookPage()); }, CMD_OTHER_PAGE2);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { TurnToPage(0); }, CMD_SIMPLE_PAGE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { TurnToPage(1); }, CMD_EXPRESSION_PAGE);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &ManageViewsPanel::OnPageChanging, this, ID_BOOK);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &ManageViewsPanel::OnPageChanged, this, ID_BOOK);
}

ManageViewsPanel::~ManageViewsPanel() = default;

FListBox* ManageViewsPanel::List() const { return FindControlOf<FListBox>(ID_LIST); }

int ManageViewsPanel::BookPage() const
{
    // Without a notebook the simple page counts as the current one.
    auto* book = FindControlOf<wxNotebook>(ID_BOOK);
    return book ? book->GetSelection() : 0;
}

void ManageViewsPanel::OnWindowCreated()
{
    FPanel* window = GetWindow();
    if (!window)
        return;
    // As an options page the panel has no dialog title of its own around it, so the group box
    // carries the title.
    if (m_embedded)
        window->AddGroupBox(viewdlg::kPageTitle);
    if (wxWindow* dialog = wxGetTopLevelParent(window))
        LoadAcceleratorTable(dialog, viewdialogs::kAccelerators);
    SetupNumEdit(window, ID_SIZE_LOW_VALUE, false, 0, INT32_MAX, 10, 0);
    SetupNumEdit(window, ID_SIZE_HIGH_VALUE, false, 0, INT32_MAX, 10, 0);
    m_ageFirst->Attach(window, ID_AGE_FIRST_VALUE, ID_AGE_FIRST_UNIT);
    m_ageSecond->Attach(window, ID_AGE_SECOND_VALUE, ID_AGE_SECOND_UNIT);
    FocusDialogControl(ID_LIST);
}

void ManageViewsPanel::UpdateControls()
{
    FListBox* list = List();
    if (!list)
        return;
    // Rebuilding the list must not look like a selection by the user, which would make OnSelect
    // save half-filled controls.
    viewdialogs::Guard loading(m_loading);
    list->Clear();
    // The names without their menu mnemonics ("&Unread messages" reads "Unread messages").
    for (size_t p = 0; p < m_views.size(); ++p)
        list->AppendWithData(m_views[p].DisplayName(), ItemValue(p));
    if (!m_views.empty())
        list->SetSelection(m_current);
    Refresh();
}

// Shows the view at m_current in the page its mode asks for. Only that page is filled; the other
// keeps its old contents until a switch calls this again. Edits not yet stored by SavePage are
// overwritten.
void ManageViewsPanel::Refresh()
{
    if (!GetWindow())
        return;
    viewdialogs::Guard loading(m_loading);
    const bool any = !m_views.empty();
    // The test for views comes first, since m_current is 0 even when the vector is empty.
    const bool expressionMode = any && m_views[size_t(m_current)].expressionMode;
    if (expressionMode) {
        SetControlText(ID_EXPRESSION, m_views[size_t(m_current)].expression);
    } else {
        // With no views these stay as constructed, and the controls show that state.
        ViewFilter::Flags must, mustNot;
        ViewRange size, age;
        bool mark = false;
        if (any)
            ViewFilter::Analyse(m_views[size_t(m_current)].expression, must, mustNot, size, age, mark);
        for (int n = 0; n < 7; ++n) {
            SetCheck(kPairs[n][0], must.Get(n));
            // If an expression both demands and forbids the same flag, the demand wins, so that at
            // most one box of a pair is ticked, as OnCheckBox also ensures.
            SetCheck(kPairs[n][1], mustNot.Get(n) && !must.Get(n));
        }
        SetCheck(ID_SIZE_LOW, size.HasLow());
        SetCheck(ID_SIZE_HIGH, size.HasHigh());
        if (auto* low = FindControlOf<NumEdit>(ID_SIZE_LOW_VALUE))
            low->SetNumber(long(size.Low()));
        if (auto* high = FindControlOf<NumEdit>(ID_SIZE_HIGH_VALUE))
            high->SetNumber(long(size.High()));
        SetCheck(ID_AGE_FIRST, age.HasLow());
        SetCheck(ID_AGE_SECOND, age.HasHigh());
        // The product is formed in 64 bits and capped: 24855 days are 2147472000 seconds and still
        // fit, 24856 days would be 2147558400 and become INT32_MAX.
        auto seconds = [](uint32_t days) {
            return int32_t(std::min<int64_t>(int64_t(days) * viewdialogs::kDaySeconds, INT32_MAX));
        };
        m_ageFirst->SetSeconds(seconds(age.Low()));
        m_ageSecond->SetSeconds(seconds(age.High()));
        SetCheck(ID_MARK, mark);
    }
    // ChangeSelection turns the page without sending page events, so showing a view does not run
    // the conversion in OnPageChanging.
    if (auto* book = FindControlOf<wxNotebook>(ID_BOOK))
        if (book->GetSelection() != (expressionMode ? 1 : 0))
            book->ChangeSelection(expressionMode ? 1 : 0);
    // The bounds come last because UpdateBounds reads the check boxes set above.
    UpdateButtons();
    UpdateBounds();
}

void ManageViewsPanel::UpdateButtons()
{
    if (!GetWindow())
        return;
    const int n = int(m_views.size());
    const int c = m_current;
    wxWindow* focus = wxWindow::FindFocus();
    // Tells whether the keyboard focus is on the given control. The focus is moved away from a
    // button before that button is disabled, as a disabled window can't take keys.
    auto id = [&](int control) { return focus && focus->GetId() == control && focus->GetParent(); };
    if (n == 0 && (id(ID_DELETE) || id(ID_RENAME)))
        FocusControl(ID_ADD);
    if (n >= MAX_VIEWS && id(ID_ADD))
        FocusControl(ID_DELETE);
    // Up needs a view before the current one and Down one after it: of 3 views, the first can only
    // go down and the last only up.
    const bool up = n > 0 && c > 0;
    const bool down = n > 0 && c < n - 1;
    if (!up && id(ID_UP))
        FocusControl(ID_DOWN);
    if (!down && id(ID_DOWN))
        FocusControl(ID_UP);
    EnableControl(ID_ADD, n < MAX_VIEWS);
    EnableControl(ID_UP, up);
    EnableControl(ID_DOWN, down);
    std::vector<int> ids = {ID_DELETE, ID_RENAME, ID_MARK, ID_EXPRESSION_LABEL, ID_EXPRESSION};
    for (const auto& pair : kPairs)
        ids.insert(ids.end(), {pair[0], pair[1]});
    for (int control : ids)
        EnableControl(control, n > 0);
    // With no view left there is nothing the expression could belong to. The guard keeps the
    // clearing from counting as an edit.
    if (n == 0) {
        viewdialogs::Guard loading(m_loading);
        SetControlText(ID_EXPRESSION, "");
    }
}

// Enables the controls of one age bound and shows the calendar date it amounts to. The two ids
// after valueId are switched along with it, so these control ids must stay consecutive.
void ManageViewsPanel::ShowBoundDate(int checkId, int valueId, int dateId, const DurationControl& duration)
{
    const bool on = GetCheck(checkId);
    for (int id : {valueId, valueId + 1, valueId + 2, dateId})
        EnableControl(id, on);
    ShowControl(dateId, on);
    if (!on)
        return;
    DateTime day(DTP_Day);
    day.Now();
    // The date is today's less the duration: with 14 days, 20 March gives 6 March. Negative
    // durations count as 0.
    day.Subtract(TimeSpan(int32_t(std::clamp<long>(duration.GetSeconds(), 0, INT32_MAX))));
    SetControlText(dateId, Format("(%s)", day.FormatPattern(DateFmt::Get().c_str()).c_str()));
}

void ManageViewsPanel::UpdateBounds()
{
    if (!GetWindow())
        return;
    EnableControl(ID_SIZE_LOW_VALUE, GetCheck(ID_SIZE_LOW));
    EnableControl(ID_SIZE_HIGH_VALUE, GetCheck(ID_SIZE_HIGH));
    ShowBoundDate(ID_AGE_FIRST, ID_AGE_FIRST_VALUE, ID_AGE_FIRST_DATE, *m_ageFirst);
    ShowBoundDate(ID_AGE_SECOND, ID_AGE_SECOND_VALUE, ID_AGE_SECOND_DATE, *m_ageSecond);
    // The date texts have just been shown, hidden or changed in length, so the window is laid out
    // again.
    if (wxWindow* window = GetWindow())
        window->Layout();
}

// Writes the controls into the view at m_current. With validate set, bad input brings a message,
// puts the focus on the field and returns false with the view unchanged. Without it the call
// always succeeds: an expression that does not compile is stored as empty, and reversed bounds are
// stored as they are. With no view or no window there is nothing to save, which counts as success.
bool ManageViewsPanel::SavePage(bool validate)
{
    if (m_views.empty() || !GetWindow())
        return true;
    ViewDef& view = m_views[size_t(m_current)];
    // The view's mode, not the page in front, decides which controls are read. A caller that
    // changes the mode must therefore save first.
    if (view.expressionMode) {
        std::string text = GetControlText(ID_EXPRESSION);
        // The text is compiled in a scratch filter first, so a refused expression leaves the
        // view's own one alone.
        ViewFilter scratch;
        std::string error;
        if (!scratch.Compile(text, &error)) {
            if (validate) {
                // The compiler's text quotes the user's expression: an argument,
                // never a format.
                MessageBoxFmt(GetWindow(), wxOK | wxICON_EXCLAMATION, nullptr, "%s", error.c_str());
                FocusDialogControl(ID_EXPRESSION);
                return false;
            }
            text.clear();
        }
        view.expression = text;
        view.Compile();
        return true;
    }
    ViewFilter::Flags must, mustNot;
    for (int n = 0; n < 7; ++n) {
        must.Set(n, GetCheck(kPairs[n][0]));
        mustNot.Set(n, GetCheck(kPairs[n][1]));
    }
    auto number = [this](int id) {
        auto* edit = FindControlOf<NumEdit>(id);
        // A missing field counts as 0, and the clamp keeps a negative number from turning into a
        // huge unsigned one.
        return edit ? uint32_t(std::clamp<long>(edit->GetNumber(), 0, INT32_MAX)) : 0u;
    };
    ViewRange size, age;
    size.Set(GetCheck(ID_SIZE_LOW), number(ID_SIZE_LOW_VALUE), GetCheck(ID_SIZE_HIGH), number(ID_SIZE_HIGH_VALUE));
    // Seconds become whole days, rounded down: two weeks are 1209600 seconds and give 14.
    age.Set(GetCheck(ID_AGE_FIRST), uint32_t(std::max(0L, m_ageFirst->GetSeconds()) / viewdialogs::kDaySeconds),
            GetCheck(ID_AGE_SECOND), uint32_t(std::max(0L, m_ageSecond->GetSeconds()) / viewdialogs::kDaySeconds));
    if (validate) {
        if (!size.IsOrdered(false)) {
            MessageBoxMsg(GetWindow(), wxOK | wxICON_EXCLAMATION, 0, viewdlg::kSizeReversed);
            FocusDialogControl(ID_SIZE_LOW_VALUE);
            return false;
        }
        if (!age.IsOrdered(true)) {
            MessageBoxMsg(GetWindow(), wxOK | wxICON_EXCLAMATION, 0, viewdlg::kAgeReversed);
            FocusDialogControl(ID_AGE_FIRST_VALUE);
            return false;
        }
    }
    // The simple page has no storage of its own: its state is kept as expression text, which
    // Refresh takes apart again with Analyse.
    view.expression = ViewFilter::BuildText(must, mustNot, size, age, GetCheck(ID_MARK));
    view.Compile();
    return true;
}

void ManageViewsPanel::OnSelect(wxCommandEvent& event)
{
    FListBox* list = List();
    if (m_loading || !list)
        return;
    const int selected = event.GetSelection();
    if (selected == m_current)
        return;
    // SavePage still works on the old m_current here, so the view being left is stored before the
    // index moves. If its input is refused, the list goes back to that view, whose controls are
    // still showing.
    if (SavePage(true) && selected >= 0 && selected < int(m_views.size())) {
        m_current = selected;
        Refresh();
    } else if (!m_views.empty()) {
        list->SetSelection(m_current);
    }
}

void ManageViewsPanel::AddView()
{
    // The button is disabled at the limit as well, but the method checks for itself.
    if (int(m_views.size()) >= MAX_VIEWS) {
        MessageBoxMsg(GetWindow(), wxOK | wxICON_EXCLAMATION, 0, viewdlg::kTooManyViews, MAX_VIEWS);
        return;
    }
    // Refresh below will overwrite the controls, so the current view has to be stored first. It
    // stays stored even if the name dialog is cancelled.
    if (!SavePage(true))
        return;
    AddViewDlg dialog(wxGetTopLevelParent(GetWindow()), *this);
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    ViewDef view;
    view.name = dialog.GetViewName();
    view.Compile();
    m_views.push_back(view);
    // The new view goes to the end of both the vector and the list box, so their indexes still
    // agree.
    m_current = int(m_views.size()) - 1;
    if (FListBox* list = List()) {
        viewdialogs::Guard loading(m_loading);
        list->AppendWithData(view.DisplayName(), ItemValue(m_current));
        list->SetSelection(m_current);
    }
    Refresh();
    SetModified();
}

void ManageViewsPanel::RenameView()
{
    if (m_views.empty())
        return;
    RenameViewDlg dialog(wxGetTopLevelParent(GetWindow()), *this, m_views[size_t(m_current)].name);
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    // Only the name and its list row change. Refresh is not called, so unsaved input in the
    // controls survives the renaming.
    m_views[size_t(m_current)].name = dialog.GetViewName();
    if (FListBox* list = List()) {
        viewdialogs::Guard loading(m_loading);
        wxWindowUpdateLocker frozen(list);
        list->SetString(unsigned(m_current), AnsiToWx(m_views[size_t(m_current)].DisplayName()));
        list->SetSelection(m_current);
    }
    SetModified();
}

void ManageViewsPanel::DeleteView()
{
    if (m_views.empty())
        return;
    // No SavePage here: what the controls hold belongs to the view that goes.
    m_views.erase(m_views.begin() + m_current);
    // The index stays on the view that moved up, or steps back at the end: of 3 views, deleting
    // index 2 gives 1. Deleting the only view gives 0.
    m_current = std::max(0, std::min(m_current, int(m_views.size()) - 1));
    if (FListBox* list = List()) {
        viewdialogs::Guard loading(m_loading);
        list->DeleteItem(list->GetSelection() >= 0 ? list->GetSelection() : m_current);
        if (!m_views.empty())
            list->SetSelection(m_current);
    }
    Refresh();
    SetModified();
}

void ManageViewsPanel::MoveView(int step)
{
    const int target = m_current + step;
    if (m_views.empty() || target < 0 || target >= int(m_views.size()))
        return;
    // The controls are neither saved nor refilled. They go on showing the same view, because
    // m_current follows it to its new place, so unsaved input stays with the right view.
    std::swap(m_views[size_t(m_current)], m_views[size_t(target)]);
    if (FListBox* list = List()) {
        viewdialogs::Guard loading(m_loading);
        wxWindowUpdateLocker frozen(list);
        list->SetString(unsigned(m_current), AnsiToWx(m_views[size_t(m_current)].DisplayName()));
        list->SetString(unsigned(target), AnsiToWx(m_views[size_t(target)].DisplayName()));
        list->SetSelection(target);
    }
    // Has to be set before UpdateButtons, which decides from it whether Up and Down are still
    // possible.
    m_current = target;
    UpdateButtons();
    UpdateBounds();
    SetModified();
}

void ManageViewsPanel::OnCheckBox(wxCommandEvent& event)
{
    event.Skip();
    const int id = event.GetId();
    if (m_loading)
        return;
    for (const auto& pair : kPairs)
        for (int side = 0; side < 2; ++side)
            if (pair[side] == id) {
                // The two boxes of a pair demand and forbid the same flag, so ticking one clears
                // the other. Clearing a box leaves its partner alone, and both may be off.
                if (event.IsChecked())
                    SetCheck(pair[1 - side], false);
                SetModified();
            }
    if (id == ID_MARK)
        SetModified();
    if (id == ID_SIZE_LOW || id == ID_SIZE_HIGH || id == ID_AGE_FIRST || id == ID_AGE_SECOND) {
        UpdateBounds();
        SetModified();
    }
}

void ManageViewsPanel::OnBoundsChanged(wxCommandEvent& event)
{
    event.Skip();
    if (m_loading)
        return;
    // The duration control handles its new unit first, since UpdateBounds then reads its seconds
    // for the date.
    if (event.GetId() == ID_AGE_FIRST_UNIT)
        m_ageFirst->OnUnitChanged();
    if (event.GetId() == ID_AGE_SECOND_UNIT)
        m_ageSecond->OnUnitChanged();
    UpdateBounds();
    SetModified();
}

bool ManageViewsPanel::TurnToPage(int page)
{
    auto* book = FindControlOf<wxNotebook>(ID_BOOK);
    if (!book || page < 0 || page > 1)
        return false;
    // SetSelection sends the page events, unlike ChangeSelection, so OnPageChanging saves the page
    // and may refuse the turn. The result is therefore read back from the notebook.
    if (book->GetSelection() != page)
        book->SetSelection(size_t(page));
    return book->GetSelection() == page;
}

// Converts the current view between its two forms before the notebook turns. Leaving the
// expression page asks first if the simple controls can't express the text; a refusal vetoes the
// turn and leaves view and mode as they were.
void ManageViewsPanel::OnPageChanging(wxBookCtrlEvent& event)
{
    if (m_loading)
        return;
    // Remembered because turning the page may move the focus; OnPageChanged puts it back.
    m_focus = wxWindow::FindFocus();
    const int leaving = event.GetOldSelection();
    if (leaving == 1 && !m_views.empty() && m_views[size_t(m_current)].expressionMode) {
        ViewFilter::Flags must, mustNot;
        ViewRange size, age;
        bool mark = false;
        // The text in the control is examined, not the stored expression, which may lag behind the
        // user's typing.
        const bool simple = ViewFilter::Analyse(GetControlText(ID_EXPRESSION), must, mustNot, size, age, mark);
        if (!simple && MessageBoxMsg(GetWindow(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0,
                                     viewdlg::kConvertQuestion) != ID_RESULT_YES) {
            event.Veto();
            // GTK 3 turns the page although the change was refused: the expression
            // page comes back once the switch is over, without a second change event,
            // so the simple page never shows a view it cannot hold.
            if (auto* book = FindControlOf<wxNotebook>(ID_BOOK))
                book->CallAfter([book] {
                    if (book->GetSelection() != 1)
                        book->ChangeSelection(1);
                });
            return;
        }
    }
    // Runs before the mode changes, as SavePage reads the page that the mode names. It does not
    // validate, so an expression that fails to compile becomes empty and does not block the turn.
    SavePage(false);
    // The page the notebook turns to shows the view.
    if (!m_views.empty())
        m_views[size_t(m_current)].expressionMode = event.GetSelection() == 1;
    Refresh();
    SetModified();
}

void ManageViewsPanel::OnPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
    if (m_loading)
        return;
    // The focus goes back only if it was in this dialog and outside the notebook's pages. The loop
    // climbs the parents: a control whose ancestor is a child of the notebook sat on the page just
    // left, while the views list or the notebook itself gets its focus back.
    if (m_focus && wxGetTopLevelParent(m_focus) == wxGetTopLevelParent(GetWindow())) {
        bool onPage = false;
        for (wxWindow* at = m_focus; at && !onPage; at = at->GetParent())
            onPage = at->GetParent() && at->GetParent()->GetId() == ID_BOOK;
        if (!onPage)
            m_focus->SetFocus();
    }
    m_focus = nullptr;
    // Set again from the page that is really in front, so that mode and notebook agree before
    // Refresh reads the mode.
    if (!m_views.empty())
        m_views[size_t(m_current)].expressionMode = BookPage() == 1;
    SetModified();
    Refresh();
}

bool ManageViewsPanel::CheckData()
{
    // Only the current view can have unsaved input; the others were stored when the selection left
    // them.
    if (!SavePage(true))
        return false;
    for (ViewDef& view : m_views)
        view.Compile();
    if (FListBox* list = List(); list && list->GetSelection() >= 0)
        m_current = list->GetSelection();
    return true;
}

// Up to here the changes live only in the panel's copy. m_changed keeps what the manager reports
// about taking them over.
void ManageViewsPanel::SaveControls() { m_changed = GetMsgViewMgrX().SetViews(m_views); }

// The remembered window may be destroyed with the dialog, so the pointer is dropped.
void ManageViewsPanel::OnClosing() { m_focus = nullptr; }

// Used by both name dialogs, which pass the trimmed name and themselves as the parent of the
// message. Case is ignored, so "unread" is refused when "Unread" exists.
bool ManageViewsPanel::CheckViewName(const std::string& name, wxWindow* dialog) const
{
    if (name.find('|') != std::string::npos) {
        MessageBoxMsg(dialog, wxOK | wxICON_EXCLAMATION, 0, viewdlg::kBarInName);
        return false;
    }
    for (const ViewDef& view : m_views)
        if (platform::CodePage::Active().CompareNoCase(view.name, name) == 0) {
            MessageBoxMsg(dialog, wxOK | wxICON_EXCLAMATION, 0, viewdlg::kNameTaken, name.c_str());
            return false;
        }
    return true;
}

// ---- ManageViewsDlg ----------------------------------------------------------------

ManageViewsDlg::ManageViewsDlg(wxWindow* parent, const std::vector<ViewDef>& views, int preselect)
    : BasicOptionsDlg(parent, "DLG_MANAGEVIEWS", HELP_ID, new ManageViewsPanel(views, preselect, false)),
      m_panel(static_cast<ManageViewsPanel*>(GetCurrentPage()))
{
}

bool ManageViewsDlg::TransferDataFromWindow() { return BasicOptionsDlg::TransferDataFromWindow(); }

// ---- AddViewDlg and RenameViewDlg --------------------------------------------------

AddViewDlg::AddViewDlg(wxWindow* parent, const ManageViewsPanel& panel)
    : FDialog(parent, "DLG_ADDVIEW", HELP_ID), m_panel(panel)
{
    if (auto* name = FindControlOf<wxTextCtrl>(ID_NAME))
        name->SetMaxLength(viewdlg::kNameMax);
}

bool AddViewDlg::Validate()
{
    // The name is judged without its outer blanks, so blanks alone count as empty: the dialog
    // stays open with the focus in the field.
    const std::string name = Trim(GetControlText(ID_NAME));
    if (name.empty()) {
        FocusControl(ID_NAME);
        return false;
    }
    return m_panel.CheckViewName(name, this) && FDialog::Validate();
}

bool AddViewDlg::TransferDataFromWindow()
{
    // Trimmed in the same way as in Validate, so the name handed over is the one that was checked.
    m_name = Trim(GetControlText(ID_NAME));
    return true;
}

RenameViewDlg::RenameViewDlg(wxWindow* parent, const ManageViewsPanel& panel, const std::string& oldName)
    : FDialog(parent, "DLG_RENAMEVIEW", HELP_ID), m_panel(panel), m_oldName(oldName)
{
    SetControlText(ID_OLD, oldName);
    if (auto* name = FindControlOf<wxTextCtrl>(ID_NAME)) {
        name->SetMaxLength(viewdlg::kNameMax);
        name->ChangeValue(AnsiToWx(oldName));
        // The old name is selected whole, so typing replaces it.
        name->SelectAll();
    }
}

bool RenameViewDlg::Validate()
{
    const std::string name = Trim(GetControlText(ID_NAME));
    if (name.empty()) {
        FocusControl(ID_NAME);
        return false;
    }
    // The view being renamed is still in the panel's list, so CheckViewName would report its own
    // name as taken. This lets "Unread" become "UNREAD" or stay as it is.
    if (platform::CodePage::Active().CompareNoCase(name, m_oldName) == 0)
        return FDialog::Validate();
    return m_panel.CheckViewName(name, this) && FDialog::Validate();
}

bool RenameViewDlg::TransferDataFromWindow()
{
    m_name = Trim(GetControlText(ID_NAME));
    return true;
}

// ---- SelectViewDlg -----------------------------------------------------------------

SelectViewDlg::SelectViewDlg(wxWindow* parent, int command)
    : FDialog(parent, "DLG_SELECTVIEW", HELP_ID), m_command(command)
{
    Bind(wxEVT_BUTTON, &SelectViewDlg::OnManage, this, ID_MANAGE);
    Bind(
        wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { AcceptAndClose(); }, ID_LIST);
    TransferDataToWindow();
}

void SelectViewDlg::Fill()
{
    FListBox* list = FindControlOf<FListBox>(ID_LIST);
    if (!list)
        return;
    wxWindowUpdateLocker frozen(list);
    list->Clear();
    // Row 0 stands for no view, so the view at index p sits in row p + 1. StoreChoice relies on
    // the same shift.
    list->AppendWithData(Resources::GetString(MSG_NO_VIEW_NAME), 0);
    const std::vector<ViewDef>& views = GetMsgViewMgrX().Views();
    for (size_t p = 0; p < views.size(); ++p)
        list->AppendWithData(views[p].DisplayName(), ItemValue(p + 1));
    // CM_MSGVIEW1 + 2 selects row 3. The clamp covers a command whose view no longer exists after
    // views were deleted, and picks the last row.
    const int item = m_command == CM_MSGVIEWALL ? 0 : m_command - CM_MSGVIEW1 + 1;
    list->SetSelection(std::clamp(item, 0, int(list->GetCount()) - 1));
}

bool SelectViewDlg::TransferDataToWindow()
{
    Fill();
    return true;
}

void SelectViewDlg::StoreChoice()
{
    FListBox* list = FindControlOf<FListBox>(ID_LIST);
    const int item = list ? list->GetSelection() : 0;
    // The reverse of Fill: row 3 gives CM_MSGVIEW1 + 2. Row 0, no selection (-1) or a missing list
    // gives CM_MSGVIEWALL.
    m_command = item <= 0 ? CM_MSGVIEWALL : CM_MSGVIEW1 + item - 1;
}

bool SelectViewDlg::TransferDataFromWindow()
{
    StoreChoice();
    return true;
}

void SelectViewDlg::OnManage(wxCommandEvent&)
{
    // Stored first, so that the manage dialog opens at the row chosen here and Fill can select it
    // again. The list is refilled only after OK, as a cancelled dialog changes no views.
    StoreChoice();
    if (ManageViews(m_command))
        Fill();
}

// ---- entry points ------------------------------------------------------------------

bool ManageViews(int command)
{
    // Commands outside the range of view commands, CM_MSGVIEWALL among them, open the dialog at
    // the first view. The panel clamps a position beyond the end of the list.
    const int position = command >= CM_MSGVIEW1 && command < CM_MSGVIEW1 + MAX_VIEWS ? command - CM_MSGVIEW1 : 0;
    ManageViewsDlg dialog(PelboMainWinX::Get(), GetMsgViewMgrX().Views(), position);
    return dialog.RunModal() == ID_RESULT_OK;
}

// The options page runs the same panel embedded, starting at the first view.
OptionsPanel* CreateViewsPage() { return new ManageViewsPanel(GetMsgViewMgrX().Views(), 0, true); }

int RunSelectViewDlg(wxWindow* parent, int command)
{
    SelectViewDlg dialog(parent ? parent : PelboMainWinX::Get(), command);
    // A cancelled dialog returns 0 in place of a command, so callers must test for it before using
    // the result.
    return dialog.RunModal() == ID_RESULT_OK ? dialog.GetCommand() : 0;
}
