#include "tasks/net/SslWinSockFilter.h"

#include "base/Format.h"
#include "base/StartLog.h"
#include "base/XError.h"
#include "tasks/net/WinSockErrors.h"

#include <algorithm>
#include <cstring>

namespace sslfilter {

constexpr int32_t kMsgEncryptFailed = 12399;
constexpr int32_t kMsgDecryptFailed = 12400;

void Trace(const std::string& line)
{
    if (IsSocketTraceOn())
        StartLog::Write(line);
}

} // namespace sslfilter

SslWinSockFilter::SslWinSockFilter(platform::TlsConnection& tls, std::string serverName)
    : m_tls(tls), m_serverName(std::move(serverName)), m_wire(kWireBuffer), m_plain(kPlainBuffer),
      m_send(kMaxPlainRecord)
{
    sslfilter::Trace(Format("SSPI BufSizes cbHeader=%lu cbTrailer=%lu cbMaxMsg=%lu cBuffers=%lu cbBlkSize=%lu nReturn=%x",
                            5ul, 256ul, (unsigned long)kMaxPlainRecord, 4ul, 16ul, 0u));
}

// ---- receiving

// After the close-notify the socket still reads, so that it sees the end of the
// stream; what comes is dropped.
size_t SslWinSockFilter::GetFreeSpace() { return m_wire.size(); }

void SslWinSockFilter::CommitReceived(size_t count)
{
    if (!m_closed)
        m_tls.PutWire(m_wire.data(), count);
}

size_t SslWinSockFilter::GetAvailable()
{
    if (m_plainCount == 0 && !m_closed)
        Decrypt();
    return m_plainCount;
}

void SslWinSockFilter::Decrypt()
{
    sslfilter::Trace(Format("SSPI Get pin=%lu in=%d pout=%lu out=%d", 0ul, 0, (unsigned long)m_plainPos,
                            int(m_plainCount)));
    m_plainPos = 0;
    if (m_failure) {
        std::unique_ptr<XError> failure = std::move(m_failure);
        failure->Throw();
    }
    // Every record that is whole and fits is decrypted in this one pass.
    while (m_plain.size() - m_plainCount >= kMaxPlainRecord) {
        size_t got = 0;
        std::string error;
        auto result = m_tls.Read(m_plain.data() + m_plainCount, m_plain.size() - m_plainCount, got, error);
        sslfilter::Trace(Format("SSPI Decrypt pin=%lu in=%d pout=%lu out=%d return=%x", 0ul, 0, 0ul,
                                int(m_plainCount + got), unsigned(result)));
        switch (result) {
        case platform::TlsConnection::READ_DATA:
            m_plainCount += got;
            continue;
        case platform::TlsConnection::READ_WANT:
            return;
        case platform::TlsConnection::READ_CLOSED:
            // The close-notify: what came before it is delivered, nothing after it.
            m_closed = true;
            return;
        case platform::TlsConnection::READ_RENEGOTIATE:
        case platform::TlsConnection::READ_ERROR: {
            // Renegotiation is not supported; a damaged record ends the reception too.
            // Lines decrypted before it in this pass are delivered first.
            bool renegotiate = result == platform::TlsConnection::READ_RENEGOTIATE;
            XError failure(MakeXErrorCode(2, 131, 611), sslfilter::kMsgDecryptFailed,
                           renegotiate ? FormatMsg(sslfilter::kMsgDecryptFailed, m_serverName.c_str(), "renegotiate",
                                                   0x00090321u)
                                       : FormatMsg(sslfilter::kMsgDecryptFailed, m_serverName.c_str(),
                                                   "DecryptMessage", 0x80090330u) +
                                             " " + error);
            if (m_plainCount > 0) {
                m_failure.reset(failure.Clone());
                return;
            }
            Reset();
            throw failure;
        }
        }
    }
}

void SslWinSockFilter::Consume(size_t count)
{
    count = std::min(count, m_plainCount);
    m_plainCount -= count;
    m_plainPos = m_plainCount == 0 ? 0 : m_plainPos + count;
    sslfilter::Trace(Format("SSPI Processed %d pin=%lu in=%d pout=%lu out=%d", int(count), 0ul, 0,
                            (unsigned long)m_plainPos, int(m_plainCount)));
}

void SslWinSockFilter::Reset()
{
    m_plainPos = m_plainCount = 0;
    m_failure.reset();
}

// ---- sending

void SslWinSockFilter::ResetStream()
{
    m_buf.Clear();
    m_records.clear();
    m_plainOffset = 0;
    m_stream.clear();
}

SslWinSockFilter::StreamBuf::int_type SslWinSockFilter::StreamBuf::underflow()
{
    if (!m_filter->NextRecords())
        return traits_type::eof();
    char* begin = m_filter->m_records.data();
    setg(begin, begin, begin + m_filter->m_records.size());
    return traits_type::to_int_type(*begin);
}

bool SslWinSockFilter::NextRecords()
{
    m_records.clear();
    // Bytes the connection queued by itself (a key update answered during a read,
    // an alert) go first.
    m_tls.TakeAllWire(m_records);
    if (!m_records.empty())
        return true;
    size_t read = 0;
    if (m_input && m_input->good()) {
        m_input->read(m_send.data(), std::streamsize(m_send.size()));
        read = size_t(m_input->gcount());
    }
    if (read == 0) {
        sslfilter::Trace("SSPI readsend nRead==0");
        return false;
    }
    LogPlain(m_send.data(), read);
    std::string error;
    if (!m_tls.Write(m_send.data(), read, error))
        throw XError(MakeXErrorCode(2, 131, 611), sslfilter::kMsgEncryptFailed,
                     FormatMsg(sslfilter::kMsgEncryptFailed, m_serverName.c_str(), "EncryptMessage", 0x80090329u) + " " + error);
    m_tls.TakeAllWire(m_records);
    sslfilter::Trace(Format("SSPI readsend nReturn=%x nRead=%d nEncrypted=%d buf0=%lu buf1=%lu buf2=%lu", 0u, int(read),
                            int(m_records.size()), 5ul, (unsigned long)read,
                            (unsigned long)(m_records.size() > read + 5 ? m_records.size() - read - 5 : 0)));
    return !m_records.empty();
}

// The plain bytes of the send to the data log; a password span that a piece cuts
// shows as "<password>" in each piece that holds part of it.
void SslWinSockFilter::LogPlain(const char* data, size_t length)
{
    uint64_t start = m_plainOffset;
    m_plainOffset += length;
    if (!StartLog::IsDataLogOpen())
        return;
    uint64_t secretStart = m_secret.offset, secretEnd = secretStart + m_secret.length;
    if (m_secret.length == 0 || start + length <= secretStart || start >= secretEnd) {
        StartLog::WriteBytes(data, length);
        return;
    }
    uint64_t from = std::max(start, secretStart), to = std::min(start + length, secretEnd);
    StartLog::WriteBytes(data, length, StartLog::Secret{size_t(from - start), size_t(to - from)});
}
