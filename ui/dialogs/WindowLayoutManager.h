// Windows that reopen where the user left them. One XML document keeps an element
// per window below its "windowlayout" element, named by the window's key; the
// element holds the window's last normal position and size, and the window's own
// code hangs further state (list columns, sort order) below it. The document
// belongs to its owner (the address book's auxiliary document); until one is set
// nothing is found or stored and windows are centred.
#pragma once

#include "settings/XmlNodeObj.h"

#include <memory>
#include <string>
#include <wx/gdicmn.h>

class XmlDocNodeObj;
class wxWindow;

// One window's element. A wrapped element is never freed by the wrapper: releasing
// it leaves the element where it is (in its document, or with its owner). A layout
// of its own (the default constructor, Clone) owns its free-standing element and
// frees it with itself, unless the element was linked into a tree meanwhile.
class WindowLayout : public XmlNodeObj {
public:
    // A new free-standing "windowlayout" element, owned.
    WindowLayout();
    explicit WindowLayout(xmlNodePtr element) : XmlNodeObj(element) {}
    ~WindowLayout() override { ReleaseNode(); }

    // The element's attributes and children into the other layout's element (the
    // same object: nothing).
    void CopyTo(XmlNodeObj& other) override;
    // A layout of its own over a copy of this one's content; the caller owns it.
    virtual std::unique_ptr<WindowLayout> Clone();
    // Drops the element; frees it only when it is owned and still free-standing.
    void ReleaseNode() override;

    // "position" and "size" read as "x,y": a missing item reads 0, a missing
    // attribute (-1, -1).
    wxPoint GetPosition();
    wxSize GetSize();
    void SetPosition(const wxPoint& position);
    void SetSize(const wxSize& size);
    // The window's geometry, unless it is a frame or dialog that is full-screen,
    // maximised or minimised: then the element keeps its last normal geometry.
    void StoreWindow(wxWindow* window);

private:
    bool m_owned = false;
};

class WindowLayoutManager {
public:
    WindowLayoutManager() = default;
    virtual ~WindowLayoutManager() = default;
    WindowLayoutManager(const WindowLayoutManager&) = delete;
    WindowLayoutManager& operator=(const WindowLayoutManager&) = delete;

    // Takes the document (not owned; null: none), records the screen's
    // configuration below its root, upgrades old layouts and saves it.
    void SetDocument(XmlDocNodeObj* document);
    XmlDocNodeObj* GetDocument() const { return m_document; }
    // Saves the document; false without one.
    bool SaveAll();

    // With an empty key the "windowlayout" element, created when missing; otherwise
    // its child of that name, created only when asked. Null without a document.
    xmlNodePtr GetLayoutNode(const std::string& key, bool create);
    xmlNodePtr FindWindowLayoutNode(wxWindow* window, bool create);

    // Stores the window's geometry (see WindowLayout::StoreWindow) and saves the
    // document. Returns the window's element, for the caller's own state.
    xmlNodePtr SaveLayout(wxWindow* window);
    // Places the window from its element, which is never created here; returns it.
    xmlNodePtr RestoreLayout(wxWindow* window);
    // Without an element, or with a stored position beyond the usable screen's
    // width or height, centres the window; otherwise applies position and size (a
    // size of -1 takes the best size, a coordinate of -1 keeps the current one).
    void ApplyLayout(xmlNodePtr element, wxWindow* window);

    // The "version" of "windowlayout"; 0 without a document or attribute.
    int GetVersion();
    bool NeedsMigration(int& version);
    // Brings layouts of older versions to the current one: below 2 every layout
    // is dropped, below 3 the three contact-grid dialogs' layouts, and the name
    // columns of the address lists get their current property. False when the
    // document was current already.
    bool Migrate();

    // "class-window name[-title]" as an XML name: the class is the nearest one with
    // run-time class information, the title a child window's label.
    static std::string MakeWindowKey(wxWindow* window);

private:
    XmlDocNodeObj* m_document = nullptr;
};

// The one manager, created on first use.
WindowLayoutManager& GetWindowLayoutManager();
void DestroyWindowLayoutManager();

// Unlinks and frees the element's children of that name (ignoring case).
void RemoveLayoutElements(xmlNodePtr element, const char* name);
