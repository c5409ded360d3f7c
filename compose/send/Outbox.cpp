#include "compose/send/Outbox.h"

#include "articles/Article.h"
#include "articles/ArticleList.h"
#include "articles/folder/OutboxMgr.h"
#include "base/ModalHook.h"
#include "base/StartLog.h"
#include "browser/framework/Navigation.h"
#include "compose/send/MsgView.h"
#include "compose/send/OldOutbox.h"
#include "compose/send/SendMsgsQueryDlg.h"
#include "compose/send/SendTasks.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/app/AppCommands.h"
#include "shell/app/AppSteps.h"
#include "shell/app/ComposeService.h"
#include "store/FolderMgr.h"
#include "store/FolderOpsServices.h"
#include "tasks/TaskMgr.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/dialogs/TipDlg.h"

#include <memory>
#include <vector>
#include <wx/utils.h>

namespace outbox {

// The sending tasks', unless a test puts its own in place.
QueueSendFn& Handler()
{
    static QueueSendFn handler = &QueueSend;
    return handler;
}

constexpr int kServerGoneTip = 12501;
constexpr int kDeleteToTrash = 2;

// The outgoing mail server the stored message names is set up.
bool MailServerUsable(ArticleList& list, int32_t row)
{
    std::unique_ptr<Message> message = list.GetMessage(row);
    if (!message)
        return false;
    MsgPropsLine line;
    line.Parse(message->GetFields(), true);
    uint32_t server = SmtpServers::ServerForMessage(line.mailServer);
    return server != 0 && SmtpServerMgrX::HasServer(server);
}

std::vector<int32_t> RowsOf(const BitSet& set)
{
    std::vector<int32_t> rows;
    BitSetIterator it(set);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next())
        rows.push_back(row);
    return rows;
}

// What the user chose in the query; -1 to go on sending, else the result.
int RunQuery(ArticleList& list, const std::vector<int32_t>& rows, bool autoCancel)
{
    int mail = 0, news = 0;
    for (int32_t row : rows)
        ++(list.GetRow(row, false).mail ? mail : news);
    if (mail + news == 0)
        return ID_RESULT_NO;
    wxBell();
    SendMsgsQueryDlg dialog(nullptr, mail, news, autoCancel);
    if (dialog.RunModal() != ID_RESULT_OK)
        return ID_RESULT_CANCEL;
    switch (dialog.GetAction()) {
    case SendMsgsQueryDlg::ACTION_SEND:
        return -1;
    case SendMsgsQueryDlg::ACTION_UNQUEUE:
        list.ResetSent();
        return ID_RESULT_NO;
    case SendMsgsQueryDlg::ACTION_DELETE: {
        // Only the rows still queued: a task may have sent some while the user read.
        BitSet still = list.GetSelection();
        BitSet doomed;
        for (int32_t row : rows)
            if (still.Test(row))
                doomed.Set(row);
        FolderMgrX* folders = GetFolderMgr();
        MessageTransfer* transfer = GetMessageTransfer();
        if (transfer && folders && !doomed.IsEmpty())
            transfer->MoveMessages(list, doomed, folders->GetSpecialFolderKey(SFR_Trash), kDeleteToTrash, false,
                                   false, 0, nullptr);
        return ID_RESULT_NO;
    }
    case SendMsgsQueryDlg::ACTION_OPEN:
        ShowFolderInBrowser({}, list.GetFolder(), true, true);
        return ID_RESULT_CANCEL;
    default:
        return ID_RESULT_NO;
    }
}

// Action > Send Queued Messages and the toolbar's send button; Shift sends ahead.
class SendCmdEvtHandler : public GlobalCmdEvtHandler {
public:
    SendCmdEvtHandler()
    {
        Bind(
            wxEVT_MENU, [](wxCommandEvent&) { SendQueuedMessages(false, false, wxGetKeyState(WXK_SHIFT)); },
            CM_SENDMESSAGES);
        Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(GetOutboxMgr().HasQueued()); }, CM_SENDMESSAGES);
    }
};

void RegisterOutbox()
{
    // After the folder manager: the out-box is its Outbox folder's list.
    SetStartupHook(StartupStep::Outbox, [] {
        // The tasks report to the row's sending view (registered here rather than by a
        // static object, whose start the tasks' own statics could follow).
        SetSendingRowFactory([](Message* message, ArticleList* list, int32_t row) -> std::unique_ptr<SendingRow> {
            return std::make_unique<MsgView>(message, list, row);
        });
        try {
            GetOutboxMgr().Open();
        } catch (const std::exception& e) {
            // Without it nothing is queued or sent; the rest of the program runs.
            StartLog::Write(std::string("out-box: ") + e.what());
        }
        return 0;
    });
    SetShutdownHook(ShutdownStep::Outbox, [](const ExitOptions&) { GetOutboxMgr().Close(); });
    // An old store's out-box moves into folders while the folder list is converted.
    SetOldOutboxConverter([] { ConvertOldOutBox(HomePath()); });
    // Closing with messages queued asks what to do with them ([Confirm] SendOnClose).
    SetExitSendHook([] {
        if (!GetParamBool(PRM_Confirm_SendOnClose) || !GetOutboxMgr().HasQueued())
            return int(ID_RESULT_NO);
        return SendQueuedMessages(true, false, false);
    });
    // Third in the start-up order, with the composition.
    RegisterGlobalCmdHandlerMaker(3, []() -> GlobalCmdEvtHandler* { return new SendCmdEvtHandler; });
}

// The program links the compose folder whole, so this registers the steps in every
// program that has the out-box.
const bool g_registered = (RegisterOutbox(), true);

} // namespace outbox

QueueSendFn SetQueueSendHandler(QueueSendFn handler) { return std::exchange(outbox::Handler(), std::move(handler)); }

bool QueueSendRow(ArticleList& list, int32_t row, int priority)
{
    if (!outbox::Handler())
        return false;
    outbox::Handler()(list, row, priority);
    return true;
}

int SendQueuedMessages(bool query, bool autoCancel, bool priority)
{
    ArticleList* list = GetOutboxMgr().GetList();
    if (!list)
        return ID_RESULT_NO;
    std::vector<int32_t> rows = outbox::RowsOf(list->GetSelection());
    if (query) {
        int answer = outbox::RunQuery(*list, rows, autoCancel);
        if (answer >= 0)
            return answer;
    }

    std::vector<int32_t> toSend;
    bool mailChecked = false, tipShown = false;
    for (int32_t row : rows) {
        ArticleRow info = list->GetRow(row, false);
        if (info.mail || info.option2) {
            if (!mailChecked) {
                if (!CheckSmtpServers())
                    return ID_RESULT_CANCEL;
                mailChecked = true;
            }
            if (!outbox::MailServerUsable(*list, row)) {
                if (!tipShown)
                    ShowTip(outbox::kServerGoneTip);
                tipShown = true;
                continue;
            }
        }
        toSend.push_back(row);
    }
    if (toSend.empty())
        return ID_RESULT_NO;
    for (int32_t row : toSend)
        QueueSendRow(*list, row, priority ? kSendPriorityHigh : 0);
    return ID_RESULT_YES;
}

bool ComposeWithAttachments(const MsgFields& fields, const std::string& text, const std::vector<std::string>& paths)
{
    NewMessageRequest request;
    request.mail = true;
    request.recipient = fields.GetByName("To");
    request.subject = fields.GetByName("Subject");
    request.body = text;
    request.attachments = paths;
    return OpenNewMessage(request);
}
