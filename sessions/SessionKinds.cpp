#include "sessions/SessionKinds.h"

#include "sessions/NntpSession.h"
#include "sessions/PopSession.h"
#include "sessions/SmtpSession.h"
#include "tasks/ServerKey.h"
#include "tasks/net/ServerProps.h"

void RegisterSessionKinds()
{
    // The task layer builds the kinds' properties itself; only the machines come from here.
    RegisterServerKind(SK_NNTP, nullptr, [] { return std::make_shared<NntpStateMachine>(); });
    RegisterServerKind(SK_SMTP, nullptr, [] { return std::make_shared<SmtpStateMachine>(); });
    RegisterServerKind(SK_POP, nullptr, [] { return std::make_shared<PopStateMachine>(); });
}
