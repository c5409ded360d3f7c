// The address check of an outbound distribution list: which entries of the list's
// address text the address book cannot resolve, and which contacts the others stand
// for, as an HTML report of two tables. The list's panel takes the number of
// unresolved entries as its verdict and shows the report; the report's contact links
// open the contact, after which the report is asked for again and rebuilt from the
// current address text.
#pragma once

#include "addressbook/windows/HtmlContentProvider.h"

#include <functional>
#include <string>

class OutMailingListPanel;
class ZabMgr;

class OutMailingListExplain : public IHtmlContentProvider {
public:
    // The panel's current address text and its book.
    explicit OutMailingListExplain(OutMailingListPanel& panel);
    // The book (not owned) and where the address text comes from.
    OutMailingListExplain(ZabMgr& book, std::function<std::string()> addressText);

    // Builds the report anew when the rebuild flag is set (it is at construction and
    // after every request); otherwise hands back the last one.
    void GetHtml(std::string& html) override;

    // The rows of a normalised address text, appended; the number of unresolved rows.
    int BuildRows(const std::string& normalized, std::string& resolvedRows, std::string& unresolvedRows);

    // Of the last build.
    int GetUnresolvedCount() const { return m_unresolved; }
    // Cleared once the verdict is taken, so that the report window's first request
    // gets the same page without building it again.
    void SetRebuild(bool rebuild) { m_rebuild = rebuild; }

private:
    ZabMgr& m_book;
    std::function<std::string()> m_addressText;
    bool m_rebuild = true;
    std::string m_html;
    int m_unresolved = 0;
};
