// The dialogs that make and change filters: one base that carries every control of a
// filter, the dialog that changes one or several filters of a filter window at once,
// and the dialogs that add a news or mail filter, optionally from a message whose
// header fields they paste into the filter text, and apply it at once.
#pragma once

#include "base/BitSet.h"
#include "filters/FilterEngine.h"
#include "filters/FilterRuns.h"
#include "store/FolderServices.h"
#include "store/GroupProps.h"
#include "ui/resources/Dialog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ArticleList;
class FEdit;
class FolderList;
class MsgFields;
class RadioGroup;
class TriNumEdit;
class wxWindow;

// The ids of the filter dialogs' layouts.
enum FilterDlgId : int {
    FD_DISABLED = 7916,
    FD_SCOPE_ALL = 7918,
    FD_SCOPE_FOLDER = 7919,
    FD_PASTE_SUBJECT = 7920,
    FD_PASTE_AUTHOR = 7921,
    FD_TEXT_LABEL = 7922,
    FD_TEXT = 7923,
    FD_ACTION0 = 7928,
    FD_ACTION1 = 7929,
    FD_ACTION2 = 7930,
    FD_ACTION3 = 7931,
    FD_ACTION4 = 7932,
    FD_ACTION5 = 7933,
    FD_PRIORITY = 7934,
    FD_EXPIRES = 7939,
    FD_EXPIRY_DAYS = 7940,
    FD_PASTE_MODE = 7944,
    FD_APPLY_NOW = 7949,
    FD_EXTRA_MARK = 7950,
    FD_LOWER_CASE = 7951,
    FD_RENEW = 7952,
    FD_PASTE_FIELD = 7953,
    FD_FOLDER_LABEL = 7954,
    FD_FOLDER = 7955,
    FD_BROWSE = 7956,
    FD_NEW_FOLDER = 7957,
    FD_DELETE_FROM_SERVER = 7958,
    FD_THIS_MESSAGE_ONLY = 7962,
    FD_DAYS_LEFT = 7963,
    FD_TRAIN = 7964,
    FD_CHECK_JUNK = 7965,
};

// Every control that edits a filter, read into a working filter with one known flag
// per attribute (MsgFilterChange bits): an undetermined box, an empty radio group or
// number edit leaves its attribute unknown, which a multi-edit does not change.
class BaseFilterDlg : public FDialog {
public:
    BaseFilterDlg(wxWindow* parent, MsgFiltersX& filters, bool multi, const char* layout, int helpId);
    ~BaseFilterDlg() override;

    bool IsMail() const { return m_mail; }
    bool IsMulti() const { return m_multi; }
    const MsgFilter& GetWorkingFilter() const { return m_filter; }
    // The MsgFilterChange bits of the attributes the controls name.
    uint32_t GetKnown() const { return m_known; }

    // The text is checked by the filter language (not in a multi-edit); an error is
    // shown as it is and keeps the dialog open.
    bool Validate() override;
    bool TransferDataFromWindow() override;
    // Reads the controls into the working filter; always succeeds.
    void ControlsToFilter();

    // The action group's value; -1 when no button is checked.
    int GetAction() const;
    void SetAction(int action);

protected:
    // The enable rules: the expiry controls, the folder controls and the junk options.
    void UpdateExpiryControls();
    void UpdateFolderControls();
    void UpdateJunkControls();
    // The chosen folder; 0 when the chooser names none.
    FilterFolderId GetChosenFolder() const;
    void SetChosenFolder(FilterFolderId folder);
    // Sets the check boxes, numbers, groups and folder from a filter.
    void FilterToControls(const MsgFilter& filter);
    // Pastes "name: words" in place of the text's selection and selects it.
    void PasteIntoText(const std::string& term);
    void PasteField(const std::string& fieldName, const std::string& value);

    void OnLowerCase(wxCommandEvent& event);
    void OnExpires(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnNewFolder(wxCommandEvent& event);
    void OnFolderText(wxCommandEvent& event);

    MsgFiltersX& m_filters;
    bool m_mail;
    bool m_multi;
    FEdit* m_text = nullptr;
    std::unique_ptr<RadioGroup> m_action;
    std::unique_ptr<RadioGroup> m_scope;
    TriNumEdit* m_priority = nullptr;
    TriNumEdit* m_expiryDays = nullptr;
    FolderList* m_folder = nullptr;
    MsgFilter m_filter;
    uint32_t m_known = 0;

    wxDECLARE_EVENT_TABLE();
};

// Changes the selected filters of a filter window's list: one filter shows all its
// attributes, several show only what they share nothing of (empty groups,
// undetermined boxes) and change only what the user sets.
class EditFilterDlg : public BaseFilterDlg {
public:
    EditFilterDlg(wxWindow* parent, MsgFiltersX& filters, const MsgFilterIndex& index, const BitSet& selection);
    // Writes the changes into the set (after OK).
    void Apply();

private:
    void Load();
    void OnRadio(wxCommandEvent& event);
    void OnExtraMark(wxCommandEvent& event);

    MsgFilterIndex m_index;
    BitSet m_selection;

    wxDECLARE_EVENT_TABLE();
};

// Runs EditFilterDlg over the selection and, on OK, changes the filters.
void RunEditFilterDlg(wxWindow* parent, MsgFiltersX& filters, const MsgFilterIndex& index, const BitSet& selection);

// What a new filter is made from: the message's list and row (-1: none); without a
// list the filter is made for no folder and from no message.
struct FilterSource {
    ArticleList* list = nullptr;
    int32_t row = -1;
};

// The shared part of the add dialogs: the kill or watch kind, an optional template,
// the apply-now check boxes and the priority that follows the kind's default until
// the user types one.
class AddFilterDlg : public BaseFilterDlg {
public:
    AddFilterDlg(wxWindow* parent, MsgFiltersX& filters, bool kill, const MsgFilter* templateFilter,
                 ParamId applyNowParam, ParamId thisMessageParam, const char* layout, int helpId);

    bool GetApplyNow() const { return m_applyNow; }
    bool GetApplyThisMessageOnly() const { return m_thisMessageOnly; }
    bool TransferDataFromWindow() override;
    // Keeps the apply-now choices in their parameters.
    void OnHidden() override;

    // The priority a kill (or watch) filter of this dialog starts with.
    virtual int DefaultPriority(bool kill) const = 0;

protected:
    void LoadShared();
    void UpdateApplyControls();
    // Sets the priority edit to the default unless the user changed it.
    void FollowDefaultPriority(bool kill);
    void MarkEditsUnchanged();

    void OnActionRadio(wxCommandEvent& event);
    void OnExtraMarkClick(wxCommandEvent& event);
    void OnApplyNow(wxCommandEvent& event);

    bool m_kill;
    std::optional<MsgFilter> m_template;
    ParamId m_applyNowParam;
    ParamId m_thisMessageParam;
    bool m_applyNow = false;
    bool m_thisMessageOnly = false;

    wxDECLARE_EVENT_TABLE();
};

class AddUsenetFilterDlg : public AddFilterDlg {
public:
    // Without a message the subject and author are empty and fromMessage false.
    AddUsenetFilterDlg(wxWindow* parent, MsgFiltersX& filters, bool kill, const MsgFilter* templateFilter,
                       FolderId folder, const GroupPropsBase& props, bool fromMessage, const std::string& subject,
                       const std::string& author);
    int DefaultPriority(bool kill) const override;
    void OnHidden() override;

private:
    void Load();
    void PasteSubject();
    void PasteAuthor();
    void OnPasteSubject(wxCommandEvent&) { PasteSubject(); }
    void OnPasteAuthor(wxCommandEvent&) { PasteAuthor(); }
    void OnScope(wxCommandEvent& event);

    FolderId m_folder;
    GroupPropsBase m_props;
    bool m_fromMessage;
    std::string m_subject;
    std::string m_author;

    wxDECLARE_EVENT_TABLE();
};

class AddMailFilterDlg : public AddFilterDlg {
public:
    // fields: the message's header fields, null without a message.
    AddMailFilterDlg(wxWindow* parent, MsgFiltersX& filters, bool kill, const MsgFilter* templateFilter,
                     FolderId folder, const MsgFields* fields);
    int DefaultPriority(bool kill) const override;

private:
    void Load();
    void OnPasteField(wxCommandEvent& event);

    const MsgFields* m_fields;
    FilterDefaults m_killDefaults;
    FilterDefaults m_watchDefaults;

    wxDECLARE_EVENT_TABLE();
};

// The add dialogs as the message list and the message pane open them. A full set
// shows 11264 instead; on OK the filter is added and, when asked, applied at once to
// the message or to its folder.
void RunAddUsenetFilterDlg(bool kill, const MsgFilter* templateFilter, const FilterSource& source,
                           wxWindow* parent = nullptr);
void RunAddMailFilterDlg(bool kill, const MsgFilter* templateFilter, const FilterSource& source,
                         wxWindow* parent = nullptr);
void AddUsenetFilter(bool kill, const FilterSource& source, wxWindow* parent = nullptr);
void AddMailFilter(bool kill, const FilterSource& source, wxWindow* parent = nullptr);

// The filter windows' Apply: the dialog titled for them (12190), then the run over the
// folders of the desks chosen in the most recent browse window's folder pane, in
// their order, each folder once. mode is offered and, on OK, takes the choice.
void ApplyFiltersToDeskFolders(int& mode);
// Those folders.
std::vector<FolderId> CurrentDeskFolders();
