// Wizards: option pages shown one at a time with Back, Next (Finish on the last
// page), Cancel and Help. Each page names the page that follows it, so the path is
// decided page by page. Finish stores every page and closes with OK; Cancel stores
// nothing; Back never stores.
#pragma once

#include "ui/options/OptionsDlg.h"
#include "ui/options/OptionsPanel.h"

#include <memory>
#include <vector>
#include <wx/bitmap.h>

class WizardPanel : public OptionsPanel {
public:
    // nextPageId 0: the last page.
    WizardPanel(const char* layoutName, int helpId, int pageId, int nextPageId)
        : OptionsPanel(layoutName, helpId, pageId, 0), m_nextPageId(nextPageId)
    {
    }
    virtual int GetNextPageId() const { return m_nextPageId; }

private:
    int m_nextPageId;
};

// A page whose "do not show again" box suppresses a tip when the page is left.
class WizardTipPanel : public WizardPanel {
public:
    WizardTipPanel(const char* layoutName, int helpId, int pageId, int nextPageId, int tipId)
        : WizardPanel(layoutName, helpId, pageId, nextPageId), m_tipId(tipId)
    {
    }
    bool CheckData() override;

private:
    int m_tipId;
};

class WizardDlg : public OptionsDlgBase2 {
public:
    enum { ID_STEP = 8519, ID_BACK = 8520, ID_NEXT = 8521 };

    // The title becomes the UI string of titleAndHelpId (when not 0), which is also
    // the help id.
    WizardDlg(wxWindow* parent, const char* layoutName, int titleAndHelpId, ParamId positionParam,
              ParamId sizeParam);
    ~WizardDlg() override;

    // The wizard owns its pages; the first page added is shown first.
    void AddPage(WizardPanel* page);
    // Next is enabled only when set; disabling it moves focus and default to Help.
    void EnableNext(bool enable);
    // A picture beside the pages (before the wizard runs).
    void SetPicture(const wxBitmap& picture);
    bool IsNextEnabled() const { return m_nextEnabled; }
    size_t GetVisitedCount() const { return m_visited.size(); }

    OptionsPanel* GetCurrentPage() const override;
    wxSize MeasurePages() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

protected:
    void OnBack(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);

private:
    void PushPage(WizardPanel* page);
    void ShowPage(WizardPanel* page);

    std::vector<std::unique_ptr<WizardPanel>> m_pages;
    std::vector<WizardPanel*> m_visited;
    bool m_nextEnabled = true;
    wxBoxSizer* m_pageRow = nullptr;

    wxDECLARE_EVENT_TABLE();
};
