// A browse window as the search tests give it to a search: no hit marks, no current
// message, never the active window; the folders, rows and shown hits are each test's.
#pragma once

#include "browser/framework/BrowserServices.h"

namespace searchtest {

class SearchHostDouble : public BrowseSearchHost {
public:
    void MarkSearchHits(FolderId, const BitSet&, const std::string&) override {}
    bool HasSearchMarks() override { return false; }
    void ClearSearchMarks() override {}
    bool GetCurrentMessage(FolderId&, int32_t&) override { return false; }
    bool IsSearchHostActive() override { return false; }
    wxWindow* GetSearchHostWindow() override { return nullptr; }
};

} // namespace searchtest
