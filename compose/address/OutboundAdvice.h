// The persona and filing advice over a mail's recipients: what their contacts agree
// on, the verdicts and the advisor's message, what sending will remember with the
// contacts, and the report that explains it all.
#pragma once

#include "compose/window/MsgWinClient.h"

#include <cstdint>
#include <string>

class ZabMgr;

// What the analysis takes from the window.
struct AdviceInput {
    std::string to;
    std::string cc;
    std::string bcc;
    bool personaAuto = false;  // the folder properties let the advice switch the persona
    bool folderAuto = false;
    int personaMode = 0;       // 0 not chosen, 1 by the advisor, 2 by the user
    int folderMode = 0;
    uint32_t selectedPersona = 0;
    uint32_t filingFolder = 0;  // the filing control's folder (a FolderId or a marker)
    int useBit = 0;             // the PersonaUse bit of the message's kind
    std::string filingText;     // what the filing control shows
    uint32_t folderPersona = 0; // the persona the folder's properties give
};

// The registered address book (the program's own taken up anew when another process
// changed its file); null without one.
ZabMgr* RegisteredAddressBook();

// The recipients of To and Cc against the book (null: the program's; none: every
// item unresolved).
void AnalyseRecipients(const AdviceInput& input, ZabMgr* book, OutboundAnalysis& analysis);
// The advisor's message id for the verdicts (0: none).
uint32_t AdvisorMessageFor(const OutboundAnalysis& analysis);
// Whether the persona exists (exists, its name) and serves the use.
bool PersonaServesUse(uint32_t uid, int useBit, bool& exists, std::string& name);
// What sending remembers with the contacts.
MemorizeInfo MemorizeInfoFor(const AdviceInput& input, const OutboundAnalysis& analysis);
// The HTML report of the advice.
std::string ExplainOutbound(const AdviceInput& input, ZabMgr* book);

// The window's side.
AdviceInput AdviceInputOf(MsgWinClient& client);
void ShowExplanation(MsgWinClient& client);
// Shows the verdicts and the advisor's message in the window (mail windows only, not
// re-entered); personaAuto and folderAuto let it switch the persona and the filing
// folder to what the recipients agree on.
void ReanalyseAdvice(MsgWinClient& client, bool personaAuto, bool folderAuto);

// Makes the composition window analyse, remember and explain through the above.
void InstallOutboundAdvice();
