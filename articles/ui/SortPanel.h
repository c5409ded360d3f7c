// The Options dialog's page of sort orders: what a click on a column header does,
// the order each column sorts in when it is to follow this page, and the first order
// of newsgroups and of folders.
#pragma once

#include "ui/options/ConfigPanel.h"

#include <array>
#include <cstdint>

class SortPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 11601, ID_COLUMN_DEFAULT = 8476, ID_GROUP_ORDER = 8492, ID_FOLDER_ORDER = 8493 };
    // Click on a header: the per-column choices count only for this value.
    static constexpr int32_t kByColumnChoice = 2;

    SortPanel();
    void LoadControls() override;
    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void UpdateEnabling() override;

    // Six column codes, then the newsgroups' and the folders' first order.
    const std::array<int32_t, 8>& GetCodes() const { return m_codes; }

private:
    std::array<int32_t, 8> m_codes{};
};
