// The toolbars of the main frame. The frame shows one toolbar at a time: the one of
// the kind of document window that is active. Each of the six toolbars holds buttons
// the user chose from a fixed table of commands; the choice is stored in the settings
// file ([Toolbars]) as a comma-separated list of the commands' short codes.
#pragma once

#include "base/ModuleStatics.h"
#include "settings/Params.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/bitmap.h>

class OptionsPanel;
class wxFrame;
class wxToolBar;

// The kind bits of the window kinds that have a toolbar (0x08, the address book, has
// none; masks of every toolbar simply include it).
enum : uint32_t {
    kToolKindBrowse = 0x01,
    kToolKindLog = 0x02,
    kToolKindCompose = 0x04,
    kToolKindAddressBook = 0x08,
    kToolKindUsenetFilters = 0x10,
    kToolKindMailFilters = 0x20,
    kToolKindTaskMonitor = 0x80,
    kToolKindsAll = 0xFF,
    // The tool is a toggle (a check tool).
    kToolToggle = 0x2000,
};

// One row of the command table. Row 0 is the separator ("s", id -1).
struct ToolbarCommand {
    const char* code;  // stored in toolbar lists; matched without regard to case
    const char* name;  // the command's symbolic name, also its bitmap's name
    int id;
    uint32_t description;  // UI string naming the command in lists
    uint32_t flags;        // kind bits and kToolToggle

    bool IsSeparator() const { return id < 0; }
};

const ToolbarCommand* GetToolbarCommands();
size_t GetToolbarCommandCount();

// The button size for a ToolBarSize percentage (clamped to 10 ... 1000): 18 at 100.
int ToolbarButtonSize(int percent);
// A tool tip: the text cut to 50 characters with "..." after it when longer.
std::string ToolbarTipText(const std::string& text);

using ToolbarButtons = std::vector<const ToolbarCommand*>;

// One of the six toolbars.
struct ToolbarDescriptor {
    uint32_t title;  // UI string of the window kind's title; also names the kind
    ParamId param;   // [Toolbars] key holding the buttons
    uint32_t kindBit;
    const int* defaults;  // command ids, -1 for a separator
    size_t defaultCount;
    ToolbarButtons buttons;
    wxToolBar* window = nullptr;

    // Replaces the buttons and stores their codes in the parameter.
    void SetButtons(const ToolbarButtons& list);
    // Shows the window when `flag` and ShowToolBar both hold, hides it otherwise.
    void Show(bool flag);
};

constexpr size_t kToolbarCount = 6;

class ToolbarMgrX {
public:
    // The descriptor of a window kind (its title id); descriptor 0 for an unknown
    // one. With a frame set and the toolbar shown, its window is built first.
    ToolbarDescriptor* GetToolbar(uint32_t kindTitle);
    // Makes the descriptor (null: descriptor 0) the frame's toolbar.
    void SetActiveToolbar(ToolbarDescriptor* descriptor);
    // The active toolbar's window, built when needed; null while a build runs, when
    // ShowToolBar is off, without a frame, or when the build fails.
    wxToolBar* BuildActiveToolbar();
    // The parent of the toolbar windows; the windows of an earlier frame go.
    void SetFrame(wxFrame* frame);
    wxFrame* GetFrame() const { return m_frame; }
    void DestroyToolbars();
    // Rebuilds or shows after a parameter change; true when the frame must lay out
    // again.
    bool OnParamsChanged(const ParamsChangedEvent& event);
    void GetDefaultButtons(size_t index, ToolbarButtons& out) const;
    // The options page on which the user edits the toolbars (owned by the caller).
    OptionsPanel* CreateOptionsPage();

    ToolbarDescriptor& GetDescriptor(size_t index) { return m_descriptors[index]; }
    ToolbarDescriptor* GetActive() const { return m_active; }
    const ToolbarCommand* FindCommand(int id) const;

private:
    friend class GModuleStatics<ToolbarMgrX>;
    ToolbarMgrX();
    ~ToolbarMgrX();

    void LoadButtons(ToolbarDescriptor& descriptor,
                     const std::unordered_map<std::string, const ToolbarCommand*>& byCode);
    void BuildWindow(ToolbarDescriptor& descriptor);
    const wxBitmap& CommandBitmap(const ToolbarCommand& command, int size);

    std::unordered_map<int, const ToolbarCommand*> m_byId;
    std::vector<ToolbarDescriptor> m_descriptors;
    wxFrame* m_frame = nullptr;
    ToolbarDescriptor* m_active = nullptr;
    // Each row's bitmap at the current size, made on first use.
    std::vector<wxBitmap> m_bitmaps;
};

extern GModuleStatics<ToolbarMgrX> g_toolbarMgr;
