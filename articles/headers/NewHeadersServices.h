// What the new-headers buffer uses of the subsystems above the article lists: the
// Usenet filter run that decides for each arriving header, and the folders of a desk
// in desk order (the cross-post rule's group order). Each registers its maker at
// start-up; until then the buffer runs without filters and the cross-post rule finds
// no desk (it is then off).
#pragma once

#include "store/FolderServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One run of the Usenet filters over the headers of one retrieval.
class HeaderFilterRun {
public:
    // Action 7: no filter decided.
    static constexpr int kNoDecision = 7;

    virtual ~HeaderFilterRun() = default;
    // The newsgroup folder the headers go to; called before the first header.
    virtual void SetFolder(FolderId folder) = 0;
    // Decides for one header: the action (0 to 7) and the extra mark. `size` is the
    // article's line count (or the estimate of a whole multi-part post).
    virtual void Process(std::string_view subject, std::string_view author, std::string_view newsgroups,
                         std::string_view messageId, uint32_t size, int& action, bool& extraMark) = 0;
};

using HeaderFilterRunMaker = std::function<std::unique_ptr<HeaderFilterRun>()>;
// Installs the maker and answers the previous one.
HeaderFilterRunMaker SetHeaderFilterRunMaker(HeaderFilterRunMaker maker);
// A new run; null without a maker.
std::unique_ptr<HeaderFilterRun> MakeHeaderFilterRun();

// One folder of a desk: its id and its name as the folder tree shows it.
struct DeskFolder {
    FolderId folder = 0;
    std::string name;
};

// The folders of the desk with the UID, in desk order; false for an unknown desk.
using DeskFolderLister = std::function<bool(uint32_t deskUid, std::vector<DeskFolder>& folders)>;
DeskFolderLister SetDeskFolderLister(DeskFolderLister lister);
bool ListDeskFolders(uint32_t deskUid, std::vector<DeskFolder>& folders);
