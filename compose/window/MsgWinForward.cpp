// Forwarding stored messages into a composition: into an open window the user picks,
// or into a new forward window.
#include "articles/ArticleList.h"
#include "articles/ReplyServices.h"
#include "base/BitSet.h"
#include "compose/window/MsgWin.h"
#include "compose/window/MsgWinClient.h"
#include "compose/window/MsgWinMap.h"
#include "compose/window/PasteDialogs.h"

void MsgWinMap::ForwardMessages(ArticleList* list, const BitSet& rows)
{
    BitSetIterator it(rows);
    const int first = it.Next();
    if (!list || first == BitSetIterator::End)
        return;
    MsgWin* target = nullptr;
    if (!m_windows.empty()) {
        ForwardVerbatimDlg dialog;
        if (dialog.RunModal() != wxID_OK)
            return;
        target = dialog.GetChosen();
        if (target)
            m_lastChosen = target;
    }
    if (!target) {
        // Only a window the forward opened takes the messages: when none opened (a
        // question was cancelled), an older window must not receive them.
        const size_t count = m_windows.size();
        list->Reply(int32_t(first), REPLYKIND_FORWARD_ATTACHED);
        if (m_windows.size() <= count)
            return;
        target = LastWindow();
    }
    if (target && target->GetMsgClient())
        target->GetMsgClient()->AddForwardedMessages(list, rows);
}
