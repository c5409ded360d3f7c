// Small building blocks of the option pages and dialogs: the colour dialog with the
// custom colours kept in the settings file, the colour swatch, the file and folder
// edit, the number edit that may stay blank, and loose radio buttons tied to values.
// The swatch, the file edit and the blank-able number edit are made by layouts under
// the class names "ColorBox", "FileEdit" and "TriNumEdit".
#pragma once

#include "ui/XmlRegistrar.h"
#include "ui/controls/Controls.h"
#include "ui/controls/NumEdit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <wx/colour.h>
#include <wx/window.h>

// ---- colour dialog --------------------------------------------------------------

// 16 colours as 0x00BBGGRR.
using CustomColours = uint32_t[16];

// The custom colours of the colour dialog, kept in [CustomColors]. The first load of
// a run reads at most 16 keys of the section in their order ("r,g,b"; a missing
// number reads 0); colours without a key are white. Later loads copy what is kept.
void LoadCustomColors(CustomColours& colours);
// Only when they differ from the kept colours: kept, and the section is written
// again as "Color0" ... "Color15".
void SaveCustomColors(const CustomColours& colours);
// Tests: the next load reads the settings again.
void ForgetCustomColors();

uint32_t ColourToRef(const wxColour& colour);
wxColour RefToColour(uint32_t ref);

class FColorDialog {
public:
    // Without custom colours the dialog cannot show its custom part.
    FColorDialog(wxWindow* parent, uint32_t titleId, int helpId, const wxColour& colour,
                 CustomColours* customColours = nullptr);
    virtual ~FColorDialog() = default;

    // 5100 when a colour was chosen (the colour, and the custom colours when given,
    // take the dialog's), 5101 otherwise (nothing changes). The run passes the
    // modal hook under the name "FColorDialog".
    int RunModal();
    virtual void ShowHelp();

    const wxColour& GetColour() const { return m_colour; }

private:
    wxWindow* m_parent;
    uint32_t m_titleId;
    int m_helpId;
    wxColour m_colour;
    CustomColours* m_custom;
};

// ---- colour swatch --------------------------------------------------------------

// A filled rectangle outlined in black; it takes no input.
class ColorBox : public wxWindow {
public:
    ColorBox() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                const wxString& name);
    void SetColour(const wxColour& colour);
    const wxColour& GetColour() const { return m_colour; }

private:
    void OnPaint(wxPaintEvent& event);

    wxColour m_colour = *wxBLACK;

    wxDECLARE_EVENT_TABLE();
};

class ColorBoxXmlHandler : public FXmlResourceHandler {
public:
    explicit ColorBoxXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

// ---- file and folder edit -------------------------------------------------------

// A file or folder name, relative to a base folder unless it starts with "/". A
// label beside it shows where a relative name leads.
class FileEdit : public FEdit {
public:
    // The edit's full path: the trimmed text after the base folder unless it is
    // absolute, as a folder (ending with "/"); true when the text was relative.
    bool GetFullPath(std::string& path) const;
    void SetText(const std::string& text);
    // An empty or disabled edit passes. A folder must exist or be made: the question
    // is asked, Yes makes it with its missing parents; a file must exist.
    bool Validate() override;

    void Setup(bool required, bool directory, uint32_t questionId, wxWindow* label, const std::string& baseDir);
    const std::string& GetBaseDirectory() const { return m_baseDir; }

private:
    void OnTextChanged(wxCommandEvent& event);
    void RefreshLabel();

    bool m_directory = false;
    uint32_t m_questionId = 0;
    wxWindow* m_label = nullptr;
    std::string m_baseDir = "./";

    wxDECLARE_EVENT_TABLE();
};

// Finds the FileEdit with the id below the window and sets it up; the label (labelId
// not 0) is looked for beside the edit. Null when there is none.
FileEdit* SetupFileEdit(wxWindow* window, int id, bool required, bool directory, uint32_t questionId, int labelId,
                        const std::string& baseDir);

// ---- number edit that may stay blank --------------------------------------------

class TriNumEdit : public NumEdit {
public:
    // With the blank option an empty text (blanks, tabs, CR and LF aside) is no number.
    bool HasNumber() const;
    // No number passes; a number must lie within the limits.
    bool Validate() override;
    using NumEdit::GetValue;
    using NumEdit::SetValue;
    void SetValue(long number, bool present);
    long GetValue(bool& present) const;

    void SetBlankAllowed(bool blank) { m_blank = blank; }

private:
    bool m_blank = false;
};

TriNumEdit* SetupTriNumEdit(wxWindow* window, int id, bool required, bool blank, int32_t minimum, int32_t maximum,
                            int maxLength, int width);

// ---- radio buttons tied to values -----------------------------------------------

struct RadioGroupRow {
    int32_t value;
    int32_t controlId;
};

class wxRadioButton;

// Radio buttons of a window that act as one choice. Rows whose button is missing
// (or is no radio button) are left out.
class RadioGroup {
public:
    // With handlers, a selected button clears the group's other buttons itself (for
    // buttons the layout did not group).
    RadioGroup(wxWindow* window, const RadioGroupRow* table, size_t count, bool handlers);
    ~RadioGroup();
    RadioGroup(const RadioGroup&) = delete;
    RadioGroup& operator=(const RadioGroup&) = delete;

    void Attach(wxWindow* window);
    // Must run (or the group go) before the buttons do.
    void Detach();

    // The value of the first checked row; -1 when none is.
    int32_t GetValue() const;
    // Checks every row of the value and clears the others.
    void SetValue(int32_t value);
    // The control id of the first checked row; -1 when none is.
    int32_t GetCheckedId() const;
    void SetCheckedId(int32_t id);
    bool HasFocus() const;

    class EvtHandler;

private:
    wxWindow* Button(size_t row) const;
    // Checks the row's button or clears it.
    void Check(size_t row, bool on);

    wxWindow* m_window = nullptr;
    std::vector<wxRadioButton*> m_hidden;  // per row: what clears its button
    const RadioGroupRow* m_table;
    size_t m_count;
    bool m_handlers;
};
