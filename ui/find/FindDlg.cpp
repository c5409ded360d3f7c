/*
 * Runs a text search in two ways that share the subclass's DoFind. With the dialog up, a find
 * button calls Search, which greys the controls, searches and then either ends the dialog or
 * reopens it for another try. Without it, FindAgain repeats the last text under a busy cursor, and
 * Poll turns the hidden dialog into a cancel window once the deadline has passed. DoFind has to
 * call Poll between steps, since Cancel only sets m_cancel while m_searching is true.
 */
#include "ui/find/FindDlg.h"

#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "ui/FocusKeepingDisabler.h"
#include "ui/Idle.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/weakref.h>

FindDlg::FindDlg(const std::string& title, const std::string& lastText, int maxLength)
    : FDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, "DLG_FIND", HELP_ID), m_lastText(lastText)
{
    m_edit = dynamic_cast<FEdit*>(FindWindow(ID_TEXT));
    if (m_edit && maxLength > 0)
        m_edit->SetMaxLength(maxLength);
    if (wxWindow* fromStart = FindWindow(ID_FROM_START))
        fromStart->Bind(wxEVT_BUTTON, &FindDlg::OnFromStart, this);
    if (wxWindow* next = FindWindow(ID_NEXT))
        next->Bind(wxEVT_BUTTON, &FindDlg::OnNext, this);
    Bind(wxEVT_BUTTON, &FindDlg::OnCancel, this, wxID_CANCEL);
    if (m_edit)
        m_edit->Bind(wxEVT_TEXT, &FindDlg::OnTextChanged, this);
    SetTitle(AnsiToWx(title));
    // ChangeValue inside SetText sends no text event, so SetText refreshes the buttons itself. In
    // a constructor the virtual UpdateButtons resolves to this class's version, not a subclass's
    // override.
    SetText(lastText);
}

FindDlg::~FindDlg()
{
    if (m_busyCursor)
        wxEndBusyCursor();
}

void FindDlg::SetText(const std::string& text)
{
    if (m_edit)
        m_edit->ChangeValue(AnsiToWx(text));
    UpdateButtons();
}

bool FindDlg::HasText() const
{
    return m_edit && !m_edit->IsEmpty();
}

std::string FindDlg::GetText() const
{
    return m_edit ? WxToAnsi(m_edit->GetValue()) : std::string();
}

void FindDlg::UpdateButtons()
{
    const bool text = HasText();
    wxWindow* fromStart = FindWindow(ID_FROM_START);
    wxWindow* next = FindWindow(ID_NEXT);
    if (fromStart)
        fromStart->Enable(text);
    if (next)
        next->Enable(text);
    // Either lookup may yield null, and the cast then gives null too, which leaves the default
    // button unchanged.
    wxWindow* preferred = text ? fromStart : FindWindow(wxID_CANCEL);
    if (auto* button = dynamic_cast<wxButton*>(preferred))
        button->SetDefault();
}

void FindDlg::EnterSearchingLook()
{
    for (int id : {ID_TEXT, ID_FROM_START, ID_NEXT})
        if (wxWindow* w = FindWindow(id))
            w->Disable();
    if (wxWindow* status = FindWindow(ID_STATUS))
        status->SetLabel(AnsiToWx(Resources::GetString(MSG_SEARCHING)));
    if (wxWindow* cancel = FindWindow(wxID_CANCEL))
        cancel->SetFocus();
}

void FindDlg::LeaveSearchingLook()
{
    for (int id : {ID_TEXT, ID_FROM_START, ID_NEXT})
        if (wxWindow* w = FindWindow(id))
            w->Enable();
    UpdateButtons();
    if (wxWindow* status = FindWindow(ID_STATUS))
        status->SetLabel(AnsiToWx(Resources::GetString(MSG_NOT_FOUND)));
    if (m_edit)
        m_edit->SetFocus();
}

// EndModal is valid only during a modal run, so a dialog shown without one stores the code and
// hides instead.
void FindDlg::EndWith(int code)
{
    if (IsModal()) {
        EndModal(code);
    } else {
        SetReturnCode(code);
        Hide();
    }
}

void FindDlg::Search(bool fromStart)
{
    const std::string text = GetText();
    // Remembered before the search starts, so a later FindAgain(false) repeats this text even if
    // it was not found or DoFind threw.
    m_lastText = text;
    EnterSearchingLook();
    m_cancel = false;
    m_searching = true;
    bool found = false;
    try {
        // Cancelling counts as found here, so the dialog closes with ID_RESULT_OK instead of
        // reporting that nothing was found.
        found = DoFind(fromStart, text) || m_cancel;
    } catch (...) {
        m_searching = false;
        LeaveSearchingLook();
        throw;
    }
    m_searching = false;
    if (found)
        EndWith(ID_RESULT_OK);
    else
        LeaveSearchingLook();
}

bool FindDlg::FindAgain(bool show)
{
    // The searched window keeps the keyboard: its selection shows the hit, and the
    // next Find or Find Next goes to it again. The toolkit gives the focus back to
    // the main window alone, not to the window inside it that had it.
    wxWeakRef<wxWindow> searched = wxWindow::FindFocus();
    struct FocusBack {
        wxWeakRef<wxWindow>& window;
        ~FocusBack()
        {
            if (window && wxWindow::FindFocus() != window.get())
                window->SetFocus();
        }
    } focusBack{searched};
    // With show true, Poll sees the dialog as already visible: it skips the deadline and yields at
    // each call, which lets Cancel through.
    m_visible = show;
    if (show) {
        // Once the dialog is up, typing replaces the last text; the toolkit would
        // start on the default button.
        CallAfter([this] {
            if (m_edit && m_edit->IsEnabled()) {
                m_edit->SetFocus();
                m_edit->SelectAll();
            }
        });
        return RunModal() == ID_RESULT_OK;
    }

    m_cancel = false;
    m_deadline = std::chrono::steady_clock::now() + kCancelWindowDelay;
    m_searching = true;
    wxBeginBusyCursor();
    m_busyCursor = true;
    bool found = false;
    try {
        found = DoFind(false, m_lastText);
    } catch (...) {
        m_searching = false;
        m_deadline = std::chrono::steady_clock::time_point::max();
        m_disabler.reset();
        if (m_busyCursor) {
            wxEndBusyCursor();
            m_busyCursor = false;
        }
        Hide();
        throw;
    }
    m_searching = false;
    m_deadline = std::chrono::steady_clock::time_point::max();
    // Still false unless Poll put the cancel window up. Poll ends the busy cursor when it does so,
    // hence just one of the two branches has something to undo. The disabler goes before focusBack
    // runs at return, so the searched window gets its focus back after that.
    if (m_visible) {
        m_disabler.reset();
        Hide();
        m_visible = false;
    } else if (m_busyCursor) {
        wxEndBusyCursor();
        m_busyCursor = false;
    }
    return found;
}

bool FindDlg::Poll()
{
    // For a search begun at 0 ms, a poll at 499 ms changes nothing and the first one at 500 ms or
    // later shows the window. Setting m_visible first keeps this block from running twice in one
    // search.
    if (!m_visible && std::chrono::steady_clock::now() >= m_deadline) {
        m_visible = true;
        if (m_busyCursor) {
            wxEndBusyCursor();
            m_busyCursor = false;
        }
        m_disabler = std::make_unique<FocusKeepingDisabler>(this);
        CentreOnScreen();
        EnterSearchingLook();
        Show();
    }
    // Pending events run here only while the window is up; before that a search goes on without
    // handling input from this method.
    if (m_visible)
        YieldIfNeeded();
    return m_cancel;
}

void FindDlg::OnFromStart(wxCommandEvent&)
{
    Search(true);
}

void FindDlg::OnNext(wxCommandEvent&)
{
    Search(false);
}

void FindDlg::OnCancel(wxCommandEvent&)
{
    if (m_searching)
        m_cancel = true;
    else
        EndWith(ID_RESULT_CANCEL);
}

void FindDlg::OnTextChanged(wxCommandEvent& event)
{
    UpdateButtons();
    event.Skip();
}
