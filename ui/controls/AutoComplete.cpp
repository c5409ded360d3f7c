#include "ui/controls/AutoComplete.h"

#include "base/Address.h"
#include "base/Format.h"
#include "platform/EditControl.h"
#include "ui/WxText.h"
#include "ui/base/WindowFreezer.h"
#include "ui/controls/WindowGroup.h"

#include <algorithm>
#include <cctype>
#include <wx/dc.h>
#include <wx/eventfilter.h>
#include <wx/settings.h>
#include <wx/sizer.h>

namespace autocomplete {

bool IsPrintableKey(int code) { return code >= 0 && code < 128 && std::isprint(static_cast<unsigned char>(code)); }

// The character a key event types into the text: a printable ASCII key, or a
// printable character beyond ASCII of a character event; 0 for any other key.
wxChar32 TypedCharacter(const wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    if (IsPrintableKey(code))
        return wxChar32(code);
    if (event.GetEventType() != wxEVT_CHAR || event.ControlDown())
        return 0;
    // Below 0xA0 are the control characters. The toolkit gives a character beyond
    // ASCII without a key code, except a Latin-1 one (é, ü, ß), whose key code is the
    // character itself.
    const wxChar32 character = wxChar32(event.GetUnicodeKey());
    if (character < 0xA0 || (code != WXK_NONE && (code >= 0x100 || wxChar32(code) != character)))
        return 0;
    return character;
}

// The byte index in the ANSI text of a character index, and back: the suppliers and
// the item search work on ANSI text.
size_t ByteIndexOf(const wxString& text, long index)
{
    return WxToAnsi(text.Left(size_t(std::max(0L, index)))).size();
}

long CharIndexOf(const std::string& ansi, size_t byteIndex)
{
    return long(AnsiToWx(std::string_view(ansi).substr(0, std::min(byteIndex, ansi.size()))).length());
}

// Control positions and indices into the control's value (wxString characters). The
// platform layer counts in the ANSI text's bytes: a name in a multi-byte code page
// takes several of them per character.
long ToTextIndex(const wxString& text, long controlPos)
{
    const std::string ansi = WxToAnsi(text);
    const long byteIndex = platform::EditPosToTextIndex(ansi, controlPos);
    const long past = byteIndex > long(ansi.size()) ? byteIndex - long(ansi.size()) : 0;
    return CharIndexOf(ansi, size_t(byteIndex - past)) + past;
}

long ToControlPos(const wxString& text, long index)
{
    const long past = index > long(text.length()) ? index - long(text.length()) : 0;
    return platform::EditTextIndexToPos(WxToAnsi(text), long(ByteIndexOf(text, index - past))) + past;
}

// The comma-separated item at the character index: its ANSI text and its character
// bounds.
std::string ItemAt(const wxString& text, long index, long& start, long& end)
{
    const std::string ansi = WxToAnsi(text);
    size_t byteStart = 0, byteEnd = 0;
    std::string item = FindListItemAt(ansi, ByteIndexOf(text, index), byteStart, byteEnd);
    start = CharIndexOf(ansi, byteStart);
    end = CharIndexOf(ansi, byteEnd);
    return item;
}

// GTK selects the whole text of an entry that takes the focus; the caret and
// selection the user had stay.
void FocusKeepingSelection(wxWindow* window)
{
    if (!window || wxWindow::FindFocus() == window)
        return;
    auto* text = dynamic_cast<wxTextCtrl*>(window);
    long from = 0, to = 0;
    if (text)
        text->GetSelection(&from, &to);
    window->SetFocus();
    if (text)
        text->SetSelection(from, to);
}

bool BeginsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && CompareNoCaseN(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// The list shows these candidates, in the supplier's order, and nothing else.
size_t ReplaceListEntries(AcListCtrl* list, std::deque<std::string>&& candidates)
{
    list->SetEntries(std::move(candidates));
    return list->GetCount();
}

// Room above and below a row's text, and left of it.
constexpr int kRowPadding = 2;
constexpr int kTextIndent = 4;

} // namespace autocomplete

using namespace autocomplete;

int ControlPosToTextIndex(const char* text, int pos)
{
    if (!text || !*text)
        return pos;
    int count = 0;
    int breaks = 0;
    for (const char* at = text; *at && count < pos; ++at) {
        if (*at == '\n') {
            count += 2;
            ++breaks;
        } else {
            ++count;
        }
    }
    return pos - breaks;
}

bool IsAutoCompleteKey(int code)
{
    return code >= 0 && code < 128 &&
           (code == WXK_BACK || code == WXK_RETURN || code == WXK_DELETE || IsPrintableKey(code));
}

// ---- AcListCtrl ---------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(AcListCtrl, wxVListBox)
    EVT_KEY_DOWN(AcListCtrl::OnKeyDown)
wxEND_EVENT_TABLE()

AcListCtrl::AcListCtrl(wxWindow* parent)
    : wxVListBox(parent, wxID_ANY, wxDefaultPosition, wxSize(100, 100), wxBORDER_NONE),
      m_popup(dynamic_cast<AcListCtrlWindow*>(parent))
{
    Bind(wxEVT_LISTBOX, &AcListCtrl::OnSelected, this);
}

void AcListCtrl::SetEntries(std::deque<std::string>&& entries)
{
    SetSelection(wxNOT_FOUND);
    m_entries = std::move(entries);
    SetItemCount(m_entries.size());
    if (!m_entries.empty())
        ScrollToRow(0);
}

void AcListCtrl::Clear() { SetEntries({}); }

wxString AcListCtrl::GetString(unsigned index) const
{
    return index < m_entries.size() ? AnsiToWx(m_entries[index]) : wxString();
}

void AcListCtrl::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    if (n >= m_entries.size())
        return;
    dc.SetFont(GetFont());
    dc.SetTextForeground(IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                       : GetForegroundColour());
    const wxString text = AnsiToWx(m_entries[n]);
    const int height = dc.GetCharHeight();
    dc.DrawText(text, rect.x + kTextIndent, rect.y + (rect.height - height) / 2);
}

wxCoord AcListCtrl::OnMeasureItem(size_t) const { return GetCharHeight() + 2 * kRowPadding; }

int AcListCtrl::GetEntriesHeight() const { return int(m_entries.size()) * (GetCharHeight() + 2 * kRowPadding); }

bool AcListCtrl::TryBefore(wxEvent& event)
{
    // The list walks its entries with the keys only while its popup shows it;
    // otherwise a key goes on unhandled, as it would past a plain list.
    if (event.GetEventType() == wxEVT_KEY_DOWN && m_popup && !m_popup->IsShown()) {
        event.Skip();
        return true;
    }
    return wxVListBox::TryBefore(event);
}

void AcListCtrl::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && m_popup && m_popup->IsShown()) {
        Clear();
        m_popup->HideList();
        return;
    }
    event.Skip();
}

void AcListCtrl::OnSelected(wxCommandEvent&) { Notify(kEntryClicked); }

// ---- AcListCtrlWindow ---------------------------------------------------------------

// Sees every mouse button that goes down in the program, before the window it is
// meant for: the toolkit tells the popup of no click outside it.
class AcListCtrlWindow::ClickWatch : public wxEventFilter {
public:
    explicit ClickWatch(AcListCtrlWindow& popup) : m_popup(popup) { wxEvtHandler::AddFilter(this); }
    ~ClickWatch() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN ||
            type == wxEVT_AUX1_DOWN || type == wxEVT_AUX2_DOWN || type == wxEVT_LEFT_DCLICK ||
            type == wxEVT_RIGHT_DCLICK || type == wxEVT_MIDDLE_DCLICK)
            m_popup.OnClickAnywhere(static_cast<const wxMouseEvent&>(event));
        return Event_Skip;  // the click goes on to its window either way
    }

private:
    AcListCtrlWindow& m_popup;
};

wxBEGIN_EVENT_TABLE(AcListCtrlWindow, wxFrame)
    EVT_TIMER(wxID_ANY, AcListCtrlWindow::OnTimer)
    EVT_CLOSE(AcListCtrlWindow::OnClose)
    EVT_BUTTON(wxID_OK, AcListCtrlWindow::OnOK)
    EVT_BUTTON(wxID_CANCEL, AcListCtrlWindow::OnCancel)
    EVT_BUTTON(wxID_HELP, AcListCtrlWindow::OnHelp)
wxEND_EVENT_TABLE()

AcListCtrlWindow::AcListCtrlWindow(wxWindow* owner) : m_owner(owner), m_timer(this)
{
    const wxRect place = ComputePlacement(owner);
    SetExtraStyle(wxWS_EX_VALIDATE_RECURSIVELY);
    Create(nullptr, wxID_ANY, wxEmptyString, place.GetPosition(), place.GetSize(),
           wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxBORDER_NONE);
    // The keys stay with the owner: a window manager that focuses the window a click
    // lands in would otherwise hand them to the list, which does nothing with them.
    RefuseKeyboardFocus(this);
    // Clicks in the list must arrive while the owner's dialog runs modally.
    SetOwnWindowGroup(this);
    CreateList();
    Disable();
    m_ownerRect = owner ? owner->GetScreenRect() : wxRect();
    m_timer.Start(kCheckMilliseconds);
    m_clickWatch = std::make_unique<ClickWatch>(*this);
}

AcListCtrlWindow::~AcListCtrlWindow() { m_timer.Stop(); }

void AcListCtrlWindow::OnClickAnywhere(const wxMouseEvent& event)
{
    if (!IsShown())
        return;
    const auto* window = dynamic_cast<const wxWindow*>(event.GetEventObject());
    const wxWindow* owner = m_owner.get();
    if (!window || IsWindowWithin(window, this) || (owner && IsWindowWithin(window, owner)))
        return;
    m_list->Clear();
    HideList();
}

wxRect AcListCtrlWindow::ComputePlacement(const wxWindow* owner)
{
    if (!owner)
        return wxRect(0, 0, 0, kHeight);
    const wxRect rect = owner->GetScreenRect();
    return wxRect(rect.x, rect.y + rect.height, rect.width - 2, kHeight);
}

void AcListCtrlWindow::CreateList()
{
    auto* sizer = new wxFlexGridSizer(1);
    sizer->AddGrowableRow(0);
    sizer->AddGrowableCol(0);
    m_list = new AcListCtrl(this);
    if (wxWindow* owner = m_owner.get())
        m_list->SetFont(owner->GetFont());
    sizer->Add(m_list, 0, wxEXPAND | wxALL, 0);
    SetSizer(sizer);
    // The popup's height follows its entries, below the list's first size too.
    m_list->SetMinSize(wxSize(1, 1));
    sizer->Fit(this);
    sizer->SetSizeHints(this);
    Reposition();
}

void AcListCtrlWindow::Reposition()
{
    wxWindow* owner = m_owner.get();
    if (!m_list || !owner)
        return;
    wxRect place = ComputePlacement(owner);
    // No taller than its entries: the fields below stay in sight and take their
    // clicks.
    if (!m_list->IsEmpty())
        place.height = std::min(place.height, m_list->GetEntriesHeight());
    SetSize(place);
}

void AcListCtrlWindow::ShowList()
{
    Enable();
    if (IsShown())
        return;
    // GTK gives a window it shows an inner focus, and the list that takes it selects
    // its first entry: no choice of the user's, so it is neither told nor kept.
    const int selected = m_list->GetSelection();
    m_list->Suspend();
    ShowWithoutActivating();
    if (m_list->GetSelection() != selected)
        m_list->SetSelection(selected);
    m_list->Resume();
}

void AcListCtrlWindow::HideList()
{
    Hide();
    Disable();
}

void AcListCtrlWindow::DestroyWindow()
{
    m_timer.Stop();
    HideList();
    Destroy();
}

void AcListCtrlWindow::OnTimer(wxTimerEvent&)
{
    wxWindow* owner = m_owner.get();
    if (!owner) {
        Close(false);
        return;
    }
    const wxWindow* focus = wxWindow::FindFocus();
    bool hide = true;
    if (focus == owner || IsWindowWithin(focus, this)) {
        const wxRect now = owner->GetScreenRect();
        hide = now != m_ownerRect;
        m_ownerRect = now;
    }
    if (hide && (IsShown() || !m_list->IsEmpty())) {
        m_list->Clear();
        HideList();
    }
}

void AcListCtrlWindow::OnClose(wxCloseEvent&)
{
    // The handler destroys the popup; a close request only hides it.
    HideList();
}

void AcListCtrlWindow::OnOK(wxCommandEvent&)
{
    if (Validate() && TransferDataFromWindow())
        HideList();
}

void AcListCtrlWindow::OnCancel(wxCommandEvent&) { Close(false); }

void AcListCtrlWindow::OnHelp(wxCommandEvent&) {}

// ---- AutoCompleteHandler ------------------------------------------------------------

AutoCompleteHandler::~AutoCompleteHandler() { SetListWindow(nullptr); }

void AutoCompleteHandler::Attach(AcListCtrlWindow* listWindow, wxTextCtrl* control, IAutoCompleteHelper* helper)
{
    m_control = control;
    m_helper = helper;
    SetListWindow(listWindow);
}

void AutoCompleteHandler::SetListWindow(AcListCtrlWindow* window)
{
    if (window == m_popup)
        return;  // the held popup stays as it is
    if (AcListCtrlWindow* old = m_popup) {
        // Never leave a subscription on a list that is going away.
        if (AcListCtrl* list = old->GetListCtrl())
            list->Unsubscribe(this);
        m_popup = nullptr;
        old->DestroyWindow();
    }
    m_popup = window;
    if (window)
        if (AcListCtrl* list = window->GetListCtrl())
            list->Subscribe(this);
}

AcListCtrl* AutoCompleteHandler::GetPopupList()
{
    if (!m_popup) {
        if (!m_control)
            return nullptr;
        SetListWindow(new AcListCtrlWindow(m_control));
    }
    return m_popup->GetListCtrl();
}

bool AutoCompleteHandler::HidePopup()
{
    if (!IsListShown())
        return false;
    FocusKeepingSelection(m_popup->GetOwner());
    SetListWindow(nullptr);
    return true;
}

void AutoCompleteHandler::SetText(const wxString& text, long caret)
{
    m_control->SetValue(text);
    m_control->MarkDirty();
    m_control->SetInsertionPoint(std::max(0L, caret));
}

void AutoCompleteHandler::SelectQuietly(int index)
{
    AcListCtrl* list = m_popup ? m_popup->GetListCtrl() : nullptr;
    if (!list || index < 0 || unsigned(index) >= list->GetCount())
        return;
    list->Suspend();
    list->SetSelection(index);
    list->Resume();
}

void AutoCompleteHandler::FillList(const wxString& text, long pos, int& preselect)
{
    AcListCtrl* list = m_popup ? m_popup->GetListCtrl() : nullptr;
    if (!list)
        return;
    std::deque<std::string> candidates;
    const std::string ansi = WxToAnsi(text);
    preselect = -1;
    if (m_helper)
        m_helper->GetCompletions(ansi.c_str(), int(ByteIndexOf(text, pos)), candidates, preselect);
    const size_t shown = autocomplete::ReplaceListEntries(list, std::move(candidates));
    if (preselect >= int(shown))
        preselect = -1;
    if (preselect >= 0)
        SelectQuietly(preselect);
}

wxString AutoCompleteHandler::InsertCandidate(const wxString& candidate)
{
    if (!m_control)
        return wxString();
    int start = 0, end = 0;
    GetTokenBounds(start, end);
    const wxString value = m_control->GetValue();
    const wxString text = value.Left(size_t(start)) + candidate + value.Mid(size_t(end));
    m_control->SetValue(text);
    m_control->MarkDirty();
    // After the candidate, wherever the caret stood inside the item.
    m_control->SetInsertionPoint(ToControlPos(text, long(start) + long(candidate.length())));
    return text;
}

void AutoCompleteHandler::GetTokenBounds(int& start, int& end) const
{
    start = end = 0;
    if (!m_control)
        return;
    const wxString value = m_control->GetValue();
    long itemStart = 0, itemEnd = 0;
    ItemAt(value, ToTextIndex(value, m_control->GetInsertionPoint()), itemStart, itemEnd);
    start = int(itemStart);
    end = int(itemEnd);
}

bool AutoCompleteHandler::HasFocus() const
{
    return (m_control && IsFocusWithin(m_control)) || (m_popup && IsFocusWithin(m_popup));
}

void AutoCompleteHandler::Notify(AcListCtrl* source, int)
{
    if (!m_control || !source)
        return;
    const int entry = source->GetSelection();
    InsertCandidate(entry == wxNOT_FOUND ? wxString() : source->GetString(unsigned(entry)));
    HidePopup();
    Publisher<AutoCompleteHandler>::Notify(kTextCompleted);
}

bool AutoCompleteHandler::ShowAllCandidates(wxTextCtrl* ctrl)
{
    if (ctrl && !m_control)
        m_control = ctrl;
    AcListCtrl* list = GetPopupList();
    if (!list)
        return false;
    std::deque<std::string> candidates;
    int preselect = -1;
    if (m_helper)
        m_helper->GetCompletions("", 0, candidates, preselect);
    autocomplete::ReplaceListEntries(list, std::move(candidates));
    m_popup->Reposition();
    if (list->IsEmpty()) {
        m_popup->HideList();
        return false;
    }
    m_popup->ShowList();
    FocusKeepingSelection(m_control);
    return true;
}

bool AutoCompleteHandler::OnKey(wxTextCtrl* ctrl, wxKeyEvent& event)
{
    if (event.AltDown())
        return false;
    if (!ctrl)
        ctrl = m_control;
    if (!ctrl)
        return false;
    if (!m_control)
        m_control = ctrl;
    const int code = event.GetKeyCode();
    long caret = ctrl->GetInsertionPoint();
    wxString text = ctrl->GetValue();
    long pos = ToTextIndex(text, caret);
    int sel = -1;
    GetPopupList();
    bool consumed = false;
    bool edited = false;
    bool changed = false;

    // A letter beyond ASCII (an accented, Cyrillic or CJK name) is typed and completed
    // like any other.
    const wxChar32 typedChar = TypedCharacter(event);
    if (m_helper && ((code >= 0 && code < 128 &&
                      (code == WXK_BACK || code == WXK_DELETE || code == WXK_RETURN || IsPrintableKey(code))) ||
                     typedChar != 0)) {
        long from = 0, to = 0;
        ctrl->GetSelection(&from, &to);
        bool typed = typedChar != 0;
        if (code == WXK_BACK || code == WXK_DELETE) {
            if (!text.empty()) {
                if (from != to) {
                    const long b = ToTextIndex(text, from);
                    const long c = ToTextIndex(text, to);
                    text = text.Left(size_t(b)) + text.Mid(size_t(c));
                    // The caret stays where the selection began, for Delete too.
                    caret = from;
                    pos = b;
                } else if (code == WXK_BACK) {
                    if (pos > 0) {
                        caret -= text[size_t(pos - 1)] == '\n' ? platform::EditLineBreakWidth() : 1;
                        text.erase(size_t(pos - 1), 1);
                        --pos;
                    }
                } else if (pos < long(text.length())) {
                    text.erase(size_t(pos), 1);
                }
            }
            SetText(text, caret);
            edited = consumed = changed = true;
        } else if (code == ',' || code == WXK_RETURN) {
            changed = true;
            AcListCtrl* list = m_popup ? m_popup->GetListCtrl() : nullptr;
            const int entry = list && IsListShown() ? list->GetSelection() : wxNOT_FOUND;
            if (entry != wxNOT_FOUND) {
                text = InsertCandidate(list->GetString(unsigned(entry)));
                caret = ctrl->GetInsertionPoint();
                HidePopup();
                edited = true;
                if (code == ',') {
                    text += ',';
                    SetText(text, caret + 1);
                }
                pos = ToTextIndex(text, caret);
                consumed = true;
                typed = false;
            }
        }
        if (typed) {
            const wxString typedText(1, wxUniChar(typedChar));
            if (from != to) {
                const long b = ToTextIndex(text, from);
                const long c = ToTextIndex(text, to);
                text = text.Left(size_t(b)) + typedText + text.Mid(size_t(c));
                caret = from;
                pos = b;
            } else {
                text.insert(size_t(pos), typedText);
            }
            ++caret;
            ++pos;
            SetText(text, caret);
            consumed = true;
        }

        // A popup that a taken candidate closed stays closed.
        if (AcListCtrl* list = m_popup ? m_popup->GetListCtrl() : nullptr) {
            FillList(text, pos, sel);
            if (m_inlineCompletion && sel == -1 && !edited && !list->IsEmpty()) {
                SelectQuietly(0);
                long start = 0, end = 0;
                const std::string word = ItemAt(text, pos, start, end);
                const wxString entry = list->GetString(0);
                if (BeginsWithNoCase(WxToAnsi(entry), word)) {
                    text = text.Left(size_t(start)) + entry + text.Mid(size_t(end));
                    SetText(text, caret);
                    // Typing on overwrites the completed part.
                    ctrl->SetSelection(caret, ToControlPos(text, start + long(entry.length())));
                }
            }
        }
    }

    if (m_popup) {
        m_popup->Reposition();
        AcListCtrl* list = m_popup->GetListCtrl();
        if (list && !list->IsEmpty()) {
            if (sel == -1)
                sel = list->GetSelection();
            if (sel >= 0)
                SelectQuietly(sel);
            m_popup->ShowList();
            FocusKeepingSelection(ctrl);
        } else {
            m_popup->HideList();
        }
    }

    AcListCtrl* list = m_popup ? m_popup->GetListCtrl() : nullptr;
    const int count = list ? int(list->GetCount()) : 0;
    const int current = list ? list->GetSelection() : wxNOT_FOUND;
    switch (code) {
    case WXK_TAB:
    case WXK_RETURN:
        if (IsListShown() && current != wxNOT_FOUND) {
            InsertCandidate(list->GetString(unsigned(current)));
            HidePopup();
            changed = true;
            if (code == WXK_RETURN)
                consumed = true;  // Tab goes on and moves the focus
        }
        break;
    case WXK_ESCAPE:
        if (IsListShown()) {
            HidePopup();
            consumed = true;
        }
        break;
    case WXK_UP:
    case WXK_NUMPAD_UP:
        if (count > 0) {
            const int index = current <= 0 ? count - 1 : current - 1;
            SelectQuietly(index);
            InsertCandidate(list->GetString(unsigned(index)));
            consumed = true;
        }
        break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        if (count > 0) {
            int now = current;
            if (now == wxNOT_FOUND && m_inlineCompletion) {
                long start = 0, end = 0;
                const wxString value = ctrl->GetValue();
                const std::string word = ItemAt(value, ToTextIndex(value, ctrl->GetInsertionPoint()), start, end);
                const std::string first = WxToAnsi(list->GetString(0));
                if (first.size() == word.size() && BeginsWithNoCase(first, word))
                    now = 0;
            }
            const int index = now == wxNOT_FOUND || now + 1 >= count ? 0 : now + 1;
            SelectQuietly(index);
            InsertCandidate(list->GetString(unsigned(index)));
            // The text's beginning in view. A GTK entry would move its caret there
            // too; it keeps the caret in view itself.
            if (ctrl->IsMultiLine())
                ctrl->ShowPosition(0);
            consumed = true;
        }
        break;
    default: break;
    }

    if (!consumed)
        event.Skip();
    if (changed)
        Publisher<AutoCompleteHandler>::Notify(kTextCompleted);
    return consumed;
}

// ---- AutoCompleteTextCtrl -----------------------------------------------------------

wxBEGIN_EVENT_TABLE(AutoCompleteTextCtrl, wxTextCtrl)
    EVT_CHAR(AutoCompleteTextCtrl::OnChar)
    EVT_KEY_DOWN(AutoCompleteTextCtrl::OnKeyDown)
wxEND_EVENT_TABLE()

AutoCompleteTextCtrl::AutoCompleteTextCtrl() = default;

AutoCompleteTextCtrl::AutoCompleteTextCtrl(wxWindow* parent, const wxString& value) { Create(parent, wxID_ANY, value); }

bool AutoCompleteTextCtrl::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                                  const wxSize& size, long style, const wxValidator& validator, const wxString& name)
{
    if (!wxTextCtrl::Create(parent, id, value, pos, size, style, validator, name))
        return false;
    m_handler.SetControl(this);
    return true;
}

void AutoCompleteTextCtrl::EnableAutoComplete(IAutoCompleteHelper* helper)
{
    m_handler.SetHelper(helper);
    m_handler.SetControl(this);
    m_handler.SetListWindow(nullptr);
}

void AutoCompleteTextCtrl::OnChar(wxKeyEvent& event)
{
    if (!m_handler.OnKey(this, event))
        event.Skip();
}

void AutoCompleteTextCtrl::OnKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_DOWN:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_DOWN:
        // With the popup shown the arrows go on and walk the list as characters.
        if (!m_handler.IsListShown() && m_handler.ShowAllCandidates(this))
            return;
        break;
    default: break;
    }
    event.Skip();
}
