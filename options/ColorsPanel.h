// The Colours page of the Options dialog: the 96 colours, each row with a swatch, and
// the dialog that gives one of them its own RGB value, a desktop colour or a link to
// a base colour. The page edits a working copy of the colour manager; the live
// colours change only when the options are saved, and only when something differs.
#pragma once

#include "options/Colors.h"
#include "ui/XmlRegistrar.h"
#include "ui/controls/OptionControls.h"
#include "ui/options/ConfigPanel.h"
#include "ui/resources/Dialog.h"

#include <memory>
#include <string>
#include <vector>
#include <wx/vlbox.h>

// A list whose rows show a colour swatch before their text.
class ColorListBox : public wxVListBox {
public:
    ColorListBox() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                const wxString& name);

    int Append(const std::string& text);
    void SetString(int n, const std::string& text);
    std::string GetString(int n) const;
    // Ignored for a row that does not exist.
    void SetItemColour(int n, const wxColour& colour);
    wxColour GetItemColour(int n) const;
    void Delete(int n);
    void Clear();
    int GetCount() const { return int(m_rows.size()); }

    // The swatch is as wide as this margin.
    static constexpr int kSwatchWidth = 24;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    struct Row {
        std::string text;
        wxColour colour;
    };
    std::vector<Row> m_rows;
};

class ColorListBoxXmlHandler : public FXmlResourceHandler {
public:
    explicit ColorListBoxXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

// Edits one colour of a working copy; the copy itself is changed by the caller on OK.
class EditColorDlg : public FDialog {
public:
    enum { ID_PREVIEW = 7224, ID_LABEL = 7225, ID_LINKS = 7226, ID_OWN = 7227 };
    // The link rows in the order the dialog lists them.
    static const int kLinkOrder[COLOR_LINK_COUNT];

    EditColorDlg(wxWindow* parent, const ColorMgrX& copy, int id);

    bool TransferDataToWindow() override;
    // Keeps the custom colours (written only when they changed).
    bool TransferDataFromWindow() override;
    // The desktop's colours changed: the preview and every swatch again.
    void RefreshSwatches();

    const ColorEntry& GetEntry() const { return m_entry; }
    const std::vector<int>& GetShownLinks() const { return m_links; }
    ColorListBox* GetLinkList() const { return m_list; }

private:
    void OnLinkChosen(wxCommandEvent& event);
    void OnLinkActivated(wxCommandEvent& event);
    void OnOwnColour(wxCommandEvent& event);
    wxColour ResolveLinkColour(int link) const;
    void ApplyLink(int link);

    const ColorMgrX& m_copy;
    int m_id;
    ColorEntry m_entry;
    wxColour m_ownColour;
    std::vector<int> m_links;
    int m_ownRow = -1;
    CustomColours m_custom = {};
    ColorListBox* m_list = nullptr;
    ColorBox* m_preview = nullptr;

    wxDECLARE_EVENT_TABLE();
};

class ColorsPanel : public ConfigPanel {
public:
    enum { ID_LIST = 7222, ID_EDIT = 7223, PAGE_ID = 10393 };
    // List row → colour id.
    static const int kPageOrder[COLOR_COUNT];

    ColorsPanel();
    ~ColorsPanel() override;

    void LoadControls() override;
    void SaveControls() override;
    void UpdateControls() override;
    void OnWindowCreated() override;

    // Edits the colour of the selected row (the list's double-click and the button).
    void EditSelected();
    // The desktop's colours changed: the copy follows, and what shows it.
    void OnSysColourChange();

    const ColorMgrX& GetWorkingCopy() const { return *m_copy; }
    ColorListBox* GetList() const { return m_list; }
    EditColorDlg* GetOpenDialog() const { return m_open; }
    // The one Colours page that exists, or null.
    static ColorsPanel* GetCurrent();

private:
    void OnEdit(wxCommandEvent& event);
    void RefreshSwatches();

    std::unique_ptr<ColorMgrX> m_copy;
    ColorListBox* m_list = nullptr;
    EditColorDlg* m_open = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The Options dialog's maker of the page.
OptionsPanel* CreateColorsPanel();
