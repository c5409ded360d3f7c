#include "compose/window/MsgWinMap.h"

#include "base/ModuleStatics.h"
#include "compose/send/MsgView.h"
#include "compose/window/MsgWin.h"

#include <algorithm>

#include <wx/listbox.h>

namespace msgwinmap {
GModuleStatics<MsgWinMap> g_map;
} // namespace msgwinmap

MsgWinMap& MsgWinMap::Get() { return *msgwinmap::g_map.Get(); }

void MsgWinMap::Register(MsgWin* window) { m_windows.push_back(window); }

void MsgWinMap::Unregister(MsgWin* window)
{
    auto it = std::find(m_windows.begin(), m_windows.end(), window);
    if (it != m_windows.end())
        m_windows.erase(it);
    // A later window may come to the same address: it was never chosen.
    if (m_lastChosen == window)
        m_lastChosen = nullptr;
}

void MsgWinMap::FillWindowList(wxListBox& list) const
{
    list.Clear();
    int selected = 0;
    for (size_t i = 0; i < m_windows.size(); ++i) {
        list.Append(m_windows[i]->GetTitle());
        if (m_windows[i] == m_lastChosen)
            selected = int(i);
    }
    if (!m_windows.empty())
        list.SetSelection(selected);
}

MsgWin* MsgWinMap::FindWindow(FolderId folder, int32_t position) const
{
    // A message that was never stored has no position: it is nobody's draft.
    if (position < 0)
        return nullptr;
    for (MsgWin* window : m_windows) {
        const MsgView* view = window->GetView();
        if (view && view->IsRow(folder, position))
            return window;
    }
    return nullptr;
}
