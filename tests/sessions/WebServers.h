// Web servers for the image download tests, all on loopback ports of the system's
// choice and stopped with the object: nginx serving a folder of files over HTTP (two
// servers, the second standing for another host) and HTTPS (one certificate issued
// by the test CA, one self-signed), tinyproxy as the HTTP proxy, and a recording
// server of our own that writes down every request it gets and answers from a script.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace webtest {

class NginxServer {
public:
    // What is missing (the package to install), or empty.
    static std::string Missing();
    NginxServer() = default;
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Writes the files (path below the root → content) and starts; false (with the
    // error log in the failure) when it did not come up.
    bool Start(const std::map<std::string, std::string>& files);

    uint16_t HttpPort() const { return m_http; }
    uint16_t SecondPort() const { return m_second; }       // serves /second.gif
    uint16_t HttpsPort() const { return m_https; }         // trusted with the test CA
    uint16_t UntrustedPort() const { return m_untrusted; }  // a self-signed certificate
    // The access log's lines: "<port> <connection> <request line> <status>".
    std::vector<std::string> Requests() const;
    std::string ErrorLog() const;

private:
    std::string m_dir;
    pid_t m_pid = -1;
    uint16_t m_http = 0, m_second = 0, m_https = 0, m_untrusted = 0;
};

class TinyProxy {
public:
    static std::string Missing();
    TinyProxy() = default;
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    bool Start();
    uint16_t Port() const { return m_port; }
    std::string Log() const;

private:
    std::string m_dir;
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

// Answers each request (its whole head, CR LF included) with what the script gives,
// then closes the connection when the answer says so (an empty answer closes at
// once). Keeps every request head it read.
struct ScriptAnswer {
    std::string bytes;
    bool close = false;
};

class RecordingServer {
public:
    using Script = std::function<ScriptAnswer(const std::string& request)>;
    explicit RecordingServer(Script script);
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    uint16_t Port() const { return m_port; }
    std::vector<std::string> Requests() const;
    int Connections() const { return m_connections; }

private:
    void Accept();
    void Serve(int fd);
    void CloseConnection(int fd);

    Script m_script;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::vector<int> m_open;
    std::thread m_acceptor;
    std::vector<std::thread> m_servers;
};

} // namespace webtest
