// Sending and posting through the program's own tasks to a sink on loopback: a 20 MiB
// mail to an SMTP acceptor, and 1,000 queued articles posted to an NNTP acceptor over
// one connection, each timed from queuing to the last outcome handed back on the UI
// thread. The sink is a thread of this program that answers every command at once and
// looks at the text only for the end of a message, so the figures are the client's.
// Beside each, the floor: the same number of bytes written to the sink over loopback
// in one stream, with no commands, replies or formatting.
#include "base/Ptr.h"
#include "compose/send/PostArticleTask.h"
#include "compose/send/SendMailTask.h"
#include "compose/send/SendTasks.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "sessions/SessionKinds.h"
#include "sessions/SmtpSession.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/DefGroupProps.h"
#include "store/GroupProps.h"
#include "store/PropsServices.h"
#include "tasks/TaskMgr.h"
#include "tasks/net/ServerProps.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/init.h>

namespace sendbench {

constexpr size_t kMailBytes = size_t(20) << 20;
constexpr int kArticles = 1000;
constexpr size_t kArticleBodyBytes = 3000;
// What the sink counted in the last run of each, for its floor.
size_t g_mailBytes = 0;
size_t g_articleBytes = 0;

// A loopback acceptor of one protocol. Every command gets its positive reply at once;
// after DATA (mail) or POST (news) the text up to the line "." is read and counted.
// Raw mode reads whatever comes until the peer closes, replying nothing.
class Sink {
public:
    enum Kind { Smtp, Nntp, Raw };

    explicit Sink(Kind kind) : m_kind(kind)
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 8) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~Sink()
    {
        m_stop = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (std::thread& connection : m_connections)
            connection.join();
        close(m_listen);
    }
    uint16_t Port() const { return m_port; }
    // Bytes of message text received (raw mode: every byte).
    size_t TextBytes() const { return m_textBytes.load(); }
    int Messages() const { return m_messages.load(); }
    int Connections() const { return m_connectionCount.load(); }
    // Raw mode: the streams that ended.
    int Closed() const { return m_closed.load(); }

private:
    void Accept()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++m_connectionCount;
            m_connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    static bool Send(int fd, const char* text)
    {
        size_t length = strlen(text);
        return write(fd, text, length) == ssize_t(length);
    }

    // The reply to one command line (without its CR LF); null closes the connection
    // after nothing more. text: the command starts a message text.
    const char* Reply(const std::string& line, bool& text, bool& quit) const
    {
        std::string word = line.substr(0, line.find(' '));
        for (char& c : word)
            c = char(toupper(static_cast<unsigned char>(c)));
        if (m_kind == Smtp) {
            if (word == "EHLO" || word == "HELO")
                return "250 sink\r\n";
            if (word == "DATA") {
                text = true;
                return "354 go on\r\n";
            }
            if (word == "QUIT") {
                quit = true;
                return "221 bye\r\n";
            }
            return "250 ok\r\n";
        }
        if (word == "POST") {
            text = true;
            return "340 go on\r\n";
        }
        if (word == "MODE")
            return "200 reader\r\n";
        if (word == "HELP")
            return "100 help\r\n.\r\n";
        if (word == "QUIT") {
            quit = true;
            return "205 bye\r\n";
        }
        return "500 what\r\n";
    }

    void Serve(int fd)
    {
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::vector<char> buffer(size_t(1) << 20);
        if (m_kind == Raw) {
            size_t total = 0;
            for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
                total += size_t(n);
            m_textBytes += total;
            ++m_closed;
            close(fd);
            return;
        }
        Send(fd, m_kind == Smtp ? "220 sink ready\r\n" : "200 sink ready\r\n");
        std::string line;
        bool inText = false;
        // The last bytes of the text, so that the end mark is found across reads; a
        // text starts as if after a line end.
        char tail[5] = {};
        size_t textBytes = 0;
        bool quit = false;
        while (!quit && !m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            ssize_t n = read(fd, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            const char* at = buffer.data();
            const char* end = at + n;
            while (at < end && !quit) {
                if (inText) {
                    // The end mark "\r\n.\r\n", possibly split across two reads.
                    const char* found = nullptr;
                    std::string joined(tail, 4);
                    joined.append(at, size_t(std::min<ptrdiff_t>(end - at, 4)));
                    size_t cross = joined.find("\r\n.\r\n");
                    if (cross != std::string::npos && cross < 4) {
                        found = at + (cross + 5 - 4);
                    } else {
                        const char* mark = static_cast<const char*>(memmem(at, size_t(end - at), "\r\n.\r\n", 5));
                        if (mark)
                            found = mark + 5;
                    }
                    if (!found) {
                        textBytes += size_t(end - at);
                        size_t keep = std::min<size_t>(4, size_t(end - at));
                        memmove(tail, tail + keep, 4 - keep);
                        memcpy(tail + 4 - keep, end - keep, keep);
                        at = end;
                        continue;
                    }
                    textBytes += size_t(found - at);
                    m_textBytes += textBytes;
                    ++m_messages;
                    textBytes = 0;
                    inText = false;
                    at = found;
                    Send(fd, m_kind == Smtp ? "250 queued\r\n" : "240 posted\r\n");
                    continue;
                }
                const char* newline = static_cast<const char*>(memchr(at, '\n', size_t(end - at)));
                if (!newline) {
                    line.append(at, end);
                    break;
                }
                line.append(at, newline);
                at = newline + 1;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                bool text = false;
                const char* reply = Reply(line, text, quit);
                line.clear();
                if (text) {
                    inText = true;
                    memcpy(tail, "xx\r\n", 4);
                }
                Send(fd, reply);
            }
        }
        close(fd);
    }

    Kind m_kind;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_textBytes{0};
    std::atomic<int> m_messages{0};
    std::atomic<int> m_connectionCount{0};
    std::atomic<int> m_closed{0};
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
};

// The floor: bytes written to a raw sink over loopback in 64 KiB writes, from the
// first write until the sink has read them all.
void StreamToSink(const std::string& block, size_t total)
{
    Sink sink(Sink::Raw);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(sink.Port());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return;
    }
    size_t sent = 0;
    while (sent < total) {
        size_t chunk = std::min(block.size(), total - sent);
        ssize_t n = write(fd, block.data(), chunk);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    close(fd);
    while (sink.Closed() == 0)
        std::this_thread::yield();
}

// The servers of the sinks, as the server lists would give them: plain connections,
// no log-in.
class SinkServers : public ServerListSource {
public:
    void Fill(NntpServerProps& props) override { FillAny(props, m_nntp); }
    void Fill(SmtpServerProps& props) override
    {
        FillAny(props, m_smtp);
        props.connectionMode = 0;
        props.authMethod = SmtpStateMachine::LOGIN_NONE;
    }
    void Fill(PopServerProps& props) override { props.MarkUnusable(); }
    bool StoreCredentials(const ServerProps&) override { return true; }

    std::atomic<uint16_t> m_smtp{0}, m_nntp{0};

private:
    static void FillAny(ServerProps& props, uint16_t port)
    {
        if (port == 0 || props.GetKey().number != 1) {
            props.MarkUnusable();
            return;
        }
        ServerSettings settings;
        settings.name = "Sink";
        settings.host = "127.0.0.1";
        settings.explicitPort = true;
        settings.port = port;
        settings.maxChannels = 1;
        props.Set(settings);
    }
};

class AnyNewsServer : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t server) override { return server == 1; }
};

// Counts the outcomes the tasks hand back (UI thread).
class Outcomes {
public:
    Outcomes()
    {
        m_previous = SetSendingRowFactory([this](Message*, ArticleList*, int32_t) -> std::unique_ptr<SendingRow> {
            return std::make_unique<Row>(*this);
        });
    }
    ~Outcomes() { SetSendingRowFactory(m_previous); }
    int succeeded = 0;
    int failed = 0;

private:
    class Row : public SendingRow {
    public:
        explicit Row(Outcomes& owner) : m_owner(owner) {}
        bool OnSent(int kind, bool, int64_t, Message*, MsgFields&, MessageProps&) override
        {
            ++(kind == 0 ? m_owner.succeeded : m_owner.failed);
            return kind == 0;
        }

    private:
        Outcomes& m_owner;
    };
    SendingRowFactory m_previous;
};

// Everything the tasks need around them, for the whole program run: the toolkit, a
// home of its own, the sinks as servers 1, the task manager.
class Setting {
public:
    static Setting& Get()
    {
        static Setting setting;
        return setting;
    }
    // The UI thread's part of the work, run as soon as it is posted, as the program's
    // event loop runs it.
    void Pump(const std::function<bool()>& done)
    {
        while (!done()) {
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            std::this_thread::yield();
        }
    }

    SinkServers servers;
    std::string dir;

private:
    Setting()
    {
        char pattern[] = "/tmp/pelbo-bench-send-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "/tmp";
        SetHomeDirectory(dir + "/");
        SetServerListSource(&servers);
        SetNewsServerServices(&m_news);
        RegisterSessionKinds();
        SmtpServers smtp;
        smtp.CreateServer("Sink", "127.0.0.1", 0, "", false, "", false, 0);
        SmtpServerMgrX::ReplaceServers(smtp);
        SetParamInt(PRM_EMail_DefaultSMTPServer, 1);
        SetParamBool(PRM_Groups_PostMustCarryAll, false);
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        NewsPlan plan = defaults.newsPlan.GetPlan();
        plan.headerServers.clear();
        plan.postLikeHeaders = true;
        plan.headerServers.push_back({1, true});
        defaults.newsPlan.SetPlan(plan);
        SetDefaultGroupProps(defaults);
        StartTaskMgr();
    }
    ~Setting()
    {
        StopTaskMgr();
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        std::filesystem::remove_all(dir);
    }

    wxInitializer m_wx;
    AnyNewsServer m_news;
};

std::unique_ptr<Message> Compose(bool mail, const std::vector<std::pair<const char*, std::string>>& headers,
                                 std::string body)
{
    Ptr<MsgFields> fields(new MsgFields);
    for (const auto& [name, value] : headers)
        fields->SetByName(name, value, 0);
    return std::make_unique<Message>(mail, fields, Ptr<std::string>(new std::string(std::move(body))), 0);
}

// Plain text lines of 72 characters.
std::string BodyText(size_t bytes, unsigned seed)
{
    std::string text;
    text.reserve(bytes + 80);
    unsigned n = seed;
    while (text.size() < bytes) {
        std::string line = "Line " + std::to_string(n) + " of the text: ";
        while (line.size() < 72)
            line += char('a' + (n = n * 1103515245u + 12345u) % 26);
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace sendbench

using namespace sendbench;

static void BM_SendMail20MiB(benchmark::State& state)
{
    Setting& setting = Setting::Get();
    Sink sink(Sink::Smtp);
    setting.servers.m_smtp = sink.Port();
    const std::string body = BodyText(kMailBytes, 1);
    Outcomes outcomes;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Message> message =
            Compose(true, {{"From", "Ann <ann@example.test>"}, {"To", "bob@example.test"}, {"Subject", "Big"}}, body);
        const size_t before = sink.TextBytes();
        const int goal = outcomes.succeeded + outcomes.failed + 1;
        state.ResumeTiming();
        QueueTask(new SendMailTask(std::move(message), nullptr, -1, false));
        setting.Pump([&] { return outcomes.succeeded + outcomes.failed >= goal; });
        bytes = sink.TextBytes() - before;
    }
    if (outcomes.failed != 0 || bytes < kMailBytes)
        state.SkipWithError("the mail did not arrive whole");
    g_mailBytes = bytes;
    state.counters["text_bytes"] = double(bytes);
    state.counters["connections"] = sink.Connections();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    setting.servers.m_smtp = 0;
}
BENCHMARK(BM_SendMail20MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_SendMail20MiBFloor(benchmark::State& state)
{
    const std::string block = BodyText(size_t(64) << 10, 1);
    // The text as the mail run counted it, with its header.
    const size_t total = g_mailBytes ? g_mailBytes : kMailBytes;
    for (auto _ : state)
        StreamToSink(block, total);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_SendMail20MiBFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_Post1000QueuedArticles(benchmark::State& state)
{
    Setting& setting = Setting::Get();
    Sink sink(Sink::Nntp);
    setting.servers.m_nntp = sink.Port();
    Outcomes outcomes;
    size_t bytes = 0;
    int posted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<Message>> messages;
        for (int i = 0; i < kArticles; ++i)
            messages.push_back(Compose(false,
                                       {{"From", "Ann <ann@example.test>"},
                                        {"Newsgroups", "alt.test"},
                                        {"Subject", "Article " + std::to_string(i)}},
                                       BodyText(kArticleBodyBytes, unsigned(i))));
        const size_t before = sink.TextBytes();
        const int messagesBefore = sink.Messages();
        const int goal = outcomes.succeeded + outcomes.failed + kArticles;
        state.ResumeTiming();
        for (std::unique_ptr<Message>& message : messages)
            QueueTask(new PostArticleTask(std::move(message), nullptr, -1, false, 0));
        setting.Pump([&] { return outcomes.succeeded + outcomes.failed >= goal; });
        bytes = sink.TextBytes() - before;
        posted = sink.Messages() - messagesBefore;
    }
    if (outcomes.failed != 0 || posted != kArticles)
        state.SkipWithError("not every article arrived once");
    g_articleBytes = bytes;
    state.counters["text_bytes"] = double(bytes);
    state.counters["connections"] = sink.Connections();
    state.SetItemsProcessed(int64_t(state.iterations()) * kArticles);
    setting.servers.m_nntp = 0;
}
BENCHMARK(BM_Post1000QueuedArticles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_Post1000QueuedArticlesFloor(benchmark::State& state)
{
    const std::string block = BodyText(size_t(64) << 10, 1);
    // What the posting run counted: every article's header and text.
    const size_t total = g_articleBytes ? g_articleBytes : size_t(kArticles) * kArticleBodyBytes;
    for (auto _ : state)
        StreamToSink(block, total);
    state.SetItemsProcessed(int64_t(state.iterations()) * kArticles);
}
BENCHMARK(BM_Post1000QueuedArticlesFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
