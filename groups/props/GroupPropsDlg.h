// The folder property dialog: one tree of pages over a property record and the
// program-wide values the pages show beside it. The defaults' form edits the default
// record; the folder form edits a folder's, several folders' or a scheme's record on
// behalf of the runner that owns it.
#pragma once

#include "settings/Params.h"
#include "store/FolderServices.h"
#include "ui/options/GroupPropsGlobals.h"
#include "ui/options/OptionsTreeDlg.h"
#include "ui/store/SchemeUi.h"

#include <string>

class GroupPropsDlgBase : public OptionsDlg {
public:
    enum { ID_APPLY = wxID_APPLY };
    // Page and category ids of the tree.
    enum : int {
        CAT_RECEIVING = 12458,
        CAT_RECEIVING_TEXT = 12459,
        CAT_PURGING = 12424,
        CAT_PURGING_TEXT = 12425,
        CAT_SENDING = 12426,
        CAT_SENDING_TEXT = 12427,
        PAGE_TRAINING_INFO = 13318,
        HELP_TRAINING_INFO_DEFAULTS = 20856,
        HELP_TRAINING_INFO = 20857,
        MSG_TRAINING_INFO = 13326,
    };

    struct Setup {
        GroupPropsBase* record = nullptr;
        GroupPropsGlobals* globals = nullptr;
        SchemeUid scheme = 0;
        std::string firstPage;
        bool defaults = false;
        int mode = 0;
        bool training = true;
        FolderId folder = 0;
        std::string title;
        int helpId = 0;
        ParamId stateParam = PRM_Null;
        ParamId positionParam = PRM_Null;
        ParamId sizeParam = PRM_Null;
    };

    GroupPropsDlgBase(wxWindow* parent, const Setup& setup);
    ~GroupPropsDlgBase() override;

    int GetMode() const { return m_mode; }
    // What the mode means to the frame: Apply is offered in modes 0 and 1; 4 and 5
    // edit schemes; 1, 3 and 5 several records at once.
    static bool ApplyAvailable(int mode) { return mode == 0 || mode == 1; }
    static bool IsScheme(int mode) { return mode == 4 || mode == 5; }
    static bool IsSeveral(int mode) { return mode == 1 || mode == 3 || mode == 5; }

private:
    void AddPages(const Setup& setup);

    int m_mode;
};

// The default properties: a working copy of the default record and the globals.
class DefGroupPropsDlg : public GroupPropsDlgBase {
public:
    enum { HELP_ID = 10417, TITLE_ID = 10417 };
    DefGroupPropsDlg(wxWindow* parent, GroupPropsBase& record, GroupPropsGlobals& globals,
                     const std::string& firstPage);
    // The globals to the parameters first, then the record as the defaults.
    void ApplyChanges() override;

private:
    GroupPropsBase& m_record;
    GroupPropsGlobals& m_globals;
};

// A runner's record: applying is the runner's business alone.
class GroupPropsDlg : public GroupPropsDlgBase {
public:
    enum { HELP_ID = 10418 };
    GroupPropsDlg(GroupPropsDlgRunner& runner, GroupPropsGlobals& globals, const GroupPropsDlgRunner::Run& run);
    void ApplyChanges() override;

private:
    GroupPropsDlgRunner& m_runner;
};

// The default properties' dialog, opened at the page of the key ("" for the saved
// state), with globals loaded from the parameters. True on OK.
bool RunDefaultGroupPropsDlg(const std::string& firstPage, wxWindow* parent = nullptr);
// The same over globals the caller holds (the scheme dialog's own).
bool RunDefaultGroupPropsDlgWith(const std::string& firstPage, GroupPropsGlobals& globals,
                                 wxWindow* parent = nullptr);
bool RunDefaultGroupPropsDlgWith(GroupPropsGlobals& globals, wxWindow* parent = nullptr);
// After a runner applied a record: saves the folder list when asked, then tells every
// listener that menus and folder properties changed.
void NotifyGroupPropsApplied(bool saveFolderList);
