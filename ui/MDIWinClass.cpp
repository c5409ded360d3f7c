/*
 * Links the window kinds into one list and moves placements between document windows and two XML
 * blocks of the settings. RestoreAll loads the defaults of each kind, then turns saved elements
 * into windows through Find, CreateWindow and the kind's create function; SaveAll goes the other
 * way, with WritePlacement filling one element per window. The kinds share one defaults document
 * and each caches a pointer into it, so those pointers must be cleared whenever the document is
 * dropped.
 */
#include "ui/MDIWinClass.h"

#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "settings/IniFile.h"
#include "settings/Params.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace mdiwinclass {

constexpr const char* kWindowsBlock = "Windows";
constexpr const char* kDefaultsBlock = "WindowDefaults";
constexpr const char* kWindowTag = "Window";
constexpr const char* kClassAttr = "Class";
constexpr const char* kPosAttr = "Pos";

// Initialised with a constant, so a kind built as a static object in another file finds a valid
// list head whatever the order of initialisation.
MDIWinClass* g_first = nullptr;
MDIWinClass::DefaultWindowsOpener g_openDefaults = nullptr;

// The "WindowDefaults" document and, per kind, its element.
struct Statics {
    XmlElement document{kDefaultsBlock};
    bool loaded = false;
};
GModuleStatics<Statics> g_statics;

bool SameName(const std::string& a, const char* b) { return StrICmp(a.c_str(), b) == 0; }

} // namespace mdiwinclass

using namespace mdiwinclass;

MDIWinClass::MDIWinClass(const char* name, CreateFunc create) : m_next(g_first), m_name(name), m_create(create)
{
    g_first = this;
}

MDIWinClass::~MDIWinClass()
{
    // Kinds are static objects; a test's own kind unlinks itself when it goes.
    for (MDIWinClass** link = &g_first; *link; link = &(*link)->m_next) {
        // The walk holds the address of the pointer that leads to the kind, so unlinking the head
        // needs no case of its own.
        if (*link == this) {
            *link = m_next;
            break;
        }
    }
    // The kind's element is taken out of the shared document too, so a later store no longer
    // writes it. It is found by address, because m_defaults points at the child itself.
    if (g_statics.Exists() && m_defaults) {
        XmlElement::Children& children = g_statics->document.GetChildren();
        for (auto it = children.begin(); it != children.end(); ++it) {
            if (&*it == m_defaults) {
                children.erase(it);
                break;
            }
        }
    }
}

MDIWinClass* MDIWinClass::First() { return g_first; }

MDIWinClass* MDIWinClass::Find(const std::string& name)
{
    for (MDIWinClass* kind = g_first; kind; kind = kind->m_next)
        if (SameName(name, kind->m_name))
            return kind;
    return nullptr;
}

MDIWinClass::DefaultWindowsOpener MDIWinClass::SetDefaultWindowsOpener(DefaultWindowsOpener opener)
{
    DefaultWindowsOpener previous = g_openDefaults;
    g_openDefaults = opener;
    return previous;
}

void MDIWinClass::ForgetDefaults()
{
    // Each cached pointer leads into the document destroyed below; the next GetDefaultsNode reads
    // the block again.
    for (MDIWinClass* kind = g_first; kind; kind = kind->m_next)
        kind->m_defaults = nullptr;
    g_statics.Destroy();
}

XmlElement* MDIWinClass::GetDefaultsNode()
{
    Statics& statics = *g_statics.Get();
    if (!statics.loaded) {
        // Set even when the block turns out to be absent, so the settings are asked only once.
        statics.loaded = true;
        // What parses is kept; a kind the block lacks gets a fresh element.
        if (std::optional<std::string> text = GetIniXmlBlock(kDefaultsBlock))
            statics.document.Parse(kDefaultsBlock, text->c_str());
        for (MDIWinClass* kind = g_first; kind; kind = kind->m_next)
            kind->m_defaults = nullptr;
    }
    if (!m_defaults) {
        for (XmlElement& child : statics.document.GetChildren()) {
            if (child.GetName() == kWindowTag && SameName(child.GetAttr(kClassAttr), m_name)) {
                // This address is kept while other kinds add their own elements, so the child
                // container must not move its elements when it grows.
                m_defaults = &child;
                break;
            }
        }
        if (!m_defaults)
            m_defaults = &AddWindowElement(statics.document, m_name);
        // m_defaults is set by now, so an override may call GetDefaultsNode without starting the
        // search again.
        OnDefaultsLoaded(*m_defaults);
    }
    return m_defaults;
}

bool MDIWinClass::HasSavedDefaults() { return GetDefaultsNode()->GetChildCount() > 1; }

void MDIWinClass::SetDefaultPos(const std::string& text) { GetDefaultsNode()->SetAttr(kPosAttr, text); }

MDIDocWindow* MDIWinClass::OpenWindow(std::shared_ptr<void> argument)
{
    return CreateWindow(GetDefaultsNode(), true, std::move(argument));
}

MDIDocWindow* MDIWinClass::CreateWindow(XmlElement* element, bool isNew, std::shared_ptr<void> argument)
{
    wxPoint position = wxDefaultPosition;
    wxSize size = wxDefaultSize;
    bool maximised = false;
    int order = 0;
    // A restored window takes the placement of its element in any case, a new one only when the
    // parameter is on. Otherwise, or when Pos does not read, the wxDefault values and order 0
    // remain.
    if (element && (!isNew || GetParamBool(PRM_View_UseDefaultPositions))) {
        if (auto placement = ReadPlacement(*element)) {
            const MDIPlacement& p = placement->first;
            position = wxPoint(p.left, p.top);
            // The text holds edges, not a size: left 10, top 20, right 410, bottom 320 make a
            // window of 400 × 300 at (10, 20).
            size = wxSize(p.right - p.left, p.bottom - p.top);
            maximised = p.showCommand == 3;
            order = placement->second;
        }
    }
    // The element is handed on even if its placement was not used, since it also holds the
    // window's own state.
    MDIDocWindow* window = m_create(position, size, maximised, element, isNew, std::move(argument));
    if (window)
        window->SetOrderNumber(order);
    return window;
}

void MDIWinClass::SaveDefaults(MDIDocWindow& window, bool withPosition)
{
    // Fetching the node first also loads the document. The store below writes the elements of all
    // kinds, so an unloaded document would wipe out the others' defaults.
    WritePlacement(*GetDefaultsNode(), window, true, withPosition);
    WriteXmlBlock(kDefaultsBlock, g_statics->document);
}

std::optional<std::pair<MDIPlacement, int>> MDIWinClass::ReadPlacement(const XmlElement& element)
{
    if (!element.HasAttr(kPosAttr))
        return std::nullopt;
    std::string text = element.GetAttr(kPosAttr);
    MDIPlacement p;
    int order = 0;
    // sscanf returns how many values it converted. "0 1 -1 -1 -1 -1 10 20 410 320" gives 10 and
    // order 0; with " 2" added it gives 11 and order 2. An empty text gives EOF, which the check
    // below turns away as well.
    int read = std::sscanf(text.c_str(), "%" SCNu32 " %" SCNu32 " %" SCNd32 " %" SCNd32 " %" SCNd32 " %" SCNd32
                                         " %" SCNd32 " %" SCNd32 " %" SCNd32 " %" SCNd32 " %d",
                           &p.flags, &p.showCommand, &p.minX, &p.minY, &p.maxX, &p.maxY, &p.left, &p.top, &p.right,
                           &p.bottom, &order);
    if (read != 10 && read != 11)
        return std::nullopt;
    if (read == 10)
        order = 0;
    return std::make_pair(p, order);
}

std::string MDIWinClass::FormatPos(const MDIPlacement& p, int order)
{
    // The order of the fields must stay that of the sscanf in ReadPlacement, or saved placements
    // come back scrambled.
    return Format("%" PRIu32 " %" PRIu32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32
                  " %" PRId32 " %" PRId32 " %d",
                  p.flags, p.showCommand, p.minX, p.minY, p.maxX, p.maxY, p.left, p.top, p.right, p.bottom, order);
}

void MDIWinClass::WritePlacement(XmlElement& element, MDIDocWindow& window, bool zeroOrder, bool withPosition)
{
    // Without the position, a Pos already in the element stays as it was and only the window's
    // state is written.
    if (withPosition) {
        MDIPlacement placement = window.GetPlacement();
        // The main window shows all its document windows maximised or none.
        if (window.IsHostMaximised())
            placement.showCommand = 3;
        element.SetAttr(kPosAttr, FormatPos(placement, zeroOrder ? 0 : window.GetOrderNumber()));
    }
    window.SaveWindowState(element);
}

void MDIWinClass::RestoreAll()
{
    // The defaults of every kind are known before the first window opens.
    for (MDIWinClass* kind = g_first; kind; kind = kind->m_next)
        kind->GetDefaultsNode();
    std::optional<std::string> block;
    // With restoring switched off the block stays unset, so the start goes the same way as one
    // with no saved windows.
    if (GetParamBool(PRM_View_RestoreWindows))
        block = GetIniXmlBlock(kWindowsBlock);
    if (!block) {
        if (g_openDefaults)
            g_openDefaults();
        return;
    }
    XmlElement document(kWindowsBlock);
    document.Parse(kWindowsBlock, block->c_str());
    for (XmlElement& child : document.GetChildren())
        RestoreFromXml(child);
}

void MDIWinClass::SaveAll(const std::vector<MDIDocWindow*>& windows)
{
    // The document starts empty, so windows closed since the last save drop out of the stored
    // block.
    XmlElement document(kWindowsBlock);
    for (MDIDocWindow* window : windows) {
        MDIWinClass* kind = window->GetMDIWinClass();
        // A window without a kind has no class name to be found by at the next start.
        if (!kind || !window->IsWindowSaved())
            continue;
        WritePlacement(AddWindowElement(document, kind->GetName()), *window, false, true);
    }
    WriteXmlBlock(kWindowsBlock, document);
}

MDIDocWindow* MDIWinClass::RestoreFromXml(XmlElement& element)
{
    std::string name = element.GetAttr(kClassAttr);
    if (name.empty())
        return nullptr;
    MDIWinClass* kind = Find(name);
    return kind ? kind->CreateWindow(&element, false, nullptr) : nullptr;
}

XmlElement& MDIWinClass::AddWindowElement(XmlElement& parent, const std::string& kindName)
{
    XmlElement& element = *parent.AddChild(kWindowTag);
    // Both GetDefaultsNode and RestoreFromXml match an element to its kind by this attribute.
    element.SetAttr(kClassAttr, kindName);
    return element;
}

void WriteXmlBlock(const std::string& blockName, const XmlElement& document)
{
    std::ostringstream text;
    // The block holds the element's content, not its own tags.
    for (const XmlElement& child : document.GetChildren())
        child.Write(text, 0);
    SetIniXmlBlock(blockName, text.str());
}
