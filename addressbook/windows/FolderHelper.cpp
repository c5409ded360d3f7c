/*
 * Checks, edits and stores the line of folder names that belongs to a contact. CheckFolderNames
 * settles unknown names with the user, SetContactFolders stores a line that was not stopped, and
 * FormatContactFolders reads it back for display. ZoneHelperDialog shows one choice in three
 * places, the text line, the ticked rows and the default box, and its handlers carry a change in
 * one over to the others while m_updating keeps those changes from setting off further handlers.
 * Inside the dialog the contact is written only when the line passes the check on OK or when a new
 * folder is made.
 */
#include "addressbook/windows/FolderHelper.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "store/FolderMgr.h"
#include "ui/WxText.h"
#include "ui/dialogs/MsgDlg.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <libxml/tree.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

namespace folderhelper {

// A line's entries: trimmed, quotes honoured and taken off ("Lists, old"* reads as
// Lists, old*).
CsvList SplitLine(const std::string& line) { return CsvList(line, true, false); }

// An entry as a line writes it: the name in quotes when it needs them, then the
// default mark, so that SetContactFolders reads it back as one name.
std::string LineItem(const std::string& entry)
{
    // The mark is cut off before quoting so that it ends up after the closing quote: the entry
    // Lists, old* becomes "Lists, old"*. Quoting the whole entry would make the star part of the
    // name.
    const bool isDefault = !entry.empty() && entry.back() == '*';
    std::string name = isDefault ? entry.substr(0, entry.size() - 1) : entry;
    return QuoteZoneName(name) + (isDefault ? "*" : "");
}

// Takes the entries before end; an end beyond the list is cut to its size.
std::string JoinEntries(const CsvList& entries, size_t end)
{
    std::string line;
    for (size_t i = 0; i < end && i < entries.size(); ++i) {
        if (i)
            line += ',';
        line += LineItem(entries[i]);
    }
    return line;
}

bool SameNoCase(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) == 0; }

// Whether the id the new-folder dialog gave names a folder that exists.
bool IsExistingFolder(const std::string& id)
{
    // An empty id or an absent folder manager counts as no folder.
    FolderMgrX* folders = GetFolderMgr();
    return !id.empty() && folders && folders->FindFolder(id) != 0;
}

// Holds a flag set for a scope, restoring what it was.
class Updating {
public:
    explicit Updating(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~Updating() { m_flag = m_was; }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;

private:
    bool& m_flag;
    // Putting back the earlier value, not simply false, lets scopes nest: TransferDataToWindow
    // holds the flag while it calls RefillDefaultChoice, whose own guard ends first and must leave
    // the flag set.
    bool m_was;
};

} // namespace folderhelper

using namespace folderhelper;

CheckedFolderLine CheckFolderNames(ZabMgr& book, wxWindow* parent, const std::string& line)
{
    CheckedFolderLine result;
    CsvList entries = SplitLine(line);
    // The index moves on only when an entry is kept. After a removal the next entry slides into
    // the same place: with A, X, B and X removed at 1, B is now at 1 and is looked at next.
    for (size_t i = 0; i < entries.size();) {
        std::string name = entries[i];
        // Only this copy loses the star; the entry keeps it, so the default mark survives into the
        // joined line.
        if (!name.empty() && name.back() == '*')
            name.pop_back();
        if (Trim(name).empty()) {
            // An empty item names nothing: it goes without a question.
            entries.RemoveAt(int(i));
            continue;
        }
        if (book.IsZoneName(name)) {
            ++i;
            continue;
        }
        const std::string question =
            Format("%s is not a folder.\n\nDo you want to create the %s folder?", name.c_str(), name.c_str());
        const int answer = ShowMsgDlg(question, "Create Folder", wxYES_NO | wxCANCEL | wxCENTRE, 0, parent);
        if (answer == wxID_YES) {
            // Success is judged by whether the returned id finds a folder, not by the answer Yes
            // alone.
            if (IsExistingFolder(book.CreateFolder(parent, name))) {
                ++i;
                continue;
            }
            // The loop goes on after a failed creation, so the user is still asked about the later
            // names although the result is already a stop.
            entries.RemoveAt(int(i));
            result.stop = true;
        } else if (answer == wxID_NO) {
            // The stop flag stays as an earlier answer left it: a folder the user
            // wanted and did not get still keeps the caller's window open.
            entries.RemoveAt(int(i));
        } else {
            result.stop = true;
            break;
        }
    }
    // With Inbox and Work existing, Inbox, Foo*, Work and a No for Foo gives Inbox,Work: the
    // default mark goes with the dropped entry and passes to no other.
    result.line = JoinEntries(entries, entries.size());
    return result;
}

FolderHelperResult RunFolderHelper(xmlNodePtr contact, ZabMgr& book, wxWindow* parent, const std::string& title)
{
    FolderHelperResult result;
    // Read before the dialog runs, so that a cancelled result carries a line too.
    result.line = FormatContactFolders(book.GetZoneMgr(), contact, true);
    ZoneHelperDialog dialog(contact, book, parent);
    dialog.SetTitle(AnsiToWx(title));
    // Where it was last time; centred the first time.
    WindowLayoutManager& layouts = GetWindowLayoutManager();
    layouts.RestoreLayout(&dialog);
    const int answer = dialog.ShowModal();
    result.cancelled = answer != wxID_OK;
    if (!result.cancelled)
        result.line = FormatContactFolders(book.GetZoneMgr(), contact, true);
    layouts.SaveLayout(&dialog);
    return result;
}

void RunFolderHelperForLine(xmlNodePtr contact, ZabMgr& book, wxTextCtrl* line, wxWindow* parent)
{
    const CheckedFolderLine checked = CheckFolderNames(book, parent, line ? WxToAnsi(line->GetValue()) : std::string());
    if (checked.stop)
        return;
    // The helper fills itself from the contact, not from the panel's text, so the edited line has
    // to be stored before it opens. Cancelling the helper does not take this back.
    SetContactFolders(book.GetZoneMgr(), contact, checked.line);
    const FolderHelperResult result = RunFolderHelper(contact, book, parent, "Folder Helper");
    if (result.cancelled || !line)
        return;
    // Unlike ChangeValue, SetValue sends wxEVT_TEXT, so handlers bound to the panel's line run. It
    // also resets the control's modified state, which is why MarkDirty must come after it.
    line->SetValue(AnsiToWx(result.line));
    line->MarkDirty();
}

// ---- the dialog ----------------------------------------------------------------------

ZoneHelperDialog::ZoneHelperDialog(xmlNodePtr contact, ZabMgr& book, wxWindow* parent)
    : FDialog(HELP_ZONE_HELPER), m_contact(contact), m_book(book)
{
    Updating updating(m_updating);
    // The folder list is made by MakeControl while the layout loads.
    Load(parent, "DLG_ZONE_HELPER", HELP_ZONE_HELPER);
    // Row i of the list shows m_zones[i], and ticks are turned back into names by that index, so
    // the rows and this vector must keep the same order.
    m_zones = m_book.GetZoneMgr()->GetZones();
    SetLine(FormatContactFolders(m_book.GetZoneMgr(), m_contact, true));
    if (wxTextCtrl* line = GetFolderLine())
        line->Bind(wxEVT_TEXT, &ZoneHelperDialog::OnFolderTextChanged, this);
    Bind(wxEVT_BUTTON, &ZoneHelperDialog::OnNewFolder, this, ID_BTN_NEW_ZONE);
    if (wxComboBox* box = GetDefaultBox()) {
        box->Bind(wxEVT_TEXT, &ZoneHelperDialog::OnDefaultChanged, this);
        box->Bind(wxEVT_COMBOBOX, &ZoneHelperDialog::OnDefaultChanged, this);
    }
    if (m_list)
        m_list->Subscribe(this);
    SetSize(408, 343);
}

ZoneHelperDialog::~ZoneHelperDialog()
{
    // The list is a child window that goes later, with the base class, so the pointer is still
    // valid here. Left subscribed, the list would keep a pointer to a dialog whose own part is
    // already destroyed.
    if (m_list)
        m_list->Unsubscribe(this);
}

// Builds the tick list and leaves every other id to the base class. m_list stays null when the
// layout asks for no such control, hence the tests for it in the other methods.
wxWindow* ZoneHelperDialog::MakeControl(wxXmlResourceHandler* handler, wxWindow* parent, int id)
{
    if (id != ID_LST_ZONES)
        return FDialog::MakeControl(handler, parent, id);
    m_list = new CheckListCtrl(parent, id, wxDefaultPosition, wxSize(240, 150), wxLC_REPORT | wxLC_NO_HEADER,
                               wxDefaultValidator, "listctrl");
    m_list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT);
    m_list->SetColumnWidth(0, 300);
    return m_list;
}

wxTextCtrl* ZoneHelperDialog::GetFolderLine() const { return FindControlOf<wxTextCtrl>(ID_FOLDER_LINE); }
wxComboBox* ZoneHelperDialog::GetDefaultBox() const { return FindControlOf<wxComboBox>(ID_CBO_DEFAULT_ZONE); }

// An index past the end or a null entry gives an empty name.
std::string ZoneHelperDialog::ZoneName(size_t index) const
{
    return index < m_zones.size() && m_zones[index] ? Trim(m_zones[index]->GetName()) : std::string();
}

void ZoneHelperDialog::SetLine(const std::string& text)
{
    // ChangeValue: the line's own handler runs for the user's edits only.
    if (wxTextCtrl* line = GetFolderLine())
        line->ChangeValue(AnsiToWx(text));
}

bool ZoneHelperDialog::TransferDataToWindow()
{
    const bool base = FDialog::TransferDataToWindow();
    Updating updating(m_updating);
    // The ticks need names without the default mark, since a search for Work does not match an
    // entry Work*.
    const CsvList names = SplitLine(FormatContactFolders(m_book.GetZoneMgr(), m_contact, false));
    if (m_list) {
        m_list->DeleteAllItems();
        for (size_t i = 0; i < m_zones.size(); ++i) {
            const std::string name = ZoneName(i);
            const long row = m_list->InsertItem(long(i), AnsiToWx(name));
            m_list->SetChecked(row, names.FindNoCase(name) >= 0);
        }
    }
    SetLine(FormatContactFolders(m_book.GetZoneMgr(), m_contact, true));
    // The refill reads the ticks, so it follows the filling of the list. The default's name is set
    // after it, because the refill empties the box and brings back only what the box held before.
    RefillDefaultChoice();
    if (wxComboBox* box = GetDefaultBox())
        box->ChangeValue(AnsiToWx(Trim(GetDefaultFolderName(m_book.GetZoneMgr(), m_contact))));
    if (m_list && !m_zones.empty()) {
        m_list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    return base;
}

bool ZoneHelperDialog::TransferDataFromWindow()
{
    const bool base = FDialog::TransferDataFromWindow();
    wxTextCtrl* line = GetFolderLine();
    // The text line alone decides what is stored: the handlers have already carried ticks and
    // default into it. On a stop the contact is left untouched.
    const CheckedFolderLine checked = CheckFolderNames(m_book, this, line ? WxToAnsi(line->GetValue()) : "");
    if (checked.stop)
        return false;
    SetContactFolders(m_book.GetZoneMgr(), m_contact, checked.line);
    return base;
}

// With rows Inbox, Lists, old and Work, the first two ticked and lists, old in the default box,
// the marked text is Inbox, "Lists, old"* and the counter is 2. A default whose row is not ticked
// gets no star.
std::string ZoneHelperDialog::GetCheckedText(bool markDefault, int* counter) const
{
    const wxComboBox* box = GetDefaultBox();
    const std::string defaultName = box ? Trim(WxToAnsi(box->GetValue())) : std::string();
    std::string line;
    if (counter)
        *counter = 0;
    if (!m_list)
        return line;
    const long rows = m_list->GetItemCount();
    for (long row = 0; row < rows; ++row) {
        if (!m_list->IsChecked(row))
            continue;
        if (!line.empty())
            line += ", ";
        const std::string name = ZoneName(size_t(row));
        // A name with a comma in it is written as one item, as the line is read.
        line += QuoteZoneName(name);
        if (markDefault && SameNoCase(name, defaultName))
            line += '*';
        if (counter)
            ++*counter;
    }
    return line;
}

void ZoneHelperDialog::SyncChecksFromText(const std::string& line)
{
    if (!m_list)
        return;
    const CsvList entries = SplitLine(line);
    const long rows = m_list->GetItemCount();
    for (long row = 0; row < rows; ++row) {
        const std::string name = ZoneName(size_t(row));
        // SplitLine leaves the star on an entry, so the default folder is found only by the second
        // search. A half-typed name ticks nothing: on the way to Work, the entry Wor matches no
        // row unless a folder has that name.
        const bool named = entries.FindNoCase(name) >= 0 || entries.FindNoCase(name + "*") >= 0;
        if (m_list->IsChecked(row) != named)
            m_list->SetChecked(row, named);
    }
}

void ZoneHelperDialog::RefillDefaultChoice()
{
    wxComboBox* box = GetDefaultBox();
    if (!box)
        return;
    Updating updating(m_updating);
    // Clear wipes the choice as well, so it is saved first and selected again if its folder is
    // still ticked; otherwise nothing is selected.
    const wxString remembered = AnsiToWx(Trim(WxToAnsi(box->GetValue())));
    box->Clear();
    // GetCheckedText quotes a name that holds a comma, and SplitLine takes the quotes off again,
    // so the box offers the plain name as one item.
    for (const std::string& name : SplitLine(GetCheckedText(false)))
        box->Append(AnsiToWx(Trim(name)));
    if (!remembered.empty()) {
        const int at = box->FindString(remembered);
        if (at != wxNOT_FOUND)
            box->SetSelection(at);
    }
    box->Enable(m_zones.size() > 1);
}

void ZoneHelperDialog::OnFolderTextChanged(wxCommandEvent&)
{
    if (m_updating)
        return;
    Updating updating(m_updating);
    wxTextCtrl* line = GetFolderLine();
    // The line itself is not rewritten here, as that would disturb the caret while the user types.
    SyncChecksFromText(line ? WxToAnsi(line->GetValue()) : std::string());
    if (m_list)
        m_list->Refresh();
    RefillDefaultChoice();
}

void ZoneHelperDialog::OnDefaultChanged(wxCommandEvent&)
{
    if (m_updating)
        return;
    Updating updating(m_updating);
    const wxComboBox* box = GetDefaultBox();
    const std::string chosen = box ? Trim(WxToAnsi(box->GetValue())) : std::string();
    // The star is given to ticked rows only, so the chosen folder has to be ticked before the line
    // is rebuilt. Text that matches no row ticks nothing and leaves the line without a star.
    if (m_list) {
        const long rows = m_list->GetItemCount();
        for (long row = 0; row < rows; ++row) {
            if (SameNoCase(ZoneName(size_t(row)), chosen)) {
                if (!m_list->IsChecked(row))
                    m_list->SetChecked(row, true);
                break;
            }
        }
    }
    SetLine(GetCheckedText(true));
    if (m_list)
        m_list->Refresh();
}

void ZoneHelperDialog::OnNewFolder(wxCommandEvent&)
{
    IZoneMgr* zones = m_book.GetZoneMgr();
    const std::string id = zones->NewZone(this);
    m_zones = zones->GetZones();
    if (!IsExistingFolder(id))
        return;
    // The new folder joins the line and is stored at once: it stays in the contact
    // also when the helper is cancelled afterwards.
    wxTextCtrl* line = GetFolderLine();
    std::string text = line ? WxToAnsi(line->GetValue()) : std::string();
    if (!text.empty())
        text += ", ";
    // Quoting keeps a new name with a comma in one piece: Inbox and a new folder A, B become
    // Inbox, "A, B".
    text += QuoteZoneName(Trim(zones->GetZoneName(id)));
    SetContactFolders(zones, m_contact, text);
    // Rebuilds rows, ticks, line and default box from the contact. Edits typed in the line are not
    // lost, since they were stored with the new name just before.
    TransferDataToWindow();
}

void ZoneHelperDialog::NotifyWithData(CheckListCtrl*, int code, void*)
{
    if (code != CheckListCtrl::kCheckChanged || m_updating)
        return;
    Updating updating(m_updating);
    // Unticking the default folder takes its name and its star out of the line together; the
    // refill then no longer offers it.
    SetLine(GetCheckedText(true));
    RefillDefaultChoice();
}

void ZoneHelperDialog::Notify(AutoCompleteHandler* sender, int)
{
    if (wxTextCtrl* control = sender ? sender->GetControl() : nullptr)
        control->SetInsertionPoint(control->GetInsertionPoint());
}
