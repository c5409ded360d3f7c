/*
 * Supplies option pages with colours, paths, optional numbers and radio choices. Custom colours
 * live in one store for the whole process, filled from the settings on first load and written back
 * when a save brings a change. The two edits are found by id and configured by their Setup
 * functions before use, and Validate then decides whether the typed text may stand. A radio group
 * stores no value: it reads and sets the buttons themselves through the caller's table, so it
 * works only between Attach and Detach.
 */
#include "ui/controls/OptionControls.h"

#include "base/ModalHook.h"
#include "base/Path.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/CodePage.h"
#include "settings/IniFile.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"
#include "ui/controls/RadioClear.h"
#include "ui/resources/ControlPanel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>
#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>

namespace optioncontrols {

XmlRegistrar<ColorBox, ColorBoxXmlHandler> g_colorBoxRegistrar("ColorBox");
XmlRegistrar<FileEdit, FEditXmlHandler> g_fileEditRegistrar("FileEdit");
XmlRegistrar<TriNumEdit, FEditXmlHandler> g_triNumEditRegistrar("TriNumEdit");

constexpr const char* kCustomSection = "CustomColors";
constexpr uint32_t kWhite = 0x00FFFFFF;

// While loaded is false the zeros in colours mean nothing; whoever fills the array must set the
// flag too.
struct CustomStore {
    bool loaded = false;
    CustomColours colours = {};
};
CustomStore g_custom;

// "%u,%u,%u" with a missing number read as 0.
uint32_t ParseCustomColour(const std::string& text)
{
    // Red lands in the low byte: "255,128,0" gives 0x000080FF. Parsing stops at the first part
    // without digits or without a comma after it, leaving the rest 0, and a part above 255 keeps
    // its low byte, so 300 becomes 44.
    unsigned parts[3] = {0, 0, 0};
    const char* p = text.c_str();
    for (unsigned& part : parts) {
        char* end = nullptr;
        unsigned long n = std::strtoul(p, &end, 10);
        if (end == p)
            break;
        part = unsigned(n & 0xFF);
        p = end;
        if (*p != ',')
            break;
        ++p;
    }
    return parts[0] | (parts[1] << 8) | (parts[2] << 16);
}

std::vector<std::string> SectionKeys(const char* section)
{
    std::vector<char> buffer(4096);
    size_t length = ReadIniSection(section, nullptr, "", buffer.data(), buffer.size());
    std::vector<std::string> keys;
    // The names lie one after another, each ended by a NUL, and an empty name ends the list:
    // "Color0" at 0 puts the next name at 7.
    for (size_t at = 0; at < length && buffer[at];) {
        keys.emplace_back(&buffer[at]);
        at += keys.back().size() + 1;
    }
    return keys;
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace optioncontrols

// ---- colour dialog --------------------------------------------------------------

uint32_t ColourToRef(const wxColour& colour)
{
    return uint32_t(colour.Red()) | (uint32_t(colour.Green()) << 8) | (uint32_t(colour.Blue()) << 16);
}

wxColour RefToColour(uint32_t ref) { return wxColour(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

// A colour's slot comes from the position of its key, not from the key's name: a section holding
// just "Color5" fills slot 0. The caller gets a copy, so its edits reach the store through
// SaveCustomColors.
void LoadCustomColors(CustomColours& colours)
{
    using namespace optioncontrols;
    if (!g_custom.loaded) {
        for (uint32_t& c : g_custom.colours)
            c = kWhite;
        size_t n = 0;
        for (const std::string& key : SectionKeys(kCustomSection)) {
            if (n == 16)
                break;
            g_custom.colours[n++] = ParseCustomColour(GetIniString(kCustomSection, key, ""));
        }
        g_custom.loaded = true;
    }
    std::memcpy(colours, g_custom.colours, sizeof(CustomColours));
}

void SaveCustomColors(const CustomColours& colours)
{
    using namespace optioncontrols;
    // The loaded test comes first because an unfilled store holds zeros, and saving 16 black
    // colours would otherwise look like no change and write nothing.
    if (g_custom.loaded && std::memcmp(colours, g_custom.colours, sizeof(CustomColours)) == 0)
        return;
    std::memcpy(g_custom.colours, colours, sizeof(CustomColours));
    g_custom.loaded = true;
    // Old keys must go first: the next load counts keys by position, so a leftover one would shift
    // the colours.
    ClearIniSection(kCustomSection);
    for (unsigned i = 0; i < 16; ++i) {
        char key[16], value[48];
        std::snprintf(key, sizeof key, "Color%u", i);
        const uint32_t c = colours[i];
        std::snprintf(value, sizeof value, "%u,%u,%u", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF),
                      unsigned((c >> 16) & 0xFF));
        SetIniString(kCustomSection, key, value);
    }
}

void ForgetCustomColors() { optioncontrols::g_custom = optioncontrols::CustomStore(); }

// The custom colours stay the caller's array, which RunModal reads and overwrites, so it must
// outlive the run. Nothing here touches the settings: the caller brackets the run with
// LoadCustomColors and SaveCustomColors.
FColorDialog::FColorDialog(wxWindow* parent, uint32_t titleId, int helpId, const wxColour& colour,
                           CustomColours* customColours)
    : m_parent(parent), m_titleId(titleId), m_helpId(helpId), m_colour(colour), m_custom(customColours)
{
}

int FColorDialog::RunModal()
{
    wxColourData data;
    data.SetColour(m_colour);
    data.SetChooseFull(m_custom != nullptr);
    if (m_custom)
        for (int i = 0; i < 16; ++i)
            data.SetCustomColour(i, RefToColour((*m_custom)[i]));
    wxColourDialog dialog(m_parent, &data);
    dialog.SetTitle(AnsiToWx(Resources::GetString(m_titleId)));
    dialog.CentreOnScreen();
    // The toolkit's dialog has no Help button; the hook answers it by name and help id.
    int result = RunModalThroughHook(&dialog, "FColorDialog", m_helpId, [&dialog] { return dialog.ShowModal(); });
    if (result != wxID_OK)
        return ID_RESULT_CANCEL;
    const wxColourData& chosen = dialog.GetColourData();
    m_colour = chosen.GetColour();
    if (m_custom)
        for (int i = 0; i < 16; ++i) {
            // A slot the dialog left unset holds an invalid colour without channels to read, so it
            // is stored as white.
            wxColour c = chosen.GetCustomColour(i);
            (*m_custom)[i] = c.IsOk() ? ColourToRef(c) : optioncontrols::kWhite;
        }
    return ID_RESULT_OK;
}

void FColorDialog::ShowHelp() { ShowHelpTopic(m_helpId); }

// ---- colour swatch --------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ColorBox, wxWindow)
    EVT_PAINT(ColorBox::OnPaint)
wxEND_EVENT_TABLE()

bool ColorBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                      const wxString& name)
{
    if (!wxWindow::Create(parent, id, pos, size, style, name))
        return false;
    Disable();
    return true;
}

void ColorBox::SetColour(const wxColour& colour)
{
    // Refresh merely queues a repaint; OnPaint later draws from m_colour.
    m_colour = colour;
    Refresh(true);
}

void ColorBox::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(m_colour));
    dc.DrawRectangle(wxPoint(0, 0), GetClientSize());
}

ColorBoxXmlHandler::ColorBoxXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    AddWindowStyles();
}

wxObject* ColorBoxXmlHandler::DoCreateResource()
{
    // The object comes without a window, which Create then gives it. The cast makes the call reach
    // ColorBox::Create, which also disables the swatch; SetupWindow needs the finished window.
    auto* box = dynamic_cast<ColorBox*>(CreateInstance());
    wxCHECK_MSG(box, nullptr, "a ColorBox layout object needs a ColorBox");
    box->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle(), GetName());
    SetupWindow(box);
    return box;
}

// ---- file and folder edit -------------------------------------------------------

wxBEGIN_EVENT_TABLE(FileEdit, FEdit)
    EVT_TEXT(wxID_ANY, FileEdit::OnTextChanged)
wxEND_EVENT_TABLE()

void FileEdit::Setup(bool required, bool directory, uint32_t questionId, wxWindow* label, const std::string& baseDir)
{
    FEdit::Setup(required, true, 259);
    m_directory = directory;
    m_questionId = questionId;
    m_label = label;
    // GetFullPath joins base and text without adding a separator, so the base must end with one.
    m_baseDir = NormalizeDirectory(baseDir.c_str());
    RefreshLabel();
}

// With the base "/srv/data/", "logs" gives "/srv/data/logs/" and true, "/tmp" gives "/tmp/" and
// false, and empty text gives the base itself and true.
bool FileEdit::GetFullPath(std::string& path) const
{
    std::string text = GetText();  // trimmed
    const bool relative = text.empty() || text[0] != '/';
    if (relative)
        text = m_baseDir + text;
    path = NormalizeDirectory(text.c_str());
    return relative;
}

void FileEdit::SetText(const std::string& text)
{
    FEdit::SetText(text);
    // Refreshed directly, so the label is right whether or not setting the text raises a text
    // event.
    RefreshLabel();
}

void FileEdit::OnTextChanged(wxCommandEvent& event)
{
    RefreshLabel();
    // Passed on so that the dialog's own handler for the field still hears of the change.
    event.Skip();
}

void FileEdit::RefreshLabel()
{
    if (!m_label)
        return;
    std::string full;
    if (!GetFullPath(full)) {
        m_label->SetLabel(wxString());
        return;
    }
    const std::string lead = Resources::GetString(11613);
    const std::string tail = "/)";
    wxClientDC dc(m_label);
    dc.SetFont(m_label->GetFont());
    // The text is measured in the label's font but against the edit's width: in an edit 300 pixels
    // wide, a lead and tail of 60 leave 240 for the path.
    const int room = GetClientSize().GetWidth() - dc.GetTextExtent(AnsiToWx(lead + tail)).GetWidth();
    std::string shown = FitTextToWidth(dc, nullptr, room, 1, StripTrailingSeparator(full.c_str()));
    // Escaping comes after the fitting, since an escaped ampersand is longer in the string than on
    // the screen. The separator was stripped because the tail brings its own.
    m_label->SetLabel(AnsiToWx(EscapeAmpersands(lead + shown + tail)));
}

bool FileEdit::Validate()
{
    if (!IsEnabled() || GetText().empty())
        return true;
    std::string full;
    GetFullPath(full);
    // The full path names a folder; a file is looked for without the separator.
    const std::string bare = StripTrailingSeparator(full.c_str());
    // As used below, 1 means a file and 2 a folder. In folder mode a file of that name therefore
    // also leads to the question, and then to the error message.
    const int kind = Path::Exists(bare.c_str());
    if (!m_directory) {
        if (kind == 1)
            return true;
        SetFocus();
        return false;
    }
    if (kind == 2)
        return true;
    if (MessageBoxMsg(nullptr, wxYES_NO | wxICON_QUESTION, 0, m_questionId, bare.c_str()) != ID_RESULT_YES) {
        SetFocus();
        return false;
    }
    // With an error_code, a failure comes back as a value instead of an exception thrown out of
    // the validation.
    std::error_code error;
    // Made with every missing parent, at 0777 less the umask.
    std::filesystem::create_directories(std::filesystem::path(platform::AnsiToUtf8(bare)), error);
    // The disk is asked again, so success means that a folder is really there.
    if (!error && Path::Exists(bare.c_str()) == 2)
        return true;
    MessageBoxMsg(nullptr, wxOK | wxICON_ERROR, 0, 11579, bare.c_str());
    SetFocus();
    return false;
}

FileEdit* SetupFileEdit(wxWindow* window, int id, bool required, bool directory, uint32_t questionId, int labelId,
                        const std::string& baseDir)
{
    auto* edit = window ? dynamic_cast<FileEdit*>(window->FindWindow(id)) : nullptr;
    if (!edit)
        return nullptr;
    wxWindow* label = labelId && edit->GetParent() ? edit->GetParent()->FindWindow(labelId) : nullptr;
    edit->Setup(required, directory, questionId, label, baseDir);
    return edit;
}

// ---- number edit that may stay blank --------------------------------------------

bool TriNumEdit::HasNumber() const
{
    // Without the blank option even empty text counts as a number, which GetNumber reads as 0.
    // With it, "abc" still counts, also as 0, while "  " does not.
    if (!m_blank)
        return true;
    for (char c : WxToAnsi(wxTextCtrl::GetValue()))
        if (!optioncontrols::IsBlankChar(c))
            return true;
    return false;
}

// The blank test must come first: with limits 1 to 10, empty text would read as 0 and be refused.
bool TriNumEdit::Validate() { return !HasNumber() || NumEdit::Validate(); }

void TriNumEdit::SetValue(long number, bool present)
{
    if (present)
        SetNumber(number);
    else
        FEdit::SetText(std::string());
}

// The 0 for a blank field equals a typed 0, so callers must look at present to tell them apart.
long TriNumEdit::GetValue(bool& present) const
{
    present = HasNumber();
    return present ? GetNumber() : 0;
}

TriNumEdit* SetupTriNumEdit(wxWindow* window, int id, bool required, bool blank, int32_t minimum, int32_t maximum,
                            int maxLength, int width)
{
    auto* edit = window ? dynamic_cast<TriNumEdit*>(window->FindWindow(id)) : nullptr;
    if (!edit)
        return nullptr;
    edit->Setup(required, minimum, maximum, maxLength, width);
    edit->SetBlankAllowed(blank);
    return edit;
}

// ---- radio buttons tied to values -----------------------------------------------

class RadioGroup::EvtHandler : public wxEvtHandler {
public:
    // Holds a reference to the group, so it must be popped before the group goes; the group's
    // destructor sees to that through Detach.
    explicit EvtHandler(RadioGroup& group) : m_group(group)
    {
        Bind(wxEVT_RADIOBUTTON, &EvtHandler::OnSelected, this);
    }

private:
    void OnSelected(wxCommandEvent& event)
    {
        // The group is brought up to date before the event travels on, so a dialog's handler
        // already reads the new choice. SetValue on a radio button raises no event, so this does
        // not call itself again.
        m_group.SetCheckedId(event.GetId());
        event.Skip();
    }
    RadioGroup& m_group;
};

// The table is kept by pointer and must outlive the group. With a null window the group stays
// detached: GetValue gives -1 and setting does nothing.
RadioGroup::RadioGroup(wxWindow* window, const RadioGroupRow* table, size_t count, bool handlers)
    : m_table(table), m_count(count), m_handlers(handlers)
{
    if (window)
        Attach(window);
}

RadioGroup::~RadioGroup() { Detach(); }

// Looked up afresh on each call, so no button pointer can go stale. The dynamic_cast here is what
// makes the callers' static_cast to wxRadioButton valid.
wxWindow* RadioGroup::Button(size_t row) const
{
    if (!m_window)
        return nullptr;
    return dynamic_cast<wxRadioButton*>(m_window->FindWindow(m_table[row].controlId));
}

void RadioGroup::Check(size_t row, bool on)
{
    auto* button = static_cast<wxRadioButton*>(Button(row));
    if (!button || button->GetValue() == on)
        return;
    button->SetValue(on);
    // SetValue(false) can leave a radio button checked, hence the second look. The hidden button
    // that clears it is remembered per row, for reuse and for Detach to destroy.
    if (!on && button->GetValue())
        m_hidden[row] = ClearRadioButton(button, m_hidden[row]);
}

void RadioGroup::Attach(wxWindow* window)
{
    // Attaching again must first take the handlers off the old window's buttons, while m_window
    // still leads to them.
    Detach();
    m_window = window;
    m_hidden.assign(m_count, nullptr);
    if (!m_handlers)
        return;
    for (size_t row = 0; row < m_count; ++row)
        if (wxWindow* button = Button(row))
            button->PushEventHandler(new EvtHandler(*this));
}

void RadioGroup::Detach()
{
    // Button needs m_window, so the handlers are popped before it is reset. PopEventHandler
    // removes and deletes the topmost handler, so anything pushed on a button after Attach must be
    // popped before this runs. A second call finds nothing to do.
    if (m_handlers && m_window)
        for (size_t row = 0; row < m_count; ++row)
            if (wxWindow* button = Button(row))
                button->PopEventHandler(true);
    for (wxRadioButton* hidden : m_hidden)
        if (hidden)
            hidden->Destroy();
    m_hidden.clear();
    m_window = nullptr;
}

int32_t RadioGroup::GetValue() const
{
    for (size_t row = 0; row < m_count; ++row)
        if (auto* button = static_cast<wxRadioButton*>(Button(row)); button && button->GetValue())
            return m_table[row].value;
    return -1;
}

// A value without a row just clears the buttons: with rows 0, 1 and 2, setting 5 makes GetValue
// return -1.
void RadioGroup::SetValue(int32_t value)
{
    // Clear first: checking a button of a group clears the others anyway.
    for (size_t row = 0; row < m_count; ++row)
        if (m_table[row].value != value)
            Check(row, false);
    for (size_t row = 0; row < m_count; ++row)
        if (m_table[row].value == value)
            Check(row, true);
}

int32_t RadioGroup::GetCheckedId() const
{
    for (size_t row = 0; row < m_count; ++row)
        if (auto* button = static_cast<wxRadioButton*>(Button(row)); button && button->GetValue())
            return m_table[row].controlId;
    return -1;
}

// When called from a click, the clicked button is already on, so the second pass changes nothing
// and the first does the work.
void RadioGroup::SetCheckedId(int32_t id)
{
    for (size_t row = 0; row < m_count; ++row)
        if (m_table[row].controlId != id)
            Check(row, false);
    for (size_t row = 0; row < m_count; ++row)
        if (m_table[row].controlId == id)
            Check(row, true);
}

bool RadioGroup::HasFocus() const
{
    // FindFocus can return null, and so can Button for a missing row; without the test on focus
    // the two nulls would match and report a focus.
    wxWindow* focus = wxWindow::FindFocus();
    for (size_t row = 0; row < m_count; ++row)
        if (focus && Button(row) == focus)
            return true;
    return false;
}
