// The composition window as the shell reaches it: the message composer registers its
// service at start-up.
#pragma once

#include <string>
#include <vector>

struct NewMessageRequest {
    bool mail = true;           // mail (recipient is "To") or news (recipient is "Newsgroups")
    std::string recipient;
    std::string subject;
    std::string cc;
    std::string keywords;
    std::string inReplyTo;
    std::string body;
    bool noSignature = false;   // the persona's signature is left out
    std::vector<std::string> attachments;  // full paths
};

class ComposeService {
public:
    virtual ~ComposeService() = default;
    // Opens a composition window with the fields; picks the persona (the default mail
    // persona, or the persona of the folder named like the newsgroup).
    virtual bool OpenNewMessage(const NewMessageRequest& request) = 0;
};

// Not owned; returns the previous service.
ComposeService* SetComposeService(ComposeService* service);
// Whether a composer is registered: commands that only open a message are greyed
// without one.
bool HasComposeService();
// Opens the message through the registered service; false when it opened nothing
// (or no service is registered).
bool OpenNewMessage(const NewMessageRequest& request);
// A new message to the recipient with the subject (mail, or news to a newsgroup).
bool OpenNewMessageTo(bool mail, const std::string& recipient, const std::string& subject);
