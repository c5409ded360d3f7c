// Kinds of document window and their saved placements. Each kind (browse windows,
// message windows, the log window, ...) registers itself once as an MDIWinClass: a
// name and a function that makes a window of that kind. At exit every open document
// window is written into the settings' XML block "Windows" (kind, placement, place in
// the window order, the window's own state) and reopened from it at the next start;
// per kind, the block "WindowDefaults" holds the placement and state new windows of
// that kind open with.
//
// The placement text "Pos" is eleven numbers, "%u %u %d %d %d %d %d %d %d %d %d":
// flags, show state (1 normal, 2 minimised, 3 maximised), minimised x y, maximised
// x y, the normal rectangle left top right bottom, and the window's order number (0
// for the first; always 0 in the defaults). Ten numbers read with order 0; any other
// count is no placement. The host shows document windows inside the main window, so
// positions are kept for the file's sake even where they change nothing.
#pragma once

#include "settings/XmlTree.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

class MDIWinClass;

struct MDIPlacement {
    uint32_t flags = 0;
    uint32_t showCommand = 1;
    int32_t minX = -1, minY = -1;
    int32_t maxX = -1, maxY = -1;
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool operator==(const MDIPlacement&) const = default;
};

// What the registry needs of a document window.
class MDIDocWindow {
public:
    virtual ~MDIDocWindow() = default;
    virtual MDIWinClass* GetMDIWinClass() const = 0;
    // Whether the window goes into "Windows" at exit.
    virtual bool IsWindowSaved() const { return true; }
    // Writes the window's own state as named values of its element.
    virtual void SaveWindowState(XmlElement& element) { (void)element; }
    virtual int GetOrderNumber() const = 0;
    virtual void SetOrderNumber(int order) = 0;
    // The window's own placement (its normal rectangle and show state).
    virtual MDIPlacement GetPlacement() const = 0;
    // Whether the main window shows its current document window maximised: then
    // every window is written as maximised.
    virtual bool IsHostMaximised() const = 0;
};

class MDIWinClass {
public:
    // Makes a window: position and size (wxDefault* for the system's choice), whether
    // maximised, the saved element or the kind's defaults element, whether the window
    // is new (not restored), and the caller's argument. Null: no window.
    using CreateFunc = MDIDocWindow* (*)(const wxPoint& position, const wxSize& size, bool maximised,
                                         XmlElement* element, bool isNew, std::shared_ptr<void> argument);

    // Registers the kind at the head of the list; kinds live until the end.
    MDIWinClass(const char* name, CreateFunc create);
    virtual ~MDIWinClass();
    MDIWinClass(const MDIWinClass&) = delete;
    MDIWinClass& operator=(const MDIWinClass&) = delete;

    const char* GetName() const { return m_name; }
    // The kind's element in "WindowDefaults" (loaded on first use).
    XmlElement* GetDefaultsNode();
    // More than the Class value saved.
    bool HasSavedDefaults();
    void SetDefaultPos(const std::string& text);

    // A new window at the kind's default placement.
    MDIDocWindow* OpenWindow(std::shared_ptr<void> argument = nullptr);
    MDIDocWindow* CreateWindow(XmlElement* element, bool isNew, std::shared_ptr<void> argument);
    // Writes the window's placement (with withPosition) into the kind's defaults
    // without an order number, with its own state, and stores "WindowDefaults".
    void SaveDefaults(MDIDocWindow& window, bool withPosition);

    // Called once the kind's defaults element is known.
    virtual void OnDefaultsLoaded(XmlElement& element) { (void)element; }

    static MDIWinClass* First();
    MDIWinClass* Next() const { return m_next; }
    // The kind of that name, without regard to ASCII case; null when none.
    static MDIWinClass* Find(const std::string& name);

    // The placement and order number of an element; nullopt when "Pos" does not hold
    // ten or eleven numbers.
    static std::optional<std::pair<MDIPlacement, int>> ReadPlacement(const XmlElement& element);
    static std::string FormatPos(const MDIPlacement& placement, int order);
    // Writes "Pos" (with withPosition; order 0 with zeroOrder) and the window's state.
    static void WritePlacement(XmlElement& element, MDIDocWindow& window, bool zeroOrder, bool withPosition);

    // Reopens the windows saved at the last exit (or the default windows), in saved
    // element order; the caller then sorts them by their order numbers.
    static void RestoreAll();
    // Stores every window that wants saving, in the given order (numbered already),
    // as "Windows".
    static void SaveAll(const std::vector<MDIDocWindow*>& windows);
    // A saved element: its kind makes a restored window; an unknown kind is skipped.
    static MDIDocWindow* RestoreFromXml(XmlElement& element);
    static XmlElement& AddWindowElement(XmlElement& parent, const std::string& kindName);

    // The windows a start opens when nothing is restored (the browse windows'
    // start-up windows); none until that subsystem registers them.
    using DefaultWindowsOpener = void (*)();
    static DefaultWindowsOpener SetDefaultWindowsOpener(DefaultWindowsOpener opener);
    // Drops the loaded defaults document (tests that change the settings file).
    static void ForgetDefaults();

private:
    MDIWinClass* m_next;
    const char* m_name;
    CreateFunc m_create;
    XmlElement* m_defaults = nullptr;
};

// Stores a document as the settings' XML block of that name.
void WriteXmlBlock(const std::string& blockName, const XmlElement& document);
