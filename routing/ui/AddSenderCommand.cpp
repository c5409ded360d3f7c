/*
 * Links the message list and mail links to the contact editor. A list position becomes an author
 * through AuthorAt, a link becomes an address through AddressOfMailLink, and both end in
 * AddSenderToAddressBook. The hooks are set by a static initializer at the end, so no start-up
 * code has to call InstallAddSender.
 */
#include "routing/ui/AddSenderCommand.h"

#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/AddSender.h"
#include "articles/ArticleList.h"
#include "articles/ArticleRow.h"
#include "browser/list/MessageListServices.h"
#include "settings/AddressBookServices.h"
#include "shell/url/UrlMgr.h"
#include "store/FolderMgr.h"

#include <strings.h>

namespace addsendercommand {

// The zone id of the list's folder (the book keeps it only when it names a zone).
std::string ZoneOfList(ArticleList& list) { return FormatHex8(list.GetFolder()); }

// An empty result means no row or no header; both list services take it as no sender.
std::string AuthorAt(ArticleList& list, int32_t position)
{
    ArticleRow row = list.GetRow(position, true);
    if (row.rowState == ARS_NoRow || !row.header)
        return std::string();
    return row.header->GetAuthor();
}

} // namespace addsendercommand

using namespace addsendercommand;

std::string AddressOfMailLink(const std::string& text)
{
    std::string address = text;
    if (address.size() >= 7 && strncasecmp(address.c_str(), "mailto:", 7) == 0)
        address.erase(0, 7);
    // The scheme is matched in either case and the query cut after it: "MAILTO:ann?subject=Hi"
    // gives "ann". Text with neither comes back unchanged.
    const size_t query = address.find('?');
    if (query != std::string::npos)
        address.erase(query);
    return address;
}

bool IsSenderInAddressBook(const std::string& author)
{
    // The cast gives null when there is no book or it is not a ZabMgr; the sender then counts as
    // unknown.
    auto* book = dynamic_cast<ZabMgr*>(GetZabMgr());
    if (!book || author.empty())
        return false;
    ContactRouteInfoList records;
    book->LookupAddresses(author, records);
    return !records.empty();
}

void InstallAddSender()
{
    MessageListServices& services = GetMessageListServices();
    services.addSender = [](ArticleList& list, int32_t position, wxWindow*) {
        const std::string author = AuthorAt(list, position);
        if (!author.empty())
            AddSenderToAddressBook(author, ZoneOfList(list), false);
    };
    services.senderKnown = [](ArticleList& list, int32_t position) {
        return IsSenderInAddressBook(AuthorAt(list, position));
    };
    // A mail link belongs to no list, so no zone is passed.
    SetAddSenderToAddressBook(
        [](const std::string& text) { AddSenderToAddressBook(AddressOfMailLink(text), std::string(), false); });
}

namespace addsendercommand {
// The program links the routing folder whole: the command is there from the start.
const bool g_installed = (InstallAddSender(), true);
} // namespace addsendercommand
