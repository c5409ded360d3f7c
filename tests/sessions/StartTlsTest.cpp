// SMTP's STARTTLS against a scripted server that speaks TLS after its "220" (an
// OpenSSL server on the script's thread, its self-signed certificate for 127.0.0.1
// trusted through SSL_CERT_FILE): bytes the server sends right after the "220" are
// dropped, the server is greeted again with EHLO inside TLS and its new keywords are
// read, and the log-in goes through the secure connection.
#include "sessions/SmtpSession.h"
#include "tests/sessions/SessionTestSupport.h"

#include "content/Base64.h"
#include "tasks/TaskMgr.h"

#include <gtest/gtest.h>

#include <mutex>
#include <openssl/ssl.h>

using namespace channeltest;
using namespace sessiontest;
using namespace tasktest;

namespace {

// One line (without CR LF) through TLS; false at the end.
bool SslReadLine(SSL* ssl, std::string& line)
{
    line.clear();
    char c;
    while (SSL_read(ssl, &c, 1) == 1) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        line += c;
    }
    return false;
}

void SslWrite(SSL* ssl, const std::string& text) { SSL_write(ssl, text.data(), int(text.size())); }

class StartTlsTest : public SessionFixture {};

TEST_F(StartTlsTest, BytesAfterTheGoAheadAreDroppedAndTheSessionGreetsAgainInsideTls)
{
    std::string dir = testsupport::MakeTempDir("starttls");
    if (!MakeLoopbackCertificate(dir))
        GTEST_FAIL() << "the openssl tool (Debian package openssl) could not make a certificate";
    testsupport::ScopedEnvironment trust{{"SSL_CERT_FILE", dir + "/cert.pem"}};
    std::mutex lock;
    std::vector<std::string> secure;  // what the server read inside TLS
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "220 mail.test ESMTP\r\n");
        std::string line;
        while (server.ReadLine(index, fd, line) && line != "STARTTLS")
            sockettest::WriteText(fd, line.rfind("EHLO", 0) == 0 ? "250-mail.test\r\n250 STARTTLS\r\n" : "500 no\r\n");
        // Bytes a man in the middle might slip in before the handshake.
        sockettest::WriteText(fd, "220 go ahead\r\n250 AUTH LOGIN\r\n");
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx, (dir + "/cert.pem").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx, (dir + "/key.pem").c_str(), SSL_FILETYPE_PEM);
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            while (SslReadLine(ssl, line)) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    secure.push_back(line);
                }
                if (line.rfind("EHLO", 0) == 0)
                    SslWrite(ssl, "250-mail.test\r\n250 AUTH LOGIN PLAIN\r\n");
                else if (line == "AUTH LOGIN")
                    SslWrite(ssl, "334 VXNlcm5hbWU6\r\n");
                else if (line == EncodeBase64("sender"))
                    SslWrite(ssl, "334 UGFzc3dvcmQ6\r\n");
                else if (line == EncodeBase64("s3cret"))
                    SslWrite(ssl, "235 ok\r\n");
                else if (line == "QUIT") {
                    SslWrite(ssl, "221 bye\r\n");
                    break;
                } else
                    SslWrite(ssl, "500 no\r\n");
            }
        }
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    });
    TestServer smtp;
    smtp.settings = Loopback(server.Port());
    smtp.settings.userName = "sender";
    smtp.settings.savePassword = true;
    smtp.settings.password = "s3cret";
    smtp.extra = [](ServerProps& props) {
        auto& s = static_cast<SmtpServerProps&>(props);
        s.connectionMode = 3;
        s.authMethod = SmtpStateMachine::LOGIN_AUTH_LOGIN;
    };
    SetServer(SK_SMTP, smtp);
    auto* task = new ScriptTask("send", ServerKey(SK_SMTP, 1), [] {
        struct Job : StateMachine {
            const StateTableRow* GetStateTable() const override
            {
                static const StateTableRow table[] = {StateRow(&Job::OnBegin, "Begin"), StateEndRow()};
                return table;
            }
            void OnBegin(StateMachineInput*) { SetState(1); }
        };
        return std::make_shared<Job>();
    });
    EXPECT_EQ(Run(task), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(Lines("errorlog").empty());
    ASSERT_TRUE(PumpUntil([&] { return ChannelState(SK_SMTP) == TaskChannel::CS_AVAILABLE; }));
    clock.Advance(5000);
    Tick();
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !secure.empty() && secure.back() == "QUIT";
    }));
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(secure.size(), 5u);
    EXPECT_EQ(secure[0].rfind("EHLO ", 0), 0u);
    EXPECT_EQ(secure[1], "AUTH LOGIN");
    // Nothing of the log-in went out in the clear.
    for (const std::string& line : server.Lines())
        EXPECT_EQ(line.find("AUTH"), std::string::npos) << line;
}

} // namespace
