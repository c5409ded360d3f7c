// What the windows use of the property schemes: the scheme choice, the global
// command that opens the scheme dialog, and the base of the objects that run the
// folder property dialog for one record.
#pragma once

#include "store/GroupProps.h"
#include "store/SchemeMgr.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/options/GroupPropsGlobals.h"

#include <cstdint>
#include <string>

class FChoice;
class wxWindow;

// Every scheme's name in number order (item data: the number), then the none item,
// and selects the number's item (the none item when it names no scheme). The second
// form lists a working copy.
void FillSchemeChoice(FChoice& choice, SchemeUid uid);
void FillSchemeChoice(FChoice& choice, const SchemeSet& set, SchemeUid uid);

// The scheme dialog, with a scheme preselected (0: none). Its subsystem registers
// it; until then the command does nothing.
using SchemesDlgFn = void (*)(wxWindow* parent, SchemeUid preselected);
SchemesDlgFn SetSchemesDlg(SchemesDlgFn run);
bool HasSchemesDlg();
void RunSchemesDlg(wxWindow* parent, SchemeUid preselected);

// The menu command "folder schemes" (CM_FOLDERSCHEMES), served wherever the focus is.
class FolderSchemesCmdEvtHandler : public GlobalCmdEvtHandler {
public:
    static constexpr int CMD_FOLDER_SCHEMES = CM_FOLDERSCHEMES;
    FolderSchemesCmdEvtHandler();
};

// One run of the folder property dialog: owns the record it shows and applies it.
// A subclass builds the record and the title, then calls RunGroupPropsDlg.
class GroupPropsDlgRunner {
public:
    virtual ~GroupPropsDlgRunner() = default;
    // Called on Apply and on OK with the record as the dialog left it.
    virtual void Apply() = 0;

    GroupPropsBase& GetRecord() { return m_record; }

    // What the dialog needs besides the runner: the program-wide values the pages
    // edit beside the record (null: the dialog loads its own), the scheme shown (0
    // none), the title, the dialog mode (0 to 5), whether the training page shows,
    // the folder (0 none) and the parent window.
    struct Run {
        GroupPropsGlobals* globals = nullptr;
        SchemeUid scheme = 0;
        std::string title;
        int mode = 0;
        bool training = false;
        uint32_t folder = 0;
        wxWindow* parent = nullptr;
    };
    using DialogFn = bool (*)(GroupPropsDlgRunner& runner, const Run& run);
    // The property dialog registers itself; false (nothing shown) until it has.
    static DialogFn SetDialog(DialogFn dialog);
    // Whether the property dialog has registered itself.
    static bool HasDialog();
    // True when the user confirmed the dialog.
    bool RunGroupPropsDlg(const Run& run);

protected:
    GroupPropsBase m_record{true};
};
