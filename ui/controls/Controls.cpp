/*
 * Implements the dialog controls (list, choice, combo box, edit, static and framed text) and the
 * layout handlers that build them. A handler's DoCreateResource obtains the control instance,
 * creates its window and applies the layout's properties; limits and the required and trim flags
 * come later through SetupComboBox and SetupEdit. Items carry a number in their client data, which
 * the itemvalues functions store, find and select. Program text is ANSI and is converted to or
 * from wxString where it enters or leaves a control. The colour hook is shared state read while a
 * static text is being built, so it has to be set before that layout is loaded.
 */
#include "ui/controls/Controls.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

namespace controls {
XmlRegistrar<FListBox, FListBoxXmlHandler> g_listBoxRegistrar("FListBox");
XmlRegistrar<FChoice, FChoiceXmlHandler> g_choiceRegistrar("FChoice");
XmlRegistrar<FComboBox, FComboBoxXmlHandler> g_comboBoxRegistrar("FComboBox");
XmlRegistrar<FEdit, FEditXmlHandler> g_editRegistrar("FEdit");
XmlRegistrar<FStaticText, FStaticTextXmlHandler> g_staticTextRegistrar("FStaticText");
XmlRegistrar<FramedText, FramedTextXmlHandler> g_framedTextRegistrar("FramedText");

// Null until SetUiColourHook is called; critical static texts then keep their ordinary colour.
UiColourHook g_colourHook = nullptr;

// The toolkit cuts a text longer than its limit (and refuses one set later): the
// limit binds typing only, so it grows to a longer text the field holds.
unsigned LimitFor(int limit, const wxString& text) { return std::max(unsigned(limit), unsigned(text.length())); }

// The number itself is kept in the pointer, which refers to no object: it must never be
// dereferenced or freed. A stored 0 becomes a null pointer and so looks the same as no data.
void* ToClientData(ItemValue value) { return reinterpret_cast<void*>(value); }
ItemValue FromClientData(void* data) { return reinterpret_cast<ItemValue>(data); }
} // namespace controls

wxDEFINE_EVENT(EVT_FEDIT_SET_FOCUS, wxCommandEvent);
wxDEFINE_EVENT(EVT_FEDIT_KILL_FOCUS, wxCommandEvent);

// ---- item values -------------------------------------------------------------------

namespace itemvalues {

// An index out of range, including the -1 of "no selection", gives an empty string.
std::string GetItemText(const wxItemContainer& items, int n)
{
    return n >= 0 && unsigned(n) < items.GetCount() ? WxToAnsi(items.GetString(unsigned(n))) : std::string();
}

// The comparison is case-sensitive; wxNOT_FOUND (-1) when no item has the text.
int FindItem(const wxItemContainer& items, const std::string& text)
{
    return items.FindString(AnsiToWx(text), true);
}

ItemValue GetItemDataAt(const wxItemContainer& items, int n)
{
    // Client data may only be asked of a container that holds untyped data, hence the last test.
    // The 0 returned here cannot be told from an item whose stored value is 0.
    if (n < 0 || unsigned(n) >= items.GetCount() || !items.HasClientUntypedData())
        return 0;
    return controls::FromClientData(items.GetClientData(unsigned(n)));
}

int FindItemData(const wxItemContainer& items, ItemValue value)
{
    int count = int(items.GetCount());
    if (count == 0)
        return -1;
    // An unknown value yields an item all the same: the last one with value 0, or the first item
    // if none has 0. With the values 5, 0, 7, 0 a search for 9 gives index 3, while a search for 0
    // stops at index 1. Only an empty container gives -1.
    int fallback = 0;
    for (int n = 0; n < count; ++n) {
        ItemValue data = GetItemDataAt(items, n);
        if (data == value)
            return n;
        if (data == 0)
            fallback = n;
    }
    return fallback;
}

void SelectItemData(wxItemContainer& items, ItemValue value)
{
    // Since FindItemData falls back to some item, an unknown value still changes the selection;
    // only an empty container is left alone.
    int n = FindItemData(items, value);
    if (n >= 0)
        items.SetSelection(n);
}

// Without a selection the index is -1, for which GetItemDataAt gives 0.
ItemValue GetSelectedItemData(const wxItemContainer& items) { return GetItemDataAt(items, items.GetSelection()); }

void SelectClamped(wxItemContainer& items, int n)
{
    int count = int(items.GetCount());
    // With no items the upper bound would be -1, below the lower one, and std::clamp is undefined
    // for that. With three items, 5 selects index 2 and -1 selects index 0.
    if (count > 0)
        items.SetSelection(std::clamp(n, 0, count - 1));
}

int AppendWithData(wxItemContainer& items, const std::string& text, ItemValue value)
{
    // The index returned is where the item ended up, which in a sorted control need not be the
    // end.
    return items.Append(AnsiToWx(text), controls::ToClientData(value));
}

} // namespace itemvalues

// ---- FListBox ----------------------------------------------------------------------

int FListBox::DeleteItem(int n)
{
    // Read before the deletion, which can drop the selection. The index is kept, not the item:
    // with four items and index 3 selected, deleting 3 selects index 2; deleting a selected index
    // 1 selects the item that moved up into its place. With nothing selected, or the list now
    // empty, -1 is returned and nothing is selected.
    int selected = GetSelection();
    Delete(unsigned(n));
    int next = std::min(selected, int(GetCount()) - 1);
    if (next >= 0)
        SetSelection(next);
    return next;
}

int FListBox::GetSelectedCount() const
{
    // The array is needed only for the call; GetSelections returns how many indices it put there.
    wxArrayInt selections;
    return GetSelections(selections);
}

void FListBox::InsertItem(const std::string& text, int pos) { Insert(AnsiToWx(text), unsigned(pos)); }

// ---- FChoice -----------------------------------------------------------------------

void FChoice::DeleteItemData(ItemValue value)
{
    int n = FindItemData(value);
    if (n >= 0)
        Delete(unsigned(n));
}

void FChoice::SelectText(const std::string& text)
{
    if (GetCount() == 0)
        return;
    // A text not in the list gives -1, which max turns into the first item.
    SetSelection(std::max(FindItem(text), 0));
}

void FChoice::AppendEnumItems(const EnumItem* table, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        AppendWithData(Resources::GetString(table[i].id), table[i].value);
}

void FChoice::ReplaceEnumItems(const EnumItem* table, size_t count)
{
    // Clearing also drops the selection, so a caller that wants one has to select again
    // afterwards.
    Clear();
    AppendEnumItems(table, count);
}

// With value 0 this entry is one that itemvalues::FindItemData can fall back to when a value is
// not in the list.
void FChoice::AppendNoneItem() { AppendWithData(Resources::GetString(12410), 0); }

// ---- FComboBox ---------------------------------------------------------------------

std::string FComboBox::GetText() const { return WxToAnsi(GetValue()); }

void FComboBox::SetTextLimit(int limit)
{
    // Zero or a negative limit leaves the earlier one in force; it does not lift it.
    if (limit <= 0)
        return;
    m_limit = limit;
    SetMaxLength(controls::LimitFor(limit, GetValue()));
}

void FComboBox::DoSetValue(const wxString& value, int flags)
{
    // The limit has to be adjusted before the text is set, or the toolkit would cut it. With a
    // limit of 10, a 14-character text raises the maximum to 14 and a following 3-character text
    // brings it back to 10. SetValue and ChangeValue both come through here.
    if (m_limit > 0)
        SetMaxLength(controls::LimitFor(m_limit, value));
    wxComboBox::DoSetValue(value, flags);
}

// ---- FEdit -------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(FEdit, wxTextCtrl)
    EVT_MENU(ID_EDIT_UNDO, FEdit::OnEditCommand)
    EVT_MENU(ID_EDIT_CUT, FEdit::OnEditCommand)
    EVT_MENU(ID_EDIT_COPY, FEdit::OnEditCommand)
    EVT_MENU(ID_EDIT_PASTE, FEdit::OnEditCommand)
    EVT_MENU(ID_EDIT_DELETE, FEdit::OnEditCommand)
    EVT_MENU(ID_EDIT_SELECTALL, FEdit::OnEditCommand)
    EVT_UPDATE_UI(ID_EDIT_UNDO, FEdit::OnUpdateEditCommand)
    EVT_UPDATE_UI(ID_EDIT_CUT, FEdit::OnUpdateEditCommand)
    EVT_UPDATE_UI(ID_EDIT_COPY, FEdit::OnUpdateEditCommand)
    EVT_UPDATE_UI(ID_EDIT_PASTE, FEdit::OnUpdateEditCommand)
    EVT_UPDATE_UI(ID_EDIT_DELETE, FEdit::OnUpdateEditCommand)
    EVT_UPDATE_UI(ID_EDIT_SELECTALL, FEdit::OnUpdateEditCommand)
    EVT_TEXT(wxID_ANY, FEdit::OnTextChanged)
    EVT_SET_FOCUS(FEdit::OnSetFocus)
    EVT_KILL_FOCUS(FEdit::OnKillFocus)
    EVT_CHAR(FEdit::OnChar)
    EVT_KEY_DOWN(FEdit::OnKeyDown)
wxEND_EVENT_TABLE()

void FEdit::Setup(bool required, bool trim, int maxLength)
{
    m_required = required;
    m_trim = trim;
    // GTK limits only one-line edits; a multi-line edit's owner keeps its own limit.
    if (maxLength > 0 && IsSingleLine()) {
        m_maxLength = maxLength;
        SetMaxLength(controls::LimitFor(maxLength, GetValue()));
    }
    // The required and trim flags may have just changed what counts as filled in, so the button is
    // brought up to date without waiting for typing.
    UpdateOkButton();
}

void FEdit::DoSetValue(const wxString& value, int flags)
{
    // Widens the limit before the text arrives, as FComboBox::DoSetValue does.
    if (m_maxLength > 0)
        SetMaxLength(controls::LimitFor(m_maxLength, value));
    wxTextCtrl::DoSetValue(value, flags);
}

std::string FEdit::GetText() const
{
    std::string text = WxToAnsi(GetValue());
    // Trimming affects only what is read; the control keeps its blanks. UpdateOkButton reads
    // through here too, so with trimming on, a text of blanks alone counts as empty.
    return m_trim ? Trim(text) : text;
}

void FEdit::SetText(const std::string& text)
{
    // ChangeValue sends no text event, so OnTextChanged does not run and the OK button must be
    // updated here.
    ChangeValue(AnsiToWx(text));
    UpdateOkButton();
}

void FEdit::LowercaseSelection()
{
    long from = 0, to = 0;
    GetSelection(&from, &to);
    wxString all = GetValue();
    // With nothing selected the whole text is lowered. The original from and to are kept apart
    // because replacing the text loses the selection, which is put back at the end. In "ABC DEF" a
    // selection of 4 to 7 gives "ABC def"; a bare caret at 2 gives "abc def" with the caret still
    // at 2.
    long start = from, end = to;
    if (from == to) {
        start = 0;
        end = long(all.length());
    }
    wxString lowered = AnsiToWx(ToLower(WxToAnsi(all.Mid(size_t(start), size_t(end - start)))));
    SetText(WxToAnsi(all.Left(size_t(start)) + lowered + all.Mid(size_t(end))));
    SetSelection(from, to);
}

// Inserts at the caret when nothing is selected. Unlike SetText, this reports a text change, so
// OnTextChanged updates the OK button.
void FEdit::ReplaceSelection(const std::string& text) { WriteText(AnsiToWx(text)); }

void FEdit::UpdateOkButton()
{
    if (!m_required || !GetParent())
        return;
    // The search covers the edit's direct parent and what lies below it. An edit on a nested panel
    // therefore does not reach an OK button outside that panel.
    wxWindow* ok = GetParent()->FindWindow(wxID_OK);
    if (!ok)
        return;
    bool hasText = !GetText().empty();
    // The state before Enable is needed to notice a change: the default button moves only when the
    // text turns from empty to filled or back, not at each keystroke.
    bool wasEnabled = ok->IsEnabled();
    ok->Enable(hasText);
    if (!wasEnabled && hasText) {
        if (auto* button = dynamic_cast<wxButton*>(ok))
            button->SetDefault();
    } else if (wasEnabled && !hasText) {
        if (auto* cancel = dynamic_cast<wxButton*>(GetParent()->FindWindow(wxID_CANCEL)))
            cancel->SetDefault();
    }
}

void FEdit::OnTextChanged(wxCommandEvent& event)
{
    UpdateOkButton();
    // Skipped so that other handlers, such as the dialog's, also see the change.
    event.Skip();
}

void FEdit::OnSetFocus(wxFocusEvent& event)
{
    // Focus events stay with their window, whereas a command event climbs to the parents, so a
    // dialog can follow the focus of its edits.
    wxCommandEvent notice(EVT_FEDIT_SET_FOCUS, GetId());
    notice.SetEventObject(this);
    GetEventHandler()->ProcessEvent(notice);
    event.Skip();  // the toolkit keeps its own focus handling (caret, selection)
}

void FEdit::OnKillFocus(wxFocusEvent& event)
{
    wxCommandEvent notice(EVT_FEDIT_KILL_FOCUS, GetId());
    notice.SetEventObject(this);
    // The window that takes the focus (may be null).
    notice.SetClientData(event.GetWindow());
    GetEventHandler()->ProcessEvent(notice);
    event.Skip();
}

void FEdit::OnChar(wxKeyEvent& event)
{
    // Select all is consumed here, before completion or the toolkit can give the key another
    // meaning.
    if (event.GetKeyCode() == WXK_CONTROL_A) {
        SetSelection(-1, -1);
        return;
    }
    // The handler has already edited the text for a key it consumed; skipping that key as well
    // would let the control apply it a second time.
    if (m_autoComplete.IsAttached() && m_autoComplete.OnKey(this, event))
        return;
    event.Skip();
}

void FEdit::OnKeyDown(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    // With completion on, Return is dealt with at key-down: first the handler may take it for the
    // list, and only a Return it refuses becomes a wxEVT_TEXT_ENTER. Without completion it goes
    // the toolkit's usual way.
    if (m_autoComplete.IsAttached() && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
        if (m_autoComplete.OnKey(this, event))
            return;
        event.Skip(false);  // not on to the entry: that would offer Return again
        // A created GTK entry does not follow a later wxTE_PROCESS_ENTER: the edit
        // reports Return itself, as a text control of that style would.
        wxCommandEvent enter(wxEVT_TEXT_ENTER, GetId());
        enter.SetEventObject(this);
        enter.SetString(GetValue());
        ProcessWindowEvent(enter);
        return;
    }
    event.Skip();
}

void FEdit::EnableAutoComplete(IAutoCompleteHelper* source)
{
    SetWindowStyleFlag(GetWindowStyleFlag() | wxTE_PROCESS_ENTER);
    // No popup is passed; the handler makes one when it first needs it. From here on IsAttached is
    // true, which switches on the key handling in OnChar and OnKeyDown.
    m_autoComplete.Attach(nullptr, this, source);
}

void FEdit::OnEditCommand(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_EDIT_UNDO: Undo(); break;
    case ID_EDIT_CUT: Cut(); break;
    case ID_EDIT_COPY: Copy(); break;
    case ID_EDIT_PASTE: Paste(); break;
    case ID_EDIT_DELETE: RemoveSelection(); break;
    case ID_EDIT_SELECTALL: SelectAll(); break;
    default: event.Skip(); break;
    }
}

void FEdit::OnUpdateEditCommand(wxUpdateUIEvent& event)
{
    switch (event.GetId()) {
    case ID_EDIT_UNDO: event.Enable(CanUndo()); break;
    case ID_EDIT_CUT: event.Enable(CanCut()); break;
    case ID_EDIT_COPY: event.Enable(CanCopy()); break;
    case ID_EDIT_PASTE: event.Enable(CanPaste()); break;
    // Deleting needs both a selection and an editable control, since RemoveSelection does nothing
    // without a selected range.
    case ID_EDIT_DELETE: event.Enable(IsEditable() && HasSelection()); break;
    case ID_EDIT_SELECTALL: event.Enable(!IsEmpty()); break;
    default: event.Skip(); break;
    }
}

// ---- FEditValidator ----------------------------------------------------------------

bool FEditValidator::Validate(wxWindow*) { return static_cast<FEdit*>(GetWindow())->Validate(); }

// The unchecked cast requires that this validator is only ever set on an FEdit, as FEditXmlHandler
// does.
bool FEditValidator::TransferToWindow() { return static_cast<FEdit*>(GetWindow())->TransferDataToWindow(); }

bool FEditValidator::TransferFromWindow() { return static_cast<FEdit*>(GetWindow())->TransferDataFromWindow(); }

// ---- FramedText --------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(FramedText, wxWindow)
    EVT_SIZE(FramedText::OnSize)
    EVT_PAINT(FramedText::OnPaint)
wxEND_EVENT_TABLE()

FramedText::FramedText() : m_frameColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)) {}

bool FramedText::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                        const wxString& name)
{
    return wxWindow::Create(parent, id, pos, size, style, name);
}

void FramedText::SetLabel(const wxString& label)
{
    // The whole text is kept apart from the fitted one, so that OnSize can fit it afresh and a
    // wider window brings back what was cut.
    m_full = label;
    FitText();
}

void FramedText::FitText()
{
    if (m_full.empty()) {
        m_shown.clear();
    } else {
        wxClientDC dc(this);
        wxFont font = GetFont();
        GetFontMetrics(dc, &font, &m_averageCharWidth, &m_charHeight, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Leaves one average character and one pixel of frame on each side: a client width of 200
        // with an average of 7 gives 200 - 14 - 2 = 184. OnPaint uses the same metrics, so they
        // are stored in members.
        int width = GetClientSize().x - 2 * m_averageCharWidth - 2;
        m_shown = AnsiToWx(FitTextToWidth(dc, &font, width, m_fitMode, WxToAnsi(m_full)));
    }
    // The base method is named explicitly: this class's SetLabel would overwrite m_full with the
    // fitted text and call FitText again without end.
    wxWindow::SetLabel(m_shown);
    Refresh(true);
}

void FramedText::OnSize(wxSizeEvent& event)
{
    FitText();
    event.Skip();
}

void FramedText::OnPaint(wxPaintEvent&)
{
    // A paint handler has to create a wxPaintDC, even if it draws nothing, to mark the area as
    // repainted.
    wxPaintDC dc(this);
    dc.SetPen(wxPen(m_frameColour, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
    dc.SetFont(GetFont());
    wxSize size = GetClientSize();
    // The brush fills the inside with the background, which also wipes out the previous text; the
    // pen draws the frame.
    dc.DrawRectangle(0, 0, size.x, size.y);
    // The left margin matches the one FitText allowed for. Vertically the line is centred: height
    // 20 and character height 14 put it at 3.
    dc.DrawText(m_shown, m_averageCharWidth, (size.y - m_charHeight) / 2);
}

// ---- free operations ---------------------------------------------------------------

std::string MarkedItemLabel(const std::string& name)
{
    return name.empty() ? Resources::GetString(10640) : FormatMsg(10639, name.c_str());
}

FComboBox* FindComboBox(wxWindow* window, int id)
{
    // Null for a null window, an unknown id or a control of another class, so callers have to test
    // the result.
    return window ? dynamic_cast<FComboBox*>(window->FindWindow(id)) : nullptr;
}

FComboBox* SetupComboBox(wxWindow* window, int id, int limit)
{
    FComboBox* combo = FindComboBox(window, id);
    if (combo)
        combo->SetTextLimit(limit);
    return combo;
}

FEdit* SetupEdit(wxWindow* window, int id, bool required, bool trim, int maxLength)
{
    // As with FindComboBox, anything but an FEdit under this id gives null and nothing is set up.
    auto* edit = window ? dynamic_cast<FEdit*>(window->FindWindow(id)) : nullptr;
    if (edit)
        edit->Setup(required, trim, maxLength);
    return edit;
}

UiColourHook SetUiColourHook(UiColourHook hook)
{
    // The previous hook is returned so that the caller can put it back. Static texts already built
    // keep the colour they were given.
    UiColourHook old = controls::g_colourHook;
    controls::g_colourHook = hook;
    return old;
}

// ---- XML handlers ------------------------------------------------------------------

FListBoxXmlHandler::FListBoxXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    // Style names must be added before a layout is read, because GetStyle recognises only those.
    AddListBoxStyles();
    AddWindowStyles();
}

wxObject* FListBoxXmlHandler::DoCreateResource()
{
    auto* list = dynamic_cast<FListBox*>(CreateInstance());
    wxCHECK_MSG(list, nullptr, "an FListBox layout object needs an FListBox");
    // Created without items; the code that uses the list fills it.
    list->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), 0, nullptr, GetStyle(), wxDefaultValidator,
                 GetName());
    SetupWindow(list);
    return list;
}

FChoiceXmlHandler::FChoiceXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    XRC_ADD_STYLE(wxCB_SORT);
    AddWindowStyles();
}

wxObject* FChoiceXmlHandler::DoCreateResource()
{
    auto* choice = dynamic_cast<FChoice*>(CreateInstance());
    wxCHECK_MSG(choice, nullptr, "an FChoice layout object needs an FChoice");
    choice->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), 0, nullptr, GetStyle(), wxDefaultValidator,
                   GetName());
    choice->OnCreated();
    return choice;
}

FComboBoxXmlHandler::FComboBoxXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    XRC_ADD_STYLE(wxCB_SIMPLE);
    XRC_ADD_STYLE(wxCB_SORT);
    XRC_ADD_STYLE(wxCB_READONLY);
    XRC_ADD_STYLE(wxCB_DROPDOWN);
    AddWindowStyles();
}

wxObject* FComboBoxXmlHandler::DoCreateResource()
{
    auto* combo = dynamic_cast<FComboBox*>(CreateInstance());
    wxCHECK_MSG(combo, nullptr, "an FComboBox layout object needs an FComboBox");
    // The initial text goes in before any limit is set; SetTextLimit later allows for its length.
    combo->Create(m_parentAsWindow, GetID(), GetText("value"), GetPosition(), GetSize(), 0, nullptr, GetStyle(),
                  wxDefaultValidator, GetName());
    return combo;
}

FEditXmlHandler::FEditXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    AddTextStyles();
    AddWindowStyles();
}

wxObject* FEditXmlHandler::DoCreateResource()
{
    auto* edit = dynamic_cast<FEdit*>(CreateInstance());
    wxCHECK_MSG(edit, nullptr, "an FEdit layout object needs an FEdit");
    // Passing a temporary validator is fine, because the window keeps its own clone of it.
    edit->Create(m_parentAsWindow, GetID(), GetText("value"), GetPosition(), GetSize(), GetStyle(), FEditValidator(),
                 GetName());
    SetupWindow(edit);
    return edit;
}

FStaticTextXmlHandler::FStaticTextXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    XRC_ADD_STYLE(wxST_NO_AUTORESIZE);
    XRC_ADD_STYLE(wxALIGN_LEFT);
    XRC_ADD_STYLE(wxALIGN_RIGHT);
    XRC_ADD_STYLE(wxALIGN_CENTRE);
    AddWindowStyles();
}

wxObject* FStaticTextXmlHandler::DoCreateResource()
{
    auto* text = dynamic_cast<FStaticText*>(CreateInstance());
    wxCHECK_MSG(text, nullptr, "an FStaticText layout object needs an FStaticText");
    text->Create(m_parentAsWindow, GetID(), GetText("label"), GetPosition(), GetSize(), GetStyle(), GetName());
    SetupWindow(text);
    // Done after SetupWindow so that a font given by the layout keeps its face and size and only
    // gains weight. GetFont returns a copy, so the changed font must be set again.
    if (GetBool("bold")) {
        wxFont font = text->GetFont();
        font.SetWeight(wxFONTWEIGHT_BOLD);
        text->SetFont(font);
    }
    if (GetBool("critical") && controls::g_colourHook) {
        enum { kCriticalColourSlot = 48 };
        // The hook is asked once, at creation, and after SetupWindow, so its colour wins over one
        // from the layout. An invalid colour leaves the text as it was.
        wxColour colour = controls::g_colourHook(kCriticalColourSlot);
        if (colour.IsOk())
            text->SetForegroundColour(colour);
    }
    return text;
}

FramedTextXmlHandler::FramedTextXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    AddWindowStyles();
}

wxObject* FramedTextXmlHandler::DoCreateResource()
{
    auto* framed = dynamic_cast<FramedText*>(CreateInstance());
    wxCHECK_MSG(framed, nullptr, "a FramedText layout object needs a FramedText");
    // No label is read from the layout here; until SetLabel is called, only the frame and
    // background are drawn.
    framed->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle(), GetName());
    SetupWindow(framed);
    return framed;
}
