// Folders for the sorting, threading and mark tests: messages with the hashes their
// index records carry (Message-ID, subject, references), and the folder manager's
// record of a folder.
#pragma once

#include "tests/articles/FolderFixture.h"

#include "articles/ArticleList.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sortfixture {

articlestest::MessageSpec Spec(const char* id, const char* subject, int32_t date, const char* refs = "",
                               bool body = true, uint16_t flags = 0);
// Gives the records of an index built from specs (in order) their subject hashes and
// reference hashes.
void SetThreadHashes(const std::string& indexPath, const std::vector<articlestest::MessageSpec>& specs);
// Two threads and a single message, minutes apart, without bodies: <a> "topic" with
// the replies <b> (and <c> to it), <d> and <e>; <f> "other" with the reply <g>; <h>
// "single".
std::vector<articlestest::MessageSpec> TwoThreadsAndASingle();
// Marks a built index as never sorted, so that opening the folder threads it in the
// folder's order.
void MarkIndexUnsorted(const std::string& indexPath, size_t rows);
// A fresh folder manager holding a record of each folder, loaded, with the sort order.
void ResetFolderMgrWith(const std::vector<FolderId>& folders, uint16_t sortOrder = 60);
// Drops the folder manager.
void ResetFolderMgr();

// What the views of a list hear, in order (a renumbering's row map kept aside).
class HintLog : public ArticleListView {
public:
    using ArticleListView::ArticleListView;
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override
    {
        if (hint == ALH_Renumbered) {
            maps.push_back(*reinterpret_cast<const RowMap*>(data));
            data = 0;
        }
        seen.push_back({hint, value, data});
        if (onChange)
            onChange();
    }
    struct Seen {
        int32_t hint, value;
        intptr_t data;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    std::vector<RowMap> maps;
    std::function<void()> onChange;
};

} // namespace sortfixture
