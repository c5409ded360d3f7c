// Completion of text controls from a drop-down list. A completing control owns an
// AutoCompleteHandler, which is offered the control's keys (OnKey), edits the text
// itself, asks the control's supplier (IAutoCompleteHelper) for the candidates of
// the item at the caret and shows them in a popup under the control
// (AcListCtrlWindow with its AcListCtrl). Arrow keys walk the list and put the
// highlighted candidate into the text; Enter, Tab, a comma or a click takes it;
// Escape closes the list before it would cancel the dialog.
#pragma once

#include "ui/controls/Publisher.h"

#include <deque>
#include <memory>
#include <string>
#include <wx/frame.h>
#include <wx/vlbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

// The supplier of candidates for one completing control.
class IAutoCompleteHelper {
public:
    virtual ~IAutoCompleteHelper() = default;
    // Appends, in list order, the completions for the item around caretIndex (a byte
    // index) of text, the control's whole text; may set preselect (-1 on entry) to
    // the candidate to highlight. Asked with "" and 0 it gives every candidate.
    virtual void GetCompletions(const char* text, int caretIndex, std::deque<std::string>& candidates,
                                int& preselect) = 0;
};

class AcListCtrlWindow;

// The list inside the popup. It holds the candidates as the supplier gave them and
// draws only the rows in view, so that filling it with tens of thousands of
// candidates costs no more than handing them over. A click on an entry is published
// as code 3 unless the publisher is suspended (the handler suspends it around its
// own selections).
class AcListCtrl : public wxVListBox, public Publisher<AcListCtrl> {
public:
    enum { kEntryClicked = 3 };
    // Created inside the parent; the popup is the parent when that is a popup window.
    explicit AcListCtrl(wxWindow* parent);
    AcListCtrlWindow* GetPopup() const { return m_popup; }

    // The entries become these candidates (ANSI text), nothing selected, the first in
    // view.
    void SetEntries(std::deque<std::string>&& entries);
    void Clear();
    unsigned GetCount() const { return unsigned(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    wxString GetString(unsigned index) const;
    // The height that shows every entry.
    int GetEntriesHeight() const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    bool TryBefore(wxEvent& event) override;

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnSelected(wxCommandEvent& event);

    AcListCtrlWindow* m_popup = nullptr;
    std::deque<std::string> m_entries;

    wxDECLARE_EVENT_TABLE();
};

// The popup: a frame without border, caption or task-bar entry that stays on top,
// under its owner control, 2 pixels narrower and no taller than its entries need
// (kHeight at most). It never takes the keyboard focus,
// not even when clicked: the owner keeps it and hands the popup the keys that walk
// or close the list. It hides itself when the focus leaves the owner and the popup,
// when the owner moves or changes size, or when the owner is gone (checked every
// 50 ms), and at once when a mouse button goes down on any window of the program
// but the popup and its owner; that click goes on to where it was aimed. The
// handler owns it and destroys it through DestroyWindow.
class AcListCtrlWindow : public wxFrame {
public:
    static constexpr int kHeight = 147;
    static constexpr int kCheckMilliseconds = 50;

    // Created hidden.
    explicit AcListCtrlWindow(wxWindow* owner);
    ~AcListCtrlWindow() override;

    AcListCtrl* GetListCtrl() { return m_list; }
    bool IsListShown() const { return IsShown(); }
    wxWindow* GetOwner() const { return m_owner.get(); }
    // Shown without activation, or hidden; enabled exactly while shown.
    void ShowList();
    void HideList();
    // Moves and sizes the popup to its owner's current place.
    void Reposition();
    // Screen rectangle of the popup for an owner.
    static wxRect ComputePlacement(const wxWindow* owner);
    // Destroys the frame once pending events are done (it may be inside one of its
    // own event handlers); hidden at once.
    void DestroyWindow();

private:
    void CreateList();
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    // A button pressed on a window of the program while the popup shows.
    void OnClickAnywhere(const wxMouseEvent& event);

    class ClickWatch;

    AcListCtrl* m_list = nullptr;
    wxWeakRef<wxWindow> m_owner;
    wxRect m_ownerRect;
    wxTimer m_timer;
    std::unique_ptr<ClickWatch> m_clickWatch;

    wxDECLARE_EVENT_TABLE();
};

// The completion engine of one control.
class AutoCompleteHandler : public Subscriber<AcListCtrl>, public Publisher<AutoCompleteHandler> {
public:
    // Published (sender: the handler, whose GetControl is the control) when a
    // completion, or a deletion made by the handler, changed the text.
    enum { kTextCompleted = 3 };

    AutoCompleteHandler() = default;
    AutoCompleteHandler(const AutoCompleteHandler&) = delete;
    AutoCompleteHandler& operator=(const AutoCompleteHandler&) = delete;
    // Unsubscribes from a held list, then destroys its popup.
    ~AutoCompleteHandler() override;

    void Attach(AcListCtrlWindow* listWindow, wxTextCtrl* control, IAutoCompleteHelper* helper);
    void SetControl(wxTextCtrl* control) { m_control = control; }
    // The old popup (a different one) is unsubscribed from and destroyed first.
    void SetListWindow(AcListCtrlWindow* window);
    void SetHelper(IAutoCompleteHelper* helper) { m_helper = helper; }
    // Typing also completes the item in place, the completed part selected.
    void SetInlineCompletion(bool on) { m_inlineCompletion = on; }

    bool IsAttached() const { return m_control != nullptr; }
    wxTextCtrl* GetControl() const { return m_control; }
    IAutoCompleteHelper* GetHelper() const { return m_helper; }
    AcListCtrlWindow* GetListWindow() const { return m_popup; }
    bool IsListShown() const { return m_popup && m_popup->IsListShown(); }

    // A character (or key) of the control; true when it was consumed. A key not
    // consumed is skipped on to the control.
    bool OnKey(wxTextCtrl* ctrl, wxKeyEvent& event);
    // Fills the popup with every candidate; true when it is shown.
    bool ShowAllCandidates(wxTextCtrl* ctrl);
    // A shown popup: the focus goes back to its owner and the popup is destroyed;
    // true. Otherwise false and nothing changes.
    bool HidePopup();
    // The popup's list; a popup for the control is made when there is none.
    AcListCtrl* GetPopupList();
    // Replaces the item at the caret with the candidate; the new text.
    wxString InsertCandidate(const wxString& candidate);
    // The character indices of the comma-separated item at the caret.
    void GetTokenBounds(int& start, int& end) const;
    // The focus is in the control or in its popup.
    bool HasFocus() const;

    // A click in the list takes the selected entry.
    void Notify(AcListCtrl* source, int code) override;

private:
    void SetText(const wxString& text, long caret);
    void SelectQuietly(int index);
    void FillList(const wxString& text, long pos, int& preselect);

    wxTextCtrl* m_control = nullptr;
    AcListCtrlWindow* m_popup = nullptr;
    IAutoCompleteHelper* m_helper = nullptr;
    bool m_inlineCompletion = false;
};

// How other code switches completion on and closes the popup of a completing
// control.
class IAutoCompleteImpl {
public:
    virtual ~IAutoCompleteImpl() = default;
    // Closes the popup; true when it was shown (and is now closed).
    virtual bool HidePopup() = 0;
    virtual void EnableAutoComplete(IAutoCompleteHelper* helper) = 0;
};

// A text control that completes through its own handler.
class AutoCompleteTextCtrl : public wxTextCtrl, public IAutoCompleteImpl {
public:
    AutoCompleteTextCtrl();
    AutoCompleteTextCtrl(wxWindow* parent, const wxString& value);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = wxTextCtrlNameStr);

    bool HidePopup() override { return m_handler.HidePopup(); }
    // The helper becomes the supplier; an existing popup is destroyed.
    void EnableAutoComplete(IAutoCompleteHelper* helper) override;
    AutoCompleteHandler& GetAutoCompleteHandler() { return m_handler; }

private:
    void OnChar(wxKeyEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    AutoCompleteHandler m_handler;

    wxDECLARE_EVENT_TABLE();
};

// A control position as a text index: positions count a '\n' as two, indices as one.
int ControlPosToTextIndex(const char* text, int pos);
// Keys the handler edits with: Backspace, Enter, Delete and printable characters.
bool IsAutoCompleteKey(int code);
