#include "ui/controls/SmartControls.h"

#include "base/StringUtil.h"
#include "ui/WxText.h"
#include "ui/dialogs/MsgDlg.h"

#include <algorithm>
#include <wx/dcclient.h>

namespace smartcontrols {

XmlRegistrar<SmartStaticText, SmartStaticTextXmlHandler> g_staticTextRegistrar("SmartStaticText");
XmlRegistrar<SmartTextCtrl, SmartTextXmlHandler> g_textRegistrar("SmartTextCtrl");
XmlRegistrar<QuickEntryTextCtrl, SmartTextXmlHandler> g_quickEntryRegistrar("QuickEntryTextCtrl");

// Every label is measured in this font, whatever font it is shown in.
constexpr int kMeasurePoints = 8;
// The best height of a line of a label of several lines.
constexpr int kLineHeight = 13;

} // namespace smartcontrols

// ---- SmartStaticText -----------------------------------------------------------------

wxBEGIN_EVENT_TABLE(SmartStaticText, wxStaticText)
    EVT_SIZE(SmartStaticText::OnSize)
wxEND_EVENT_TABLE()

void SmartStaticText::SetLabel(const std::string& text)
{
    SetWindowStyleFlag(GetWindowStyleFlag() | wxST_NO_AUTORESIZE);
    m_fullText = text;
    FitText();
}

void SmartStaticText::FitText()
{
    wxClientDC dc(this);
    dc.SetFont(wxFont(smartcontrols::kMeasurePoints, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                      false, "Arial"));
    auto widthOf = [&dc](const std::string& text) { return dc.GetTextExtent(AnsiToWx(text)).x; };

    std::string shown = m_fullText;
    const int width = GetClientSize().x;
    // A control with no width yet, or too narrow even for the marker, shows it all.
    if (m_fitMode == 0 && width > 0 && widthOf(EllipsisMarker()) < width) {
        int position = -1;
        while (shown.size() > 5 && widthOf(shown) > width) {
            // Each round takes the previous marker out and cuts more of the middle.
            std::string shorter = EllipsizeText(shown, position);
            if (shorter == shown)
                break;
            shown = std::move(shorter);
        }
    }
    wxStaticText::SetLabel(AnsiToWx(shown));
}

void SmartStaticText::OnSize(wxSizeEvent&)
{
    // Not passed on: the fit is all a resize means here.
    FitText();
}

wxSize SmartStaticText::DoGetBestSize() const
{
    wxSize best = wxStaticText::DoGetBestSize();
    if (m_label.empty() && m_lineCount == 0) {
        m_label = GetLabel();
        m_lineCount = int(std::count(m_label.begin(), m_label.end(), '\n')) + 1;
    }
    if (m_lineCount != 1)
        best.y = smartcontrols::kLineHeight * m_lineCount;
    return best;
}

// ---- SmartTextCtrl -------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(SmartTextCtrl, wxTextCtrl)
    EVT_SET_FOCUS(SmartTextCtrl::OnSetFocus)
    EVT_KILL_FOCUS(SmartTextCtrl::OnKillFocus)
wxEND_EVENT_TABLE()

void SmartTextCtrl::OnSetFocus(wxFocusEvent& event)
{
    event.Skip();
    if (m_caretPos != -1)
        SetInsertionPoint(m_caretPos);
    else
        m_caretPos = GetInsertionPoint();
    // GTK selects the whole text of an entry that the keyboard focuses, after this
    // handler has run; the caret put here holds. A click that places the caret
    // selects nothing and keeps its place.
    const long caret = m_caretPos;
    CallAfter([this, caret] {
        long from = 0, to = 0;
        GetSelection(&from, &to);
        if (from == 0 && to > 0 && to == GetLastPosition())
            SetSelection(caret, caret);
    });
}

void SmartTextCtrl::OnKillFocus(wxFocusEvent& event)
{
    m_caretPos = GetInsertionPoint();
    event.Skip();
}

void SmartTextCtrl::SetFocusFromKbd()
{
    SetFocus();
    if (m_caretPos == -1) {
        m_caretPos = GetInsertionPoint();
        SelectAll();
    } else {
        SetSelection(m_caretPos, m_caretPos);
    }
}

// ---- QuickEntryTextCtrl --------------------------------------------------------------

wxBEGIN_EVENT_TABLE(QuickEntryTextCtrl, wxTextCtrl)
    EVT_CHAR_HOOK(QuickEntryTextCtrl::OnCharHook)
    EVT_CHAR(QuickEntryTextCtrl::OnChar)
    EVT_KILL_FOCUS(QuickEntryTextCtrl::OnKillFocus)
wxEND_EVENT_TABLE()

void QuickEntryTextCtrl::OnCharHook(wxKeyEvent& event)
{
    // The dialog's key hook would take Enter and Escape before the control saw them
    // as characters: they are answered here and go no further.
    if (!Publish(event.GetKeyCode()))
        event.Skip();
}

void QuickEntryTextCtrl::OnChar(wxKeyEvent& event)
{
    if (!Publish(event.GetKeyCode()))
        event.Skip();
}

bool QuickEntryTextCtrl::Publish(int key)
{
    switch (key) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        Notify(kEnter);
        return true;
    case WXK_ESCAPE:
        Notify(kLeave);
        return true;
    default:
        return false;
    }
}

void QuickEntryTextCtrl::OnKillFocus(wxFocusEvent& event)
{
    Notify(kLeave);
    event.Skip();
}

// ---- StdValErrHandler ----------------------------------------------------------------

void StdValErrHandler::ShowValidationError(wxWindow* window, const char* caption, const char* message)
{
    if (caption && *caption && message && *message)
        ShowMsgDlgSimple(message, caption, wxOK | wxCENTRE, window);
    if (window)
        window->SetFocus();
}

// ---- layout handlers -----------------------------------------------------------------

SmartStaticTextXmlHandler::SmartStaticTextXmlHandler(const XmlRegistrarBase* registrar)
    : FXmlResourceHandler(registrar)
{
    XRC_ADD_STYLE(wxST_NO_AUTORESIZE);
    XRC_ADD_STYLE(wxALIGN_LEFT);
    XRC_ADD_STYLE(wxALIGN_RIGHT);
    XRC_ADD_STYLE(wxALIGN_CENTRE);
    AddWindowStyles();
}

wxObject* SmartStaticTextXmlHandler::DoCreateResource()
{
    auto* text = dynamic_cast<SmartStaticText*>(CreateInstance());
    wxCHECK_MSG(text, nullptr, "a SmartStaticText layout object needs a SmartStaticText");
    text->Create(m_parentAsWindow, GetID(), GetText("label"), GetPosition(), GetSize(), GetStyle(), GetName());
    SetupWindow(text);
    return text;
}

SmartTextXmlHandler::SmartTextXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    AddTextStyles();
    AddWindowStyles();
}

wxObject* SmartTextXmlHandler::DoCreateResource()
{
    auto* text = dynamic_cast<wxTextCtrl*>(CreateInstance());
    wxCHECK_MSG(text, nullptr, "a text layout object needs a text control");
    text->Create(m_parentAsWindow, GetID(), GetText("value"), GetPosition(), GetSize(), GetStyle(), wxDefaultValidator,
                 GetName());
    SetupWindow(text);
    return text;
}
