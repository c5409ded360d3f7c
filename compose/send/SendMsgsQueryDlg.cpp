/*
 * Asks what to do with messages waiting to be sent and keeps the chosen action for the caller. The
 * constructor fills in the counts and choices and then sizes the window; TransferDataFromWindow
 * reads the choice back. A one-second timer runs alongside and, if automatic cancelling was asked
 * for, closes the dialog as cancelled after a set time.
 */
#include "compose/send/SendMsgsQueryDlg.h"

#include "articles/Article.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/WxText.h"

#include <string>

namespace sendmsgsquery {

// Pairs each action with the control ID of its radio item; the registrar below makes the table
// known under the name "SendMsgsAction".
const EnumItem kActions[] = {
    {SendMsgsQueryDlg::ACTION_SEND, SendMsgsQueryDlg::ID_SEND},
    {SendMsgsQueryDlg::ACTION_KEEP, SendMsgsQueryDlg::ID_KEEP},
    {SendMsgsQueryDlg::ACTION_UNQUEUE, SendMsgsQueryDlg::ID_UNQUEUE},
    {SendMsgsQueryDlg::ACTION_OPEN, SendMsgsQueryDlg::ID_OPEN},
    {SendMsgsQueryDlg::ACTION_DELETE, SendMsgsQueryDlg::ID_DELETE},
};
EnumRadioBoxXmlRegistrar<SendMsgsQueryDlg::ACTION> g_actionRegistrar("SendMsgsAction", MakeEnumTable(kActions));

constexpr uint32_t kDeleteForGood = 10677;
constexpr int kTimerInterval = 1000;

// The layout's text with the two counts in place of its first two "%d": the text is
// the layout's, but it is never used as a printf format.
std::string FillCounts(const std::string& text, int first, int second)
{
    // With counts 3 and 5, "%d mails, %d posts, %d" becomes "3 mails, 5 posts, %d"; a third
    // placeholder and any other percent sign stay as they are.
    std::string out;
    int filled = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && filled < 2) {
            out += std::to_string(filled++ == 0 ? first : second);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Deleting goes to the Trash when there is one and the Trash keeps any kind of
// deleted message.
bool DeletesIntoTrash()
{
    FolderMgrX* folders = GetFolderMgr();
    if (!folders || !folders->GetSpecialFolder(SFR_Trash))
        return false;
    for (ParamId id : {PRM_Trash_SaveGroupHeaders, PRM_Trash_SaveGroupMsgs, PRM_Trash_SaveFolderMsgs,
                       PRM_Trash_SaveOutboxMsgs})
        if (GetParamBool(id))
            return true;
    return false;
}

} // namespace sendmsgsquery

SendMsgsQueryDlg::SendMsgsQueryDlg(wxWindow* parent, int mailCount, int newsCount, bool autoCancel)
    : FDialog(parent, "DLG_SENDMSGSQUERY", kHelpId), WinTimer(sendmsgsquery::kTimerInterval),
      m_start(GetWinTimerStatics().Now()), m_mailCount(mailCount), m_newsCount(newsCount), m_autoCancel(autoCancel)
{
    // Filled before the layout is measured, because the counts and the delete label can change the
    // size needed.
    TransferDataToWindow();
    if (wxSizer* sizer = GetSizer()) {
        Layout();
        sizer->Fit(this);
    }
}

bool SendMsgsQueryDlg::TransferDataToWindow()
{
    SetControlText(ID_TEXT, sendmsgsquery::FillCounts(GetControlText(ID_TEXT), m_mailCount, m_newsCount));
    auto* box = FindControlOf<EnumRadioBox<ACTION>>(ID_ACTION);
    if (!box)
        return true;
    // Keeping the messages is preselected, so confirming without a choice neither sends nor
    // deletes.
    box->SelectEnum(ACTION_KEEP);
    int deleteItem = box->FindValue(ACTION_DELETE);
    if (deleteItem >= 0) {
        if (!sendmsgsquery::DeletesIntoTrash()) {
            FolderMgrX* folders = GetFolderMgr();
            std::string trash = folders ? folders->GetSpecialFolderName(SFR_Trash) : std::string();
            box->SetString(unsigned(deleteItem),
                           AnsiToWx(FormatMsg(sendmsgsquery::kDeleteForGood, trash.c_str())));
        }
        // Deleting is the lists' transfer to the Trash: without it the choice is grey.
        box->EnableValue(ACTION_DELETE, GetMessageTransfer() != nullptr);
    }
    return true;
}

bool SendMsgsQueryDlg::TransferDataFromWindow()
{
    // Without the radio box m_action keeps its earlier value.
    if (auto* box = FindControlOf<EnumRadioBox<ACTION>>(ID_ACTION))
        m_action = box->GetSelectedEnum();
    return true;
}

void SendMsgsQueryDlg::Notify(uint32_t now)
{
    if (!m_autoCancel || !IsModal())
        return;
    const uint32_t limit = uint32_t(GetParamInt(PRM_Timing_SendMsgsQueryTimeout)) * 1000u;
    // Unsigned subtraction stays right when the tick count wraps: from 4294967000 to 704 gives
    // 1000 ms. A timeout setting of 0 closes the dialog at the first tick.
    if (now - m_start >= limit)
        EndModal(ID_RESULT_CANCEL);
}
