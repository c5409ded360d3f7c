/*
 * Edits a FontSpec through a modal dialog of family, style and size with a live preview. RunModal
 * builds the dialog over the caller's spec; TransferDataToWindow puts the stored values into the
 * controls, and from then on the controls hold the choice, which GetChosenFont reads back for the
 * preview, for Apply and for OK. The spec is a reference shared by both classes, so it must
 * outlive them, and what Apply stored stays stored after Cancel.
 */
#include "content/FontDialog.h"

#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "platform/CodePage.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/resources/ControlPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <wx/arrstr.h>
#include <wx/fontenum.h>
#include <wx/listbox.h>

namespace fontdialog {

// The layout's style rows: regular, bold, italic, bold italic (FontSpec::GetStyle order).
constexpr int kStyleCount = 4;
const double kSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 36, 48, 72};

// Takes the leading number of the typed text: "10.5 pt" gives 10.5, while text without a number,
// zero or a negative one gives 0, which GetChosenFont takes as no size. The cap of 1000 keeps the
// size in tenths, at most 10000, within the 16 bits of FontSpec::size.
double ReadPoints(const std::string& text)
{
    const double points = std::strtod(text.c_str(), nullptr);
    return points > 0 ? std::min(points, 1000.0) : 0;
}

} // namespace fontdialog

FFontDialog::FFontDialog(wxWindow* parent, uint32_t titleId, int helpId, bool applyOption, FontSpec& spec)
    : m_parent(parent), m_titleId(titleId), m_helpId(helpId), m_applyOption(applyOption), m_spec(spec)
{
}

int FFontDialog::RunModal()
{
    FontChooserDlg dialog(m_parent, *this, m_titleId, m_helpId, m_applyOption);
    if (dialog.RunModal() != wxID_OK)
        return ID_RESULT_CANCEL;
    m_spec.SetFromChosen(dialog.GetChosenFont());
    return ID_RESULT_OK;
}

void FFontDialog::ShowHelp() { ShowHelpTopic(m_helpId); }

FontChooserDlg::FontChooserDlg(wxWindow* parent, FFontDialog& owner, uint32_t titleId, int helpId, bool applyOption)
    : FDialog(parent, "DLG_FONTCHOOSER", helpId), m_owner(owner)
{
    if (titleId)
        SetTitle(AnsiToWx(Resources::GetString(titleId)));
    ShowControl(wxID_APPLY, applyOption);
    ShowControl(wxID_HELP, helpId != 0);
    if (auto* family = FindControlOf<wxListBox>(ID_FAMILY)) {
        wxArrayString faces = wxFontEnumerator::GetFacenames();
        faces.Sort();
        family->Set(faces);
    }
    if (auto* style = FindControlOf<wxChoice>(ID_STYLE))
        for (int row = 0; row < fontdialog::kStyleCount; ++row)
            style->Append(AnsiToWx(GetStringResource(ID_STYLE_TEXTS + row)));
    // A combo box that already has entries keeps them.
    if (auto* size = FindControlOf<wxComboBox>(ID_SIZE); size && size->GetCount() == 0)
        for (double points : fontdialog::kSizes)
            size->Append(wxString::Format("%g", points));
    Bind(wxEVT_LISTBOX, &FontChooserDlg::OnChanged, this, ID_FAMILY);
    Bind(wxEVT_CHOICE, &FontChooserDlg::OnChanged, this, ID_STYLE);
    Bind(wxEVT_COMBOBOX, &FontChooserDlg::OnChanged, this, ID_SIZE);
    // A typed size raises the text event rather than the selection one, so both are bound to keep
    // the preview current.
    Bind(wxEVT_TEXT, &FontChooserDlg::OnChanged, this, ID_SIZE);
    Bind(wxEVT_BUTTON, &FontChooserDlg::OnApply, this, wxID_APPLY);
    Bind(wxEVT_BUTTON, &FontChooserDlg::OnHelpButton, this, wxID_HELP);
    if (GetSizer())
        GetSizer()->Fit(this);
    CentreOnScreen();
}

void FontChooserDlg::SelectFont(const std::string& face, int style, double points)
{
    if (auto* family = FindControlOf<wxListBox>(ID_FAMILY)) {
        const wxString wanted = AnsiToWx(face);
        int row = family->FindString(wanted);
        if (row == wxNOT_FOUND && !wanted.empty()) {
            // A face the desktop does not list (or a font alias) is kept as it is.
            row = family->Append(wanted);
        }
        if (row != wxNOT_FOUND) {
            family->SetSelection(row);
            family->EnsureVisible(row);
        }
    }
    // The row number doubles as the style value (bit 1 bold, bit 2 italic), so a list without
    // exactly four rows is left alone.
    if (auto* choice = FindControlOf<wxChoice>(ID_STYLE); choice && int(choice->GetCount()) == fontdialog::kStyleCount)
        choice->SetSelection(std::clamp(style, 0, fontdialog::kStyleCount - 1));
    if (auto* size = FindControlOf<wxComboBox>(ID_SIZE))
        size->SetValue(wxString::Format("%g", points));
    ShowPreview();
}

bool FontChooserDlg::TransferDataToWindow()
{
    const FontSpec& spec = m_owner.GetSpec();
    // Sizes are stored in tenths of a point: 105 is shown as 10.5.
    SelectFont(spec.face, spec.GetStyle(), spec.size / 10.0);
    return true;
}

wxFont FontChooserDlg::GetChosenFont() const
{
    std::string face;
    if (auto* family = FindControlOf<wxListBox>(ID_FAMILY); family && family->GetSelection() != wxNOT_FOUND)
        face = WxToAnsi(family->GetString(family->GetSelection()));
    int style = 0;
    if (auto* choice = FindControlOf<wxChoice>(ID_STYLE); choice && choice->GetSelection() != wxNOT_FOUND)
        style = choice->GetSelection();
    double points = 0;
    if (auto* size = FindControlOf<wxComboBox>(ID_SIZE))
        points = fontdialog::ReadPoints(WxToAnsi(size->GetValue()));
    // An unreadable size falls back to the stored one, then to 9 points, so a half-typed entry
    // still gives a font to preview.
    if (points <= 0)
        points = m_owner.GetSpec().size > 0 ? m_owner.GetSpec().size / 10.0 : 9;
    FontSpec shown(face, style, int(std::lround(points * 10)));
    wxFont font;
    shown.CreateFont(font);
    return font;
}

void FontChooserDlg::ShowPreview()
{
    if (wxWindow* preview = FindControl(ID_PREVIEW)) {
        preview->SetFont(GetChosenFont());
        preview->Refresh();
        Layout();
    }
}

void FontChooserDlg::OnChanged(wxCommandEvent&) { ShowPreview(); }

void FontChooserDlg::OnApply(wxCommandEvent&)
{
    // This is the caller's own spec, so the Apply hook already sees the new values in it.
    FontSpec& spec = m_owner.GetSpec();
    spec.SetFromChosen(GetChosenFont());
    m_owner.Apply(spec);
}

void FontChooserDlg::OnHelpButton(wxCommandEvent&) { m_owner.ShowHelp(); }
