// Small controls of the common kit, made by the layouts under the XML class names
// "SmartStaticText", "SmartTextCtrl" and "QuickEntryTextCtrl", and the standard
// reaction of a panel to a value that failed its validation.
#pragma once

#include "ui/XmlRegistrar.h"
#include "ui/controls/Publisher.h"

#include <string>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// A static text that shows a long text shortened in the middle with ". . ." so that
// it fits its width, fitted again on every resize.
class SmartStaticText : public wxStaticText {
public:
    SmartStaticText() = default;

    // The text to show (ANSI), fitted to the width. A label set through the base
    // class is shown as it is and gives way to this text at the next resize.
    void SetLabel(const std::string& text);
    const std::string& GetFullText() const { return m_fullText; }

protected:
    // A label of several lines at the first query (usually the layout's) keeps a
    // height of 13 pixels a line for good.
    wxSize DoGetBestSize() const override;

private:
    void FitText();
    void OnSize(wxSizeEvent& event);

    mutable wxString m_label;   // the label at the first best-size query
    mutable int m_lineCount = 0;
    int m_fitMode = 0;          // 0: shorten in the middle (the only mode)
    std::string m_fullText;

    wxDECLARE_EVENT_TABLE();
};

// A text control that keeps its caret across focus changes: tabbing back into it
// leaves the caret where it was instead of selecting the whole text.
class SmartTextCtrl : public wxTextCtrl {
public:
    SmartTextCtrl() = default;
    void SetFocusFromKbd() override;
    long GetSavedCaret() const { return m_caretPos; }

private:
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    long m_caretPos = -1;  // -1: none saved yet

    wxDECLARE_EVENT_TABLE();
};

// A text control that tells its subscribers about Enter (code kEnter) and about
// Escape or the focus leaving it (kLeave). It consumes Enter and Escape, so they
// neither press a dialog's default button nor cancel the dialog.
class QuickEntryTextCtrl : public wxTextCtrl, public Publisher<QuickEntryTextCtrl> {
public:
    enum : int { kEnter = 1, kLeave = 4 };
    QuickEntryTextCtrl() = default;

private:
    void OnCharHook(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    // True for Enter and Escape, which it tells.
    bool Publish(int key);

    wxDECLARE_EVENT_TABLE();
};

// What a panel does when a value failed its validation.
class IValErrHandler {
public:
    virtual ~IValErrHandler() = default;
    virtual void ShowValidationError(wxWindow* window, const char* caption, const char* message) = 0;
};

// A message box when there is both a caption and a message, then the focus to the
// window whose value failed.
class StdValErrHandler : public IValErrHandler {
public:
    void ShowValidationError(wxWindow* window, const char* caption, const char* message) override;
};

class SmartStaticTextXmlHandler : public FXmlResourceHandler {
public:
    explicit SmartStaticTextXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

// Both caret-keeping and quick-entry text controls.
class SmartTextXmlHandler : public FXmlResourceHandler {
public:
    explicit SmartTextXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};
