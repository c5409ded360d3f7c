// The toolbar options page inside the options dialog: moving commands between the
// lists, separators, the order, reset, switching toolbars, and what OK and Cancel
// leave in the settings.
#include "shell/frame/ToolbarPanel.h"
#include "settings/Params.h"
#include "shell/frame/DynamicMenu.h"
#include "shell/frame/Toolbars.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/Resources.h"
#include "ui/options/OptionsTreeDlg.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

const ParamId kPanelToolbarParams[] = {PRM_Toolbars_Browser,      PRM_Toolbars_Composition, PRM_Toolbars_UsenetFilters,
                                       PRM_Toolbars_EmailFilters, PRM_Toolbars_Log,         PRM_Toolbars_TaskMonitor};

class ToolbarPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        for (ParamId id : kPanelToolbarParams)
            m_saved.push_back(GetParamString(id));
        for (ParamId id : {PRM_View_OptionsState, PRM_View_OptionsPosition, PRM_View_OptionsSize})
            m_dialogSaved.push_back(GetParamString(id));
        SetParamString(PRM_Toolbars_Browser, "ognhiseg,s,osat");
        SetParamString(PRM_Toolbars_Composition, "msn");
        g_toolbarMgr.Destroy();
        dialog = new OptionsDlg(nullptr, "DLG_CONFIG", 10407, PRM_View_OptionsState, PRM_View_OptionsPosition,
                                PRM_View_OptionsSize, false, std::string());
        page = static_cast<ToolbarPanel*>(g_toolbarMgr->CreateOptionsPage());
        dialog->AddPage(OptionsDlg::ITEM_TOP, nullptr, page);
    }
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        g_toolbarMgr.Destroy();
        for (size_t i = 0; i < m_saved.size(); ++i)
            SetParamString(kPanelToolbarParams[i], m_saved[i]);
        const ParamId dialogParams[] = {PRM_View_OptionsState, PRM_View_OptionsPosition, PRM_View_OptionsSize};
        for (size_t i = 0; i < m_dialogSaved.size(); ++i)
            SetParamString(dialogParams[i], m_dialogSaved[i]);
    }

    // Runs the dialog; the script runs inside it and ends it with Cancel unless it
    // pressed OK itself.
    int Run(std::function<void()> script)
    {
        dialog->CallAfter([this, script] {
            script();
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        return dialog->RunModal();
    }
    CmdListBox* List(int id) const { return page->FindControlOf<CmdListBox>(id); }
    void Click(int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        wxWindow* control = dialog->FindWindow(id);
        click.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(click);
    }
    void ChooseToolbar(int index)
    {
        auto* choice = page->FindControlOf<FChoice>(ToolbarPanel::ID_TOOLBAR);
        choice->SetSelection(index);
        wxCommandEvent changed(wxEVT_CHOICE, ToolbarPanel::ID_TOOLBAR);
        changed.SetEventObject(choice);
        changed.SetInt(index);
        choice->GetEventHandler()->ProcessEvent(changed);
    }
    // The buttons list as row texts ("" for the end item).
    std::vector<std::string> Buttons() const
    {
        std::vector<std::string> texts;
        CmdListBox* list = List(ToolbarPanel::ID_BUTTONS);
        for (int n = 0; n < int(list->GetCount()); ++n)
            texts.push_back(list->GetItemText(n));
        return texts;
    }
    std::string Text(int id) const
    {
        return ToolbarPanel::RowText(*g_toolbarMgr->FindCommand(id));
    }
    std::string Separator() const { return ToolbarPanel::RowText(GetToolbarCommands()[0]); }
    bool Enabled(int id) const { return dialog->FindWindow(id)->IsEnabled(); }

    OptionsDlg* dialog = nullptr;
    ToolbarPanel* page = nullptr;
    std::vector<std::string> m_saved;
    std::vector<std::string> m_dialogSaved;
};

} // namespace

TEST_F(ToolbarPanelTest, AddRemoveSeparatorsAndOrder)
{
    Run([&] {
        CmdListBox* available = List(ToolbarPanel::ID_AVAILABLE);
        CmdListBox* buttons = List(ToolbarPanel::ID_BUTTONS);
        ASSERT_TRUE(available && buttons);
        EXPECT_EQ(Buttons(),
                  (std::vector<std::string>{Text(CM_TOOLSRETRIEVENEWARTICLES), Separator(), Text(CM_STOP), ""}));
        // A command on the toolbar is not offered; one the browse kind cannot hold
        // neither.
        EXPECT_EQ(available->FindItem(Text(CM_TOOLSRETRIEVENEWARTICLES)), wxNOT_FOUND);
        EXPECT_EQ(available->FindItem(Text(CM_EDITCUT)), wxNOT_FOUND); // cut: composition only
        EXPECT_NE(available->FindItem(Text(CM_ARTICLEREPLY)), wxNOT_FOUND);
        const unsigned offered = available->GetCount();

        // Adding with the end item selected appends and keeps the end item selected.
        buttons->SetSelection(3);
        available->SetSelection(available->FindItem(Text(CM_ARTICLEREPLY)));
        Click(ToolbarPanel::ID_ADD);
        EXPECT_EQ(Buttons(), (std::vector<std::string>{Text(CM_TOOLSRETRIEVENEWARTICLES), Separator(), Text(CM_STOP),
                                                       Text(CM_ARTICLEREPLY), ""}));
        EXPECT_EQ(buttons->GetSelection(), 4);
        EXPECT_EQ(available->GetCount(), offered - 1);
        EXPECT_FALSE(Enabled(ToolbarPanel::ID_REMOVE)) << "the end item is no button";
        EXPECT_FALSE(Enabled(ToolbarPanel::ID_MOVE_DOWN));

        // Removing the last button selects the one before it; the command is offered
        // again at the end of the list, selected.
        buttons->SetSelection(3);
        Click(ToolbarPanel::ID_REMOVE);
        EXPECT_EQ(buttons->GetSelection(), 2);
        EXPECT_EQ(available->GetCount(), offered);
        EXPECT_EQ(available->GetSelection(), int(offered) - 1);
        EXPECT_EQ(available->GetItemText(available->GetSelection()), Text(CM_ARTICLEREPLY));
        EXPECT_EQ(page->GetControlText(ToolbarPanel::ID_AVAILABLE_HELP), GetCommandText(CM_ARTICLEREPLY, false));

        // Removing a separator offers nothing.
        buttons->SetSelection(1);
        Click(ToolbarPanel::ID_REMOVE);
        EXPECT_EQ(available->GetCount(), offered);
        EXPECT_EQ(Buttons(), (std::vector<std::string>{Text(CM_TOOLSRETRIEVENEWARTICLES), Text(CM_STOP), ""}));

        // A separator goes before the selection; moving keeps the moved one selected.
        buttons->SetSelection(0);
        Click(ToolbarPanel::ID_SEPARATOR);
        EXPECT_EQ(Buttons(),
                  (std::vector<std::string>{Separator(), Text(CM_TOOLSRETRIEVENEWARTICLES), Text(CM_STOP), ""}));
        EXPECT_EQ(buttons->GetSelection(), 1);
        Click(ToolbarPanel::ID_MOVE_DOWN);
        EXPECT_EQ(Buttons(),
                  (std::vector<std::string>{Separator(), Text(CM_STOP), Text(CM_TOOLSRETRIEVENEWARTICLES), ""}));
        EXPECT_EQ(buttons->GetSelection(), 2);
        EXPECT_FALSE(Enabled(ToolbarPanel::ID_MOVE_DOWN)) << "the last button goes no further down";
        EXPECT_TRUE(Enabled(ToolbarPanel::ID_MOVE_UP));
        Click(ToolbarPanel::ID_MOVE_UP);
        Click(ToolbarPanel::ID_MOVE_UP);
        EXPECT_EQ(Buttons(),
                  (std::vector<std::string>{Text(CM_TOOLSRETRIEVENEWARTICLES), Separator(), Text(CM_STOP), ""}));
        EXPECT_EQ(buttons->GetSelection(), 0);
        EXPECT_FALSE(Enabled(ToolbarPanel::ID_MOVE_UP));
        EXPECT_EQ(page->GetControlText(ToolbarPanel::ID_BUTTON_HELP),
                  GetCommandText(CM_TOOLSRETRIEVENEWARTICLES, false));
    });
    // Cancelled: the stored toolbar is as it was.
    EXPECT_EQ(GetParamString(PRM_Toolbars_Browser), "ognhiseg,s,osat");
}

TEST_F(ToolbarPanelTest, SwitchingToolbarsKeepsEachOnesEdits)
{
    int result = Run([&] {
        CmdListBox* buttons = List(ToolbarPanel::ID_BUTTONS);
        CmdListBox* available = List(ToolbarPanel::ID_AVAILABLE);
        buttons->SetSelection(2);
        available->SetSelection(5);
        ChooseToolbar(1);  // composition
        EXPECT_EQ(Buttons(), (std::vector<std::string>{Text(CM_ARTICLESENDNOW), ""}));
        EXPECT_NE(available->FindItem(Text(CM_EDITCUT)), wxNOT_FOUND);
        Click(ToolbarPanel::ID_RESET);
        EXPECT_EQ(buttons->GetCount(), 30u);  // the default's 29 and the end item
        EXPECT_EQ(buttons->GetSelection(), 0);
        ChooseToolbar(0);
        EXPECT_EQ(Buttons(),
                  (std::vector<std::string>{Text(CM_TOOLSRETRIEVENEWARTICLES), Separator(), Text(CM_STOP), ""}));
        EXPECT_EQ(buttons->GetSelection(), 2);
        EXPECT_EQ(available->GetSelection(), 5);
        Click(wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // OK stores every toolbar's codes: the reset one its default.
    EXPECT_EQ(GetParamString(PRM_Toolbars_Browser), "ognhiseg,s,osat");
    const std::string compose = GetParamString(PRM_Toolbars_Composition);
    EXPECT_EQ(compose.rfind("msn,msl,s,ms,mc,s,ecut,", 0), 0u) << compose;
    EXPECT_EQ(g_toolbarMgr->GetDescriptor(1).buttons.size(), 29u);
}

TEST_F(ToolbarPanelTest, ScreenshotOfThePage)
{
    SetParamString(PRM_Toolbars_Browser, "*");
    g_toolbarMgr.Destroy();
    Run([&] {
        List(ToolbarPanel::ID_BUTTONS)->SetSelection(3);
        List(ToolbarPanel::ID_AVAILABLE)->SetSelection(0);
        wxCommandEvent selected(wxEVT_LISTBOX, ToolbarPanel::ID_BUTTONS);
        page->ProcessEvent(selected);
        EXPECT_FALSE(page->GetControlText(ToolbarPanel::ID_BUTTON_HELP).empty());
        uitest::Pump(100);
        uitest::Screenshot(dialog, "ToolbarOptionsPage");
    });
}
