// Driving a wizard of the accounts folder as a user does: its Next and Back buttons,
// the page it shows and the radio boxes on it.
#pragma once

#include "tests/ui/UiTestSupport.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"
#include "ui/options/WizardDlg.h"

#include <gtest/gtest.h>
#include <wx/event.h>

namespace wizardtest {

// A fixture's base: the steps as static members, so that test bodies call them by name.
struct WizardSteps {
    static void Next(WizardDlg& wizard) { uitest::ClickIn(&wizard, WizardDlg::ID_NEXT); }
    static void Back(WizardDlg& wizard) { uitest::ClickIn(&wizard, WizardDlg::ID_BACK); }
    static int PageOf(WizardDlg& wizard) { return wizard.GetCurrentPage()->GetPageId(); }
    static OptionsPanel& Page(WizardDlg& wizard) { return *wizard.GetCurrentPage(); }
    // A radio box's choice as the user makes it: the selection, then its notice.
    static void Choose(OptionsPanel& page, int id, int value)
    {
        auto* box = FRadioBox::Find(page.GetWindow(), id);
        ASSERT_NE(box, nullptr) << id;
        box->SelectValue(value);
        wxCommandEvent changed(wxEVT_RADIOBOX, id);
        changed.SetEventObject(box);
        box->ProcessWindowEvent(changed);
    }
};

} // namespace wizardtest
