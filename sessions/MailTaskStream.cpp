/*
 * Takes in received messages one after another, choosing for each its folder, its read state and
 * whether the server's copy is to go. CreateWriter runs the filters, StoreMessage applies their
 * result and opens the writer, OnStored keeps the stored body's number, and AddToList finally
 * enters the row and counts the message. Init prepares the stream for the next message, while the
 * counts run on until ReportCounts passes them to the summary hook. Lists with batched appends
 * stay in m_batched until EndAppends. Digest streams go back to their owner instead, and
 * DigestDone has them listed on the main thread.
 */
#include "sessions/MailTaskStream.h"

#include "base/StartLog.h"
#include "base/XError.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"

#include <wx/thread.h>

#include <algorithm>
#include <exception>

namespace mailtaskstream {
MailFolderOpener g_opener = nullptr;
MailSummaryHook g_summary = nullptr;
} // namespace mailtaskstream

MailFolderOpener SetMailFolderOpener(MailFolderOpener opener)
{
    return std::exchange(mailtaskstream::g_opener, opener);
}

MailFolderOpener GetMailFolderOpener() { return mailtaskstream::g_opener; }

MailSummaryHook SetMailSummaryHook(MailSummaryHook hook) { return std::exchange(mailtaskstream::g_summary, hook); }

// No folder is set here, so one must be supplied before a message that is to be kept can be
// stored.
MailTaskStream::MailTaskStream(MailFilterRun* filters, bool extractAttachments)
    : BodyTaskStream(true, extractAttachments, false, true), m_kind(1), m_filters(filters)
{
}

// The list is copied into m_list and then moved into m_home. Members are initialised in the order
// of their declaration, so m_list has to be declared before m_home, or it would get an empty
// pointer.
MailTaskStream::MailTaskStream(std::shared_ptr<MailFolderList> list, FragmentFolderSet* partialFolders,
                               bool extractAttachments, bool saveAnyFileType, bool raw)
    : BodyTaskStream(true, extractAttachments, saveAnyFileType, true), m_list(list), m_home(std::move(list)), m_kind(2)
{
    Init(partialFolders, raw);
}

MailTaskStream::~MailTaskStream()
{
    OnRestart();
    // An exception leaving a destructor would end the program, so a failure to file is logged
    // instead.
    try {
        EndAppends();
    } catch (const std::exception& e) {
        StartLog::Write(std::string("Received mail could not be filed: ") + e.what());
    }
}

// The lists stay in the batch, so more messages can follow; only EndAppends lets them go.
void MailTaskStream::CommitAppends()
{
    for (const std::shared_ptr<MailFolderList>& list : m_batched)
        list->CommitAppends();
}

void MailTaskStream::EndAppends()
{
    std::exception_ptr failure;
    std::vector<std::shared_ptr<MailFolderList>> lists;
    // The batch is emptied first, so a second call, such as the destructor's, does not end the
    // same lists again.
    lists.swap(m_batched);
    for (const std::shared_ptr<MailFolderList>& list : lists) {
        try {
            list->EndAppends();
        } catch (...) {
            // The remaining lists are still ended after a failure, and the first failure is the
            // one passed on.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void MailTaskStream::Init(FragmentFolderSet* partialFolders, bool raw)
{
    m_partialFolders = partialFolders;
    m_deleteFromServer = false;
    // Each message starts from the stream's own folder: where the previous one was
    // sent says nothing of this one.
    if (m_home)
        m_list = m_home;
    Restart(raw);
}

bool MailTaskStream::GetFolderSettings(BodyFolderSettings& settings)
{
    return m_list && m_list->GetFolderSettings(settings);
}

StoreWriter* MailTaskStream::CreateWriter(const MsgFields& fields, uint32_t& prefixLength)
{
    FolderId destination = 0;
    MailFilterResult result;
    if (m_kind == 1 && m_filters) {
        // The filters rank by size in lines; a size the server told is estimated.
        uint32_t lines = 0;
        // 6000 bytes at 60 characters per line count as 100 lines. A setting below 1 is raised to
        // 1 to avoid dividing by zero, and the result is capped at 32 bits.
        if (m_messageBytes > 0 && GetParamBool(PRM_EMailFilters_EstimateLines))
            lines = uint32_t(std::min<uint64_t>(
                m_messageBytes / uint64_t(std::max(1, GetParamInt(PRM_EMailFilters_CharsPerLine))), UINT32_MAX));
        m_filters->Process(fields, lines, result, destination);
        // Nothing here files the message elsewhere: the deciding filter was used.
        if (result.matched)
            m_filters->FilterUsed();
    }
    return StoreMessage(fields, destination, result, prefixLength);
}

StoreWriter* MailTaskStream::StoreMessage(const MsgFields& fields, FolderId destination,
                                          const MailFilterResult& result, uint32_t& prefixLength)
{
    bool discard = result.action == 0;
    bool atDestination = destination != 0 && m_list && destination == m_list->GetFolderId();
    // A discarded message never reaches the counting in AddToList, so it is counted here, as
    // received too, because MailMgr subtracts the discarded from the received.
    if (discard) {
        ++m_received;
        ++m_discarded;
    } else if (destination != 0 && !atDestination && mailtaskstream::g_opener) {
        // A folder that cannot be opened keeps the message where it would have gone
        // without the filter, rather than losing it.
        if (std::shared_ptr<MailFolderList> list = mailtaskstream::g_opener(destination)) {
            m_list = std::move(list);
            atDestination = true;
        }
    }
    // Set before the discard returns, so that a discarded message also follows the filter's wish
    // about the server's copy.
    m_deleteFromServer = result.deleteFromServer;
    std::string status = fields.GetByName("Status");
    // A Status field such as "RO" marks mail that was already read.
    bool readMark = status.find_first_of("Rr") != std::string::npos;
    if (!m_deleteFromServer && readMark && DeleteReadFromServer())
        m_deleteFromServer = true;
    if (discard) {
        DropMessage();
        return nullptr;
    }
    int storeMode = result.GetStoreMode(m_storeAsRead);
    // Routed into a folder that wants routed mail read: filed as a mark-read filter
    // would file it.
    if (result.routed && atDestination && m_list->MarksRoutedMailRead()) {
        // atDestination is true only with a folder in m_list. It stays false when the filter's
        // folder could not be opened, so mail kept elsewhere is not marked read by this rule.
        storeMode = 0;
        m_storeAsRead = true;
    }
    if (readMark && GetParamInt(PRM_EMail_MarkOldRead) != 0)
        m_storeAsRead = true;
    // A message that is to be kept and has nowhere to go is an error, never dropped
    // in silence: the mail stays on the server.
    if (!m_list)
        throw XError(0, -1, "No folder is open to receive the message.");
    // Cleared so that the file of the previous message cannot pass the test below.
    m_file = nullptr;
    std::string prefix = m_list->PrepareMessage(fields, m_kind, m_partialFolders, storeMode, m_storeAsRead,
                                                result.remaining, m_record, m_file);
    if (!m_file)
        throw XError(0, -1, "The folder that receives the message is not open.");
    return OpenWriter(m_file, prefix, prefixLength);
}

void MailTaskStream::OnStored(uint32_t streamId, uint32_t bodyLines)
{
    // Both values are kept before Deliver, because AddToList needs them for the row.
    m_streamId = streamId;
    m_bodyLines = bodyLines;
    Deliver();
}

void MailTaskStream::AddToList()
{
    // Number 0 means that nothing is stored or that the message is already listed, so a repeated
    // call does nothing.
    if (!m_list || m_streamId == 0)
        return;
    // Filters can send messages to several folders; each list is begun once, with its first
    // message.
    if (m_batchAppends && std::find(m_batched.begin(), m_batched.end(), m_list) == m_batched.end()) {
        m_list->BeginAppends();
        m_batched.push_back(m_list);
    }
    try {
        m_list->AddMessage(-1, m_streamId, m_record, m_bodyLines);
    } catch (...) {
        // No row names the message: it is freed rather than left without one.
        if (m_file)
            FreeStoredMessage(m_file, m_streamId);
        // Cleared after the text is freed, so that a later call cannot list a message that is
        // gone.
        m_streamId = 0;
        throw;
    }
    m_streamId = 0;
    // Counted only once the row exists, so a failed append does not show up in the report.
    ++m_received;
    if (m_kind == 1 && m_storeAsRead)
        ++m_storedAsRead;
}

bool MailTaskStream::ReportCounts(uint32_t serverId, bool flag, std::string& first, std::string& second)
{
    // Without a hook both texts stay as they were.
    if (!mailtaskstream::g_summary)
        return false;
    // MailMgr's hook takes the first argument as the number of the check and looks up its record
    // by it.
    return mailtaskstream::g_summary(serverId, flag, m_received, m_storedAsRead, m_discarded, first, second);
}

DigestTaskStream::DigestTaskStream(BodyTaskStreamBase* owner, std::shared_ptr<MailFolderList> list,
                                   FragmentFolderSet* partialFolders, bool extractAttachments, bool saveAnyFileType,
                                   bool raw)
    : MailTaskStream(std::move(list), partialFolders, extractAttachments, saveAnyFileType, raw), m_owner(owner)
{
}

// The message is not listed here: the owner releases the stream, and the row is made later through
// DigestDone.
void DigestTaskStream::Deliver() { m_owner->ReleaseDigestStream(); }

void DigestMsgDoneTaskMsg::Execute(TaskMgr*)
{
    // Taking the stream into a local ends its life with this call, even when AddToList throws.
    std::unique_ptr<DigestTaskStream> stream = std::move(m_stream);
    stream->AddToList();
}

void DigestDone(std::unique_ptr<DigestTaskStream> stream)
{
    // On any other thread the stream moves into a posted message, so the row is still added on the
    // main thread.
    if (wxThread::IsMain()) {
        stream->AddToList();
        return;
    }
    (new DigestMsgDoneTaskMsg(std::move(stream)))->PostForeground();
}
