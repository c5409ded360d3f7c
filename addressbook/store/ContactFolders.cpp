/*
 * Works out from contact records which folders and which member persona they have in common. The
 * record functions are pure list work; the ones taking a book first have it turn an address text
 * into records and then pass these on or describe them. Folder texts are split as CSV items, and
 * the default's "*" survives in the shared set but not in the set of all folders.
 */
#include "addressbook/store/ContactFolders.h"

#include "addressbook/store/ZabMgr.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/StringUtil.h"

namespace contactfolders {

// The record's folder items, quotes honoured and dropped, each trimmed.
NoCaseStringSet FolderItems(const ContactRouteInfo& record)
{
    NoCaseStringSet items;
    for (const std::string& item : CsvList(record.folder, true, false)) {
        std::string trimmed = Trim(item);
        if (!trimmed.empty())
            items.insert(trimmed);
    }
    return items;
}

} // namespace contactfolders

void CollectFolderNames(const ContactRouteInfoList& records, NoCaseStringSet& folders)
{
    for (const ContactRouteInfo& record : records)
        for (std::string item : CsvList(record.folder, true, false)) {
            // The star goes before trimming, so "Work *" gives "Work" and a lone "*" gives
            // nothing.
            if (!item.empty() && item.back() == '*')
                item.pop_back();
            item = Trim(item);
            if (!item.empty())
                folders.insert(item);
        }
}

// Records naming "p1" and "P1" give "p1"; adding one with "p2" gives an empty text. The loop still
// runs on after a difference, because personas must receive the remaining ids.
std::string CommonMemberPersona(const ContactRouteInfoList& records, NoCaseStringSet& personas)
{
    std::string common;
    bool seen = false, differs = false;
    for (const ContactRouteInfo& record : records) {
        if (record.mempersonauid.empty())
            continue;
        personas.insert(record.mempersonauid);
        if (!seen) {
            common = record.mempersonauid;
            seen = true;
        } else if (!differs && StrICmp(common.c_str(), record.mempersonauid.c_str()) != 0) {
            // Once two differ there is no common persona, whatever follows.
            differs = true;
            common.clear();
        }
    }
    return common;
}

// The first record with folders seeds the result and each later one can only shrink it: {A, B},
// none, {b, C} leaves {B}. If nothing is left, shared becomes empty, which differs from the
// untouched set when no record has folders.
void IntersectContactFolders(const ContactRouteInfoList& records, NoCaseStringSet& shared)
{
    bool any = false;
    NoCaseStringSet result;
    for (const ContactRouteInfo& record : records) {
        NoCaseStringSet items = contactfolders::FolderItems(record);
        if (items.empty())
            continue;
        if (!any) {
            result = std::move(items);
            any = true;
            continue;
        }
        for (auto it = result.begin(); it != result.end();)
            it = items.count(*it) ? std::next(it) : result.erase(it);
    }
    if (any)
        shared = std::move(result);
}

void CollectContactFolders(const ContactRouteInfoList& records, NoCaseStringSet& allFolders,
                           NoCaseStringSet& sharedFolders)
{
    // The shared set is replaced, while names are added to what allFolders already holds.
    IntersectContactFolders(records, sharedFolders);
    CollectFolderNames(records, allFolders);
}

void LookupContactFolders(ZabMgr& book, const std::string& addresses, NoCaseStringSet& allFolders,
                          NoCaseStringSet& sharedFolders)
{
    ContactRouteInfoList records;
    book.LookupAddresses(addresses, records);
    CollectContactFolders(records, allFolders, sharedFolders);
}

std::string DescribeAddressRoutes(ZabMgr& book, const std::string& addresses)
{
    ContactRouteInfoList records;
    NoCaseStringSet allFolders, sharedFolders;
    book.FoldersForAddresses(addresses, records, allFolders, sharedFolders);
    std::string text;
    for (const ContactRouteInfo& record : records) {
        // An address the book does not hold has no route to describe.
        if (record.id.empty() && record.type == CONTACT_TYPE_UNKNOWN)
            continue;
        text += Format("%s\n", record.DisplayText(book.GetZoneMgr()).c_str());
    }
    return text;
}
