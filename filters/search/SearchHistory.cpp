/*
 * Holds the global search's expressions in one store that is read on first access and written at
 * shut-down through a hook registered during static initialisation. The store's changed mark is
 * set by SetEntries alone, so a caller that edits a vector with AddToSearchHistory must hand it
 * back for the edit to last. The dialog works on its own copy of the entries and returns only the
 * chosen text.
 */
#include "filters/search/SearchHistory.h"

#include "base/ModuleStatics.h"
#include "settings/IniFile.h"
#include "shell/app/AppSteps.h"
#include "ui/controls/Controls.h"

#include <algorithm>

namespace searchhistory {

constexpr const char* kSection = "SearchHistory";

GModuleStatics<GlobalSearchStatics> g_statics;

struct Registration {
    Registration()
    {
        SetShutdownHook(ShutdownStep::SearchHistory, [](const ExitOptions&) { SaveSearchHistory(); });
    }
} g_registration;

} // namespace searchhistory

GlobalSearchStatics::GlobalSearchStatics()
{
    // Every key and value whole: a cut list or value would be written back cut.
    for (const std::string& key : GetIniSectionKeys(searchhistory::kSection))
        m_entries.push_back(GetIniString(searchhistory::kSection, key, ""));
}

GlobalSearchStatics& GlobalSearchStatics::Get() { return *searchhistory::g_statics.Get(); }

void GlobalSearchStatics::Reset() { searchhistory::g_statics.Destroy(); }

void GlobalSearchStatics::SetEntries(const std::vector<std::string>& entries)
{
    m_entries = entries;
    m_changed = true;
}

void GlobalSearchStatics::Save()
{
    // Leaves the section untouched, including keys under other names, until the entries have
    // really been replaced.
    if (!m_changed)
        return;
    // Clearing comes first: a shorter list, or keys read under other names, would otherwise leave
    // old entries beside the new ones.
    ClearIniSection(searchhistory::kSection);
    for (size_t i = 0; i < m_entries.size(); ++i)
        SetIniString(searchhistory::kSection, "Expn" + std::to_string(i + 1), m_entries[i]);
    m_changed = false;
}

void SaveSearchHistory()
{
    if (searchhistory::g_statics.Exists())
        searchhistory::g_statics->Save();
}

void AddToSearchHistory(std::vector<std::string>& history, const std::string& expression)
{
    history.erase(std::remove(history.begin(), history.end(), expression), history.end());
    // With 20 entries of which one equals the expression, 19 remain and nothing is dropped here; a
    // new expression finds 20 and drops the last. Either way the list ends at 20.
    while (history.size() >= GlobalSearchStatics::kMaxEntries)
        history.pop_back();
    history.insert(history.begin(), expression);
}

// ---- the dialog ----------------------------------------------------------------------

SearchHistoryDlg::SearchHistoryDlg(wxWindow* parent, const std::vector<std::string>& entries)
    : FDialog(parent, "DLG_GLOBALSEARCHHISTORY", HELP_ID), m_entries(entries)
{
    Bind(
        wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { AcceptAndClose(); }, ID_LIST);
    TransferDataToWindow();
}

bool SearchHistoryDlg::TransferDataToWindow()
{
    FListBox* list = FindControlOf<FListBox>(ID_LIST);
    if (!list)
        return true;
    list->Clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        list->AppendWithData(m_entries[i], ItemValue(i));
    // The most recent entry starts out selected, so OK without a click returns it.
    if (!m_entries.empty())
        list->SetSelection(0);
    return true;
}

bool SearchHistoryDlg::TransferDataFromWindow()
{
    FListBox* list = FindControlOf<FListBox>(ID_LIST);
    const int selected = list ? list->GetSelection() : wxNOT_FOUND;
    // The text comes from m_entries, whose order the list box shares; wxNOT_FOUND is negative and
    // gives the empty string.
    m_text = selected >= 0 && size_t(selected) < m_entries.size() ? m_entries[size_t(selected)] : std::string();
    return true;
}
