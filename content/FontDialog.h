// The font dialog of the option pages: a family, a style and a size with a preview,
// over a stored font choice (FontSpec). An Apply button (with the apply option) hands
// the current choice to Apply while the dialog stays open; Help shows the help topic
// (with a help id). Both buttons are left out otherwise.
#pragma once

#include "content/FontMgr.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <wx/font.h>

class FFontDialog {
public:
    FFontDialog(wxWindow* parent, uint32_t titleId, int helpId, bool applyOption, FontSpec& spec);
    virtual ~FFontDialog() = default;

    // 5100 when a font was chosen (the stored font choice takes it), 5101 otherwise
    // (the choice is as it was, apart from what Apply stored).
    int RunModal();
    // The font choice as it stands when Apply is pressed.
    virtual void Apply(FontSpec&) {}
    virtual void ShowHelp();

    FontSpec& GetSpec() { return m_spec; }

private:
    wxWindow* m_parent;
    uint32_t m_titleId;
    int m_helpId;
    bool m_applyOption;
    FontSpec& m_spec;
};

// The dialog FFontDialog runs (layout "DLG_FONTCHOOSER").
class FontChooserDlg : public FDialog {
public:
    enum { ID_FAMILY = 7901, ID_STYLE = 7902, ID_SIZE = 7903, ID_PREVIEW = 7904, ID_STYLE_TEXTS = 7911 };

    FontChooserDlg(wxWindow* parent, FFontDialog& owner, uint32_t titleId, int helpId, bool applyOption);

    bool TransferDataToWindow() override;
    // The font the controls show now.
    wxFont GetChosenFont() const;
    void SelectFont(const std::string& face, int style, double points);

private:
    void OnChanged(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnHelpButton(wxCommandEvent& event);
    void ShowPreview();

    FFontDialog& m_owner;
};
