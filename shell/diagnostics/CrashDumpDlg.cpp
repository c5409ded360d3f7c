/*
 * Offers the crash reports found in the data directory in a modal dialog and hands the user's
 * choice on. CheckCrashDumps collects the reports, builds the dialog only when there are some, and
 * runs it. The dialog keeps its own copy of the paths, shows just their file names, and on OK
 * passes the paths with the choice to ActOnCrashReports.
 */
#include "shell/diagnostics/CrashDumpDlg.h"

#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "shell/diagnostics/CrashReport.h"
#include "ui/resources/XmlHandlers.h"
#include "ui/WxText.h"

#include <wx/sizer.h>

namespace crashdlg {

constexpr int kHelpId = 20360;
constexpr uint32_t kTitleMsg = 20360;

const EnumItem kChoices[] = {{CrashDumpDlg::CHOICE_MAIL, CrashDumpDlg::ID_MAIL},
                             {CrashDumpDlg::CHOICE_LATER, CrashDumpDlg::ID_LATER},
                             {CrashDumpDlg::CHOICE_DELETE, CrashDumpDlg::ID_DELETE},
                             {CrashDumpDlg::CHOICE_HANDLED, CrashDumpDlg::ID_HANDLED}};
EnumRadioBoxXmlRegistrar<CrashDumpDlg::CHOICE> g_choiceRegistrar("EnumRadioBoxCrashDumpChoice",
                                                                 MakeEnumTable(kChoices));

} // namespace crashdlg

CrashDumpDlg::CrashDumpDlg(wxWindow* parent, const std::vector<std::string>& reports)
    : FDialog(parent, "DLG_CRASHDUMP", crashdlg::kHelpId), m_reports(reports)
{
    std::string title = Resources::GetString(crashdlg::kTitleMsg);
    if (!title.empty())
        SetTitle(AnsiToWx(title));
    // The box is absent when the resource lacks it or uses another class.
    if (auto* box = dynamic_cast<EnumRadioBox<CHOICE>*>(FindControl(ID_CHOICE)))
        box->SelectEnum(CHOICE_MAIL);
    std::string names;
    // Without a slash, npos + 1 is 0 and the whole path is shown.
    for (const std::string& path : m_reports)
        names += (names.empty() ? "" : "\n") + path.substr(path.find_last_of('/') + 1);
    SetControlTextLiteral(ID_FILES, names);
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

CrashDumpDlg::CHOICE CrashDumpDlg::GetChoice() const
{
    auto* box = dynamic_cast<EnumRadioBox<CHOICE>*>(const_cast<CrashDumpDlg*>(this)->FindControl(ID_CHOICE));
    // Falls back to the choice that changes nothing.
    return box ? box->GetSelectedEnum() : CHOICE_LATER;
}

int CrashDumpDlg::RunModal()
{
    int button = FDialog::RunModal();
    if (button == wxID_OK || button == ID_RESULT_OK)
        ActOnCrashReports(GetChoice(), m_reports);
    return button;
}

// True means the dialog was shown, whatever button closed it.
bool CheckCrashDumps()
{
    std::vector<std::string> reports = FindNewCrashReports(LocalStamp(10));
    if (reports.empty())
        return false;
    CrashDumpDlg dialog(nullptr, reports);
    dialog.RunModal();
    return true;
}
