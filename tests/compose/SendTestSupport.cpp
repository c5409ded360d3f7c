/*
 * Builds messages from header lines, stores and decodes an article in a scratch block file,
 * records what sending tasks report, and breaks a loopback connection at a chosen byte. The
 * read-back and the row recorder each replace a shared factory and put the former one back, so
 * overlapping uses must end in reverse order. The relay works on its own threads, one accepting
 * and one for each connection, and its destructor waits for them all.
 */
#include "tests/compose/SendTestSupport.h"

#include "base/Ptr.h"
#include "content/BodyStreams.h"
#include "content/MessageText.h"
#include "content/MsgFields.h"
#include "sessions/BodyLineProcessor.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace sendtest {

ReadBack ReadBackMessage(const std::string& article)
{
    ReadBack out;
    // Passing null serves to get hold of the current factory, which is put back before returning.
    const BodyParserFactory previous = SetBodyParserFactory(nullptr);
    InstallBodyLineParser();
    const std::string dir = testsupport::MakeTempDir("readback");
    {
        // The inner scope destroys the message and the writer before the file they use, and all
        // three before the directory is removed.
        BlkFile file(dir + "/MSGS.DAT", 512, true);
        // A stored message begins with its index line, as a retrieved one does.
        const std::string bytes = "1\n" + article;
        StoreWriter writer;
        writer.Open(&file);
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.CommitAndSync();
        Message message(nullptr, &file, true, false, writer.GetFirstBlock(), 0, false);
        std::ostringstream text;
        uint32_t locale = 0;
        RenderOptions options;
        EXPECT_TRUE(message.DecodePart(options, text, locale));
        out.text = text.str();
        // Header parts and nameless parts are skipped, so fileNames can be shorter than the list
        // of parts.
        for (const Attachment& part : message.GetParts().Records())
            if (part.kind != PART_HEADER && !part.GetName().empty())
                out.fileNames.push_back(part.MakeFileName("data"));
    }
    SetBodyParserFactory(previous);
    std::filesystem::remove_all(dir);
    return out;
}


std::unique_ptr<Message> Compose(bool mail, const std::string& headers, const std::string& body,
                                 const std::string& format)
{
    Ptr<MsgFields> fields(new MsgFields);
    std::istringstream lines(headers);
    for (std::string line; std::getline(lines, line);) {
        // The first ": " splits the line: "Subject: Re: x" gives "Subject" and "Re: x". Every line
        // must contain that separator.
        size_t colon = line.find(": ");
        fields->SetByName(line.substr(0, colon), line.substr(colon + 2), 0);
    }
    if (!format.empty())
        fields->SetByName("X-Pelbo-Format", format, 0);
    return std::make_unique<Message>(mail, fields, Ptr<std::string>(new std::string(body)), 0);
}

// Rows count themselves in the owner's m_alive, so Alive() shows whether any is still held. They
// keep a plain pointer, so the RecordedRows must outlive them.
class RecordedRows::Row : public SendingRow {
public:
    explicit Row(RecordedRows* owner) : m_owner(owner) { ++m_owner->m_alive; }
    ~Row() override { --m_owner->m_alive; }
    bool OnSent(int kind, bool mail, int64_t, Message*, MsgFields&, MessageProps&) override
    {
        std::lock_guard<std::mutex> guard(m_owner->m_lock);
        m_owner->m_outcomes.push_back(std::to_string(kind) + (mail ? " mail" : " news"));
        // Only kind 0 is answered with true; every kind is recorded first.
        return kind == 0;
    }

private:
    RecordedRows* m_owner;
};

RecordedRows::RecordedRows()
{
    m_previous = SetSendingRowFactory(
        [this](Message*, ArticleList*, int32_t) -> std::unique_ptr<SendingRow> { return std::make_unique<Row>(this); });
}

RecordedRows::~RecordedRows() { SetSendingRowFactory(m_previous); }

std::vector<std::string> RecordedRows::Outcomes() const
{
    // The copy is made under the lock that OnSent takes, so rows may report meanwhile.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_outcomes;
}

CuttingRelay::CuttingRelay(uint16_t target, std::string trigger, int n, size_t bytesAfter)
    : m_target(target), m_trigger(std::move(trigger)), m_n(n), m_bytesAfter(bytesAfter)
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // The port was left 0, so bind picks a free one and getsockname reads it back. On failure
    // Port() stays 0 and no thread starts.
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 8) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return;
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

CuttingRelay::~CuttingRelay()
{
    m_stop = true;
    // The acceptor goes first: once it has ended, nothing polls the listening socket or adds to
    // m_relays.
    if (m_acceptor.joinable())
        m_acceptor.join();
    close(m_listen);
    std::lock_guard<std::mutex> guard(m_lock);
    for (std::thread& relay : m_relays)
        relay.join();
}

std::string CuttingRelay::CutConnectionText() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_cutText;
}

void CuttingRelay::Accept()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The 50 ms timeout bounds how long a set m_stop goes unnoticed.
        if (poll(&p, 1, 50) <= 0)
            continue;
        int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // The old counter value is tested, so just the first accepted connection can be cut.
        bool first = m_connections++ == 0;
        std::lock_guard<std::mutex> guard(m_lock);
        m_relays.emplace_back([this, client, first] { Relay(client, first); });
    }
}

void CuttingRelay::Relay(int client, bool cutThisOne)
{
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(m_target);
    if (connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(client);
        close(server);
        return;
    }
    int seen = 0;
    bool armed = false;
    size_t after = 0;
    std::string line;  // the client's current line, while it may still be the trigger
    bool lineStart = true;
    char buffer[4096];
    while (!m_stop) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, 50) <= 0)
            continue;
        // Any event counts, hang-ups and errors included; the read then returns 0 or less and ends
        // the relay.
        if (p[1].revents) {
            ssize_t n = read(server, buffer, sizeof buffer);
            if (n <= 0 || write(client, buffer, size_t(n)) != n)
                break;
        }
        if (p[0].revents) {
            ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            size_t pass = size_t(n);
            for (ssize_t i = 0; i < n && cutThisOne; ++i) {
                // Tested before the byte is examined, so the trigger line's own LF is not counted.
                // With bytesAfter 3, three bytes pass and the fourth causes the cut; until it
                // arrives the connection stays open.
                if (armed && ++after > m_bytesAfter) {
                    pass = size_t(i);
                    break;
                }
                char c = buffer[i];
                if (lineStart)
                    line.clear();
                lineStart = c == '\n';
                // One character more than the trigger is enough for the prefix test, however long
                // the line. The state outlives a read, so a trigger split over two reads is still
                // found.
                if (!lineStart && line.size() <= m_trigger.size())
                    line += c;
                if (lineStart && line.rfind(m_trigger, 0) == 0 && ++seen == m_n)
                    armed = true;
            }
            if (cutThisOne) {
                std::lock_guard<std::mutex> guard(m_textLock);
                m_cutText.append(buffer, pass);
            }
            // pass is 0 when the first byte of this read is already beyond the limit.
            if (pass > 0 && write(server, buffer, pass) != ssize_t(pass))
                break;
            if (pass < size_t(n)) {
                // Set before the sockets close, so whoever sees the connection drop finds HasCut()
                // true.
                m_cut = true;
                break;
            }
        }
    }
    close(client);
    close(server);
}

} // namespace sendtest
