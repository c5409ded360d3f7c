// The list of a maildrop's messages as a mail check sees it (the LIST and UIDL replies
// reconciled with what the account's UID file remembers) and the writer that replaces
// that file when the check ends.
#include "sessions/GetMail.h"

#include "base/Format.h"
#include "base/XError.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace popuidfile {

// Long messages keep 'S' whether or not the check deletes, so that the next check recognises them
// as still long. A message in a state not listed gets 'D' when deleting and 'L' when it stays on
// the server.
char StateLetter(const PopMsg& msg, bool deleting)
{
    switch (msg.state) {
    case PopMsg::Headers:
    case PopMsg::StillLong:
        return 'S';
    case PopMsg::Left:
        return 'L';
    case PopMsg::Delete:
        return 'D';
    default:
        return deleting ? 'D' : 'L';
    }
}

} // namespace popuidfile

// ---- PopMsgList ----------------------------------------------------------------------

void PopMsgList::Clear()
{
    // m_nextSameId is left alone: BeginReconcile rebuilds it, and with m_byId empty no lookup gets
    // as far as reading it.
    m_msgs.clear();
    m_byNumber.clear();
    m_byId.clear();
    m_needsHeaders = false;
    m_cursor = 0;
}

// Rejects a line without two numbers and a message number outside 1 to count. Sizes are capped to
// 32 bits. The limit itself is not long: with longBytes 50000, a size of 50000 is ordinary and
// 50001 asks for headers only.
bool PopMsgList::AddListLine(const char* line, uint32_t count, bool skipLong, uint64_t longBytes)
{
    unsigned long number = 0, size = 0;
    if (std::sscanf(line, "%lu %lu", &number, &size) != 2)
        return false;
    if (number == 0 || number > count)
        return false;
    PopMsg msg;
    msg.number = uint32_t(number);
    msg.size = uint32_t(std::min<unsigned long>(size, UINT32_MAX));
    if (skipLong && longBytes < msg.size) {
        msg.state = PopMsg::Headers;
        m_needsHeaders = true;
    }
    // Taken before the push, when the list's size is still the index the new message will get.
    m_byNumber.emplace(msg.number, m_msgs.size());
    m_msgs.push_back(std::move(msg));
    return true;
}

// Needs the LIST lines first, since an unknown number is refused. %n stores where the id begins
// without counting as a conversion: "7 abc" gives number 7, offset 2 and the id "abc".
bool PopMsgList::SetUidLine(const char* line)
{
    unsigned long number = 0;
    int at = 0;
    if (std::sscanf(line, "%lu %n", &number, &at) != 1 || at == 0)
        return false;
    auto found = m_byNumber.find(uint32_t(number));
    if (found == m_byNumber.end())
        return false;
    m_msgs[found->second].uid = line + at;
    return true;
}

// Has to run after the ids are set and before the first ReconcileLine. For the ids a, b, a the map
// ends with a at 0 and b at 1, and the chain leads from 0 to 2.
void PopMsgList::BeginReconcile()
{
    m_cursor = 0;
    m_byId.clear();
    m_byId.reserve(m_msgs.size());
    m_nextSameId.assign(m_msgs.size(), kNoMsg);
    // From the end, so that each id's chain runs in list order.
    for (size_t i = m_msgs.size(); i-- > 0;) {
        auto [at, added] = m_byId.try_emplace(m_msgs[i].uid, uint32_t(i));
        if (!added) {
            m_nextSameId[i] = at->second;
            at->second = uint32_t(i);
        }
    }
}

// Reads an optional M, U or X, a state letter, after X a size with one separator, and then the id:
// "XL1200 abc" is a left message of 1200 bytes with the id "abc". Returns the index of the matched
// message, or -1 for a line that is malformed or has no match.
int PopMsgList::ReconcileLine(std::string_view line, bool leaveOnServer)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty())
        return -1;
    bool sized = false;
    if (line[0] == 'M' || line[0] == 'U' || line[0] == 'X') {
        sized = line[0] == 'X';
        line.remove_prefix(1);
        if (line.empty())
            return -1;
    }
    const char letter = line[0];
    line.remove_prefix(1);
    if (letter != 'S' && letter != 'L' && letter != 'D')
        return -1;
    uint64_t size = 0;
    if (sized) {
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
            size = size * 10 + uint64_t(line[digits] - '0');
            // Capped after each digit, so the 64-bit value cannot overflow however many digits
            // follow.
            if (size > UINT32_MAX)
                size = UINT32_MAX;
            ++digits;
        }
        // The digits and one separator.
        line.remove_prefix(std::min(line.size(), digits + 1));
    }
    auto found = m_byId.find(line);
    if (found == m_byId.end() || m_msgs.empty())
        return -1;
    // The walk from the cursor, at most once around the list, meets the messages of
    // this id in list order from the cursor on, then from the start: the first that
    // fits in that order is the match.
    auto fits = [&](uint32_t index) {
        if (!sized)
            return true;
        // A remembered size of 1200 accepts bodies of 1198 to 1202. The signed type keeps the
        // lower bound from wrapping round for sizes below 2.
        int64_t body = m_msgs[index].BodySize();
        return body >= int64_t(size) - 2 && body <= int64_t(size) + 2;
    };
    int match = -1;
    int wrapped = -1;
    for (uint32_t i = found->second; i != kNoMsg; i = m_nextSameId[i]) {
        if (!fits(i))
            continue;
        if (i >= m_cursor) {
            match = int(i);
            break;
        }
        if (wrapped < 0)
            wrapped = int(i);
    }
    if (match < 0)
        match = wrapped;
    if (match < 0)
        return -1;
    // Moving past the match lets lines with the same id take successive messages: with that id at
    // 0 and 2, the first line takes 0 and the second 2. After the last message the cursor returns
    // to 0.
    m_cursor = (size_t(match) + 1) % m_msgs.size();
    PopMsg& msg = m_msgs[size_t(match)];
    // A long message remembered with 'S' becomes StillLong, while one no longer over the limit is
    // now retrieved whole. An 'L' message is deleted once leaving on the server is switched off.
    // Messages without a matching line keep the state AddListLine gave them.
    switch (letter) {
    case 'S':
        msg.state = msg.state == PopMsg::Headers ? PopMsg::StillLong : PopMsg::Retrieve;
        break;
    case 'L':
        msg.state = leaveOnServer ? PopMsg::Left : PopMsg::Delete;
        break;
    default:
        msg.state = PopMsg::Delete;
        break;
    }
    return match;
}

// The callback also sees the lines without a match, with -1.
void PopMsgList::Reconcile(std::istream& in, bool leaveOnServer,
                           const std::function<void(const std::string& line, int match)>& onLine)
{
    BeginReconcile();
    std::string line;
    while (in && std::getline(in, line)) {
        int match = ReconcileLine(line, leaveOnServer);
        if (onLine)
            onLine(line, match);
    }
}

// Messages fetched for their headers count as well; those that are StillLong do not.
int PopMsgList::CountToRetrieve() const
{
    int n = 0;
    for (const PopMsg& msg : m_msgs)
        n += msg.state == PopMsg::Retrieve || msg.state == PopMsg::Headers;
    return n;
}

// Writes what ReconcileLine reads back: "ULabc" in UIDL mode, otherwise "XL1200 abc" with the body
// size to tell equal ids apart.
std::string PopMsgList::FormatUidLine(const PopMsg& msg, bool uidlMode, bool deleting)
{
    std::string line;
    line.reserve(msg.uid.size() + 16);
    line += uidlMode ? 'U' : 'X';
    line += popuidfile::StateLetter(msg, deleting);
    if (!uidlMode) {
        line += std::to_string(msg.BodySize());
        line += ' ';
    }
    line += msg.uid;
    line += '\n';
    return line;
}

// ---- UidFileWriter -------------------------------------------------------------------

UidFileWriter::~UidFileWriter() { Abandon(); }

// The replacement is opened with the first line, so a check that writes nothing leaves the UID
// file untouched. A failure is thrown once; later lines are dropped silently and Commit returns
// false.
void UidFileWriter::Write(const std::string& line)
{
    if (m_failed)
        return;
    if (!m_file) {
        // A file of its own beside the UID file (platform/FileReplace.h).
        m_file = std::make_unique<platform::FileReplacement>(m_path);
        if (uint32_t error = m_file->Open()) {
            m_failed = true;
            m_file.reset();
            throw XError(0, -1, "The UID file " + m_path + " could not be written: " + std::strerror(int(error)));
        }
    }
    // The temporary file counts only once it is renamed, so lines may wait in memory.
    m_pending += line;
    m_written = true;
    // Lines are gathered up to 64 KB before they are written; the remainder goes out in Commit.
    if (m_pending.size() >= 65536 && !Flush())
        throw XError(0, -1, "The UID file " + m_file->TempPath() + " could not be written: " +
                                std::strerror(int(m_file->Error())));
}

// Needs an open m_file. The pending lines are cleared only after a successful write.
bool UidFileWriter::Flush()
{
    if (!m_file->Write(m_pending)) {
        m_failed = true;
        return false;
    }
    m_pending.clear();
    return true;
}

bool UidFileWriter::Commit()
{
    if (!m_file)
        return !m_failed;
    // The order matters: after an earlier failure nothing more is written, and the replacement is
    // committed only once the last pending lines are in it.
    bool ok = !m_failed && Flush() && m_file->Commit() == 0;
    m_file.reset();
    return ok;
}

// Also run by the destructor, so a writer dropped before Commit discards its lines. After Commit
// there is no file left and this changes nothing on disk.
void UidFileWriter::Abandon()
{
    m_pending.clear();
    // Its temporary goes with it.
    m_file.reset();
}
