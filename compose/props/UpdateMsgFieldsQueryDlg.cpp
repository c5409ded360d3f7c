/*
 * Puts the question to the user and turns the button pressed into an UpdateAnswer. A static object
 * hands RunUpdateMsgFieldsQuery to SetUpdateQueryWindow at program start, so the dialog is reached
 * through that function pointer. RunUpdateMsgFieldsQuery builds the dialog on the stack and Run
 * shows it through the message-box hook. OnAnswer saves the radio choice before it ends the modal
 * loop with the button's id.
 */
#include "compose/props/UpdateMsgFieldsQueryDlg.h"

#include "base/ModalHook.h"
#include "settings/Params.h"
#include "ui/WxText.h"
#include "ui/resources/XmlHandlers.h"

namespace updatemsgfieldsquery {

const EnumItem kActions[] = {
    {UpdateMsgFieldsQueryDlg::ACTION_ASK, UpdateMsgFieldsQueryDlg::ID_ASK},
    {UpdateMsgFieldsQueryDlg::ACTION_NO, UpdateMsgFieldsQueryDlg::ID_ALWAYS_NO},
    {UpdateMsgFieldsQueryDlg::ACTION_YES, UpdateMsgFieldsQueryDlg::ID_ALWAYS_YES},
};
EnumRadioBoxXmlRegistrar<UpdateMsgFieldsQueryDlg::ACTION> g_actionRegistrar("EnumRadioBoxUpdateMsgFieldsAction",
                                                                          MakeEnumTable(kActions));

struct Registration {
    Registration() { SetUpdateQueryWindow(&RunUpdateMsgFieldsQuery); }
};
Registration g_registration;

} // namespace updatemsgfieldsquery

// The folder query and a value outside the enum share the PROPS layout, so the result is never
// null.
const char* UpdateMsgFieldsQueryDlg::LayoutOf(MessageProps::UpdateQuery query)
{
    switch (query) {
    case MessageProps::QUERY_FILING:
        return "DLG_UPDATEMSGFIELDSQUERY_SENTFLD";
    case MessageProps::QUERY_PERSONA:
        return "DLG_UPDATEMSGFIELDSQUERY_PERSONA";
    case MessageProps::QUERY_FOLDER:
        break;
    }
    return "DLG_UPDATEMSGFIELDSQUERY_PROPS";
}

UpdateMsgFieldsQueryDlg::UpdateMsgFieldsQueryDlg(wxWindow* parent, MessageProps::UpdateQuery query,
                                                 const std::string& text)
    : FDialog(parent, LayoutOf(query), kHelpId), m_text(text)
{
    SetControlTextLiteral(ID_TEXT, text);
    // The choice starts at Ask, so a plain Yes or No stores ACTION_ASK.
    if (auto* box = FindControlOf<EnumRadioBox<ACTION>>(ID_ACTION))
        box->SelectEnum(ACTION_ASK);
    Bind(wxEVT_BUTTON, &UpdateMsgFieldsQueryDlg::OnAnswer, this, ID_RESULT_YES);
    Bind(wxEVT_BUTTON, &UpdateMsgFieldsQueryDlg::OnAnswer, this, ID_RESULT_NO);
    // The list was put in after the layout loaded, so the window is measured again to fit it.
    if (wxSizer* sizer = GetSizer()) {
        Layout();
        sizer->Fit(this);
    }
}

int UpdateMsgFieldsQueryDlg::Run()
{
    MessageBoxRequest request;
    request.parent = GetParent();
    request.title = WxToAnsi(GetTitle());
    request.text = m_text;
    request.helpId = kHelpId;
    request.dialogName = GetLayoutName();
    // The qualified call runs wxDialog's own ShowModal, whatever a derived class overrides. The
    // lambda holds this, so it must not outlive the dialog.
    request.runDialog = [this] {
        PositionDialog();
        return wxDialog::ShowModal();
    };
    return RunModalThroughHook(request);
}

// Bound to Yes and No only, so a cancelled question stores nothing. The setting comes from the
// radio box and the answer from the button: Always Yes chosen with No pressed stores 2 and still
// answers No this time.
void UpdateMsgFieldsQueryDlg::OnAnswer(wxCommandEvent& event)
{
    if (auto* box = FindControlOf<EnumRadioBox<ACTION>>(ID_ACTION)) {
        SetParamInt(PRM_Message_UpdateFieldsAction, int32_t(box->GetSelectedEnum()));
        CommitParams();
    }
    EndModal(event.GetId());
}

MessageProps::UpdateAnswer RunUpdateMsgFieldsQuery(MessageProps::UpdateQuery query, const std::string& text)
{
    UpdateMsgFieldsQueryDlg dialog(nullptr, query, text);
    switch (dialog.Run()) {
    case ID_RESULT_YES:
        return MessageProps::UPDATE_YES;
    case ID_RESULT_NO:
        return MessageProps::UPDATE_NO;
    // Any other result, such as Cancel, counts as a cancel.
    default:
        return MessageProps::UPDATE_CANCEL;
    }
}
