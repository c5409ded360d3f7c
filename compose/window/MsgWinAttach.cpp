// The attachments of the message in a composition window: files dropped on the
// window or the body, the attachments dialog and the quick add command, forwarded
// messages, and the summary beside the attachment button.
#include "base/BitSet.h"
#include "compose/window/MsgAttachDlg.h"
#include "compose/window/MsgWin.h"
#include "compose/window/MsgWinClient.h"
#include "compose/window/MsgWinSupport.h"
#include "content/Message.h"
#include "content/MsgProps.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "store/OutgoingFormat.h"
#include "ui/dialogs/TipDlg.h"

namespace msgwinattach {

constexpr int kAttachTip = 12515;

// The main window's active document window takes the focus back after a dialog.
void FocusActiveDocWindow()
{
    // The main window, its document host or an active child may be missing; the focus then stays
    // where it is.
    PelboMainWinX* main = PelboMainWinX::Get();
    DocWindowHost* host = main ? main->GetDocHost() : nullptr;
    if (NewsMDIChild* active = host ? host->GetActiveChild() : nullptr)
        active->SetFocus();
}

} // namespace msgwinattach

using namespace msgwin;

bool MsgWinClient::OnEnter(const DropData& data, int, wxPoint, int& effect)
{
    if (!data.HasFiles()) {
        effect = DROPEFFECT_NONE;
        return false;
    }
    effect = DROPEFFECT_COPY;
    return true;
}

void MsgWinClient::OnOver(int, wxPoint, int& effect) { effect = DROPEFFECT_COPY; }

bool MsgWinClient::OnDrop(const DropData& data, int, wxPoint, int& effect)
{
    std::vector<std::string> paths;
    // The list of files can fail to come even when the data says it has files, and the drop is
    // then refused like any other data.
    if (!data.HasFiles() || !data.GetFiles(paths)) {
        effect = DROPEFFECT_NONE;
        return false;
    }
    effect = DROPEFFECT_COPY;
    for (const std::string& path : paths)
        // Folders and whatever else is no regular file are passed over.
        if (IsRegularFile(path))
            AddAttachmentFile(path);
    // The drop counts as taken even when all its paths were passed over.
    return true;
}

void MsgWinClient::AddAttachmentFile(const std::string& path)
{
    AttachmentList copy = m_message.GetParts();
    copy.Append(Attachment::AttachmentField(path, m_format->binaryEncoding, m_format->attachmentDisposition,
                                            m_message.GetLocaleId()));
    m_message.GetParts() = copy;
    UpdateAttachmentSummary();
    // IsModified looks at the body, the header controls and the two choices but not at
    // attachments, so each method that changes the parts has to set this mark itself.
    m_modified = true;
}

void MsgWinClient::UpdateAttachmentSummary()
{
    // The text for no attachments is the panel's own wording, which BuildClient saved before the
    // first summary replaced it. The layout follows because the length of the summary changes.
    const std::string summary = m_message.GetAttachmentNames();
    SetControlTextLiteral(IDC_ATTACH_SUMMARY, summary.empty() ? m_noAttachmentsText : summary);
    Layout();
}

void MsgWinClient::CmAttachment()
{
    ShowTip(msgwinattach::kAttachTip);
    // The dialog works on a copy that is assigned back on OK, so cancelling leaves the message's
    // attachments as they were.
    AttachmentList copy = m_message.GetParts();
    MsgAttachDlg dialog(PelboMainWinX::Get(), &GetProxy(), copy, &m_props->GetProps(), m_format->binaryEncoding,
                        m_format->attachmentDisposition, m_message.GetLocaleId());
    if (dialog.RunModal() == wxID_OK) {
        m_message.GetParts() = copy;
        UpdateAttachmentSummary();
        m_modified = true;
    }
    // Runs after Cancel as well as OK, since the dialog took the focus in both cases.
    msgwinattach::FocusActiveDocWindow();
}

void MsgWinClient::AddAttachments()
{
    ShowTip(msgwinattach::kAttachTip);
    AttachmentList copy = m_message.GetParts();
    // A false result returns before the copy is assigned, so the message and its changed mark stay
    // untouched.
    if (!AttachFiles(this, copy, m_format->binaryEncoding, m_format->attachmentDisposition, m_message.GetLocaleId()))
        return;
    m_message.GetParts() = copy;
    UpdateAttachmentSummary();
    m_modified = true;
}

void MsgWinClient::AddForwardedMessages(ArticleList* list, const BitSet& rows)
{
    std::vector<uint32_t> positions;
    // Turns the set bits into list positions: a set holding rows 2 and 5 gives the positions 2 and
    // 5.
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next())
        positions.push_back(uint32_t(row));
    m_message.AttachMessages(list, positions);
    UpdateAttachmentSummary();
    m_modified = true;
}

// The attachment buttons and the menu command share this handler, so they open the same dialog.
void MsgWinClient::OnAttachCommand(wxCommandEvent&) { CmAttachment(); }

void MsgWinClient::OnAddAttachmentsCommand(wxCommandEvent&) { AddAttachments(); }
