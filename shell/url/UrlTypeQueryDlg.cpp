/*
 * Puts the question about a bare address to the user and turns the answer into a number.
 * AskAmbiguous runs the dialog modally; the constructor fills it in and binds both buttons to
 * OnAnswer, which records the answer in m_result, saves the radio choice and ends the dialog. The
 * registrars tie the enum tables to control names, and the constructor and OnAnswer look the radio
 * box up by the same enum type.
 */
#include "shell/url/UrlTypeQueryDlg.h"

#include "base/TextFit.h"
#include "settings/Params.h"
#include "shell/frame/MainWin.h"
#include "shell/url/UrlMgr.h"
#include "ui/controls/NumEdit.h"
#include "ui/resources/XmlHandlers.h"

#include <wx/button.h>

namespace urltypequery {

const EnumItem kFuture[] = {{UrlMgrX::Ask, UrlTypeQueryDlg::ID_ASK},
                            {UrlMgrX::Mail, UrlTypeQueryDlg::ID_ALWAYS_MAIL},
                            {UrlMgrX::News, UrlTypeQueryDlg::ID_ALWAYS_NEWS},
                            {UrlMgrX::Guess, UrlTypeQueryDlg::ID_GUESS}};
const EnumItem kModes[] = {{UrlMgrX::SystemDefault, 8140}, {UrlMgrX::Application, 8141}, {UrlMgrX::Internal, 8142}};
const EnumItem kDdeMethods[] = {{UrlMgrX::Execute, 10718}, {UrlMgrX::Request, 10719}};

EnumRadioBoxXmlRegistrar<UrlMgrX::AMBIGUOUSURLACTION> g_future("EnumRadioBoxUrlFutureAction", MakeEnumTable(kFuture));
EnumRadioBoxXmlRegistrar<UrlMgrX::MODE> g_modes("EnumRadioBoxUrlMode", MakeEnumTable(kModes));
EnumChoiceXmlRegistrar<UrlMgrX::DDEMETHOD> g_ddeMethods("EnumChoiceDdeMethod", MakeEnumTable(kDdeMethods));

} // namespace urltypequery

namespace urlmgr {

int AskAmbiguous(const std::string& text, bool messageId)
{
    UrlTypeQueryDlg dialog(PelboMainWinX::Get(), text, messageId);
    const int ended = dialog.ShowModal();
    // OnAnswer ends the dialog with 5100, which names no button, so its answer is read from the
    // dialog and not from the return value.
    if (dialog.GetResult())
        return dialog.GetResult();
    // A run answered through the message-box hook ends with the button's id.
    return ended == UrlTypeQueryDlg::ID_MAIL ? 1 : ended == UrlTypeQueryDlg::ID_NEWS ? 2 : 0;
}

} // namespace urlmgr

UrlTypeQueryDlg::UrlTypeQueryDlg(wxWindow* parent, const std::string& text, bool messageId)
    : FDialog(parent, "DLG_URLTYPEQUERY", kHelpId)
{
    SetControlTextFitted(ID_TEXT, text, FIT_End);
    if (auto* box = FindControlOf<EnumRadioBox<UrlMgrX::AMBIGUOUSURLACTION>>(ID_FUTURE))
        box->SelectEnum(UrlMgrX::Ask);
    if (wxWindow* button = FindWindow(messageId ? ID_NEWS : ID_MAIL)) {
        SetDefaultItem(button);
        button->SetFocus();
    }
    Bind(wxEVT_BUTTON, &UrlTypeQueryDlg::OnAnswer, this, ID_MAIL);
    Bind(wxEVT_BUTTON, &UrlTypeQueryDlg::OnAnswer, this, ID_NEWS);
    if (wxSizer* sizer = GetSizer()) {
        Layout();
        sizer->Fit(this);
    }
}

void UrlTypeQueryDlg::OnAnswer(wxCommandEvent& event)
{
    m_result = event.GetId() == ID_MAIL ? 1 : 2;
    // The radio choice is saved whichever button was pressed; while it stays on Ask, nothing is
    // settled for the next address. Closing the dialog without an answer never gets here.
    if (auto* box = FindControlOf<EnumRadioBox<UrlMgrX::AMBIGUOUSURLACTION>>(ID_FUTURE)) {
        SetParamInt(PRM_URL_AmbigiousAction, int32_t(box->GetSelectedEnum()));
        CommitParams();
    }
    EndModal(5100);
}
