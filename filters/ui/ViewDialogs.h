// The dialogs of the named views: the views page (alone in the Manage Views dialog,
// or a page of the Options dialog) that adds, renames, deletes, orders and edits the
// views, either in a simple form of check boxes and two ranges or as an expression;
// the small dialogs that name a view; and the choice of a message list's view.
#pragma once

#include "filters/MsgViewMgr.h"
#include "ui/CommandIds.h"
#include "ui/options/BasicOptionsDlg.h"
#include "ui/options/OptionsPanel.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DurationControl;
class FListBox;
class wxBookCtrlEvent;
class wxWindow;

namespace viewdlg {
constexpr uint32_t kPageTitle = 10413;
constexpr uint32_t kBarInName = 11159;
constexpr uint32_t kNameTaken = 12408;
constexpr uint32_t kTooManyViews = 11199;
constexpr uint32_t kSizeReversed = 13857;
constexpr uint32_t kAgeReversed = 13858;
constexpr uint32_t kConvertQuestion = 11284;
constexpr size_t kNameMax = 151;
constexpr int kExpressionMax = 251;
} // namespace viewdlg

class ManageViewsPanel : public OptionsPanel {
public:
    enum {
        ID_LIST = 8205,
        ID_ADD = 8206,
        ID_RENAME = 8207,
        ID_DELETE = 8208,
        ID_UP = 8209,
        ID_DOWN = 8210,
        ID_MARK = 8228,
        ID_SIZE_LOW = 8229,
        ID_SIZE_LOW_VALUE = 8230,
        ID_SIZE_HIGH = 8231,
        ID_SIZE_HIGH_VALUE = 8232,
        ID_AGE_FIRST = 8233,
        ID_AGE_FIRST_VALUE = 8234,
        ID_AGE_FIRST_UNIT = 8235,
        ID_AGE_FIRST_LABEL = 8236,
        ID_AGE_FIRST_DATE = 8237,
        ID_AGE_SECOND = 8238,
        ID_AGE_SECOND_VALUE = 8239,
        ID_AGE_SECOND_UNIT = 8240,
        ID_AGE_SECOND_LABEL = 8241,
        ID_AGE_SECOND_DATE = 8242,
        ID_BOOK = 8243,
        ID_EXPRESSION_LABEL = 8246,
        ID_EXPRESSION = 8247,
        HELP_ID = 20322,
        CMD_OTHER_PAGE = CM_MSGVIEWOTHERPAGE,
        CMD_OTHER_PAGE2 = CM_MSGVIEWOTHERPAGE2,
        CMD_SIMPLE_PAGE = CM_MSGVIEWSIMPLEPAGE,
        CMD_EXPRESSION_PAGE = CM_MSGVIEWEXPRESSIONPAGE,
    };
    // The check boxes of the seven row flags: must hold, must not hold.
    static constexpr int kPairs[7][2] = {{8212, 8213}, {8214, 8215}, {8216, 8217}, {8218, 8219},
                                         {8220, 8221}, {8222, 8223}, {8226, 8227}};

    // A copy of the list; the preselected position is clamped to it.
    ManageViewsPanel(const std::vector<ViewDef>& views, int preselect, bool embedded);
    ~ManageViewsPanel() override;

    void OnWindowCreated() override;
    void UpdateControls() override;
    bool CheckData() override;
    void SaveControls() override;
    void OnClosing() override;

    // The working copy and the current position.
    const std::vector<ViewDef>& GetViews() const { return m_views; }
    int GetCurrent() const { return m_current; }
    // Whether SaveControls changed the program's list.
    bool Changed() const { return m_changed; }

    // The page's operations, as its buttons run them.
    void AddView();
    void RenameView();
    void DeleteView();
    void MoveView(int step);
    // Stores the shown page into the current view; false (with a message, when
    // validating) when it cannot.
    bool SavePage(bool validate);
    // Shows the current view.
    void Refresh();
    // Selects the notebook's page as the user would (the page-change rules run).
    bool TurnToPage(int page);
    // A name for AddViewDlg and RenameViewDlg: no '|', not taken (ignoring case).
    bool CheckViewName(const std::string& name, wxWindow* dialog) const;

private:
    void UpdateButtons();
    void UpdateBounds();
    void ShowBoundDate(int checkId, int valueId, int dateId, const DurationControl& duration);
    void OnSelect(wxCommandEvent& event);
    void OnCheckBox(wxCommandEvent& event);
    void OnBoundsChanged(wxCommandEvent& event);
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    FListBox* List() const;
    int BookPage() const;

    std::vector<ViewDef> m_views;
    int m_current = 0;
    bool m_embedded;
    bool m_loading = false;
    bool m_changed = false;
    wxWindow* m_focus = nullptr;
    std::unique_ptr<DurationControl> m_ageFirst;
    std::unique_ptr<DurationControl> m_ageSecond;
};

// The views page alone, over the main window.
class ManageViewsDlg : public BasicOptionsDlg {
public:
    enum { HELP_ID = 20321 };
    ManageViewsDlg(wxWindow* parent, const std::vector<ViewDef>& views, int preselect);
    ManageViewsPanel* GetPanel() const { return m_panel; }
    bool TransferDataFromWindow() override;

private:
    ManageViewsPanel* m_panel;
};

// Names a new view.
class AddViewDlg : public FDialog {
public:
    enum { ID_NAME = 8263, HELP_ID = 20324 };
    AddViewDlg(wxWindow* parent, const ManageViewsPanel& panel);
    bool Validate() override;
    bool TransferDataFromWindow() override;
    const std::string& GetViewName() const { return m_name; }

private:
    const ManageViewsPanel& m_panel;
    std::string m_name;
};

// Renames a view; the same name in other letters is accepted.
class RenameViewDlg : public FDialog {
public:
    enum { ID_OLD = 8264, ID_NAME = 8265, HELP_ID = 20323 };
    RenameViewDlg(wxWindow* parent, const ManageViewsPanel& panel, const std::string& oldName);
    bool Validate() override;
    bool TransferDataFromWindow() override;
    const std::string& GetViewName() const { return m_name; }

private:
    const ManageViewsPanel& m_panel;
    std::string m_oldName;
    std::string m_name;
};

// Chooses the view of a message list: no view (item 0) or one of the views.
class SelectViewDlg : public FDialog {
public:
    enum { ID_LIST = 8266, ID_MANAGE = 8267, HELP_ID = 20325 };
    // The command of the current choice: CM_MSGVIEWALL or CM_MSGVIEW1 + position.
    SelectViewDlg(wxWindow* parent, int command);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    int GetCommand() const { return m_command; }

private:
    void Fill();
    void StoreChoice();
    void OnManage(wxCommandEvent& event);

    int m_command;
};

// Opens the Manage Views dialog on the main window with the view of the command
// preselected (any command that is not a view's preselects the first); true when
// it closed with OK.
bool ManageViews(int command);
// The views page of the Options dialog.
OptionsPanel* CreateViewsPage();
// The choice of a message list's view: the command chosen, or 0 when cancelled.
int RunSelectViewDlg(wxWindow* parent, int command);
