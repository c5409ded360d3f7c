/*
 * Decides whether an address may be loaded: the blanks are trimmed, a missing scheme is completed
 * with "http:", and only then are scheme and server checked.
 */
#include "display/pane/HtmlUrlRule.h"

#include <wx/uri.h>

namespace htmlurlrule {

std::string TrimBlanks(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace htmlurlrule

HtmlUrlVerdict JudgeHtmlUrl(int type, const std::string& url, std::string& redirect)
{
    redirect.clear();
    if (type == 0)
        return HtmlUrlVerdict::Open;
    if (type != 1)
        return HtmlUrlVerdict::Block;
    std::string address = htmlurlrule::TrimBlanks(url);
    wxURI uri(wxString::FromUTF8(address));
    if (!uri.HasScheme()) {
        address = "http:" + address;
        uri.Create(wxString::FromUTF8(address));
    }
    const wxString scheme = uri.GetScheme().Lower();
    if (scheme != "http" && scheme != "https" && scheme != "cid")
        return HtmlUrlVerdict::Block;
    if (scheme != "cid" && (!uri.HasServer() || uri.GetServer().empty()))
        return HtmlUrlVerdict::Block;
    // Any trimming or added scheme must be reported as Redirect, since Open would let the original
    // text be loaded.
    if (address == url)
        return HtmlUrlVerdict::Open;
    redirect = address;
    return HtmlUrlVerdict::Redirect;
}
