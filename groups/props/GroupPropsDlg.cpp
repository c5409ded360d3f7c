/*
 * Assembles the folder property dialog and opens it for the default properties or for a runner's
 * record. A Setup describes each use; the shared base turns it into a tree of pages that all edit
 * one record and one globals object, and the derived classes differ in how they apply the result.
 * The defaults are edited in a working copy and stored on apply, while the runner form hands
 * applying to its runner. Hooks registered at program start let other modules open both forms.
 */
#include "groups/props/GroupPropsDlg.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "browser/framework/BrowserServices.h"
#include "groups/props/PropPages.h"
#include "groups/props/SchemesDlg.h"
#include "shell/app/AppCommands.h"
#include "shell/app/ProductTexts.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/Resources.h"
#include "ui/options/OptionsPanel.h"

#include <exception>
#include <wx/app.h>

namespace groupprops {

// The folders of these special roles are named on the page that stands in for
// training: the Inbox and the Junk folder.
constexpr int kInfoRoles[] = {0, 3};

wxWindow* MainWindow(wxWindow* parent) { return parent ? parent : wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

std::string TrainingInfoText()
{
    // Without a folder manager both names are empty and the text is still produced. The names are
    // held in local strings so that the c_str pointers stay valid during FormatMsg.
    FolderMgrX* folders = GetFolderMgr();
    std::string first = folders ? folders->GetSpecialFolderName(kInfoRoles[0]) : std::string();
    std::string second = folders ? folders->GetSpecialFolderName(kInfoRoles[1]) : std::string();
    return FormatMsg(GroupPropsDlgBase::MSG_TRAINING_INFO, first.c_str(), second.c_str());
}

bool RunRunnerDialog(GroupPropsDlgRunner& runner, const GroupPropsDlgRunner::Run& run)
{
    // Declared ahead of the dialog so that it outlives it, as the pages refer to the globals. It
    // is loaded just when the run brings no globals of its own; otherwise the caller's object is
    // edited directly.
    GroupPropsGlobals loaded;
    GroupPropsGlobals* globals = run.globals;
    if (!globals) {
        loaded.Load();
        globals = &loaded;
    }
    GroupPropsDlg dialog(runner, *globals, run);
    return dialog.RunModal() == wxID_OK;
}

// The default properties' command, wherever the focus is.
class DefGroupPropsCmdEvtHandler : public GlobalCmdEvtHandler {
public:
    DefGroupPropsCmdEvtHandler()
    {
        Bind(wxEVT_MENU, [](wxCommandEvent&) { RunDefaultGroupPropsDlg(std::string()); }, CM_DEFGROUPPROPS);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, CM_DEFGROUPPROPS);
    }
};

// The constructor runs while the program's static objects are being initialised. Their order
// across source files is not fixed, so code added here cannot count on another file's globals
// being ready.
struct Registration {
    Registration()
    {
        GroupPropsDlgRunner::SetDialog(&RunRunnerDialog);
        SchemesDlg::SetDefaultPropsDlg(
            [](wxWindow* parent, GroupPropsGlobals& globals) { RunDefaultGroupPropsDlgWith(globals, parent); });
        // In the place of the folder schemes' handler: both edit folder properties.
        RegisterGlobalCmdHandlerMaker(2, []() -> GlobalCmdEvtHandler* { return new DefGroupPropsCmdEvtHandler; });
        GetBrowserServices().runDefaultGroupProps = [](wxWindow* parent, const std::string& pages) {
            RunDefaultGroupPropsDlg(pages, parent);
        };
    }
} g_registration;

} // namespace groupprops

// ---- GroupPropsDlgBase

GroupPropsDlgBase::GroupPropsDlgBase(wxWindow* parent, const Setup& setup)
    : OptionsDlg(groupprops::MainWindow(parent), "DLG_GROUPPROP", setup.helpId, setup.stateParam,
                 setup.positionParam, setup.sizeParam, false, setup.firstPage),
      m_mode(setup.mode)
{
    SetTitle(wxString::FromUTF8(setup.title));
    // Dereferences setup.record and setup.globals, so both must be set. The pages are given
    // references to them, and the two objects therefore have to outlive the dialog.
    AddPages(setup);
}

GroupPropsDlgBase::~GroupPropsDlgBase() = default;

// Builds the tree from one record and one globals object, so a value written by one page is what
// the others read. Each category page is created before its children because they are added with
// it as their parent.
void GroupPropsDlgBase::AddPages(const Setup& s)
{
    GroupPropsBase& r = *s.record;
    GroupPropsGlobals& g = *s.globals;
    const bool d = s.defaults;
    auto top = [this](OptionsPanel* page) { AddPage(ITEM_NESTED, nullptr, page); };
    auto category = [this](int id, uint32_t text) {
        auto* page = new PelboOnlyPanel(id, id, text);
        AddPage(ITEM_CATEGORY, nullptr, page);
        return page;
    };
    auto under = [this](OptionsPanel* parent, OptionsPanel* page) { AddPage(ITEM_NESTED, parent, page); };

    top(new NameIconPanel(r, g, d, s.mode, s.folder));
    top(new NewsPlanPanel(r, g, d, s.mode));

    OptionsPanel* receiving = category(CAT_RECEIVING, CAT_RECEIVING_TEXT);
    // The branch keeps a training entry under the receiving category in either case: the editable
    // page, or a text page naming the two special folders when the run does not offer training.
    if (s.training)
        under(receiving, new TrainingPanel(r, g, d, IsScheme(s.mode)));
    else
        under(receiving, new PelboOnlyPanel(d ? HELP_TRAINING_INFO_DEFAULTS : HELP_TRAINING_INFO, PAGE_TRAINING_INFO,
                                            groupprops::TrainingInfoText()));
    under(receiving, new HTMLPanel(r, g, d));
    under(receiving, new RetrievePanel(r, g, d));
    under(receiving, new MarkReadPanel(r, g, d));
    under(receiving, new FiltersPanel(r, g, d));
    under(receiving, new XpostPanel(r, g, d));
    under(receiving, new ReceiveFilePanel(r, g, d));
    under(receiving, new SaveAttachPanel(r, g, d));
    under(receiving, new AttachPanel(r, g, d));
    under(receiving, new GrpNzbPanel(r, g, d));

    OptionsPanel* purging = category(CAT_PURGING, CAT_PURGING_TEXT);
    under(purging, new PurgePanel(r, g, d));
    under(purging, new PurgeWhenPanel(r, g, d));

    OptionsPanel* sending = category(CAT_SENDING, CAT_SENDING_TEXT);
    under(sending, new GrpPersonasPanel(r, g, d, s.mode));
    under(sending, new IntrosPanel(r, g, d));
    under(sending, new PostFilingPanel(r, g, d));
    under(sending, new MsgFieldsPanel(r, g, d, s.mode));
    // The same page class is added twice, and the last argument tells the two apart.
    under(sending, new SendFilePanel(r, g, d, true));
    under(sending, new SendFilePanel(r, g, d, false));
    under(sending, new PostUsenetPanel(r, g, d));

    top(new LocalePanel(r, g, d));
    top(new MsgViewPanel(r, g, d));
    top(new DisplayPanel(r, g, d));
}

// ---- DefGroupPropsDlg

namespace groupprops {

// Scheme and folder keep their initial 0, since the defaults belong to neither. Separate state,
// position and size parameters keep this dialog's layout apart from that of the runner's dialog.
GroupPropsDlgBase::Setup DefaultsSetup(GroupPropsBase& record, GroupPropsGlobals& globals,
                                       const std::string& firstPage)
{
    GroupPropsDlgBase::Setup s;
    s.record = &record;
    s.globals = &globals;
    s.firstPage = firstPage;
    s.defaults = true;
    s.mode = 0;
    s.training = true;
    s.title = Resources::GetString(DefGroupPropsDlg::TITLE_ID);
    s.helpId = DefGroupPropsDlg::HELP_ID;
    s.stateParam = PRM_View_DefGroupPropState;
    s.positionParam = PRM_View_DefGroupPropsPosition;
    s.sizeParam = PRM_View_DefGroupPropsSize;
    return s;
}

// The defaults flag keeps its initial false, which makes the pages use their folder or scheme
// form. The first page stays empty, so the dialog opens in its saved state.
GroupPropsDlgBase::Setup RunnerSetup(GroupPropsDlgRunner& runner, GroupPropsGlobals& globals,
                                     const GroupPropsDlgRunner::Run& run)
{
    GroupPropsDlgBase::Setup s;
    s.record = &runner.GetRecord();
    s.globals = &globals;
    s.scheme = run.scheme;
    s.mode = run.mode;
    s.training = run.training;
    s.folder = run.folder;
    s.title = run.title;
    s.helpId = GroupPropsDlg::HELP_ID;
    s.stateParam = PRM_View_GroupPropState;
    s.positionParam = PRM_View_GroupPropsPosition;
    s.sizeParam = PRM_View_GroupPropsSize;
    return s;
}

} // namespace groupprops

DefGroupPropsDlg::DefGroupPropsDlg(wxWindow* parent, GroupPropsBase& record, GroupPropsGlobals& globals,
                                   const std::string& firstPage)
    : GroupPropsDlgBase(parent, groupprops::DefaultsSetup(record, globals, firstPage)), m_record(record),
      m_globals(globals)
{
}

void DefGroupPropsDlg::ApplyChanges()
{
    // The pages read some globals against the defaults ("not set" values), so the
    // globals are in place before the record is announced.
    m_globals.Save();
    try {
        // A failure here is shown to the user instead of leaving the handler. The globals were
        // saved before this point and stay saved.
        SetDefaultGroupProps(m_record);
    } catch (const std::exception& error) {
        ShowExceptionMessage(error);
    }
}

// ---- GroupPropsDlg

GroupPropsDlg::GroupPropsDlg(GroupPropsDlgRunner& runner, GroupPropsGlobals& globals,
                             const GroupPropsDlgRunner::Run& run)
    : GroupPropsDlgBase(run.parent, groupprops::RunnerSetup(runner, globals, run)), m_runner(runner)
{
    // Modes 0 and 1 keep the button. In mode 4, for instance, a scheme is edited and the button is
    // hidden and disabled; a layout without one is left alone.
    if (!ApplyAvailable(run.mode)) {
        if (wxWindow* apply = FindWindow(ID_APPLY)) {
            apply->Hide();
            apply->Disable();
        }
    }
}

void GroupPropsDlg::ApplyChanges()
{
    try {
        // What the pages wrote is already in the runner's own record, since RunnerSetup passed its
        // address, so nothing has to be handed over here.
        m_runner.Apply();
    } catch (const std::exception& error) {
        ShowExceptionMessage(error);
    }
}

// ---- entry points

bool RunDefaultGroupPropsDlg(const std::string& firstPage, wxWindow* parent)
{
    GroupPropsGlobals globals;
    globals.Load();
    return RunDefaultGroupPropsDlgWith(firstPage, globals, parent);
}

bool RunDefaultGroupPropsDlgWith(const std::string& firstPage, GroupPropsGlobals& globals, wxWindow* parent)
{
    // The pages edit this copy, and the program's defaults change when ApplyChanges passes it to
    // SetDefaultGroupProps. It is declared before the dialog because the dialog holds a reference
    // to it.
    GroupPropsBase working(true);
    g_defGroupProps->Get(working);
    DefGroupPropsDlg dialog(parent, working, globals, firstPage);
    return dialog.RunModal() == wxID_OK;
}

bool RunDefaultGroupPropsDlgWith(GroupPropsGlobals& globals, wxWindow* parent)
{
    return RunDefaultGroupPropsDlgWith(std::string(), globals, parent);
}

void NotifyGroupPropsApplied(bool saveFolderList)
{
    if (saveFolderList)
        if (FolderMgrX* folders = GetFolderMgr())
            folders->SaveFolders();
    // The folder list is saved before the listeners are told. Both notices are marked first and go
    // out with one commit, whereas ApplyFolderRows marks its notice and leaves the commit to
    // others.
    MarkParamModified(PRM_Notify_MenusAndToolbars);
    MarkParamModified(PRM_Notify_FolderProperties);
    CommitParams();
}
