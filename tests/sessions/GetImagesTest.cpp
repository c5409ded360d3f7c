// The image download against real web servers on loopback: nginx over HTTP and
// HTTPS, tinyproxy as the proxy, and a recording server of our own where the test
// must see the bytes of a request. Each task's results arrive at a view of the
// message's document, as the message display gets them.
#include "sessions/GetImages.h"

#include "sessions/HttpServerProps.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/sessions/WebServers.h"
#include "tests/tasks/TlsTestSupport.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "settings/Params.h"
#include "tasks/TaskMgr.h"
#include "tasks/net/VirtualBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <istream>
#include <mutex>

using namespace sessiontest;
using namespace tasktest;
using namespace webtest;

namespace getimagestest {

// The entry's constructor and the key of each ImagesView both use this kind, so the two have to
// change together.
constexpr uint32_t kImagesDocKind = 9131;
// The text id by which the message box hook recognises the certificate question; boxes with other
// ids are not counted.
constexpr uint32_t kCertificateQuestion = 12392;

// Supplies the document type that the views look at. CreateDocument ignores its key and returns a
// bare Document, because what the tests examine travels in the message and not in the document.
class ImagesEntry : public DocIndexEntry {
public:
    ImagesEntry() : DocIndexEntry(kImagesDocKind) {}
    Document* CreateDocument(const DocKey&) override { return new Doc; }

private:
    class Doc : public Document {};
};

// A global, so it is constructed before main runs and exists before any test makes a view with
// this kind.
ImagesEntry g_entry;

// What one ProcessImagesTaskMsg brought: the entries with each one's bytes.
struct Delivery {
    uint32_t messageNumber = 0;
    bool cancelled = false;
    // The sign of an entry's size matters: the HTML page of 500 bytes is expected as -500, while
    // an entry that brought nothing has 0.
    std::vector<ImageResult> results;
    std::vector<std::string> bytes;  // per entry: |size| bytes of the buffer
};

// Copies each message into a Delivery while the notification is still running, so the checks made
// later do not depend on how long the message or its buffer lives.
class ImagesView : public View {
public:
    explicit ImagesView(uint32_t number) : View(DocKey(kImagesDocKind, 0, number)) {}
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override
    {
        // The meaning of data depends on the hint. The cast below is valid for kHint alone, so
        // this test has to come first.
        if (hint != GetImagesTask::kHint)
            return;
        auto* msg = reinterpret_cast<ProcessImagesTaskMsg*>(data);
        Delivery d;
        d.messageNumber = uint32_t(value);
        EXPECT_EQ(msg->GetMessageNumber(), uint32_t(value));
        d.cancelled = msg->IsCancelled();
        d.results = msg->GetResults();
        // The buffer holds the bytes of all entries back to back with no separators. One stream
        // therefore serves the whole loop, and each read starts where the one before it ended:
        // after an entry of size 1234 the next begins at offset 1234.
        std::istream in(msg->GetBuffer().get());
        for (const ImageResult& r : d.results) {
            // A negative size still stands for bytes in the buffer, so -500 reads 500. Skipping
            // them would shift every later entry. The string starts out zeroed, and if the buffer
            // is too short the rest stays zero and the comparison with the expected body fails.
            std::string part(size_t(r.size < 0 ? -r.size : r.size), '\0');
            in.read(part.data(), std::streamsize(part.size()));
            d.bytes.push_back(part);
        }
        deliveries.push_back(std::move(d));
    }
    // Keeps each delivery instead of the latest one, so that a test can tell a second delivery
    // from the single one it expects.
    std::vector<Delivery> deliveries;
};

// Makes a repeatable body: 'a' gives 97, 110, 123 and so on, wrapping at 256. As 13 and 256 share
// no factor, a run of 256 bytes holds every byte value, zero and line breaks included, so a
// download that treated the body as text would show. Different seeds differ at every position.
std::string Bytes(size_t n, char seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(seed + i * 13);
    return s;
}

class GetImagesTest : public SessionFixture {
protected:
    void SetUp() override
    {
        // The per-URL lines are detail lines, kept only in a verbose log (read when
        // the manager starts).
        params.Set(PRM_Debugging_VerboseLog, 1);
        SessionFixture::SetUp();
        RegisterHttpServerKinds();
        // Several tests compare exact numbers of requests and connections, which a repeated
        // attempt would change.
        params.Set(PRM_Online_Retry, 0);
        // Answers each message box with 0 at once, so no test waits for a user, and counts the
        // certificate questions. The lambda holds this, so it must not stay installed after the
        // fixture is gone.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& r) {
            if (r.textId == kCertificateQuestion)
                ++questions;
            return 0;
        });
    }
    void TearDown() override
    {
        // Goes first, so that the hook, which points into this fixture, is out of place before the
        // base class takes the session down.
        SetMessageBoxHook(m_previousHook);
        SessionFixture::TearDown();
    }

    // Runs one task for the URLs; the one delivery its view got (or a failure).
    Delivery Fetch(const std::set<std::string>& urls, int* result = nullptr)
    {
        // A new number for each call gives each view a document key of its own, so a test that
        // fetches several times cannot mix up the deliveries. The view has to exist before the
        // task runs, or nobody would receive the result.
        ImagesView view(++m_number);
        auto* task = new GetImagesTask(view.GetDocKey(), m_number, urls);
        int r = Run(task, 30000);
        if (result)
            *result = r;
        // The end of the task and the arrival of its message are separate events, so Run returning
        // does not yet mean that the view has been told.
        PumpUntil([&] { return !view.deliveries.empty(); }, 5000);
        // Leaves time for a surplus delivery to turn up, which the count below would then report.
        PumpFor(20);
        EXPECT_EQ(view.deliveries.size(), 1u);
        // Without a delivery the caller gets an empty one. Tests that index the results first
        // assert their number, so they stop there.
        return view.deliveries.empty() ? Delivery() : view.deliveries.front();
    }

    int questions = 0;

private:
    MessageBoxHook m_previousHook;
    uint32_t m_number = 0;
};

std::string Url(uint16_t port, const std::string& path, const char* scheme = "http")
{
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
}

// The entry of the URL, checking that the entries come in the set's order.
size_t IndexOf(const Delivery& d, const std::string& url)
{
    for (size_t i = 0; i < d.results.size(); ++i) {
        if (i > 0) {
            // Strictly less also rules out duplicates. The check reaches as far as the entry
            // found, so looking up the last URL covers the whole list.
            EXPECT_LT(d.results[i - 1].url, d.results[i].url);
        }
        if (d.results[i].url == url)
            return i;
    }
    ADD_FAILURE() << "no entry for " << url;
    return 0;
}

TEST_F(GetImagesTest, EveryKindOfAnswerEndsItsUrlAndTheOthersAreStillFetched)
{
    ASSERT_EQ(NginxServer::Missing(), "");
    const std::string a = Bytes(1234, 'a'), b = Bytes(777, 'b'), c = Bytes(99, 'c');
    // The big file is 3145728 bytes, well above the 2097152 at which the download is expected to
    // be cut.
    const std::string page = Bytes(500, 'p'), big = Bytes(3 * 1024 * 1024, 'g');
    NginxServer nginx;
    ASSERT_TRUE(nginx.Start({{"a.gif", a}, {"b.gif", b}, {"c.gif", c}, {"page.html", page}, {"big.png", big}}));
    uint16_t port = nginx.HttpPort();
    struct Case {
        std::string path;
        const char* type;
        int64_t size;
        std::string bytes;
    } cases[] = {
        {"/a.gif", "image/gif", 1234, a},
        {"/b.gif", "image/gif", 777, b},
        {"/c.gif", "image/gif", 99, c},
        {"/big.png", "image/png", 2097152, big.substr(0, 2097152)},  // cut at the limit
        {"/chain/1", "application/octet-stream", 0, ""},              // eleven redirections
        {"/dir/relative", "image/gif", 777, b},                       // "../b.gif"
        {"/fail", "application/octet-stream", 0, ""},                 // 500
        {"/missing.gif", "application/octet-stream", 0, ""},          // 404
        {"/nocontent", "application/octet-stream", 0, ""},            // 204
        {"/page.html", "text/html", -500, page},
        {"/to-ftp", "application/octet-stream", 0, ""},               // not followed
        {"/to-second", "image/gif", 18, "GIF89a second host"},        // another host
    };
    std::set<std::string> urls;
    for (const Case& k : cases)
        urls.insert(Url(port, k.path));
    int result = -1;
    Delivery d = Fetch(urls, &result);
    EXPECT_EQ(result, TaskBase::TR_SUCCEEDED);
    EXPECT_FALSE(d.cancelled);
    // The paths are all different, so the set drops none of them and there must be one entry per
    // case, failures included.
    ASSERT_EQ(d.results.size(), std::size(cases));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        // In the set's order, and always under the URL of the set.
        size_t i = IndexOf(d, Url(port, k.path));
        EXPECT_EQ(d.results[i].contentType, k.type);
        EXPECT_EQ(d.results[i].size, k.size);
        EXPECT_TRUE(d.bytes[i] == k.bytes) << d.bytes[i].size();
    }
    // The three images went over one kept-alive connection, one request after the other.
    std::vector<std::string> log = nginx.Requests();
    // The file b.gif is asked for twice, directly and through /dir/relative; emplace keeps the
    // connection of the first request and ignores the later one.
    std::map<std::string, std::string> connectionOf;
    for (const std::string& line : log) {
        std::istringstream in(line);
        std::string port, connection, method, path;
        in >> port >> connection >> method >> path;
        connectionOf.emplace(path, connection);  // the first request for the path
    }
    EXPECT_EQ(connectionOf["/a.gif"], connectionOf["/b.gif"]);
    // In the set's order /big.png comes between /b.gif and /c.gif, because '.' sorts before 'i'.
    // Equality here therefore also requires that the connection is still used after an image that
    // was cut at the limit.
    EXPECT_EQ(connectionOf["/b.gif"], connectionOf["/c.gif"]);
    size_t chain = 0;
    for (const std::string& line : log)
        chain += line.find("/chain/") != std::string::npos;
    EXPECT_EQ(chain, 11u) << "the first request and ten redirections";
    // An answer without a content type or body is logged under the default type, the same one its
    // entry carries.
    EXPECT_TRUE(HasLine("logwin", "Skipped application/octet-stream " + Url(port, "/nocontent")));
    EXPECT_TRUE(HasLine("logwin", "Downloaded image " + Url(port, "/a.gif") + " size=1234 written=1234"));
}

TEST_F(GetImagesTest, ABodyWithoutLengthIsReadToTheCloseAndProgressFollowsTheUrls)
{
    // Guards progress, which the server's handler fills and the test body reads at the end.
    std::mutex lock;
    std::vector<int> progress;
    // The server needs its handler before the task can exist, because the URLs contain the
    // server's port. The handler therefore finds the task through this pointer, set before the
    // task is run.
    std::atomic<GetImagesTask*> running{nullptr};
    RecordingServer server([&](const std::string&) {
        int p = -1;
        // The lambda writes p by reference and p is read right after the call, so the call has to
        // finish the lambda before it returns. A recorded -2 would mean that no task was set, and
        // -1 that the lambda never ran.
        RunOnBackground([&](TaskMgr*) {
            GetImagesTask* task = running.load();
            p = task ? task->GetProgress() : -2;
        });
        std::lock_guard<std::mutex> guard(lock);
        progress.push_back(p);
        return ScriptAnswer{"HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nConnection: close\r\n\r\nGIF89a-body", true};
    });
    ImagesView view(77);
    std::set<std::string> urls{Url(server.Port(), "/1.gif"), Url(server.Port(), "/2.gif"),
                               Url(server.Port(), "/3.gif"), Url(server.Port(), "/4.gif")};
    // Must be stored before Run, since the first request may arrive as soon as the task starts.
    running = new GetImagesTask(view.GetDocKey(), 77, urls);
    EXPECT_EQ(Run(running.load(), 30000), TaskBase::TR_SUCCEEDED);
    ASSERT_TRUE(PumpUntil([&] { return !view.deliveries.empty(); }, 5000));
    const Delivery& d = view.deliveries.front();
    ASSERT_EQ(d.results.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d.results[i].size, 11);
        EXPECT_EQ(d.bytes[i], "GIF89a-body");
    }
    // Each URL on a connection of its own; none before the first URL.
    EXPECT_EQ(server.Connections(), 4);
    std::lock_guard<std::mutex> guard(lock);
    // Progress is sampled while a request is being answered, so it counts the URLs already
    // finished: with four URLs the third request sees two done, which is 50. Exactly four samples
    // also means one request per URL.
    EXPECT_EQ(progress, (std::vector<int>{0, 25, 50, 75}));
}

TEST_F(GetImagesTest, ACancelHandsOverWhatCameSoFar)
{
    std::atomic<int> asked{0};
    RecordingServer server([&](const std::string& request) {
        ++asked;
        // The second image stalls halfway.
        if (request.find("/2.gif") != std::string::npos)
            return ScriptAnswer{"HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 100\r\n\r\nGIF89a", false};
        return ScriptAnswer{"HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 6\r\n\r\nGIF89a", false};
    });
    ImagesView view(88);
    uint32_t id = GetImagesTask::Start(view.GetDocKey(), 88, {Url(server.Port(), "/1.gif"), Url(server.Port(), "/2.gif")});
    // URLs are fetched one after the other, so the second request arriving shows that the first
    // image is complete. Cancelling earlier could leave no entry at all.
    ASSERT_TRUE(PumpUntil([&] { return asked == 2; }, 10000));
    PumpFor(50);
    // The finished first image is held back while the task runs; results come in one message at
    // its end.
    EXPECT_TRUE(view.deliveries.empty());
    GetImagesTask::CancelById(id);
    ASSERT_TRUE(PumpUntil([&] { return !view.deliveries.empty(); }, 10000));
    PumpFor(50);
    ASSERT_EQ(view.deliveries.size(), 1u);
    const Delivery& d = view.deliveries.front();
    EXPECT_TRUE(d.cancelled);
    // The second image had 6 of its 100 announced bytes when the task was cancelled. It gets no
    // entry, not even one of size 0, unlike a URL that failed.
    ASSERT_EQ(d.results.size(), 1u);
    EXPECT_EQ(d.results[0].url, Url(server.Port(), "/1.gif"));
    EXPECT_EQ(d.bytes[0], "GIF89a");
}

TEST_F(GetImagesTest, ARequestCarriesNoLineBreakAndOnlyEncodedBlanks)
{
    RecordingServer server([](const std::string& request) {
        // A redirection whose target holds a CR inside the line.
        if (request.rfind("GET /moved ", 0) == 0)
            return ScriptAnswer{"HTTP/1.1 302 Found\r\nLocation: /y.png\rX-Injected: 1\r\n\r\n", false};
        return ScriptAnswer{"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 3\r\n\r\nPNG", false};
    });
    std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    // The explicit length 9 keeps the zero byte inside the path; without it the string would end
    // after "/nul". The set mixes two URLs that may be requested with four that must end without a
    // request: a line break, the ftp scheme, a zero byte and text that is no URL.
    std::set<std::string> urls{base + "/a b.png?q=x y\t1", base + "/x.png\r\nX-Injected: 1", "ftp://127.0.0.1/c.png",
                               base + std::string("/nul\0.png", 9), "not a url", base + "/moved"};
    Delivery d = Fetch(urls);
    ASSERT_EQ(d.results.size(), 6u);
    // Called for its order check, not for the index. "not a url" sorts after the ftp and http
    // entries, so the walk passes all six.
    IndexOf(d, "not a url");
    std::vector<std::string> requests = server.Requests();
    // Two requests for six URLs: the redirection target with the CR would have been a third.
    ASSERT_EQ(requests.size(), 2u);
    // Each space becomes %20 and the tab %09. The last digit of "%091" is the 1 that followed the
    // tab in the URL.
    EXPECT_EQ(requests[0], "GET /a%20b.png?q=x%20y%091 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(requests[1], "GET /moved HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    for (const ImageResult& r : d.results)
        EXPECT_EQ(r.size, r.url == base + "/a b.png?q=x y\t1" ? 3 : 0) << r.url;
}

TEST_F(GetImagesTest, HttpsIsVerifiedWithoutAQuestion)
{
    ASSERT_EQ(NginxServer::Missing(), "");
    ASSERT_NE(tlstest::TestPki::Get(), nullptr);
    // OpenSSL takes its trusted certificates from the file this variable names. It has to be set
    // before the fetch, so that the server on HttpsPort can be verified against the test's own
    // authority.
    testsupport::ScopedEnvironment trust{{"SSL_CERT_FILE", tlstest::TestPki::Get()->CaFile()}};
    const std::string a = Bytes(4000, 'a');
    NginxServer nginx;
    ASSERT_TRUE(nginx.Start({{"a.gif", a}, {"b.gif", "GIF89a"}}));
    std::set<std::string> urls{Url(nginx.HttpsPort(), "/a.gif", "https"), Url(nginx.HttpsPort(), "/b.gif", "https"),
                               Url(nginx.UntrustedPort(), "/a.gif", "https")};
    Delivery d = Fetch(urls);
    ASSERT_EQ(d.results.size(), 3u);
    size_t i = IndexOf(d, Url(nginx.HttpsPort(), "/a.gif", "https"));
    EXPECT_EQ(d.results[i].size, 4000);
    EXPECT_EQ(d.bytes[i], a);
    EXPECT_EQ(d.results[IndexOf(d, Url(nginx.HttpsPort(), "/b.gif", "https"))].size, 6);
    // The self-signed host gives nothing, and the user is never asked.
    EXPECT_EQ(d.results[IndexOf(d, Url(nginx.UntrustedPort(), "/a.gif", "https"))].size, 0);
    // Counted by the hook of the fixture. The size of 0 above shows the refusal, and this shows
    // that it came without the certificate question.
    EXPECT_EQ(questions, 0);
}

TEST_F(GetImagesTest, ThroughTheProxy)
{
    ASSERT_EQ(NginxServer::Missing(), "");
    ASSERT_EQ(TinyProxy::Missing(), "");
    testsupport::ScopedEnvironment trust{{"SSL_CERT_FILE", tlstest::TestPki::Get()->CaFile()}};
    NginxServer nginx;
    ASSERT_TRUE(nginx.Start({{"a.gif", "GIF89a-plain"}, {"b.gif", "GIF89a-secure"}}));
    TinyProxy proxy;
    ASSERT_TRUE(proxy.Start());
    params.Set(PRM_Online_UseHttpProxy, 1);
    params.SetText(PRM_Online_HttpProxyHost, "127.0.0.1");
    params.Set(PRM_Online_HttpProxyPort, proxy.Port());
    params.Set(PRM_Online_UseHttpsProxy, 1);
    // No proxy host is set for HTTPS; this switch lets it use the HTTP proxy's settings. Both port
    // parameters name the same tinyproxy.
    params.Set(PRM_Online_UseHttpProxyForHttps, 1);
    params.Set(PRM_Online_HttpsProxyPort, proxy.Port());
    Delivery d = Fetch({Url(nginx.HttpPort(), "/a.gif"), Url(nginx.HttpsPort(), "/b.gif", "https")});
    ASSERT_EQ(d.results.size(), 2u) << proxy.Log();
    size_t plain = IndexOf(d, Url(nginx.HttpPort(), "/a.gif"));
    EXPECT_EQ(d.bytes[plain], "GIF89a-plain");
    EXPECT_EQ(d.results[plain].size, 12) << proxy.Log();
    // HTTPS through the proxy's tunnel, verified against the image host's name.
    size_t secure = IndexOf(d, Url(nginx.HttpsPort(), "/b.gif", "https"));
    EXPECT_EQ(d.bytes[secure], "GIF89a-secure");
    EXPECT_EQ(d.results[secure].size, 13) << proxy.Log();
    // The proxy did the asking.
    for (const std::string& line : nginx.Requests())
        EXPECT_NE(line.find("\"GET /"), std::string::npos) << line;

    // What the proxy is sent: the whole URL in the request line, the image host in Host.
    RecordingServer recorder([](const std::string&) {
        return ScriptAnswer{"HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 2\r\n\r\nGI", false};
    });
    params.Set(PRM_Online_HttpProxyPort, recorder.Port());
    // The result is dropped because the recorded request is what counts. The host name needs no
    // lookup here, as the connection goes to the recorder in the proxy's place.
    Fetch({"http://images.example:8080/p/x.gif?s=1"});
    ASSERT_EQ(recorder.Requests().size(), 1u);
    EXPECT_EQ(recorder.Requests()[0], "GET http://images.example:8080/p/x.gif?s=1 HTTP/1.1\r\nHost: images.example\r\n\r\n");

    // A proxy that refuses the tunnel: that image ends without bytes and the next URL
    // is still fetched.
    RecordingServer refusing([](const std::string& request) {
        if (request.rfind("CONNECT ", 0) == 0)
            return ScriptAnswer{"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", true};
        return ScriptAnswer{"HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 2\r\n\r\nGI", false};
    });
    params.Set(PRM_Online_HttpProxyPort, refusing.Port());
    // Both ports are moved to the refusing server, so neither of the two URLs can still reach a
    // proxy used earlier in the test.
    params.Set(PRM_Online_HttpsProxyPort, refusing.Port());
    d = Fetch({"https://images.example/s.gif", "http://images.example/p.gif"});
    ASSERT_EQ(d.results.size(), 2u);
    EXPECT_EQ(d.results[IndexOf(d, "https://images.example/s.gif")].size, 0);
    EXPECT_EQ(d.bytes[IndexOf(d, "http://images.example/p.gif")], "GI");
    bool asked = false;
    // The URL names no port, so the tunnel must be requested for 443, the default of https. This
    // proves that the empty image came from a refused tunnel and not from a request never made.
    for (const std::string& request : refusing.Requests())
        asked = asked || request.rfind("CONNECT images.example:443 ", 0) == 0;
    EXPECT_TRUE(asked);
}

// Compares the conversions in each text with the arguments its callers pass. A mismatch would make
// the formatting read arguments that are missing or of the wrong type.
TEST(GetImagesStrings, FormatsTakeTheirCallersArguments)
{
    // Has to live through the loop, since the texts are looked up while it is in place.
    testsupport::ArchiveStrings strings;
    const struct {
        uint32_t id;
        const char* conversions;
    } cases[] = {
        {13388, ""},                         // the task's name
        {13399, "s"},                        // the URL
        {13401, "d"}, {13402, "d"},          // done
        {13404, "dd"}, {13405, "dd"},        // done, failed
    };
    for (const auto& c : cases) {
        std::string text = Resources::GetString(c.id);
        // Checked on its own, because a missing text has no conversions either and would pass the
        // comparison for 13388.
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

} // namespace getimagestest
