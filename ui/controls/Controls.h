// The program's own list box, choice, combo box, edit and static text, made by the
// layouts under the XML class names "FListBox", "FChoice", "FComboBox", "FEdit",
// "FStaticText" and "FramedText". Items of the item containers may carry a value
// (their untyped client data); value 0 marks a fallback item.
#pragma once

#include "ui/CommandIds.h"
#include "ui/XmlRegistrar.h"
#include "ui/controls/AutoComplete.h"
#include "ui/resources/XmlHandlers.h"

#include <cstdint>
#include <string>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

using ItemValue = uintptr_t;

// The value operations shared by the three item containers.
namespace itemvalues {
std::string GetItemText(const wxItemContainer& items, int n);
int FindItem(const wxItemContainer& items, const std::string& text);
// Null (0) when n is outside the items.
ItemValue GetItemDataAt(const wxItemContainer& items, int n);
// The first item with the value; else the last item without a value, or item 0 when
// every item has one; -1 when empty.
int FindItemData(const wxItemContainer& items, ItemValue value);
void SelectItemData(wxItemContainer& items, ItemValue value);
ItemValue GetSelectedItemData(const wxItemContainer& items);
void SelectClamped(wxItemContainer& items, int n);
int AppendWithData(wxItemContainer& items, const std::string& text, ItemValue value);
} // namespace itemvalues

class FListBox : public wxListBox {
public:
    std::string GetItemText(int n) const { return itemvalues::GetItemText(*this, n); }
    int FindItem(const std::string& text) const { return itemvalues::FindItem(*this, text); }
    ItemValue GetItemDataAt(int n) const { return itemvalues::GetItemDataAt(*this, n); }
    int FindItemData(ItemValue value) const { return itemvalues::FindItemData(*this, value); }
    void SelectItemData(ItemValue value) { itemvalues::SelectItemData(*this, value); }
    ItemValue GetSelectedItemData() const { return itemvalues::GetSelectedItemData(*this); }
    void SelectClamped(int n) { itemvalues::SelectClamped(*this, n); }
    int AppendWithData(const std::string& text, ItemValue value) { return itemvalues::AppendWithData(*this, text, value); }
    // Deletes item n, then selects min(old selection, last index) when that is not
    // negative; returns it.
    int DeleteItem(int n);
    int GetSelectedCount() const;
    void InsertItem(const std::string& text, int pos);
};

class FChoice : public wxChoice {
public:
    std::string GetItemText(int n) const { return itemvalues::GetItemText(*this, n); }
    int FindItem(const std::string& text) const { return itemvalues::FindItem(*this, text); }
    ItemValue GetItemDataAt(int n) const { return itemvalues::GetItemDataAt(*this, n); }
    int FindItemData(ItemValue value) const { return itemvalues::FindItemData(*this, value); }
    void SelectItemData(ItemValue value) { itemvalues::SelectItemData(*this, value); }
    ItemValue GetSelectedItemData() const { return itemvalues::GetSelectedItemData(*this); }
    void SelectClamped(int n) { itemvalues::SelectClamped(*this, n); }
    int AppendWithData(const std::string& text, ItemValue value) { return itemvalues::AppendWithData(*this, text, value); }
    void DeleteItemData(ItemValue value);
    // The item with the text, else the first item.
    void SelectText(const std::string& text);
    // For each {value, string id}: the UI string, carrying the value.
    void AppendEnumItems(const EnumItem* table, size_t count);
    void AppendEnumTable(EnumItemTable table) { AppendEnumItems(table.items, table.count); }
    void ReplaceEnumItems(const EnumItem* table, size_t count);
    // UI string 12410, carrying no value.
    void AppendNoneItem();

    // Runs once, when a layout has created the choice.
    virtual void OnCreated() {}
};

class FComboBox : public wxComboBox {
public:
    std::string GetItemText(int n) const { return itemvalues::GetItemText(*this, n); }
    int FindItem(const std::string& text) const { return itemvalues::FindItem(*this, text); }
    int FindItemData(ItemValue value) const { return itemvalues::FindItemData(*this, value); }
    void SelectItemData(ItemValue value) { itemvalues::SelectItemData(*this, value); }
    ItemValue GetSelectedItemData() const { return itemvalues::GetSelectedItemData(*this); }
    void SelectClamped(int n) { itemvalues::SelectClamped(*this, n); }
    int AppendWithData(const std::string& text, ItemValue value) { return itemvalues::AppendWithData(*this, text, value); }
    // The text of the edit field.
    std::string GetText() const;
    // Limits what the user types into the edit field when the limit is positive; a
    // longer text already there, or set later, is kept whole.
    void SetTextLimit(int limit);
    bool AcceptsFocus() const override { return true; }

protected:
    void DoSetValue(const wxString& value, int flags) override;

private:
    int m_limit = 0;
};

// Sent by an FEdit when it gains and loses the focus; the id is the edit's, a loss's client data the new focus.
wxDECLARE_EVENT(EVT_FEDIT_SET_FOCUS, wxCommandEvent);
wxDECLARE_EVENT(EVT_FEDIT_KILL_FOCUS, wxCommandEvent);

enum EditCommand {
    ID_EDIT_UNDO = CM_EDITUNDO,
    ID_EDIT_CUT = CM_EDITCUT,
    ID_EDIT_COPY = CM_EDITCOPY,
    ID_EDIT_PASTE = CM_EDITPASTE,
    ID_EDIT_DELETE = CM_EDITDELETE,
    ID_EDIT_SELECTALL = CM_EDITSELECTALL,
};

class FEdit : public wxTextCtrl, public IAutoCompleteImpl {
public:
    // required: the parent's OK button is enabled only while the text is not empty;
    // trim: GetText strips blanks, tabs, CR and LF at both ends. A positive maximum
    // length limits what the user types; a longer text already there, or set later,
    // is kept whole.
    void Setup(bool required, bool trim, int maxLength);
    std::string GetText() const;
    void SetText(const std::string& text);
    // The selected characters, or all when nothing is selected, in lower case.
    void LowercaseSelection();
    // Replaces the selection; without one, inserts at the caret.
    void ReplaceSelection(const std::string& text);

    // Completion from a drop-down list: once enabled, Return and every character but
    // Ctrl+A are offered to the handler first; the edit takes Return itself.
    void EnableAutoComplete(IAutoCompleteHelper* source) override;
    bool HidePopup() override { return m_autoComplete.HidePopup(); }
    AutoCompleteHandler& GetAutoCompleteHandler() { return m_autoComplete; }

    // The dialog's validation reaches these through FEditValidator.
    bool Validate() override { return true; }
    bool TransferDataToWindow() override { return true; }
    bool TransferDataFromWindow() override { return true; }

protected:
    void DoSetValue(const wxString& value, int flags) override;

private:
    void UpdateOkButton();
    void OnKillFocus(wxFocusEvent& event);
    void OnTextChanged(wxCommandEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnEditCommand(wxCommandEvent& event);
    void OnUpdateEditCommand(wxUpdateUIEvent& event);

    bool m_required = false;
    bool m_trim = false;
    int m_maxLength = 0;
    AutoCompleteHandler m_autoComplete;

    wxDECLARE_EVENT_TABLE();
};

// Routes a dialog's validation and transfers to the edit's own virtuals.
class FEditValidator : public wxValidator {
public:
    wxObject* Clone() const override { return new FEditValidator(*this); }
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;
};

class FStaticText : public wxStaticText {};

// A framed one-line text, shortened with "..." to the width it has.
class FramedText : public wxWindow {
public:
    FramedText();
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                const wxString& name);
    void SetLabel(const wxString& label) override;
    bool AcceptsFocus() const override { return false; }
    bool HasTransparentBackground() override { return true; }
    const wxString& GetShownText() const { return m_shown; }

private:
    void FitText();
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);

    wxColour m_frameColour;
    int m_fitMode = 3;
    int m_averageCharWidth = 0;
    int m_charHeight = 0;
    wxString m_full;
    wxString m_shown;

    wxDECLARE_EVENT_TABLE();
};

// UI string 10640 for an empty name, else message 10639 with the name.
std::string MarkedItemLabel(const std::string& name);
FComboBox* FindComboBox(wxWindow* window, int id);
FComboBox* SetupComboBox(wxWindow* window, int id, int limit);
FEdit* SetupEdit(wxWindow* window, int id, bool required, bool trim, int maxLength);

// The colour of a "critical" static text comes from the colour settings, which live
// above this library; they install the lookup (slot → colour). Without one the
// text keeps its colour.
using UiColourHook = wxColour (*)(int slot);
UiColourHook SetUiColourHook(UiColourHook hook);

class FListBoxXmlHandler : public FXmlResourceHandler {
public:
    explicit FListBoxXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

class FChoiceXmlHandler : public FXmlResourceHandler {
public:
    explicit FChoiceXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

class FComboBoxXmlHandler : public FXmlResourceHandler {
public:
    explicit FComboBoxXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

class FEditXmlHandler : public FXmlResourceHandler {
public:
    explicit FEditXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

class FStaticTextXmlHandler : public FXmlResourceHandler {
public:
    explicit FStaticTextXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

class FramedTextXmlHandler : public FXmlResourceHandler {
public:
    explicit FramedTextXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};
