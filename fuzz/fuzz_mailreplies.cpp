// What a mail server sends: POP3 status lines (+OK, -ERR and the rest) and SMTP
// replies with their EHLO keywords, then a multi-line data phase (a RETR or a LIST)
// framed as on the wire and cut into received blocks. The first input byte picks
// where the status lines end, the second the block size.
#include "fuzz/FuzzInput.h"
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
    FuzzReply reply;
    if (!reply.Split(data, size))
        return 0;
    SmtpStateMachine smtp;
    PopStateMachine pop;
    reply.ForEachStatusLine([&](const std::string& line) { StatusLine(smtp, pop, line); });
    CountingStream stream;
    stream.Reset();
    reply.Feed(stream);
    return 0;
}
