// The bases of the dialogs made of option pages. OK validates the page shown and
// then every page stores its values; Cancel stores nothing; Apply (5102) is enabled
// while a page has changed a value since the last load or apply.
#pragma once

#include "settings/Params.h"
#include "ui/resources/Dialog.h"

#include <wx/sizer.h>

class OptionsPanel;

class OptionsDlgBase : public FDialog {
public:
    OptionsDlgBase(wxWindow* parent, const char* layoutName, int helpId);

    // The room the pages need, in pixels.
    virtual wxSize GetPageAreaSize() = 0;
    // After every page stored its values.
    virtual void ApplyChanges() {}
    // The page shown now, or null.
    virtual OptionsPanel* GetCurrentPage() const = 0;

    void SetModified();
    void ClearModified();
    bool IsModified() const { return m_modified; }
    // True without a current page, else when the page may be left.
    bool Validate() override;
    // Validate, TransferDataFromWindow, ClearModified; stops at the first false.
    bool Apply();

protected:
    wxRect m_pageArea;

private:
    void OnApply(wxCommandEvent& event);

    bool m_modified = false;

    wxDECLARE_EVENT_TABLE();
};

// With a layout sizer built by the subclass, the page area kept in it, and the
// dialog's position and page-area size kept in text parameters (0: none).
class OptionsDlgBase2 : public OptionsDlgBase {
public:
    OptionsDlgBase2(wxWindow* parent, const char* layoutName, int helpId, ParamId positionParam, ParamId sizeParam);
    ~OptionsDlgBase2() override;

    // After a page's window was made and shown.
    virtual void OnPageShown(OptionsPanel*) {}
    // The largest size among the pages, in pixels.
    virtual wxSize MeasurePages() = 0;

    void SetLayoutSizer(wxSizer* sizer) { m_layoutSizer = sizer; }
    // The saved position (kept on the screen) or the centre of the screen, then the
    // modal run.
    int RunModal() override;
    // Closes the shown page and saves the dialog's position.
    void OnHidden() override;
    // The saved size when it was measured by this build, UI language and archive;
    // else the pages are measured once and the size saved.
    wxSize GetPageAreaSize() override;
    // The page shown gets the rectangle, and later pages the same.
    void LayoutPageArea(const wxPoint& position, const wxSize& size);
    // The page shown decides the help topic.
    int GetHelpId() const override;

private:
    wxSizer* m_layoutSizer = nullptr;
    ParamId m_positionParam;
    ParamId m_sizeParam;
    wxSize m_pageAreaUnits;  // dialog units; 0 × 0 until known
};

// Stands in the dialog's layout where the pages go.
class OptionsPageSizer : public wxSizer {
public:
    explicit OptionsPageSizer(OptionsDlgBase2* dialog) : m_dialog(dialog) {}
    wxSize CalcMin() override { return m_dialog->GetPageAreaSize(); }
    // It holds no items, yet always takes its place in the layout.
    bool AreAnyItemsShown() const override { return true; }
    void RepositionChildren(const wxSize&) override { m_dialog->LayoutPageArea(m_position, m_size); }

private:
    OptionsDlgBase2* m_dialog;
};
