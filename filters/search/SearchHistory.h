// The expressions the global search was run with, most recent first: one list for
// the program, kept in the settings file's section "SearchHistory" (one key per
// entry, "Expn1" the most recent) and written back at shut-down when it changed.
// The search dialog works on a copy and hands it back when it closes; the history
// dialog offers the entries again.
#pragma once

#include "ui/resources/Dialog.h"

#include <string>
#include <vector>

class GlobalSearchStatics {
public:
    // The entries the search dialog keeps at most.
    static constexpr size_t kMaxEntries = 20;

    // Reads the section: its keys in section order, whatever their names, each
    // value whole.
    GlobalSearchStatics();

    // The history, read on first use.
    static GlobalSearchStatics& Get();
    // Tests: read it again at the next use.
    static void Reset();

    const std::vector<std::string>& GetEntries() const { return m_entries; }
    // Replaces the entries and marks the history changed.
    void SetEntries(const std::vector<std::string>& entries);
    bool IsChanged() const { return m_changed; }
    // Writes the section anew ("Expn1", "Expn2", ...) when changed.
    void Save();

private:
    std::vector<std::string> m_entries;
    bool m_changed = false;
};

// The shut-down step: writes the history when it changed (nothing when it was never
// read).
void SaveSearchHistory();

// Moves the expression to the front of the history: equal entries go, the oldest
// go while kMaxEntries or more remain, then it is put first.
void AddToSearchHistory(std::vector<std::string>& history, const std::string& expression);

// Picks one entry of the history; a double click is OK.
class SearchHistoryDlg : public FDialog {
public:
    enum { ID_LIST = 8344, HELP_ID = 20359 };

    SearchHistoryDlg(wxWindow* parent, const std::vector<std::string>& entries);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // The chosen entry; empty when none was selected.
    const std::string& GetText() const { return m_text; }

private:
    std::vector<std::string> m_entries;
    std::string m_text;
};
