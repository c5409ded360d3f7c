// The TLS record filter: installed on a socket once a handshake has completed, it
// turns the bytes the socket sends into TLS records and the records it receives back
// into plain text, so line and stream reception and every sender work unchanged over
// TLS. It belongs to the handshake's sequencer, which owns the TLS connection.
//
// Receiving: wire bytes go straight into the connection; plain text is decrypted only
// when none is left, as many records as fit in one pass. The peer's close-notify ends
// the delivery (the socket's close follows); a renegotiation request or a damaged
// record fails the reception with message 12400, which the channel retries.
// Sending: each underflow of the send stream first hands over what the connection
// queued by itself (alerts, key updates during a read), then encrypts the next piece
// of at most 16384 plain bytes from the caller's source. The plain bytes go to the
// data log, with a password span shown as "<password>" unless LogPasswords is on.
#pragma once

#include "base/XError.h"
#include "platform/Tls.h"
#include "tasks/net/WinSocket.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

class SslWinSockFilter : public WinSockFilter {
public:
    static constexpr size_t kMaxPlainRecord = 16384;
    static constexpr size_t kWireBuffer = kMaxPlainRecord + 2048;
    static constexpr size_t kPlainBuffer = 4 * kMaxPlainRecord;

    // serverName: the server's configured name for the error texts.
    SslWinSockFilter(platform::TlsConnection& tls, std::string serverName);

    std::istream* GetInput() override { return &m_stream; }
    size_t GetFreeSpace() override;
    char* GetWritePtr() override { return m_wire.data(); }
    void CommitReceived(size_t count) override;
    size_t GetAvailable() override;
    const char* GetReadPtr() override { return m_plain.data() + m_plainPos; }
    void Consume(size_t count) override;
    void Reset() override;
    void ResetStream() override;

    // The peer's close-notify has arrived: nothing more is delivered.
    bool IsClosedByPeer() const { return m_closed; }

private:
    class StreamBuf : public std::streambuf {
    public:
        explicit StreamBuf(SslWinSockFilter* filter) : m_filter(filter) {}
        void Clear() { setg(nullptr, nullptr, nullptr); }

    protected:
        int_type underflow() override;

    private:
        SslWinSockFilter* m_filter;
    };

    // Fills m_records with the next wire bytes to send; false at the end of the source.
    bool NextRecords();
    void Decrypt();
    void LogPlain(const char* data, size_t length);

    platform::TlsConnection& m_tls;
    std::string m_serverName;
    std::vector<char> m_wire;
    std::vector<char> m_plain;
    size_t m_plainPos = 0;
    size_t m_plainCount = 0;
    bool m_closed = false;
    // A failure met after plain bytes of the same pass: raised once they are used.
    std::unique_ptr<XError> m_failure;
    std::vector<char> m_send;     // plain bytes read from the source
    std::string m_records;        // wire bytes handed to the socket
    uint64_t m_plainOffset = 0;   // plain bytes of the current send read so far
    StreamBuf m_buf{this};
    std::istream m_stream{&m_buf};
};
