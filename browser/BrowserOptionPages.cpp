/*
 * Builds two Options pages, one for the folder pane and one for links, and registers a factory for
 * each. Binding tables handed to ConfigPanel tie most controls to settings, while each page adds
 * one value that its table does not hold: the hidden state of the All Folders desk, or the
 * download folder. That value sits in a member: LoadControls reads it, UpdateControls shows it,
 * CheckData takes it back from the control and SaveControls stores it. These four call the base
 * method first, so bound controls and the extra value stay in step.
 */
#include "browser/BrowserOptionPages.h"

#include "base/Format.h"
#include "browser/DeskMgr.h"
#include "browser/FolderChoosers.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlg.h"
#include "ui/options/OptionsDlg.h"

namespace browseroptionpages {

using namespace binding;

const ConfigPanelBinding kCabWin[] = {
    Radio(PRM_FolderPane_UnreadPosition, 7194),
    Radio(PRM_FolderPane_UnreadStyle, 7197),
    Radio(PRM_FolderPane_FolderUnreadStyle, 7200),
    End(),
};

const ConfigPanelBinding kUrl[] = {
    Check(PRM_URL_DblClkLaunches, 8163),
    Check(PRM_URL_CopyToClipboard, 8162),
    Choice(PRM_URL_AmbigiousAction, 8164),
    Radio(PRM_URL_SearchGroup, 8165),
    Check(PRM_URL_SearchServer, 8169, true),
    Check(PRM_URL_SearchServerPrompt, 8170),
    Check(PRM_URL_OpenNewBrowser, 8174),
    Check(PRM_URL_ForceOneWindow, 8175),
    End(),
};

const ConfigPageRegistrar g_rows[] = {
    {configrow::FOLDER_PANE, [](ConfigPageContext&) -> OptionsPanel* { return new CabWinPanel(); }},
    {configrow::URLS, [](ConfigPageContext&) -> OptionsPanel* { return new UrlPanel(); }},
};

} // namespace browseroptionpages

using namespace browseroptionpages;

// ---- CabWinPanel

CabWinPanel::CabWinPanel() : ConfigPanel("DLG_CONFIG_CABWIN", PAGE_ID, PAGE_ID, kCabWin) {}

void CabWinPanel::OnWindowCreated()
{
    // The layout's label names the desk with a placeholder; the label keeps its
    // mnemonic, the name is shown as it is.
    const std::string format = GetControlText(ID_HIDE_ALL_FOLDERS);
    // The label's own text serves as the format, so this works once per window: afterwards the
    // placeholder is gone.
    SetControlText(ID_HIDE_ALL_FOLDERS, Format(format.c_str(), EscapeAmpersands(GetAllFoldersDeskName()).c_str()));
}

void CabWinPanel::LoadControls()
{
    ConfigPanel::LoadControls();
    m_hideAllFolders = IsAllFoldersDeskHidden();
}

void CabWinPanel::SaveControls()
{
    ConfigPanel::SaveControls();
    SetHideAllFoldersDesk(m_hideAllFolders);
}

void CabWinPanel::UpdateControls()
{
    ConfigPanel::UpdateControls();
    SetCheck(ID_HIDE_ALL_FOLDERS, m_hideAllFolders);
}

bool CabWinPanel::CheckData()
{
    // When the base refuses its data, the member keeps its old value.
    if (!ConfigPanel::CheckData())
        return false;
    m_hideAllFolders = GetCheck(ID_HIDE_ALL_FOLDERS);
    return true;
}

// ---- UrlPanel

UrlPanel::UrlPanel() : ConfigPanel("DLG_CONFIG_URLS", PAGE_ID, PAGE_ID, kUrl)
{
    Bind(wxEVT_BUTTON, &UrlPanel::OnBrowse, this, ID_BROWSE);
}

void UrlPanel::OnWindowCreated()
{
    // The list needs the window's controls, so m_folders is null until this has run and the other
    // methods test it.
    m_folders = FolderList::InitFromDialog(GetWindow(), GetDialog(), ID_FOLDER, 0, true, false, false, false);
}

void UrlPanel::LoadControls()
{
    ConfigPanel::LoadControls();
    m_folder = GetFolderMgr()->GetSpecialFolder(SFR_Download);
}

void UrlPanel::SaveControls()
{
    ConfigPanel::SaveControls();
    GetFolderMgr()->SetSpecialFolder(SFR_Download, m_folder);
}

void UrlPanel::UpdateControls()
{
    ConfigPanel::UpdateControls();
    if (m_folders)
        m_folders->SetFolder(m_folder);
}

bool UrlPanel::CheckData()
{
    if (!ConfigPanel::CheckData())
        return false;
    // Without a window the folder stays as loaded, and SaveControls writes the same one back.
    if (m_folders && GetWindow())
        m_folder = m_folders->GetFolder();
    return true;
}

void UrlPanel::UpdateEnabling()
{
    // Check box 8169 governs these three; ID_FOLDER is cast because the braced list needs a single
    // type.
    for (int id : {8170, 8171, int(ID_FOLDER)})
        EnableControl(id, GetCheck(8169));
}

void UrlPanel::OnBrowse(wxCommandEvent&)
{
    if (m_folders)
        m_folders->Browse();
}
