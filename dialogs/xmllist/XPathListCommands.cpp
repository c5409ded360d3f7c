// What a user does with an XPath list: the context menu, New, Edit and Delete on the
// rows' nodes (the record editor, the document saved after each change), the
// question before reloading a document another program rewrote, and the keys
// (Enter, Space over check boxes, Delete, Ctrl+A, type-ahead).
#include "base/Format.h"
#include "base/ModalHook.h"
#include "dialogs/xmlctrl/XmlNodeDialog.h"
#include "dialogs/xmllist/BuiltInMetadata.h"
#include "dialogs/xmllist/XPathListCtrl.h"
#include "settings/XPathObj.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlTreeUtil.h"
#include "ui/WxText.h"
#include "ui/dialogs/MsgDlg.h"
#include "ui/dialogs/WindowLayoutManager.h"
#include "ui/lists/ListBrowser.h"

#include <chrono>
#include <libxml/tree.h>
#include <utility>
#include <wx/menu.h>

namespace xpathlistcommands {

std::function<int64_t()>& Clock()
{
    static std::function<int64_t()> clock;
    return clock;
}

int64_t NowMs()
{
    if (auto& clock = Clock())
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

XPathListCtrl::MenuRunner& Runner()
{
    static XPathListCtrl::MenuRunner runner;
    return runner;
}

// A pause longer than this starts a new typed text.
constexpr int64_t kTypeAheadPauseMs = 1000;

} // namespace xpathlistcommands

std::function<int64_t()> XPathListCtrl::SetTypeAheadClock(std::function<int64_t()> clock)
{
    return std::exchange(xpathlistcommands::Clock(), std::move(clock));
}

XPathListCtrl::MenuRunner XPathListCtrl::SetMenuRunner(MenuRunner runner)
{
    return std::exchange(xpathlistcommands::Runner(), std::move(runner));
}

// ---- context menu ---------------------------------------------------------------------

void XPathListCtrl::ShowContextMenu(wxListEvent& event)
{
    wxMenu menu;
    menu.Append(ID_XMLLIST_EDIT, AnsiToWx(Format("Edit %s...", m_nodeName.c_str())), wxEmptyString);
    if (!m_nodeName.empty())
        menu.Append(ID_XMLLIST_NEW, AnsiToWx(Format("New %s...", m_nodeName.c_str())), wxEmptyString);
    menu.Append(ID_XMLLIST_DELETE, "Delete", wxEmptyString);
    menu.AppendSeparator();
    RunContextMenu(menu, event.GetPoint());
}

void XPathListCtrl::RunContextMenu(wxMenu& menu, const wxPoint& at)
{
    if (auto& runner = xpathlistcommands::Runner())
        runner(this, menu, at);
    else
        PopupMenu(&menu, at);
}

// ---- new, edit, delete ----------------------------------------------------------------

int XPathListCtrl::EditNode(xmlNodePtr node)
{
    XPathListLock lock(this);
    xmlDocPtr metadata = GetBuiltInMetadata(node && node->name ? reinterpret_cast<const char*>(node->name) : "");
    XmlNodeDialog dialog(node, metadata ? xmlDocGetRootElement(metadata) : nullptr, this, "Properties");
    dialog.SetTitle(AnsiToWx(m_nodeName));
    WindowLayoutManager& layouts = GetWindowLayoutManager();
    layouts.RestoreLayout(&dialog);
    const int answer = RunModalThroughHook(&dialog, "XmlNodeDialog", 0, [&dialog] { return dialog.ShowModal(); });
    // What the form left empty (and the children it made for properties the record
    // lacked) does not stay in the record.
    XmlPruneEmpty(node);
    if (answer == wxID_OK)
        Refresh(false);
    layouts.SaveLayout(&dialog);
    if (metadata)
        xmlFreeDoc(metadata);
    return answer;
}

xmlNodePtr XPathListCtrl::NewNode()
{
    XPathListLock lock(this);
    if (!m_result)
        return nullptr;
    xmlNodePtr parent = m_document ? m_document->GetNode() : nullptr;
    xmlNodePtr node = parent ? xmlNewChild(parent, nullptr, BAD_CAST m_nodeName.c_str(), nullptr)
                             : xmlNewNode(nullptr, BAD_CAST m_nodeName.c_str());
    if (EditNode(node) == wxID_OK) {
        AddNode(node);
        SaveDocument();
        return node;
    }
    xmlUnlinkNode(node);
    xmlFreeNode(node);
    return nullptr;
}

void XPathListCtrl::OnNew()
{
    xmlNodePtr node = nullptr;
    {
        XPathListLock lock(this);
        node = NewNode();
        if (!node)
            return;
        Requery(node);
    }
    Notify(XPLN_Added, node);
}

void XPathListCtrl::OnEdit()
{
    xmlNodePtr node = nullptr;
    {
        XPathListLock lock(this);
        if (!m_result)
            return;
        node = GetRowNode(GetNextSelected(-1));
        if (!node || EditNode(node) != wxID_OK)
            return;
        SaveDocument();
        Requery(node);
    }
    Notify(XPLN_Edited, node);
}

void XPathListCtrl::ConfirmDelete()
{
    const int answer = ShowMsgDlgSimple("Are you sure you want to remove the selected items?", "Delete Confirmation",
                                        wxYES_NO | wxNO_DEFAULT | wxCENTRE, this);
    if (answer != wxID_YES)
        return;
    DeleteSelected();
    Refresh(false);
}

void XPathListCtrl::DeleteSelected()
{
    std::vector<xmlNodePtr> removed;
    {
        XPathListLock lock(this);
        if (!m_result)
            return;
        for (long row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row))
            if (xmlNodePtr node = GetRowNode(row))
                removed.push_back(node);
        for (xmlNodePtr node : removed) {
            const int index = m_result->IndexOf(node);
            if (index >= 0)
                m_result->RemoveAt(unsigned(index));
        }
        ClearSelection();
        SetFocusedRow(-1);
        RefreshItemCount();
    }
    // Every subscriber hears of each node while it still exists, so that no other
    // result over the document keeps it once it is freed.
    for (xmlNodePtr node : removed)
        Notify(XPLN_Removed, node);
    {
        XPathListLock lock(this);
        for (xmlNodePtr node : removed) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        }
        if (!removed.empty())
            SaveDocument();
    }
}

void XPathListCtrl::OnUpdateEdit(wxUpdateUIEvent& event) { event.Enable(GetSelectedCount() == 1); }

// ---- a document another program rewrote -------------------------------------------

bool XPathListCtrl::PromptReloadIfChanged()
{
    if (!IsDataChanged())
        return false;
    const std::string message = Format("The %s data has been changed by another program.\r\nDo you want to reload it?",
                                       WxToAnsi(GetLabel()).c_str());
    if (ShowMsgDlgSimple(message, "Data Has Changed Notice", wxYES_NO | wxCENTRE, this) != wxID_YES)
        return false;
    Reload();
    Refresh(false);
    return true;
}

// ---- keys ---------------------------------------------------------------------------

void XPathListCtrl::OnListKeyDown(wxKeyEvent& event)
{
    if (!HandleKey(event.GetKeyCode(), event.GetModifiers()))
        event.Skip();
}

bool XPathListCtrl::HandleKey(int keyCode, int modifiers)
{
    switch (keyCode) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: {
        wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, GetId());
        activate.SetEventObject(this);
        activate.m_itemIndex = GetFocusedRow();
        OnActivate(activate);
        return true;
    }
    case WXK_SPACE:
        if (!HasCheckBoxes())
            break;
        {
            XPathListLock lock(this);
            for (long row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row)) {
                xmlNodePtr node = GetRowNode(row);
                if (!node)
                    continue;
                bool enabled = false;
                if (XmlGetAttrBool(node, "enabled", enabled) && enabled)
                    XmlRemoveAttrNamed(node, "enabled");
                else
                    XmlSetAttrString(node, "enabled", "true");
                RefreshRow(row);
            }
        }
        return true;
    case WXK_DELETE: {
        // Through the list's own command handling, so that a subclass's Delete runs.
        wxCommandEvent command(wxEVT_MENU, ID_XMLLIST_DELETE);
        command.SetEventObject(this);
        GetEventHandler()->ProcessEvent(command);
        return true;
    }
    default:
        break;
    }
    if (modifiers & wxMOD_CONTROL) {
        if (keyCode == 'A' || keyCode == 'a') {
            // One select-all, not a selection notice per row.
            Suspend();
            SelectAllRows();
            Resume();
        }
        return true;
    }
    if (modifiers & wxMOD_ALT)
        return true;
    // Navigation keys, and the characters the list's type-ahead collects.
    return false;
}

long XPathListCtrl::FindRowByTyping(char typed)
{
    const int64_t now = xpathlistcommands::NowMs();
    if (now > m_lastKeyTime + xpathlistcommands::kTypeAheadPauseMs)
        m_typeAheadText.clear();
    m_typeAheadText += typed;
    m_lastKeyTime = now;
    const long count = GetItemCount();
    // Only a column the list has is searched.
    if (count <= 0 || m_sortColumn < 0 || m_sortColumn >= GetColumnCount())
        return -1;
    const long focused = GetFocusedRow();
    const long start = focused >= 0 ? focused : 0;
    // One character moves on from the focused row; more go on matching from it.
    long row = m_typeAheadText.size() > 1 ? start : (start + 1 < count ? start + 1 : 0);
    for (;;) {
        const std::string text = WxToAnsi(OnGetItemText(row, m_sortColumn));
        if (text.size() >= m_typeAheadText.size() &&
            StrNICmp(text.c_str(), m_typeAheadText.c_str(), m_typeAheadText.size()) == 0)
            return row;
        row = row + 1 < count ? row + 1 : 0;
        if (row != start)
            continue;
        // Back at the start: one character found nothing; the same character
        // typed again goes on to the next row that starts with it.
        if (m_typeAheadText.size() == 1 || typed != m_typeAheadText[0])
            return -1;
        m_typeAheadText.assign(1, typed);
        row = start + 1 < count ? start + 1 : 0;
        if (row == start)
            return -1;
    }
}
