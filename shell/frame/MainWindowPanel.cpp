/*
 * Loads, shows, checks and stores the main window's options, and registers this page and the
 * toolbar's with the dialog. Rows of kTable tie parameters to controls, while the language travels
 * separately through m_language: LoadControls reads it, UpdateControls selects it, CheckData takes
 * the selection back and SaveControls stores it. A newly picked language is therefore saved only
 * if CheckData has run before SaveControls.
 */
#include "shell/frame/MainWindowPanel.h"

#include "shell/app/ProductTexts.h"
#include "shell/frame/ToolbarPanel.h"
#include "ui/controls/Panel.h"
#include "ui/controls/UILangChoice.h"
#include "ui/options/ConfigDlg.h"
#include "ui/resources/XmlHandlers.h"

namespace mainwindowpanel {

using namespace binding;

// The Int rows carry their limits: 10 to 1000 for the toolbar size, 0 to 32767 for the scroll
// margin.
const ConfigPanelBinding kTable[] = {
    Edit(PRM_View_Title, MainWindowPanel::ID_TITLE, 200),
    Check(PRM_View_ShowToolBar, MainWindowPanel::ID_TOOLBAR, true),
    Check(PRM_View_ShowTabs, 7132),
    Check(PRM_View_ShowStatusBar, 7131),
    Check(PRM_Folders_UseForwardSlash, 7168),
    Check(PRM_View_MomMode, 7169),
    Check(PRM_View_DisableScrollLock, 7170),
    Int(PRM_View_ToolBarSize, 7150, 10, 1000),
    Int(PRM_Browser_ScrollMargin, 7133, 0, 32767),
    Check(PRM_View_ShowStatusBarHelp, 7155),
    Radio(PRM_View_RestoreWindows, MainWindowPanel::ID_RESTORE, true),
    Check(PRM_View_ReturnToMessage, 7142),
    Check(PRM_View_UseDefaultPositions, 7143),
    End(),
};

// The title the window shows when none is set.
std::string ProductTitle() { return GetProductName(false, false); }

const ConfigPageRegistrar g_rows[] = {
    {configrow::MAIN_WINDOW, [](ConfigPageContext&) -> OptionsPanel* { return new MainWindowPanel(); }},
    {configrow::TOOLBAR, [](ConfigPageContext&) -> OptionsPanel* { return new ToolbarPanel(); }},
};

} // namespace mainwindowpanel

using namespace mainwindowpanel;

MainWindowPanel::MainWindowPanel() : ConfigPanel("DLG_CONFIG_MAINWINDOW", PAGE_ID, PAGE_ID, kTable) {}

void MainWindowPanel::LoadControls()
{
    ConfigPanel::LoadControls();
    m_language = GetParamString(PRM_View_UILanguage);
}

void MainWindowPanel::SaveControls()
{
    // The product's own name is no title of the user's: the window keeps following
    // it. Cleared before the table stores it, so that the title is written once.
    if (GetStringValue(ID_TITLE) == ProductTitle())
        SetStringValue(ID_TITLE, "");
    ConfigPanel::SaveControls();
    SetParamString(PRM_View_UILanguage, m_language);
}

void MainWindowPanel::UpdateControls()
{
    ConfigPanel::UpdateControls();
    // An empty title is shown as the product's name; SaveControls turns that name back into an
    // empty one, so opening and saving the page does not fix the title.
    if (GetControlText(ID_TITLE).empty())
        SetControlText(ID_TITLE, ProductTitle());
    if (UILangChoice* choice = UILangChoice::Find(GetWindow(), ID_LANGUAGE))
        choice->SelectLanguage(m_language);
    UpdateEnabling();
}

bool MainWindowPanel::CheckData()
{
    // A failed check returns before m_language is touched.
    if (!ConfigPanel::CheckData())
        return false;
    UILangChoice* choice = UILangChoice::Find(GetWindow(), ID_LANGUAGE);
    m_language = choice ? choice->GetSelectedLanguage() : std::string();
    return true;
}

void MainWindowPanel::UpdateEnabling()
{
    for (int id : {7149, 7150, 7151})
        EnableControl(id, GetCheck(ID_TOOLBAR));
    auto* restore = FindControlOf<FRadioBox>(ID_RESTORE);
    // Returning to the message can be chosen only while the restore box has value 0; without the
    // box the control is disabled.
    EnableControl(7142, restore && restore->GetSelectedValue() == 0);
}
