/*
 * Lists property schemes in a choice control and opens the scheme and folder property dialogs
 * through two function pointers. Both pointers start null and are set when a dialog registers;
 * each setter returns the previous pointer so that a caller can restore it.
 */
#include "ui/store/SchemeUi.h"

#include "ui/controls/Controls.h"
#include "ui/WxText.h"

#include <wx/app.h>

namespace schemeui {
SchemesDlgFn g_schemesDlg = nullptr;
GroupPropsDlgRunner::DialogFn g_propsDlg = nullptr;
} // namespace schemeui

void FillSchemeChoice(FChoice& choice, const SchemeSet& set, SchemeUid uid)
{
    // Receives the position of the uid's item in the list. It is valid in the control too, which
    // is cleared first and then gets one item per list entry in the same order.
    size_t selected = 0;
    choice.Clear();
    for (const SchemeChoiceItem& item : SchemeChoiceItems(set, uid, selected)) {
        if (item.isNone)
            choice.AppendNoneItem();
        else
            choice.AppendWithData(item.text, item.uid);
    }
    choice.SetSelection(int(selected));
}

void FillSchemeChoice(FChoice& choice, SchemeUid uid) { FillSchemeChoice(choice, *g_schemeMgr.Get(), uid); }

SchemesDlgFn SetSchemesDlg(SchemesDlgFn run)
{
    SchemesDlgFn previous = schemeui::g_schemesDlg;
    schemeui::g_schemesDlg = run;
    return previous;
}

bool HasSchemesDlg() { return schemeui::g_schemesDlg != nullptr; }

void RunSchemesDlg(wxWindow* parent, SchemeUid preselected)
{
    if (schemeui::g_schemesDlg)
        schemeui::g_schemesDlg(parent, preselected);
}

FolderSchemesCmdEvtHandler::FolderSchemesCmdEvtHandler()
{
    // The top window is looked up when the command fires, so the handler can be created before
    // that window exists.
    Bind(wxEVT_MENU, [](wxCommandEvent&) { RunSchemesDlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, 0); },
         CMD_FOLDER_SCHEMES);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(HasSchemesDlg()); }, CMD_FOLDER_SCHEMES);
}

bool GroupPropsDlgRunner::HasDialog() { return schemeui::g_propsDlg != nullptr; }

GroupPropsDlgRunner::DialogFn GroupPropsDlgRunner::SetDialog(DialogFn dialog)
{
    DialogFn previous = schemeui::g_propsDlg;
    schemeui::g_propsDlg = dialog;
    return previous;
}

bool GroupPropsDlgRunner::RunGroupPropsDlg(const Run& run)
{
    // False means either no registered dialog or an unconfirmed one; HasDialog tells them apart.
    return schemeui::g_propsDlg && schemeui::g_propsDlg(*this, run);
}
