// The open composition windows, in the order they were opened. Each window registers
// itself when it is made and unregisters when it is destroyed; the map owns none of
// them. UI thread only.
#pragma once

#include "store/FolderServices.h"

#include <cstdint>
#include <vector>

class ArticleList;
class BitSet;
class MsgWin;
class wxListBox;

class MsgWinMap {
public:
    // The one map of the process (made on first use, on the UI thread).
    static MsgWinMap& Get();

    void Register(MsgWin* window);
    // Drops the first entry equal to the window; nothing when it is not listed.
    void Unregister(MsgWin* window);
    // The first window whose message is that stored message of that folder; a
    // negative position (a message never stored) matches no window.
    MsgWin* FindWindow(FolderId folder, int32_t position) const;
    bool IsEmpty() const { return m_windows.empty(); }
    // The window registered last; null when none is open.
    MsgWin* LastWindow() const { return m_windows.empty() ? nullptr : m_windows.back(); }
    const std::vector<MsgWin*>& Windows() const { return m_windows; }

    // Attaches the list's rows (positions) as messages to a composition: with windows
    // open the user picks one or a new one; a new one is the forward window of the
    // first row. Nothing happens when the user cancels or no window opens.
    void ForwardMessages(ArticleList* list, const BitSet& rows);

    // The titles of the open windows in registration order; the window chosen last
    // for forwarding is selected, else the first.
    void FillWindowList(wxListBox& list) const;
    // The window messages were last forwarded into (null once it closed).
    MsgWin* GetLastChosen() const { return m_lastChosen; }

private:
    std::vector<MsgWin*> m_windows;
    MsgWin* m_lastChosen = nullptr;
};
