// Explain Filters and Routing: why a message is where it is. A received mail gets an
// HTML window ("Filter and Routing Explanation") with the decision logged when it
// arrived beside the one the filters and the router would take now; a message the
// user sent gets a text analysis of its recipients' folders and personas; a news
// article says there is nothing to analyse.
//
// Everything is read and built while the message list's lock is held; the windows
// show after it is released, so a modal window never keeps the list locked.
#pragma once

#include "addressbook/windows/HtmlContentProvider.h"
#include "base/BitSet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class ArticleList;
class Message;
class wxWindow;

// The explanation page of a received message: the logged record (may be null) and
// the fresh one, made when the message is given. Both records are its own.
class InboundExplain : public IHtmlContentProvider {
public:
    // Takes the logged record over; with a message, routes it again (ReplayRouting).
    InboundExplain(xmlNodePtr logged, Message* message, int32_t size);
    ~InboundExplain() override;
    InboundExplain(const InboundExplain&) = delete;
    InboundExplain& operator=(const InboundExplain&) = delete;

    void GetHtml(std::string& html) override;
    xmlNodePtr GetLogged() const { return m_logged; }
    xmlNodePtr GetCurrent() const { return m_current; }

private:
    xmlNodePtr m_logged;
    xmlNodePtr m_current = nullptr;
};

// What one selected message shows: a text window or an explanation page.
struct MessageExplanation {
    std::string title;  // of a text window
    std::string text;
    std::unique_ptr<InboundExplain> inbound;
};

// The explanations of the selected rows whose record reads, in selection order; the
// caller holds the list's lock. True (the list's views are then refreshed).
bool ExplainMessages(ArticleList& list, const BitSet& selection, std::vector<MessageExplanation>& out);
// The command of the message list and the message pane: the explanations built under
// the list's lock, then shown one after another over the parent.
void ExplainSelection(ArticleList& list, const BitSet& selection, wxWindow* parent);
void ShowMessageExplanation(MessageExplanation& explanation, wxWindow* parent);

// The explanation window over a logged record (taken over; may be null) and, when
// given, the message routed again.
void ShowInboundExplanation(xmlNodePtr record, Message* message, int32_t size, wxWindow* parent);
void ShowInboundExplanation(InboundExplain& provider, wxWindow* parent);

// The routing log record the filters and the router would make for the message now,
// without training, logging or a retrieval; null without a router. The caller owns it.
// size: the message's size as its index record keeps it (the filters' line test).
xmlNodePtr ReplayRouting(Message& message, int32_t size);

// The analysis of a message the user sent, and the window that shows it.
std::string OutgoingAnalysisText(const std::string& from, const std::string& to, const std::string& cc);
void ExplainOutgoingMessage(const std::string& from, const std::string& to, const std::string& cc);
// The persona and filing folder the address book suggests for the recipients:
// returns the persona (empty when unsettled); outFolder gets the folder references
// joined with ", " (empty when unsettled) and, when given, outReasoning the lines
// of the reasoning.
std::string AnalyzePersonaAndFolder(const std::string& to, const std::string& cc, std::string& outFolder,
                                    std::string* outReasoning);

// Installs the message list's and message pane's explain command.
void InstallMessageExplanation();
