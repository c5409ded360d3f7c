// The message list's replies, follow-ups, forwards and cancels: which operation of
// the list each command runs for the current message, and when it is enabled.
#include "articles/ArticleList.h"
#include "articles/ReplyServices.h"
#include "base/UiStrings.h"
#include "browser/list/ArticleListPane.h"
#include "content/MsgProps.h"
#include "ui/WxText.h"

#include <wx/utils.h>

namespace listpanereply {

constexpr uint32_t kFollowUpText = 12225;
constexpr uint32_t kReplyText = 12226;
constexpr uint32_t kPlainReplyText = 12250;

bool ShiftKeyHeld() { return wxGetKeyState(WXK_SHIFT); }

} // namespace listpanereply

// OnReply reads the Shift key through this pointer, so another function can take the keyboard's
// place; it is called without a null test and must point at a function.
bool (*ArticleListPane::s_shiftHeld)() = &listpanereply::ShiftKeyHeld;

namespace listpanereply {

// The list and the current message when exactly one row is chosen and the
// composition can open a window.
bool SingleCurrent(ListCommandTargets& targets, ArticleRow& row, bool withHeader = false)
{
    // The tests run left to right, so row is fetched only once the list, the composition service
    // and a single selection are there; callers read row only after a true result.
    return targets.GetArticleList() && GetReplyServices().openComposition && targets.HasSingleSelection() &&
           targets.GetCurrentRowData(row, withHeader);
}

void RunReply(ListCommandTargets& targets, int kind)
{
    if (ArticleList* list = targets.GetArticleList())
        list->Reply(targets.CurrentPosition(), kind);
}

} // namespace listpanereply

// The kind of message decides the operation: mail gets a reply, or with Shift a reply to all,
// while any other article gets a follow-up and Shift is not read.
void ArticleListPane::OnReply(wxCommandEvent&)
{
    ArticleRow row;
    if (!listpanereply::SingleCurrent(*m_targets, row))
        return;
    if (row.mail)
        listpanereply::RunReply(*m_targets, s_shiftHeld() ? REPLYKIND_REPLY_ALL : REPLYKIND_REPLY);
    else
        m_view->GetArticleList()->FollowUp(m_targets->CurrentPosition());
}

// Uses the same test as OnReply, so the command is enabled when that would act. Without a single
// current message the plain label is chosen before row.mail is read.
void ArticleListPane::OnUpdateReply(wxUpdateUIEvent& event)
{
    ArticleRow row;
    const bool single = listpanereply::SingleCurrent(*m_targets, row);
    event.Enable(single);
    const uint32_t text = !single ? listpanereply::kPlainReplyText
                          : row.mail ? listpanereply::kReplyText
                                     : listpanereply::kFollowUpText;
    event.SetText(AnsiToWx(Resources::GetString(text)));
}

// Unlike OnReply, this ignores Shift and never starts a follow-up: mail is replied to all, other
// articles get REPLYKIND_REPLY.
void ArticleListPane::OnReplyDefault(wxCommandEvent&)
{
    ArticleRow row;
    if (listpanereply::SingleCurrent(*m_targets, row))
        listpanereply::RunReply(*m_targets, row.mail ? REPLYKIND_REPLY_ALL : REPLYKIND_REPLY);
}

void ArticleListPane::OnReplyByMail(wxCommandEvent&)
{
    ArticleRow row;
    if (listpanereply::SingleCurrent(*m_targets, row) && !row.mail)
        listpanereply::RunReply(*m_targets, REPLYKIND_REPLY);
}

void ArticleListPane::OnUpdateReplyByMail(wxUpdateUIEvent& event)
{
    ArticleRow row;
    event.Enable(listpanereply::SingleCurrent(*m_targets, row) && !row.mail);
}

void ArticleListPane::OnReplyKind1(wxCommandEvent&)
{
    ArticleRow row;
    if (listpanereply::SingleCurrent(*m_targets, row) && row.mail)
        listpanereply::RunReply(*m_targets, REPLYKIND_REPLY_ALL);
}

void ArticleListPane::OnUpdateReplyKind1(wxUpdateUIEvent& event)
{
    ArticleRow row;
    event.Enable(listpanereply::SingleCurrent(*m_targets, row) && row.mail);
}

// A row without a body is passed over, as there is no text to quote.
void ArticleListPane::OnReplyKind2(wxCommandEvent&)
{
    ArticleRow row;
    if (listpanereply::SingleCurrent(*m_targets, row) && row.HasBody())
        listpanereply::RunReply(*m_targets, REPLYKIND_FORWARD_QUOTED);
}

void ArticleListPane::OnReplyKind3(wxCommandEvent&)
{
    ArticleRow row;
    if (listpanereply::SingleCurrent(*m_targets, row) && row.HasBody())
        listpanereply::RunReply(*m_targets, REPLYKIND_FORWARD);
}

void ArticleListPane::OnUpdateReplyKind2(wxUpdateUIEvent& event)
{
    ArticleRow row;
    event.Enable(listpanereply::SingleCurrent(*m_targets, row) && row.HasBody());
}

void ArticleListPane::OnReplyKind5(wxCommandEvent&)
{
    ArticleRow row;
    if (listpanereply::SingleCurrent(*m_targets, row))
        listpanereply::RunReply(*m_targets, REPLYKIND_SEND_TEXT);
}

// Runs the enable handler on a throwaway event, so the command and its enabled state share one
// condition, and the handler's list test also covers the call made here.
void ArticleListPane::OnForward(wxCommandEvent& event)
{
    wxUpdateUIEvent update(event.GetId());
    OnUpdateForward(update);
    if (update.GetEnabled())
        m_view->GetArticleList()->ForwardMessages(m_targets->SelectedPositions());
}

void ArticleListPane::OnUpdateForward(wxUpdateUIEvent& event)
{
    bool enable = false;
    if (m_view->GetArticleList() && GetReplyServices().forwardMessages && !IsMapiMailEnabled()) {
        const int count = m_targets->SelectedPositions().Count();
        ArticleRow row;
        // Two or more positions are accepted without looking at the rows; a single one needs a
        // current row that has a body and is not outgoing. With 0 selected the command is off.
        enable =
            count >= 2 || (count == 1 && m_targets->GetCurrentRowData(row, false) && row.HasBody() && !row.outgoing);
    }
    event.Enable(enable);
}

// Test and action both take the focused row, not the current row the replies use; they must stay
// on the same one, or the article cancelled would not be the one tested.
void ArticleListPane::OnCancelArticle(wxCommandEvent&)
{
    ArticleRow row;
    ArticleList* list = m_view->GetArticleList();
    if (list && m_targets->HasSingleSelection() && m_targets->GetFocusRowData(row, false) && !row.mail)
        list->CancelArticle(m_targets->FocusPosition());
}
