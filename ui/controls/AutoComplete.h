// Completion of edit controls from a drop-down list. The edit owns an
// AutoCompleteHandler, which holds the completed control, the source of candidates
// and the drop-down list window; the completion logic itself (which keys open,
// move and take from the list) is installed separately and reached through
// AutoCompleteHandler::OnTextChanged. Escape first closes an open list and only
// then cancels the dialog.
#pragma once

#include "ui/controls/Publisher.h"

class wxKeyEvent;
class wxWindow;

// The source of completions for one edit.
class IAutoCompleteHelper {
public:
    virtual ~IAutoCompleteHelper() = default;
};

// The list inside the drop-down window; it tells its subscribers about picks.
class AcListCtrl : public Publisher<AcListCtrl> {};

// The drop-down window; the handler owns it and destroys it through DestroyWindow.
class AcListCtrlWindow {
public:
    virtual ~AcListCtrlWindow() = default;
    // Null when the window has no list.
    virtual AcListCtrl* GetListCtrl() = 0;
    virtual bool IsListShown() const = 0;
    virtual void DestroyWindow() = 0;
};

class AutoCompleteHandler;

// The completion logic: offered every key the edit routes to its handler.
class IAutoCompleteLogic {
public:
    virtual ~IAutoCompleteLogic() = default;
    // True when the key was consumed.
    virtual bool OnTextChanged(AutoCompleteHandler& handler, wxKeyEvent& event) = 0;
};
// Returns the previous logic; without one no key is consumed.
IAutoCompleteLogic* SetAutoCompleteLogic(IAutoCompleteLogic* logic);

class AutoCompleteHandler : public Subscriber<AcListCtrl>, public Publisher<AutoCompleteHandler> {
public:
    AutoCompleteHandler() = default;
    AutoCompleteHandler(const AutoCompleteHandler&) = delete;
    AutoCompleteHandler& operator=(const AutoCompleteHandler&) = delete;
    // Unsubscribes from a held list, then destroys its window.
    ~AutoCompleteHandler() override;

    void Attach(AcListCtrlWindow* listWindow, wxWindow* textControl, IAutoCompleteHelper* source);
    // The old window (a different one) is unsubscribed from and destroyed first.
    void SetListWindow(AcListCtrlWindow* window);

    bool IsAttached() const { return m_textControl != nullptr; }
    wxWindow* GetTextControl() const { return m_textControl; }
    IAutoCompleteHelper* GetSource() const { return m_source; }
    AcListCtrlWindow* GetListWindow() const { return m_listWindow; }
    bool IsListShown() const { return m_listWindow && m_listWindow->IsListShown(); }

    // The key to the completion logic; true when it was consumed.
    bool OnTextChanged(wxKeyEvent& event);
    // A shown list is closed and its window destroyed: true; otherwise false and
    // nothing changes.
    bool CloseList();

    // A pick from the list; the completion logic takes it.
    void Notify(AcListCtrl* source, int code) override;

private:
    wxWindow* m_textControl = nullptr;
    AcListCtrlWindow* m_listWindow = nullptr;
    IAutoCompleteHelper* m_source = nullptr;
    bool m_taking = false;  // for the completion logic
};

class IAutoCompleteImpl {
public:
    virtual ~IAutoCompleteImpl() = default;
    // Closes the completion list; true when it was shown (and is now closed).
    virtual bool CloseList() = 0;
    virtual void EnableAutoComplete(IAutoCompleteHelper* source) = 0;
};
