/*
 * Shows a text read-only in a resizable modal dialog. ShowTextWindow builds the window on the
 * stack, and ShowModal packs its title and text into a request for the modal hook. The hook gets
 * the text as given, from m_source, while the control shows a copy without carriage returns.
 */
#include "dialogs/TextWindow.h"

#include "base/ModalHook.h"
#include "ui/WxText.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace textwindow {
constexpr int kGap = 6;
} // namespace textwindow

TextWindow::TextWindow(const std::string& text, wxWindow* parent, const std::string& title, const wxPoint& position,
                       const wxSize& size)
    : wxDialog(parent, wxID_ANY, AnsiToWx(title), position, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_source(text)
{
    using textwindow::kGap;
    // The text's line ends are the control's on this system.
    std::string lines;
    for (char c : text)
        if (c != '\r')
            lines += c;
    m_text = new wxTextCtrl(this, wxID_ANY, AnsiToWx(lines), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    auto* close = new wxButton(this, wxID_OK, AnsiToWx("Close"));
    close->SetDefault();
    SetEscapeId(wxID_OK);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND | wxALL, kGap);
    sizer->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, kGap);
    SetSizer(sizer);
    SetSize(size);
    // Centring needs the final size, so it follows SetSize; a position given by the caller is
    // kept.
    if (position == wxDefaultPosition)
        CentreOnParent();
}

int TextWindow::ShowModal()
{
    MessageBoxRequest request;
    request.parent = this;
    request.dialogName = "TextWindow";
    request.title = WxToAnsi(GetTitle());
    request.text = m_source;
    // The qualified call runs the toolkit's own modal loop; a plain ShowModal here would come back
    // into this override and never end.
    request.runDialog = [this] { return wxDialog::ShowModal(); };
    return RunModalThroughHook(std::move(request));
}

void ShowTextWindow(const std::string& text, wxWindow* parent, const std::string& title, const wxPoint& position,
                    const wxSize& size)
{
    TextWindow window(text, parent, title, position, size);
    window.ShowModal();
}
