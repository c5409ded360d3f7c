// What a mail server sends: POP3 status lines (+OK, -ERR and the rest) and SMTP
// replies with their EHLO keywords, then a multi-line data phase (a RETR or a LIST)
// framed as on the wire and cut into received blocks. The first input byte picks
// where the status lines end, the second the block size.
#include "sessions/PopSession.h"
#include "sessions/SmtpSession.h"
#include "sessions/TaskStream.h"

#include <string>

namespace {

class CountingStream : public TaskStream {
public:
    void OnLine(const char* text, bool complete, bool, char) override
    {
        if (complete && std::char_traits<char>::length(text) > kMaxLineChars)
            __builtin_trap();
        ++lines;
    }
    size_t lines = 0;
};

void StatusLine(SmtpStateMachine& smtp, PopStateMachine& pop, const std::string& line)
{
    StateMachineInput input;
    ParsePopResponse(line, &input);
    pop.ParseResponse(line, &input);
    ParseResponseLine(line, &input);
    // 1xx lines and continued replies make the machine read on from its socket, which a
    // bare machine has not.
    if ((input.code >= 100 && input.code <= 199) || (line.size() > 3 && line[3] == '-'))
        return;
    smtp.SetState(SmtpStateMachine::WaitingForSMTPEhloAck);
    smtp.ParseResponse(line, &input);
    smtp.IsStartTlsOffered();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t split = 2 + size_t(data[0]) * (size - 2) / 256;
    const size_t block = size_t(data[1]) + 1;
    const std::string status(reinterpret_cast<const char*>(data) + 2, split - 2);

    SmtpStateMachine smtp;
    PopStateMachine pop;
    size_t at = 0;
    while (at < status.size()) {
        size_t end = status.find('\n', at);
        if (end == std::string::npos)
            end = status.size();
        std::string line = status.substr(at, end - at);
        StatusLine(smtp, pop, line.substr(0, line.find('\0')));
        at = end + 1;
    }

    CountingStream stream;
    stream.Reset();
    const char* wire = reinterpret_cast<const char*>(data) + split;
    size_t left = size - split;
    while (left > 0) {
        size_t n = std::min(block, left);
        if (!stream.OnReceive(wire, n))
            break;
        wire += n;
        left -= n;
    }
    return 0;
}
