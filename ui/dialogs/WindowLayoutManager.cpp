/*
 * Remembers where windows stood and how large they were, as attributes in an XML document.
 * SetDocument comes first: it records the screens, brings older layouts up to date and saves.
 * After that SaveLayout and RestoreLayout turn a window into a key, find its element below the
 * layout element and let a WindowLayout write or read the number pairs. Without a document the
 * lookups give null, SaveAll returns false and restoring centres the window. Where both locks are
 * needed, the document's is taken before the global XML lock.
 */
#include "ui/dialogs/WindowLayoutManager.h"

#include "base/StringUtil.h"
#include "settings/XPathObj.h"
#include "settings/XmlDoc.h"
#include "settings/XmlTreeUtil.h"
#include "ui/WxText.h"
#include "ui/base/ScreenMetrics.h"

#include <cstdio>
#include <cstdlib>
#include <libxml/tree.h>
#include <memory>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace windowlayout {

const char* const kLayoutElement = "windowlayout";
const char* const kScreenInfoElement = "screeninfo";
// Raise this with each new step in Migrate; a document with a lower number is migrated and then
// stamped with this one.
constexpr int kCurrentVersion = 4;

// Dialogs of an earlier contact grid whose layouts no longer fit their windows.
const char* const kDroppedBelowVersion3[] = {
    "wxdialog-contactgriddialog-contact",
    "wxdialog-contactgriddialog-inboundmailinglist",
    "wxdialog-contactgriddialog-domain",
};

// Name columns of the address lists that computed the display name themselves
// before the contacts offered it.
struct ColumnRewrite {
    const char* query;
    const char* oldProperty;
};
const char* const kDisplayNameProperty = "=%#ContactDisplayName%";
const ColumnRewrite kColumnRewrites[] = {
    {"//*/wxframe-frame-pelbo_address_book/contactbrowser/xpathlistctrl-contactlistctrl/column[@name='Name']",
     "=?=%fn%?=%fn%:=%email%?"},
    {"//*/wxdialog-dlg_pick_address-msgwin-pick_addresses/contactbrowser/xpathlistctrl-contactlistctrl/"
     "column[@name='Name']",
     "=?=%-fn%?=%-fn%:?"},
    {"//*/wxdialog-dlg_pick_address-outboundmailinglist-pick_addresses/contactbrowser/xpathlistctrl-contactlistctrl/"
     "column[@name='Name']",
     "=?=%-fn%?=%-fn%:?"},
};

// "x,y" as two numbers: the first two comma-separated items through atoi, a
// missing item 0; a missing attribute (-1, -1).
void ReadPair(xmlNodePtr element, const char* name, int& first, int& second)
{
    std::string text;
    if (!XmlGetAttrStringOpt(element, name, text)) {
        first = second = -1;
        return;
    }
    const size_t comma = text.find(',');
    // "120,80" gives 120 and 80, "120" gives 120 and 0; in "1,2,3" the second atoi stops at the
    // next comma and gives 2.
    first = std::atoi(text.substr(0, comma).c_str());
    second = comma == std::string::npos ? 0 : std::atoi(text.c_str() + comma + 1);
}

std::string FormatPair(int first, int second)
{
    // Two ints of at most 11 characters each, the comma and the end mark need 24 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d", first, second);
    return text;
}

std::unique_ptr<WindowLayoutManager> g_manager;

} // namespace windowlayout

// ---- WindowLayout ------------------------------------------------------------------

WindowLayout::WindowLayout() : XmlNodeObj("windowlayout"), m_owned(true) {}

void WindowLayout::CopyTo(XmlNodeObj& other)
{
    if (&other == this)
        return;
    CritSectLock lock(this);
    CritSectLock otherLock(&other);
    XmlNodeObj::CopyTo(other);
}

std::unique_ptr<WindowLayout> WindowLayout::Clone()
{
    auto clone = std::make_unique<WindowLayout>();
    CopyTo(*clone);
    return clone;
}

// An owned node is released once: the flag is cleared, so a second call only detaches. An object
// that does not own its node just lets go of it.
void WindowLayout::ReleaseNode()
{
    if (m_owned) {
        // The base frees a node only while it has neither parent nor document.
        XmlNodeObj::ReleaseNode();
        m_owned = false;
        return;
    }
    Detach();
}

wxPoint WindowLayout::GetPosition()
{
    int x, y;
    windowlayout::ReadPair(GetNode(), "position", x, y);
    return wxPoint(x, y);
}

wxSize WindowLayout::GetSize()
{
    int width, height;
    windowlayout::ReadPair(GetNode(), "size", width, height);
    return wxSize(width, height);
}

void WindowLayout::SetPosition(const wxPoint& position)
{
    SetAttr("position", windowlayout::FormatPair(position.x, position.y));
    SetModified();
}

void WindowLayout::SetSize(const wxSize& size)
{
    SetAttr("size", windowlayout::FormatPair(size.x, size.y));
    SetModified();
}

void WindowLayout::StoreWindow(wxWindow* window)
{
    // A maximised, full-screen or iconised window does not show its normal geometry, so the values
    // stored earlier stay untouched.
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(window))
        if (top->IsFullScreen() || top->IsMaximized() || top->IsIconized())
            return;
    SetPosition(window->GetPosition());
    SetSize(window->GetSize());
}

// ---- WindowLayoutManager -----------------------------------------------------------

WindowLayoutManager& GetWindowLayoutManager()
{
    if (!windowlayout::g_manager)
        windowlayout::g_manager = std::make_unique<WindowLayoutManager>();
    return *windowlayout::g_manager;
}

void DestroyWindowLayoutManager() { windowlayout::g_manager.reset(); }

void WindowLayoutManager::SetDocument(XmlDocNodeObj* document)
{
    m_document = document;
    if (!document || !document->GetNode())
        return;
    {
        CritSectLock lock(document);
        const ScreenLayout screen = GetScreenLayout();
        xmlNodePtr info = XmlFindOrCreateChild(document->GetNode(), windowlayout::kScreenInfoElement);
        XmlSetAttrInt(info, "cxscreen", screen.primary.width);
        XmlSetAttrInt(info, "cyscreen", screen.primary.height);
        XmlSetAttrInt(info, "cmonitors", screen.displayCount);
        XmlSetAttrInt(info, "cxvirtualscreen", screen.allDisplays.width);
        XmlSetAttrInt(info, "cyvirtualscreen", screen.allDisplays.height);
    }
    Migrate();
    // Migrate saves only when it had work to do; this call stores the screen data in the other
    // case too.
    SaveAll();
}

bool WindowLayoutManager::SaveAll() { return m_document && m_document->Save(); }

// An empty key gives the layout element itself. That element is created even when create is false;
// the flag governs only the window's own element. The node belongs to the document, so callers
// must not free it.
xmlNodePtr WindowLayoutManager::GetLayoutNode(const std::string& key, bool create)
{
    if (!m_document || !m_document->GetNode())
        return nullptr;
    CritSectLock lock(m_document);
    xmlNodePtr layouts = XmlFindOrCreateChild(m_document->GetNode(), windowlayout::kLayoutElement);
    if (key.empty())
        return layouts;
    return create ? XmlFindOrCreateChild(layouts, key.c_str()) : XmlFindChild(layouts, key.c_str());
}

xmlNodePtr WindowLayoutManager::FindWindowLayoutNode(wxWindow* window, bool create)
{
    return GetLayoutNode(MakeWindowKey(window), create);
}

xmlNodePtr WindowLayoutManager::SaveLayout(wxWindow* window)
{
    xmlNodePtr element = FindWindowLayoutNode(window, true);
    if (element) {
        CritSectLock lock(m_document);
        WindowLayout(element).StoreWindow(window);
    }
    SaveAll();
    return element;
}

xmlNodePtr WindowLayoutManager::RestoreLayout(wxWindow* window)
{
    xmlNodePtr element = FindWindowLayoutNode(window, false);
    ApplyLayout(element, window);
    return element;
}

void WindowLayoutManager::ApplyLayout(xmlNodePtr element, wxWindow* window)
{
    if (!element) {
        window->Centre(wxBOTH);
        return;
    }
    WindowLayout layout(element);
    // An element without the attributes, as left by a window first saved while maximised, gives -1
    // throughout: the best size is used below and the position stays as it is.
    const wxSize size = layout.GetSize();
    const wxPoint position = layout.GetPosition();
    // Only the far edges are checked: a negative position is a display left of or
    // above the primary one, and a removed display leaves the window centred.
    if (position.x >= GetUsableScreenWidth() || position.y >= GetUsableScreenHeight()) {
        // With a usable width of 1920, a left edge of 1920 ends here, while one of 1919 is still
        // applied.
        window->Centre(wxBOTH);
        return;
    }
    // wxSIZE_AUTO alone leaves a top-level window's size as it is on GTK: the best
    // size is asked here.
    wxSize applied = size;
    // Each axis is filled on its own: a stored "640,-1" keeps the width and takes the best height.
    if (applied.x == -1 || applied.y == -1) {
        const wxSize best = window->GetBestSize();
        if (applied.x == -1)
            applied.x = best.x;
        if (applied.y == -1)
            applied.y = best.y;
    }
    // SetSize takes a position of -1 as "leave this coordinate", since wxSIZE_ALLOW_MINUS_ONE is
    // not given.
    window->SetSize(position.x, position.y, applied.x, applied.y, wxSIZE_AUTO);
}

int WindowLayoutManager::GetVersion()
{
    xmlNodePtr layouts = GetLayoutNode(std::string(), true);
    int version = 0;
    if (layouts)
        XmlGetAttrInt(layouts, "version", version);
    return version;
}

bool WindowLayoutManager::NeedsMigration(int& version)
{
    version = GetVersion();
    return version < windowlayout::kCurrentVersion;
}

// The steps build on each other: versions 0 and 1 are emptied, version 2 loses only the three
// dropped dialogs, and 0 to 3 all go through the column rewrites before the stamp. Version 4 or
// higher returns false with the layouts unchanged.
bool WindowLayoutManager::Migrate()
{
    int version = 0;
    if (!m_document || !NeedsMigration(version))
        return false;
    xmlNodePtr layouts = GetLayoutNode(std::string(), true);
    if (!layouts)
        return false;
    {
        CritSectLock lock(m_document);
        if (version < 2) {
            CritSectLock global(GetXmlGlobalLock());
            XmlClearNode(layouts);
        }
        if (version < 3)
            for (const char* name : windowlayout::kDroppedBelowVersion3)
                RemoveLayoutElements(layouts, name);
        for (const auto& rewrite : windowlayout::kColumnRewrites) {
            XPathObj found(layouts, rewrite.query);
            if (found.GetCount() == 0)
                continue;
            xmlNodePtr column = found.GetNodeAt(0);
            std::string property;
            // Only a column that still has the old property is changed; one with another property
            // keeps it.
            if (XmlGetAttrStringOpt(column, "property", property) && EqualsAsciiNoCase(property, rewrite.oldProperty))
                XmlSetAttrString(column, "property", windowlayout::kDisplayNameProperty);
        }
        // Without the stamp the next SetDocument would run the steps again, and a version below 2
        // would lose its layouts each time.
        XmlSetAttrString(layouts, "version", std::to_string(windowlayout::kCurrentVersion));
    }
    SaveAll();
    return true;
}

// Class name, window name and title form the key: wxDialog, "dialog" and "Find" give
// "wxDialog-dialog-Find" before MakeXmlName makes an element name of it. A window whose title
// changes therefore looks for another layout. Windows that are not top-level use their label as
// the title, and an empty title adds nothing.
std::string WindowLayoutManager::MakeWindowKey(wxWindow* window)
{
    const wxClassInfo* info = window->GetClassInfo();
    std::string key = info ? WxToAnsi(info->GetClassName()) : std::string();
    key += '-';
    key += WxToAnsi(window->GetName());
    auto* top = dynamic_cast<wxTopLevelWindow*>(window);
    const std::string title = WxToAnsi(top ? top->GetTitle() : window->GetLabel());
    if (!title.empty()) {
        key += '-';
        key += title;
    }
    return MakeXmlName(key);
}

void RemoveLayoutElements(xmlNodePtr element, const char* name)
{
    if (!element)
        return;
    CritSectLock global(GetXmlGlobalLock());
    xmlNodePtr child = element->children;
    while (child) {
        // The next sibling is read first, because freeing the child also frees its link to it.
        // Only direct children are compared, and no pointer to a removed element may be used
        // afterwards.
        xmlNodePtr next = child->next;
        if (child->type == XML_ELEMENT_NODE && XmlNameIs(child->name, name)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
}
