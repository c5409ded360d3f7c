// Mail retrieval: the task and its mail stream (the job machine: GetMailStateMachine.cpp;
// the list and UID file: PopUidFile.cpp).
#include "sessions/GetMail.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/MsgFields.h"
#include "platform/FileApi.h"
#include "sessions/PopSession.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "tasks/TaskMgr.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/VirtualBuffer.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>

namespace getmail {

constexpr uint32_t kMsgTaskName = 12333;    // "Getting mail from %s"
constexpr uint32_t kMsgNoUidl = 10528;      // "%s: reading the messages' headers to tell them apart"
constexpr uint32_t kMsgRetrieving = 10529;  // "Retrieving message %d of %d from %s"
constexpr uint32_t kMsgPartial = 11050;     // the notice behind a partial message
constexpr uint32_t kMsgTooLong = 10530;     // a message past the size the list gave
constexpr uint32_t kLogKind = 11;
constexpr uint32_t kResultKind = 139;
constexpr uint32_t kShownKind = 513;
// Passed to each VirtualBuffer that holds a message on its way in.
constexpr size_t kMemoryBytes = 65536;
constexpr size_t kReadPiece = 4096;

// These pointers stay null until a setter below is called. The code in this file that calls
// through one tests it first, so a program without filters, fragments, routing or hooks still gets
// its mail.
MailCheckEndHook g_endHook = nullptr;
HaveMailHook g_haveMailHook = nullptr;
MailFilterRunFactory g_filterFactory = nullptr;
MailFragmentCollectorFactory g_fragmentFactory = nullptr;
ZoneMsgRouterFactory g_routerFactory = nullptr;

void IncrementParam(ParamId id) { SetParamInt(id, GetParamInt(id) + 1); }

} // namespace getmail

// Hands back the hook that was installed before, null the first time, so a caller can put it back
// later. The other setters work the same way.
MailCheckEndHook SetMailCheckEndHook(MailCheckEndHook hook) { return std::exchange(getmail::g_endHook, hook); }
HaveMailHook SetHaveMailHook(HaveMailHook hook) { return std::exchange(getmail::g_haveMailHook, hook); }
MailFilterRunFactory SetMailFilterRunFactory(MailFilterRunFactory factory)
{
    return std::exchange(getmail::g_filterFactory, factory);
}

// May return null; the caller has to test the result before using it.
MailFilterRunFactory GetMailFilterRunFactory() { return getmail::g_filterFactory; }

MailFragmentCollectorFactory SetMailFragmentCollectorFactory(MailFragmentCollectorFactory factory)
{
    return std::exchange(getmail::g_fragmentFactory, factory);
}

ZoneMsgRouterFactory SetZoneMsgRouterFactory(ZoneMsgRouterFactory factory)
{
    return std::exchange(getmail::g_routerFactory, factory);
}

void StartGetMail(uint32_t check, uint32_t account, bool quiet) { QueueTask(new GetMailTask(check, account, quiet)); }

// ---- PopTaskStream -------------------------------------------------------------------

PopTaskStream::~PopTaskStream() = default;

// Prepares the stream for one message: empty buffer, byte count at zero, new limit. A limit of 0
// turns off the size check in OnLine. The server name serves only the text of the error raised
// when the limit is passed.
void PopTaskStream::Clear(uint64_t limit, std::string server)
{
    // The old buffer goes before the new one is made, so the two never exist side by side.
    m_buffer.reset();
    m_buffer = std::make_unique<VirtualBuffer>(nullptr, getmail::kMemoryBytes);
    m_limit = limit;
    m_received = 0;
    m_server = std::move(server);
    Reset();
}

void PopTaskStream::OnLine(const char* text, bool complete, bool, char)
{
    // A line may arrive before Clear was ever called; it then gets a buffer here.
    if (!m_buffer)
        m_buffer = std::make_unique<VirtualBuffer>(nullptr, getmail::kMemoryBytes);
    uint32_t length = GetLineLength();
    // A short write shows as a count below the one asked for. It must stop the retrieval, or a cut
    // message would be stored as whole. The line end is added only when the line is complete, so a
    // long line delivered in pieces is joined again in the buffer.
    if (m_buffer->sputn(text, length) != std::streamsize(length) ||
        (complete && m_buffer->sputn("\r\n", 2) != 2))
        throw XError(0, -1, "The message could not be buffered.");
    m_owner->AdvanceProgress(length + 2);
    m_received += length + 2;
    // The test runs after the line is stored, so the buffer can pass the limit by one line before
    // the retrieval is broken off.
    if (m_limit != 0 && m_received > m_limit)
        throw XError(0, int32_t(getmail::kMsgTooLong),
                     FormatMsg(getmail::kMsgTooLong, m_server.c_str(), (unsigned long long)m_limit));
}

// A message may grow a little on its way (line ends, a server's own headers), but one
// far past the size the server listed never ends: at most 1 MiB or twice the size
// more, whichever is larger.
uint64_t PopRetrieveLimit(uint32_t listed)
{
    // A listed 100,000 gives 1,148,576, as the fixed allowance wins; a listed 5,000,000 gives
    // 10,000,000, as doubling wins; the two meet at 1 MiB. The casts come before the arithmetic,
    // so a size near the 32-bit maximum does not wrap. A listed 0 still gives 1 MiB, never the 0
    // that would mean no limit.
    return std::max<uint64_t>(uint64_t(listed) + (1u << 20), uint64_t(listed) * 2);
}

// ---- GetMailTaskX --------------------------------------------------------------------

std::string GetMailTaskX::UidFilePath(uint32_t account)
{
    // One file per account: account 3 has mailuids3.dat in the home directory.
    return HomePath(Format("mailuids%lu.dat", (unsigned long)account));
}

// The base class gets the plain pointer while filters still owns the object; the move into
// m_filters afterwards changes the owner but not the address, so the base's pointer stays valid.
GetMailTaskX::GetMailTaskX(GetMailTask* owner, uint32_t account, bool quiet, std::unique_ptr<MailFilterRun> filters)
    : MailTaskStream(filters.get(), false), m_owner(owner), m_account(account), m_filters(std::move(filters)),
      m_quiet(quiet), m_checkDuplicates(GetParamBool(PRM_EMail_CheckForDuplicates)),
      m_useUidl(GetParamBool(PRM_EMail_UseUIDL)), m_uidPath(UidFilePath(account))
{
    m_accountName = PopServerMgrX::GetName(account);
    if (getmail::g_fragmentFactory)
        m_fragments = getmail::g_fragmentFactory();
    if (getmail::g_routerFactory)
        m_router = getmail::g_routerFactory();
    if (GetParamBool(PRM_Debugging_LogMailUids)) {
        std::string path = HomePath(Format("mailuids%lu.log", (unsigned long)account));
        // The log names every message id of the account: only its owner reads it.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        // The mode given to open applies only when the file is created, so fchmod also narrows a
        // log that already existed. If the open fails, m_uidLog stays null and LogUid does
        // nothing.
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            // On success the FILE owns the descriptor and fclose closes it; on failure the
            // descriptor is still ours and has to be closed by hand.
            m_uidLog = ::fdopen(fd, "a");
            if (!m_uidLog)
                ::close(fd);
        }
    }
    LogUid("START " + AbsDate::Now().FormatRfc822());
}

GetMailTaskX::~GetMailTaskX()
{
    // A task destroyed without End (the program shut down during a check) still
    // holds the lines of what it stored. The file may name only messages whose rows
    // are committed: the rows go first, and the lines replace the file only when
    // they went; otherwise the file stays as it was and the messages come again.
    if (m_uidWriter) {
        // End releases m_uidWriter, so this branch runs only for a job that wrote UID lines and
        // was never ended. Both catches are needed because an exception leaving a destructor ends
        // the program.
        bool rowsCommitted = false;
        try {
            EndAppends();
            rowsCommitted = true;
        } catch (const std::exception& e) {
            StartLog::Write(std::string("Received mail could not be filed: ") + e.what());
        } catch (...) {
            StartLog::Write("Received mail could not be filed.");
        }
        // A writer without lines is abandoned too, since committing it would replace the old file
        // with an empty one.
        if (rowsCommitted && m_uidWriter->HasWritten())
            m_uidWriter->Commit();
        else
            m_uidWriter->Abandon();
    }
    LogUid("STOP");
    if (m_uidLog)
        std::fclose(m_uidLog);
    delete m_extraFields;
}

void GetMailTaskX::LogUid(const std::string& text)
{
    if (!m_uidLog)
        return;
    std::fputs(text.c_str(), m_uidLog);
    std::fputc('\n', m_uidLog);
    // Flushed line by line, so that after a crash the log still shows the last step taken.
    std::fflush(m_uidLog);
}

// Starts a new progress scale. The unit is the caller's: bytes while a message is retrieved,
// messages while headers are read. A range of 0 keeps counting but shows nothing.
void GetMailTaskX::SetProgressRange(uint64_t range)
{
    m_progressRange = range;
    m_progressDone = 0;
    m_progressShown = 0;
}

void GetMailTaskX::AdvanceProgress(uint64_t amount)
{
    m_progressDone += amount;
    if (m_progressRange == 0)
        return;
    // With a range of 20,000 and 5,000 done this is 25. The cap at 100 matters because a message
    // may turn out larger than its listed size.
    int percent = int(std::min<uint64_t>(100, m_progressDone * 100 / m_progressRange));
    // Only a change is worth a status update.
    if (percent != m_progressShown && percent != 0) {
        m_progressShown = percent;
        m_owner->SetProgress(percent);
    }
}

// Puts the list, the cursors and the flags back to the start, so a retried check begins again with
// an empty list. Clearing m_ended is what lets End work once more for the new job.
void GetMailTaskX::BeginJob()
{
    m_list.Clear();
    m_topCursor = m_actionCursor = 0;
    m_count = 0;
    m_actionsStarted = m_toRetrieve = 0;
    m_reconciled = m_allDone = m_ended = false;
    m_uidlMode = true;
    m_mode = ListLines;
}

// Chooses where OnLine sends the lines of the next reply and clears what was gathered from the
// last one. It has to run before each header reply: otherwise m_headerEndSeen would still be set
// and OnTopLine would ignore the whole reply.
void GetMailTaskX::SetReceiveMode(int mode)
{
    m_mode = mode;
    m_headerBytes = 0;
    m_messageIdSeen = m_headerEndSeen = false;
    TaskStream::Reset();
}

void GetMailTaskX::OnLine(const char* text, bool complete, bool continued, char terminator)
{
    switch (m_mode) {
    case ListLines:
        // A line too long to arrive in one piece is dropped entirely: its first piece is not
        // complete and its later pieces are continued.
        if (complete && !continued)
            OnListLine(text);
        return;
    case UidlLines:
        if (complete && !continued)
            OnUidlLine(text);
        return;
    case TopLines:
        // The first piece of a long line is enough here, because the field name stands at its
        // start.
        if (!continued)
            OnTopLine(text);
        return;
    default:
        break;
    }
    // The message's own header loses the fields only this program writes, with
    // their continuation lines, before the processor, the filters or the store see
    // them.
    if (m_inTopHeader) {
        // A later piece of a long line shares the fate of its first piece, and a folded line that
        // of its field. If a reserved field is followed by a line starting with a blank, both
        // vanish; the next field name decides anew.
        if (continued) {
            if (m_droppingField)
                return;
        } else if (*text == '\0' && complete) {
            // The empty line ends the filtering but is itself passed on, since the processor needs
            // it to see the end of the header. From here on, body lines that look like reserved
            // fields are kept.
            m_inTopHeader = false;
            m_droppingField = false;
        } else if (*text == ' ' || *text == '\t') {
            if (m_droppingField)
                return;
        } else {
            m_droppingField = MsgField::IsReservedField(text);
            if (m_droppingField)
                return;
        }
    }
    MailTaskStream::OnLine(text, complete, continued, terminator);
}

void GetMailTaskX::OnListLine(const char* text)
{
    if (m_list.AddListLine(text, m_count, m_skipLong, m_longBytes))
        LogUid(std::string("list ") + text);
}

void GetMailTaskX::OnUidlLine(const char* text)
{
    if (m_list.SetUidLine(text))
        LogUid(std::string("uidl ") + text);
}

// Measures the header and picks up the message id that stands in for a UIDL id. Body lines after
// the empty line are ignored. The result is collected by EndTopReply.
void GetMailTaskX::OnTopLine(const char* text)
{
    if (m_headerEndSeen)
        return;
    if (*text == '\0') {
        m_headerEndSeen = true;
        return;
    }
    // The 2 stands for the CR LF stripped from the line: "From: a" counts as 9. The empty line
    // that ends the header is not counted.
    m_headerBytes += uint32_t(std::strlen(text)) + 2;
    // Only the first Message-Id field counts, in any letter case. "Message-ID:  <a@b>" gives the
    // uid "<a@b>"; without such a field the uid stays as it was.
    if (!m_messageIdSeen && strncasecmp(text, "Message-Id:", 11) == 0 && m_topCursor < m_list.Messages().size()) {
        m_messageIdSeen = true;
        const char* id = text + 11;
        id += std::strspn(id, " \t");
        PopMsg& msg = m_list.Messages()[m_topCursor];
        msg.uid = id;
        LogUid(Format("top id %lu %s", (unsigned long)msg.number, id));
    }
}

// Chooses how messages are recognised. An existing UID file decides before the setting does,
// because its ids can only be compared with ids of the same kind. Without a file, ids are fetched
// only when something needs them: headers to be read, mail left on the server, or the duplicate
// check.
int GetMailTaskX::DecideOnIds()
{
    m_topCursor = m_actionCursor = 0;
    int result;
    std::ifstream in(m_uidPath, std::ios::binary);
    if (in) {
        // An empty file gives end-of-file here, which is neither letter, so it selects Uidl.
        int first = in.get();
        result = (first == 'M' || first == 'X') ? TopHeaders : Uidl;
    } else if (m_list.NeedsHeaders() || m_leave || m_checkDuplicates) {
        result = m_useUidl ? Uidl : TopHeaders;
    } else {
        // Reconcile is not needed on this path, so the two values it would set are set here: the
        // total shown in the log, and the flag that CloseUidFile reads.
        result = NoIds;
        m_toRetrieve = m_list.CountToRetrieve();
        m_reconciled = true;
    }
    if (result == TopHeaders)
        SwitchToMessageIdMode();
    return result;
}

void GetMailTaskX::SwitchToMessageIdMode()
{
    // WriteUidLine passes this flag on, so the new file is written in the same kind of ids as were
    // compared.
    m_uidlMode = false;
    SetProgressRange(m_list.Messages().size());
    m_owner->Log(getmail::kLogKind, FormatMsg(getmail::kMsgNoUidl, m_accountName.c_str()));
}

PopMsg* GetMailTaskX::NextHeaderMessage()
{
    return m_topCursor < m_list.Messages().size() ? &m_list.Messages()[m_topCursor] : nullptr;
}

// Files the header size under the current message and moves on; true means no message is left to
// ask for. With three messages the third call returns true, and with an empty list the first does.
bool GetMailTaskX::EndTopReply()
{
    if (m_topCursor < m_list.Messages().size()) {
        m_list.Messages()[m_topCursor++].headerBytes = m_headerBytes;
        AdvanceProgress(1);
    }
    return m_topCursor >= m_list.Messages().size();
}

// Compares the old UID file with the server's list, which settles the state of each message. It
// needs the ids complete, so it comes after the UIDL or header replies and before NextAction.
void GetMailTaskX::Reconcile()
{
    std::ifstream in(m_uidPath, std::ios::binary);
    std::function<void(const std::string&, int)> log;
    // Without a log the function stays empty. A negative match is a line of the file that fits no
    // listed message.
    if (m_uidLog)
        log = [this](const std::string& line, int match) {
            LogUid("read uidfile " + line);
            if (match >= 0)
                LogUid(Format("matches %d state=%d", match, m_list.Messages()[size_t(match)].state));
        };
    m_list.Reconcile(in, m_leave, log);
    // These messages are not fetched in this check, so their lines are written now; the others get
    // theirs, if any, from EndOfMessage. The new file is built from the server's list alone, so
    // ids the server no longer lists drop out of it.
    for (const PopMsg& msg : m_list.Messages())
        if (msg.state == PopMsg::StillLong || msg.state == PopMsg::Left || msg.state == PopMsg::Delete)
            WriteUidLine(msg, false);
    m_reconciled = true;
    m_toRetrieve = m_list.CountToRetrieve();
    LogUid(Format("msgs to retrieve: %d", m_toRetrieve));
}

// Finds the next message that needs work, skipping the rest. The cursor stays on the message
// returned, so CurrentAction gives the same one until EndOfMessage moves on. Null means the list
// is finished.
PopMsg* GetMailTaskX::NextAction()
{
    std::vector<PopMsg>& msgs = m_list.Messages();
    while (m_actionCursor < msgs.size()) {
        int state = msgs[m_actionCursor].state;
        if (state == PopMsg::Retrieve || state == PopMsg::Headers || state == PopMsg::Delete)
            break;
        LogUid(Format("msg %lu ignore", (unsigned long)msgs[m_actionCursor].number));
        ++m_actionCursor;
    }
    if (m_actionCursor >= msgs.size()) {
        // End reads this flag to tell a check that got through the list from one that stopped
        // early.
        m_allDone = true;
        return nullptr;
    }
    PopMsg& msg = msgs[m_actionCursor];
    LogUid(Format("msg %lu action=%d", (unsigned long)msg.number, msg.state));
    // A deletion transfers no message, so it takes no number: for the states Retrieve, Delete,
    // Retrieve the log counts 1 and 2.
    if (msg.state != PopMsg::Delete) {
        ++m_actionsStarted;
        SetProgressRange(msg.size);
        m_owner->Log(getmail::kLogKind,
                     FormatMsg(getmail::kMsgRetrieving, m_actionsStarted, m_toRetrieve, m_accountName.c_str()));
    }
    return &msg;
}

PopMsg* GetMailTaskX::CurrentAction()
{
    return m_actionCursor < m_list.Messages().size() ? &m_list.Messages()[m_actionCursor] : nullptr;
}

// Second half of a retrieval: the message already lies in m_buffer and is now played through the
// line processing, which filters, routes and stores it. Keeping the two apart lets the router read
// the whole message while its header is being handled.
void GetMailTaskX::ParseBuffered(PopMsg& msg)
{
    StartLog::Write("begin ParseMsg");
    Init(m_fragments ? m_fragments->GetFolders() : nullptr, false);
    TaskStream::Reset();
    // Must be set before the first piece is consumed, or the reserved fields of the message would
    // pass through OnLine.
    m_inTopHeader = true;
    m_droppingField = false;
    // The listed size, which CreateWriter uses for the line estimate and as the length given to
    // the router.
    m_currentSize = msg.size;
    SetMessageSize(msg.size);
    VirtualBuffer* buffer = m_buffer.GetBuffer();
    if (buffer) {
        char piece[getmail::kReadPiece];
        buffer->pubseekpos(0, std::ios_base::in);
        for (;;) {
            // A message of 10,000 bytes is read as 4096, 4096 and 1808; the next read returns 0
            // and ends the loop. Each read goes on at the buffer's current position, so code
            // called from within the loop must leave that position as it found it.
            std::streamsize n = buffer->sgetn(piece, sizeof piece);
            if (n <= 0)
                break;
            ConsumePlain(piece, size_t(n));
        }
    }
    StartLog::Write("end ParseMsg");
}

void GetMailTaskX::AddPartialNotice()
{
    // The leading CR LF closes a last line that was cut off, so the notice starts on a line of its
    // own. It takes the same path as the message text and therefore belongs after ParseBuffered.
    std::string notice = "\r\n" + Resources::GetString(getmail::kMsgPartial) + "\r\n";
    ConsumePlain(notice.data(), notice.size());
}

void GetMailTaskX::CombineSections()
{
    if (m_fragments)
        m_fragments->CombineAll();
}

// Writes the program's own fields, the received line and what the router added, into the message.
// CreateWriter creates and fills m_extraFields; before its first run there is nothing to write.
void GetMailTaskX::OnHeaderDone()
{
    if (!m_extraFields)
        return;
    std::ostringstream out;
    m_extraFields->WriteAll(out);
    std::string text = out.str();
    if (!text.empty())
        EmitBodyText(text);
}

// Decides where a message goes and opens its store entry. The filters run first, because the
// router is told their verdict; then the two are merged, the statistics are counted, and
// StoreMessage gets the final folder and action.
StoreWriter* GetMailTaskX::CreateWriter(const MsgFields& fields, uint32_t& prefixLength)
{
    StartLog::Write("run traditional filters");
    // The number the filters test: the body's estimated lines.
    uint32_t number = m_currentSize > UINT32_MAX ? UINT32_MAX : uint32_t(m_currentSize);
    if (GetParamBool(PRM_EMailFilters_EstimateLines)) {
        int chars = GetParamInt(PRM_EMailFilters_CharsPerLine);
        // With 8,000 bytes, 80 characters per line and 20 lines read so far, the estimate is 100 -
        // 20 = 80. A setting of 0 or less gives 0 lines instead of a division by zero, and the
        // clamp keeps a short message from going negative.
        int64_t lines = chars > 0 ? int64_t(m_currentSize / uint64_t(chars)) : 0;
        lines -= int64_t(GetLineCount());
        number = uint32_t(std::clamp<int64_t>(lines, 0, UINT32_MAX));
    }
    // The mail filters: a match gives an action and perhaps a folder.
    MailFilterResult result;
    FolderId destination = 0;
    // Without filters the result stays at its defaults and the destination at 0, so the message
    // counts as unmatched below.
    if (m_filters)
        m_filters->Process(fields, number, result, destination);
    const bool matched = result.matched;
    const bool priority = matched && result.priority >= GetParamInt(PRM_EMailFilters_RBIPriority);
    // The program's own received line.
    if (!m_extraFields)
        m_extraFields = new MsgFields;
    // The object is reused for every message of the account, so the fields of the previous one
    // have to go first. The format cuts each name to 100 characters.
    m_extraFields->Clear();
    m_extraFields->AddReceived(Format("%.100s (%.100s)", m_accountName.c_str(), m_hostName.c_str()));
    // The router, which may file the message by identity or judge it junk. It reads
    // the whole buffered message and sets its fields into the program's own ones; the
    // buffer's read position is put back for the line processing that called us.
    StartLog::Write("run router filters");
    FolderId routed = 0;
    MailRouteFigures figures;
    if (m_router) {
        MailRouteQuery query;
        query.filtersMatched = matched;
        query.filterDecides = priority;
        query.filterJunkCheck = priority && result.checkJunk;
        query.filterTrain = priority && result.train;
        query.filterFolder = destination;
        query.filterMatches = &result.matches;
        query.train = !priority;
        query.message = &fields;
        query.fields = m_extraFields;
        query.writeLog = true;
        VirtualBuffer* buffer = m_buffer.GetBuffer();
        // Without a buffer the router is not asked, and routed stays 0.
        if (buffer) {
            const std::streampos resume = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
            buffer->pubseekpos(0, std::ios_base::in);
            std::istream message(buffer);
            query.stream = &message;
            query.streamLength = m_currentSize;
            try {
                routed = m_router->RouteMessage(query, figures);
            } catch (...) {
                // The position has to be restored on the failing path as well, before the
                // exception goes on. Otherwise ParseBuffered would resume wherever the router
                // stopped reading.
                buffer->pubseekpos(resume, std::ios_base::in);
                throw;
            }
            buffer->pubseekpos(resume, std::ios_base::in);
        }
    }
    // A filter that decides without letting routing choose keeps its folder.
    if (priority && !result.allowRouting)
        routed = 0;
    // A routing destination files the message there (read when that folder asks for
    // routed mail read).
    if (routed != 0) {
        result.action = 3;
        result.deleteFromServer = false;
        result.storeAsRead = false;
        result.storeMode = 0;
        result.routed = true;
        destination = routed;
    } else if (matched && m_filters) {
        // Reported only when the filter's own choice stands; a message taken over by routing does
        // not count as a use of the filter.
        m_filters->FilterUsed();
    }
    // The junk statistics.
    FolderMgrX* folders = GetFolderMgr();
    // Stays 0 without a folder manager or a junk folder. The tests for junk != 0 below then keep a
    // destination of 0 from passing for the junk folder.
    const FolderId junk = folders ? folders->GetSpecialFolder(SFR_Junk) : 0;
    // Each message raises one of Junk, Rbi, Filter or Unclassified, and Mail as the total. A
    // message routed elsewhere with a junkprob of 95 against a junkminprob of 90 raises Rbi and
    // FalsePosAvoided.
    if (routed != 0) {
        const bool toJunk = junk != 0 && routed == junk;
        getmail::IncrementParam(toJunk ? PRM_JunkStats_Junk : PRM_JunkStats_Rbi);
        // Junk by its probability, yet filed elsewhere by what routing knew.
        if (figures.junkprob >= 0 && figures.junkminprob <= figures.junkprob && !toJunk)
            getmail::IncrementParam(PRM_JunkStats_FalsePosAvoided);
    } else if (matched) {
        getmail::IncrementParam(junk != 0 && destination == junk ? PRM_JunkStats_Junk : PRM_JunkStats_Filter);
    } else {
        getmail::IncrementParam(PRM_JunkStats_Unclassified);
    }
    getmail::IncrementParam(PRM_JunkStats_Mail);
    // Stored with the result.
    return StoreMessage(fields, destination, result, prefixLength);
}

// Settles what happens to the server's copy and returns whether it is to be deleted. It advances
// the cursor, so it must be called once per message, after the message was stored.
bool GetMailTaskX::EndOfMessage(PopMsg& msg)
{
    // The copy goes when mail is not left on the server or when this message was marked for
    // deletion, but a partial message always stays, so that the rest can still be fetched.
    bool deleting = !(m_leave && !GetDeleteFromServer()) && !msg.IsPartial();
    // A message that stays needs a line, or the next check would fetch it again. One being deleted
    // needs it only for the duplicate check.
    if (m_checkDuplicates || !deleting)
        WriteUidLine(msg, deleting);
    LogUid(Format("end msg %lu delete=%d", (unsigned long)msg.number, int(deleting)));
    ++m_actionCursor;
    return deleting;
}

void GetMailTaskX::WriteUidLine(const PopMsg& msg, bool deleting)
{
    // Created with the first line, so a check with nothing to remember never opens a new file.
    if (!m_uidWriter)
        m_uidWriter = std::make_unique<UidFileWriter>(m_uidPath);
    std::string line = PopMsgList::FormatUidLine(msg, m_uidlMode, deleting);
    // The last character, the line's own end, is cut off because LogUid adds one.
    LogUid("save uid " + line.substr(0, line.size() - 1));
    m_uidWriter->Write(line);
}

// Written lines replace the old file. With no lines after a completed comparison, the file is
// deleted. If the check broke off before the comparison, the old file is left alone, since its ids
// are still needed.
void GetMailTaskX::CloseUidFile()
{
    if (m_uidWriter && m_uidWriter->HasWritten()) {
        if (!m_uidWriter->Commit())
            StartLog::Write("The UID file " + m_uidPath + " could not be replaced.");
    } else if (m_reconciled) {
        // Nothing is left that the file would need to remember.
        if (m_uidWriter)
            m_uidWriter->Abandon();
        platform::DeleteFile(m_uidPath);
        LogUid("unlink uidfile");
    }
    m_uidWriter.reset();
}

// Closes a job: commits the rows, settles the UID file and reports. A retry or a cancel keeps what
// was received but reports no counts.
void GetMailTaskX::End(int kind)
{
    // A cancel may meet a job that ends on its own meanwhile: one end per job.
    if (m_ended)
        return;
    m_ended = true;
    // The UID file may say a message was fetched only once its row is committed:
    // a folder that cannot commit leaves the file as it was, and its messages are
    // fetched again.
    try {
        EndAppends();
        CloseUidFile();
    } catch (const std::exception& e) {
        // Abandoning the writer here also keeps the destructor from committing these lines later.
        StartLog::Write(std::string("Received mail could not be filed: ") + e.what());
        if (m_uidWriter)
            m_uidWriter->Abandon();
        m_uidWriter.reset();
    }
    if (kind == EndNormal || kind == EndFailed) {
        std::string first, second;
        bool show = ReportCounts(m_owner->GetCheck(), !m_allDone || m_quiet, first, second);
        // The result line is logged only for a normal end; the second text may also follow a
        // failure.
        if (kind == EndNormal && !first.empty())
            m_owner->Log(getmail::kResultKind, first);
        if ((show || !m_quiet) && !second.empty())
            m_owner->Log(getmail::kShownKind, second);
        if (getmail::g_haveMailHook)
            getmail::g_haveMailHook(HasNewUnread());
    }
    m_mode = ListLines;
    m_reconciled = false;
}

// ---- GetMailTask ---------------------------------------------------------------------

GetMailTask::GetMailTask(uint32_t check, uint32_t account, bool quiet)
    : SingleServerTask(TaskOrder{TK_GETMAIL, account, check},
                       FormatMsg(getmail::kMsgTaskName, PopServerMgrX::GetName(account).c_str()), 0, 0,
                       ServerKey(SK_POP, int(account))),
      m_quiet(quiet)
{
    // The filters are made for the account's target folder and must exist before GetMailTaskX,
    // which takes them over in its constructor.
    FolderId folder = PopServerMgrX::GetFolderOrInbox(account);
    std::unique_ptr<MailFilterRun> filters;
    if (getmail::g_filterFactory)
        filters = getmail::g_filterFactory(folder);
    m_x = std::make_unique<GetMailTaskX>(this, account, quiet, std::move(filters));
    if (MailFolderOpener opener = GetMailFolderOpener())
        m_x->SetFolder(opener(folder));
}

GetMailTask::~GetMailTask()
{
    // Destroyed before the hook runs, so the rows and the UID file are settled by the time the
    // hook hears that the check is over.
    m_x.reset();
    if (getmail::g_endHook)
        getmail::g_endHook(GetCheck(), GetAccount());
}

std::shared_ptr<StateMachine> GetMailTask::CreateStateMachine(TaskChannel*)
{
    auto machine = std::make_shared<GetMailStateMachine>(this);
    // A plain pointer only; the shared pointer returned is what keeps the machine alive.
    m_machine = machine.get();
    return machine;
}

int GetMailTask::OnMachineDone(TaskChannel* channel, int status)
{
    // Status 0 means the job will be tried again, so no counts are reported. If the job was
    // already ended, m_ended turns this call into a no-op.
    if (m_x)
        m_x->End(status == 0 ? GetMailTaskX::EndRetry : GetMailTaskX::EndFailed);
    return SingleServerTask::OnMachineDone(channel, status);
}

bool GetMailTask::Cancel()
{
    // Ends the job before the base class cancels, so messages received so far are committed
    // together with their UID lines.
    if (m_x)
        m_x->End(GetMailTaskX::EndCancelled);
    return SingleServerTask::Cancel();
}
