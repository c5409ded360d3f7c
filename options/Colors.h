// The program's 96 configurable colours. Each slot holds its own RGB value, follows a
// desktop (system) colour, or follows one of the eleven base colours, so changing a
// base colour or the desktop's colour scheme recolours everything that follows it.
// Windows ask with GetColor; HTML views with GetColorHtml.
#pragma once

#include "settings/Params.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/colour.h>

constexpr int COLOR_COUNT = 96;
constexpr int COLOR_BASE_COUNT = 11;  // ids 0-10
constexpr int COLOR_LINK_COUNT = 24;

struct ColorDef {
    bool isBase;
    uint32_t labelId;  // UI string naming the colour on the Colours page
    ParamId paramId;   // its string parameter in section "Colors"
};
extern const ColorDef ColorDefs[COLOR_COUNT];

struct ColorLink {
    uint32_t labelId;
    bool isSystem;
    int slot;      // colour id followed, -1 for none
    int sysIndex;  // desktop colour index (the toolkit's wxSystemColour numbering)
};
extern const ColorLink ColorLinks[COLOR_LINK_COUNT];

class ColorEntry {
public:
    int id = 0;
    wxColour colour;
    int32_t link = 0;

    bool operator==(const ColorEntry& other) const;
    bool operator!=(const ColorEntry& other) const { return !(*this == other); }
    const ColorDef& Def() const { return ColorDefs[id]; }

    // Whether the link decided the colour; `slots` are the entries a colour link follows.
    bool ApplyLink(const std::vector<ColorEntry>& slots);
    void Load(const std::vector<ColorEntry>& slots);
    void Save() const;
    // "%u,%u,%u,%d": the effective colour's components and the link.
    std::string ToText() const;
    // The row of the Colours page: "** " before a base colour, its label, then the
    // label of its link in brackets.
    std::string Describe() const;
    // Follows the link; link 0 takes the own colour.
    void SetLink(int32_t newLink, const wxColour& own, const std::vector<ColorEntry>& slots);
};

class ColorMgrX {
public:
    ColorMgrX();  // all 96 entries loaded from their parameters, migrations applied

    const ColorEntry& Get(int id) const { return m_entries[id]; }
    // Copies the entry into slot `id`, then re-evaluates every link.
    void Set(const ColorEntry& entry, int id);
    void ApplyLinks();
    // Takes the working copy when it differs and writes every entry to its parameter;
    // true when something changed.
    bool Replace(const ColorMgrX& copy);
    // Replace, and on a change NotifyChanged.
    void Commit(const ColorMgrX& copy);
    // Marks the colours changed (813) and commits the parameters, which tells the
    // windows to repaint.
    static void NotifyChanged();

    const std::vector<ColorEntry>& Entries() const { return m_entries; }

private:
    void Load();
    void MigrateOldColour(int id, ParamId oldParam);

    std::vector<ColorEntry> m_entries;
};

// The live manager, built and loaded on first use (UI thread).
ColorMgrX& GetColorMgr();
// The live entry's effective colour.
const wxColour& GetColor(int id);
// The colour as "#RRGGBB" in upper-case hexadecimal.
std::string GetColorHtml(int id);
std::string ColorToHtml(const wxColour& colour);

// The desktop colour of a system index. The toolkit's by default; tests put their own
// in place (the previous source is returned).
using SystemColourSource = std::function<wxColour(int sysIndex)>;
SystemColourSource SetSystemColourSource(SystemColourSource source);
wxColour GetSystemColour(int sysIndex);

// Tests: forget the live manager so the next use loads it again.
void ResetColorMgr();
