// The two training wizards of mail routing, on the program's wizard frame.
//
// The folder training wizard lists every routing destination with a check box, the
// folders the content classifier learns from ticked, and on Finish makes the ticked
// folders its training folders and the others not. It trains nothing itself: mail
// later moved or copied into a training folder trains the classifier.
//
// The article training wizard asks whether the selected messages are junk or
// legitimate mail and what should happen along with the training, and keeps the
// answers in the caller's TrainArticleOptions; the command that opened it acts on
// them.
//
// A page keeps nothing of its own between showings: each time it is shown it loads
// its controls from the data (the options node, the folder rows), and it writes them
// back only when the user goes forward (Next or Finish), never on Back or Cancel.
#pragma once

#include "ui/options/WizardDlg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CheckListCtrl;
class IZoneMgr;
class RadioGroup;
class TrainArticleOptions;

// A page with a title the wizard shows while the page is current and a help topic;
// its controls' validators and transfers reach into the whole page.
class ValidatingWizardPage : public WizardPanel {
public:
    ValidatingWizardPage(const char* layoutName, uint32_t titleId, int helpId, int pageId, int nextPageId);

    // Loads the controls from their data (each time the page is shown).
    virtual void InitPage() {}
    // Whether the user may go forward from the page.
    virtual bool CanLeave() { return true; }
    std::string GetTitle() const override { return m_title; }
    // Writes the controls into their data (when the user goes forward).
    virtual void StoreData() {}

    // The wizard's page change: forward, the page may refuse (the page stays) or
    // stores; back, nothing happens.
    bool OnPageChanging(bool forward);
    // The page was shown.
    void OnPageChanged() { InitPage(); }

    void OnWindowCreated() override;
    void UpdateControls() override { OnPageChanged(); }
    // The wizard frame asks this only when the user goes forward.
    bool CheckData() override { return OnPageChanging(true); }

private:
    std::string m_title;
};

// The frame both wizards share: no title of its own (each page names itself), the
// training picture beside the pages, and pages of one size chosen by the height of
// the dialog font.
class TrainingWizardDlg : public WizardDlg {
public:
    // narrow when the font's characters are at most 16 pixels high, else wide.
    TrainingWizardDlg(wxWindow* parent, const wxSize& narrow, const wxSize& wide);

    static wxSize PageSize(int charHeight, const wxSize& narrow, const wxSize& wide);
    wxSize GetPageSize() const { return m_pageSize; }

    wxSize MeasurePages() override { return m_pageSize; }
    void OnPageShown(OptionsPanel* page) override;
    // Runs the wizard; true when the user finished it.
    bool RunWizard();

private:
    wxSize m_pageSize;
};

// ---- the folder training wizard -------------------------------------------------------

// The rows of the folder list: one per routing destination, ticked when the folder is
// a training folder. A row keeps its zone id, so two folders of one name stay apart.
class SelectFoldersPanel {
public:
    enum { ID_CHECK_ALL = 9091, ID_UNCHECK_ALL = 9092, ID_TOGGLE_SELECTED = 9093 };
    struct Row {
        std::string zoneId;
        std::string name;
        bool checked = false;
    };

    // The rows of the manager's destinations, read once.
    explicit SelectFoldersPanel(IZoneMgr& zones);

    // The list in the page's placeholder "mpnlSelectFolders", filled from the rows.
    void CreateList(wxWindow* page);
    // Row 0 in view, selected and focused.
    void InitList();
    void ForgetList() { m_list = nullptr; }
    CheckListCtrl* GetList() const { return m_list; }
    // The list's ticks into the rows.
    void Store();
    const std::vector<Row>& GetRows() const { return m_rows; }
    // Ticked rows: of the list while it is shown, else of the rows.
    long CountChecked() const;

    void OnCheckAll();
    void OnUncheckAll();
    // The selected rows take the opposite of the focused row's tick; nothing without
    // a focused row.
    void OnToggleSelected();

private:
    void CheckAll(bool on);

    std::vector<Row> m_rows;
    CheckListCtrl* m_list = nullptr;
};

class SelectFoldersPage : public ValidatingWizardPage {
public:
    enum { PAGE_ID = 2, OPTIONS_PAGE_ID = 3, WARNING_PAGE_ID = 4 };

    explicit SelectFoldersPage(IZoneMgr& zones);
    SelectFoldersPanel& GetPanel() { return m_panel; }

    void OnWindowCreated() override;
    void OnClosing() override { m_panel.ForgetList(); }
    void InitPage() override { m_panel.InitList(); }
    // With nothing ticked, asks whether to go on.
    bool CanLeave() override;
    void StoreData() override { m_panel.Store(); }
    // The options page with a folder ticked, else the warning page.
    int GetNextPageId() const override;

private:
    void OnButton(wxCommandEvent& event);

    SelectFoldersPanel m_panel;
};

class FolderTrainingWizard : public TrainingWizardDlg {
public:
    FolderTrainingWizard(IZoneMgr& zones, wxWindow* parent);

    SelectFoldersPage& GetSelectFoldersPage() { return *m_selectFolders; }
    // Runs the wizard and, when the user finished it, makes each listed folder a
    // training folder or not by its tick (a folder gone meanwhile is passed over).
    // The window is destroyed afterwards (deferred); true when finished.
    bool Run();

private:
    IZoneMgr& m_zones;
    SelectFoldersPage* m_selectFolders;
};

// The main window's command: the wizard over the program's zone manager.
void RunFolderTrainingWizard();

// ---- the article training wizard ------------------------------------------------------

class TrainArticleOptionsPage : public ValidatingWizardPage {
public:
    enum { ID_JUNK = 9106, ID_LEGITIMATE = 9107, PAGE_ID = 1, JUNK_PAGE_ID = 2, LEGITIMATE_PAGE_ID = 3 };

    explicit TrainArticleOptionsPage(TrainArticleOptions& options);
    ~TrainArticleOptionsPage() override;

    void OnWindowCreated() override;
    void OnClosing() override;
    void InitPage() override;
    void StoreData() override;
    // Chosen from the stored choice: the junk page for junk, else the legitimate page.
    int GetNextPageId() const override;

private:
    TrainArticleOptions& m_options;
    std::unique_ptr<RadioGroup> m_choice;
};

class TrainJunkPage : public ValidatingWizardPage {
public:
    enum { ID_MOVE_TO_JUNK = 9095, ID_CONFIRM_CONTACT = 9098, ID_CONFIRM_DOMAIN = 9099 };

    explicit TrainJunkPage(TrainArticleOptions& options);
    void InitPage() override;
    void StoreData() override;

private:
    TrainArticleOptions& m_options;
};

class TrainLegitimatePage : public ValidatingWizardPage {
public:
    enum { ID_ADD_SENDER = 9100, ID_CONFIRM_NEW = 9101, ID_CONFIRM_REASSIGN = 9102, ID_CONFIRM_LIST = 9103 };

    explicit TrainLegitimatePage(TrainArticleOptions& options);
    void InitPage() override;
    void StoreData() override;

private:
    // The three questions apply only while the sender is routed.
    void OnAddSender(wxCommandEvent& event);
    void EnableQuestions();

    TrainArticleOptions& m_options;
};

class ArticleTrainingWizard : public TrainingWizardDlg {
public:
    ArticleTrainingWizard(TrainArticleOptions& options, wxWindow* parent);
    // Runs the wizard; the window is destroyed afterwards (deferred). True when the
    // user finished it; what forward steps stored stays in the options either way.
    bool Run();
};

// The training commands' entry: the wizard over the main window.
bool RunArticleTrainingWizard(TrainArticleOptions& options);
