// A read-only text in a modal window of its own with a Close button: an analysis or
// a report the user reads and may copy from. The modal run passes the message-box
// hook as "TextWindow" with the title and the text, so tests answer it by those.
#pragma once

#include <string>
#include <wx/dialog.h>

class wxTextCtrl;

class TextWindow : public wxDialog {
public:
    TextWindow(const std::string& text, wxWindow* parent, const std::string& title, const wxPoint& position,
               const wxSize& size);

    wxTextCtrl* GetTextCtrl() const { return m_text; }
    std::string GetText() const { return m_source; }
    int ShowModal() override;

private:
    wxTextCtrl* m_text = nullptr;
    std::string m_source;
};

// Shows the text modally; returns when the user closed the window.
void ShowTextWindow(const std::string& text, wxWindow* parent, const std::string& title, const wxPoint& position,
                    const wxSize& size);
