// The schemes the program opens itself: mailto:, news:, nntp: and nzbfile:.
#include "shell/url/UrlMgr.h"

#include "base/Regexp.h"
#include "base/Format.h"
#include "base/XError.h"
#include "content/MsgFields.h"
#include "platform/CodePage.h"
#include "sessions/MsgTask.h"
#include "shell/app/ComposeService.h"
#include "shell/url/UrlCoding.h"

#include <algorithm>
#include <cstdlib>
#include <wx/utils.h>

namespace urlhandlers {

constexpr XErrorCode kError = MakeXErrorCode(2, 312, 1);

// A header field's value never holds a line break: one would start another field.
std::string HeaderValue(std::string value)
{
    std::replace(value.begin(), value.end(), '\r', ' ');
    std::replace(value.begin(), value.end(), '\n', ' ');
    return value;
}

void AddRecipients(std::string& field, const std::string& value)
{
    if (value.empty())
        return;
    if (!field.empty())
        field += ", ";
    field += value;
}

// One "name=value" pair of the query, or a body line.
void TakePair(const std::string& pair, NewMessageRequest& request)
{
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) {
        request.body += UrlDecode(pair) + "\r\n";
        return;
    }
    const std::string value = UrlDecode(std::string_view(pair).substr(eq + 1));
    const std::string name = UrlDecode(std::string_view(pair).substr(0, eq));
    const int id = MsgField::FindId(name);
    if (id == MsgField::To)
        AddRecipients(request.recipient, HeaderValue(value));
    else if (id == MsgField::Cc)
        AddRecipients(request.cc, HeaderValue(value));
    else if (id == MsgField::Subject)
        request.subject = HeaderValue(value);
    else if (id == MsgField::FindId("Keywords"))
        request.keywords = HeaderValue(value);
    else if (id == MsgField::InReplyTo)
        request.inReplyTo = HeaderValue(value);
    else if (id == MsgField::FindId("Body"))
        request.body += value + "\r\n";
    // Every other field (Bcc, From, Newsgroups …) is ignored: a link must not send
    // copies elsewhere or speak for someone else.
}

} // namespace urlhandlers

UrlServices& GetUrlServices()
{
    static UrlServices services;
    return services;
}

bool HandleMailtoUrl(const std::string& text)
{
    NewMessageRequest request;
    request.mail = true;
    const size_t question = text.find('?');
    request.recipient = urlhandlers::HeaderValue(UrlDecode(text.substr(0, question)));
    if (question != std::string::npos) {
        // Any query takes the signature away: the link wrote the message.
        request.noSignature = true;
        const std::string query = text.substr(question + 1);
        size_t start = 0;
        while (start <= query.size()) {
            size_t end = query.find('&', start);
            if (end == std::string::npos)
                end = query.size();
            if (end > start)
                urlhandlers::TakePair(query.substr(start, end - start), request);
            start = end + 1;
        }
    }
    OpenNewMessage(request);
    return true;
}

bool HandleNewsUrl(const std::string& text)
{
    if (text.find('@') != std::string::npos) {
        std::string id = text;
        // "news:<id>" as people write it names the same article as "news:id".
        if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
            id = id.substr(1, id.size() - 2);
        const std::string messageId = "<" + id.substr(0, 500) + ">";
        // Only a well-formed id is looked up or asked of a server.
        if (!IsValidMessageIdForRetrieval(messageId))
            throw XError(urlhandlers::kError, urlmgr::kNotNewsUrl, FormatMsg(urlmgr::kNotNewsUrl, text.c_str()));
        if (GetUrlServices().openMessageById)
            GetUrlServices().openMessageById(messageId);
        else
            wxBell();
        return true;
    }
    const size_t slash = text.find('/');
    const std::string group = slash == std::string::npos ? text : text.substr(slash + 1);
    if (group.empty())
        throw XError(urlhandlers::kError, urlmgr::kNoGroupName, FormatMsg(urlmgr::kNoGroupName, text.c_str()));
    // The group's folder is shown; a group nobody subscribed to is said so, with the
    // way to subscribe, rather than passed over.
    const auto& open = GetUrlServices().openGroup;
    if (!open)
        wxBell();
    else if (!open(group))
        throw XError(urlhandlers::kError, urlmgr::kNotSubscribed, FormatMsg(urlmgr::kNotSubscribed, group.c_str()));
    return true;
}

bool HandleNntpUrl(const std::string& text)
{
    Regexp form("^([^:/]+)(:[0123456789]+)?/([^/]+)/([0123456789]+)$");
    if (!form.Match(text.c_str()))
        throw XError(urlhandlers::kError, urlmgr::kBadNntpUrl, FormatMsg(urlmgr::kBadNntpUrl, text.c_str()));
    auto group = [&](int n) { return text.substr(size_t(form.MatchStart(n)), size_t(form.MatchLength(n))); };
    const std::string host = group(1);
    const std::string newsgroup = group(3);
    const uint32_t number = uint32_t(strtoul(group(4).c_str(), nullptr, 10));
    const auto& open = GetUrlServices().openMessageByNumber;
    if (!open)
        wxBell();
    else if (!open(host, newsgroup, number))
        throw XError(urlhandlers::kError, urlmgr::kArticleNotHeld, FormatMsg(urlmgr::kArticleNotHeld, text.c_str()));
    return true;
}

bool HandleNzbFileUrl(const std::string& text)
{
    // The slashes after the scheme went with it, the root's too: "nzbfile:/a.nzb" and
    // "nzbfile:///a.nzb" both name /a.nzb.
    const std::string path = !text.empty() && text[0] == '/' ? text : "/" + text;
    if (GetUrlServices().importNzbFile)
        GetUrlServices().importNzbFile(path);
    else
        wxBell();
    return true;
}

std::string AbsoluteNzbFileUrl(const std::string& text, const std::string& directory)
{
    constexpr std::string_view kScheme = "nzbfile:";
    if (text.size() <= kScheme.size() ||
        platform::AnsiCompareNoCase(text.substr(0, kScheme.size()).c_str(), std::string(kScheme).c_str()) != 0)
        return text;
    const std::string path = text.substr(kScheme.size());
    if (path[0] == '/' || directory.empty())
        return text;
    return std::string(kScheme) + directory + (directory.back() == '/' ? "" : "/") + path;
}
