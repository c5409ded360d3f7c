/*
 * Keeps the program's colour table: each slot has a colour and a link that says whether it holds
 * its own RGB value, follows a base slot or follows a desktop colour. Loading reads each slot's
 * text from the settings, base slots first, and carries over older formats. Set edits a manager in
 * memory, and Commit takes a changed copy into a manager, saves it and announces it. A desktop
 * colour change refreshes the links in memory without saving. Slot and link numbers appear as
 * literals in several places, so the order of both tables has to stay fixed.
 */
#include "options/Colors.h"

#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "base/UiStrings.h"
#include "base/WinChange.h"
#include "settings/IniFile.h"

#include <algorithm>
#include <cstdio>

#include <wx/settings.h>

// The row number is the slot number used by ColorLinks, the migration tables and GetColor, so a
// row inserted in the middle would shift them all. Base rows, marked true, have to stay in front,
// because loading and relinking go in slot order and other slots copy from them.
const ColorDef ColorDefs[COLOR_COUNT] = {
    {true, 12127, PRM_Colors_BrowserBG}, // 0
    {true, 12128, PRM_Colors_BrowserBGHL}, // 1
    {true, 12129, PRM_Colors_BrowserFG}, // 2
    {true, 12130, PRM_Colors_BrowserFGHL}, // 3
    {true, 13853, PRM_Colors_BrowserDrop}, // 4
    {true, 12131, PRM_Colors_TextBG}, // 5
    {true, 12132, PRM_Colors_TextBGHL}, // 6
    {true, 12133, PRM_Colors_TextFG}, // 7
    {true, 12134, PRM_Colors_TextFGHL}, // 8
    {true, 12135, PRM_Colors_TextQuoted}, // 9
    {true, 12136, PRM_Colors_TextURL}, // 10
    {false, 12200, PRM_Colors_StatusBarBG}, // 11
    {false, 12148, PRM_Colors_StatusBarFG}, // 12
    {false, 12059, PRM_Colors_StatusBarError}, // 13
    {false, 12060, PRM_Colors_StatusBarProgressBar}, // 14
    {false, 12183, PRM_Colors_StatusBarProgressText}, // 15
    {false, 12061, PRM_Colors_HeaderBG}, // 16
    {false, 12062, PRM_Colors_HeaderShadow}, // 17
    {false, 12184, PRM_Colors_HeaderDkShadow}, // 18
    {false, 12063, PRM_Colors_HeaderHighlight}, // 19
    {false, 12149, PRM_Colors_HeaderFG}, // 20
    {false, 12065, PRM_Colors_HeaderActiveTab}, // 21
    {false, 12066, PRM_Colors_HeaderInactiveTab}, // 22
    {false, 12067, PRM_Colors_FoldersBG}, // 23
    {false, 12068, PRM_Colors_FoldersBGHL}, // 24
    {false, 12069, PRM_Colors_FoldersDesk}, // 25
    {false, 12070, PRM_Colors_FoldersDeskHL}, // 26
    {false, 12071, PRM_Colors_FoldersFolder}, // 27
    {false, 12072, PRM_Colors_FoldersFolderHL}, // 28
    {false, 12073, PRM_Colors_FoldersFolderUnread}, // 29
    {false, 12074, PRM_Colors_FoldersFolderUnreadHL}, // 30
    {false, 12075, PRM_Colors_FoldersCount}, // 31
    {false, 12076, PRM_Colors_FoldersCountHL}, // 32
    {false, 13854, PRM_Colors_FoldersDrop}, // 33
    {false, 12077, PRM_Colors_MsgListBG}, // 34
    {false, 12078, PRM_Colors_MsgListBGHL}, // 35
    {false, 12150, PRM_Colors_MsgListFG}, // 36
    {false, 12151, PRM_Colors_MsgListFGHL}, // 37
    {false, 12152, PRM_Colors_MsgListUnread}, // 38
    {false, 12153, PRM_Colors_MsgListUnreadHL}, // 39
    {false, 12083, PRM_Colors_TaskMgrBG}, // 40
    {false, 12084, PRM_Colors_TaskMgrBGHL}, // 41
    {false, 12154, PRM_Colors_TaskMgrFG}, // 42
    {false, 12155, PRM_Colors_TaskMgrFGHL}, // 43
    {false, 12156, PRM_Colors_TaskMgrError}, // 44
    {false, 12157, PRM_Colors_TaskMgrErrorHL}, // 45
    {false, 12089, PRM_Colors_TaskMgrProgressBar}, // 46
    {false, 13855, PRM_Colors_TaskMgrDrop}, // 47
    {false, 12385, PRM_Colors_CriticalMessage}, // 48
    {false, 12090, PRM_Colors_FiltersBG}, // 49
    {false, 12091, PRM_Colors_FiltersBGHL}, // 50
    {false, 12158, PRM_Colors_FiltersFG}, // 51
    {false, 12159, PRM_Colors_FiltersFGHL}, // 52
    {false, 12094, PRM_Colors_FiltersWatch}, // 53
    {false, 12095, PRM_Colors_FiltersWatchHL}, // 54
    {false, 12096, PRM_Colors_FiltersKill}, // 55
    {false, 12097, PRM_Colors_FiltersKillHL}, // 56
    {false, 12098, PRM_Colors_GroupDirBG}, // 57
    {false, 12099, PRM_Colors_GroupDirBGHL}, // 58
    {false, 12160, PRM_Colors_GroupDirFG}, // 59
    {false, 12161, PRM_Colors_GroupDirFGHL}, // 60
    {false, 12102, PRM_Colors_BodyBG}, // 61
    {false, 12103, PRM_Colors_BodyBGHL}, // 62
    {false, 12162, PRM_Colors_BodyFG}, // 63
    {false, 12163, PRM_Colors_BodyFGHL}, // 64
    {false, 12106, PRM_Colors_BodyQuoted}, // 65
    {false, 12107, PRM_Colors_BodyQuotedHL}, // 66
    {false, 13875, PRM_Colors_BodyHideQuoted}, // 67
    {false, 12108, PRM_Colors_BodyURL}, // 68
    {false, 12109, PRM_Colors_BodyURLHL}, // 69
    {false, 12110, PRM_Colors_BodyHeaderUnread}, // 70
    {false, 12111, PRM_Colors_EditorBG}, // 71
    {false, 12112, PRM_Colors_EditorBGHL}, // 72
    {false, 12164, PRM_Colors_EditorFG}, // 73
    {false, 12165, PRM_Colors_EditorFGHL}, // 74
    {false, 12115, PRM_Colors_EditorQuoted}, // 75
    {false, 12116, PRM_Colors_EditorQuotedHL}, // 76
    {false, 12117, PRM_Colors_EditorURL}, // 77
    {false, 12118, PRM_Colors_EditorURLHL}, // 78
    {false, 13272, PRM_Colors_AdvisorCertainBG}, // 79
    {false, 13273, PRM_Colors_AdvisorCautionBG}, // 80
    {false, 13274, PRM_Colors_AdvisorConflictsBG}, // 81
    {false, 13309, PRM_Colors_AdvisorTableHeaderBG}, // 82
    {false, 13317, PRM_Colors_AdvisorTableCellBG}, // 83
    {false, 13534, PRM_Colors_AdvisorTableCellFG}, // 84
    {false, 13533, PRM_Colors_AdvisorMemorizeFG}, // 85
    {false, 13408, PRM_Colors_ArticleAdvisorFG}, // 86
    {false, 13409, PRM_Colors_ArticleAdvisorBG}, // 87
    {false, 13811, PRM_Colors_TabsBG}, // 88
    {false, 13815, PRM_Colors_TabsFG}, // 89
    {false, 13812, PRM_Colors_TabsShadow}, // 90
    {false, 13820, PRM_Colors_TabsOutline}, // 91
    {false, 13816, PRM_Colors_TabsActiveTab}, // 92
    {false, 13817, PRM_Colors_TabsInactiveTab}, // 93
    {false, 13821, PRM_Colors_TabsActiveArrow}, // 94
    {false, 13822, PRM_Colors_TabsInactiveArrow}, // 95
};

// The row number is saved as the fourth number of a setting, so a new row belongs at the end. Row
// and slot do not agree throughout: row 1 follows slot 0 and row 4 follows slot 3, but rows 5 to
// 10 follow the slots of the same number, because slot 4 is reached through the last row, 23.
const ColorLink ColorLinks[COLOR_LINK_COUNT] = {
    {12179, false, -1, 0}, // own RGB value
    {12127, false, 0, 0},   {12128, false, 1, 0},  {12129, false, 2, 0},  {12130, false, 3, 0},
    {12131, false, 5, 0},   {12132, false, 6, 0},  {12133, false, 7, 0},  {12134, false, 8, 0},
    {12135, false, 9, 0},   {12136, false, 10, 0},
    {12137, true, -1, wxSYS_COLOUR_WINDOW},        {12138, true, -1, wxSYS_COLOUR_HIGHLIGHT},
    {12139, true, -1, wxSYS_COLOUR_WINDOWTEXT},    {12140, true, -1, wxSYS_COLOUR_GRAYTEXT},
    {12141, true, -1, wxSYS_COLOUR_HIGHLIGHTTEXT}, {12142, true, -1, wxSYS_COLOUR_BTNFACE},
    {12143, true, -1, wxSYS_COLOUR_BTNSHADOW},     {12144, true, -1, wxSYS_COLOUR_BTNHIGHLIGHT},
    {12145, true, -1, wxSYS_COLOUR_BTNTEXT},       {12170, true, -1, wxSYS_COLOUR_ACTIVECAPTION},
    {12171, true, -1, wxSYS_COLOUR_INACTIVECAPTION}, {12182, true, -1, wxSYS_COLOUR_3DDKSHADOW},
    {13853, false, 4, 0},
};

namespace colors {

GModuleStatics<ColorMgrX> g_statics;
// While this is empty, GetSystemColour asks the desktop.
SystemColourSource g_systemSource;

// Settings written by builds before 692 kept a few colours as plain "r,g,b" under
// their own keys.
struct OldColour {
    // A slot number, not a link number.
    int id;
    ParamId param;
};
// Kept apart from the list below because base colours must be migrated before the slots that link
// to them are loaded.
constexpr OldColour OldBaseColours[] = {
    {2, PRM_Colors_BrowserNormalColor},
    {7, PRM_Colors_ArticleNormalColor},
    {9, PRM_Colors_ArticleQuotedColor},
    {10, PRM_Colors_URLColor},
};
// No link points at these slots, so changing them last leaves no other slot with an outdated copy.
constexpr OldColour OldOtherColours[] = {
    {38, PRM_Colors_BrowserUnreadColor}, {39, PRM_Colors_BrowserSelectedUnreadColor},
    {53, PRM_Colors_WatchColor},         {55, PRM_Colors_KillColor},
    {70, PRM_Colors_HeaderUnreadColor},
};
// Builds below this one go through MigrateOldColour; the quote colour step covers this build up to
// the next constant, both included.
constexpr uint32_t FirstLinkedBuild = 692;
constexpr uint32_t LastUnlinkedQuoteBuild = 777;

// Reads up to `count` numbers of "a,b,c,d"; what is missing or does not scan stays 0.
void ScanNumbers(const std::string& text, long* numbers, int count)
{
    const char* p = text.c_str();
    // The array is not cleared here, so the caller zeroes it first. The text "10,20" fills two
    // numbers, while "10;20" stops after the first because a comma has to follow. Blanks around
    // numbers are accepted.
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end == p)
            return;
        numbers[i] = value;
        p = end;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p != ',')
            return;
        ++p;
    }
}

// Turns 300 into 255 and -5 into 0, where a plain cast would wrap them to 44 and 251.
unsigned char Component(long value) { return (unsigned char)std::clamp<long>(value, 0, 255); }

} // namespace colors

// Hands back the source it replaces so that the caller can restore it. Colours already worked out
// stay as they are until the links are applied again.
SystemColourSource SetSystemColourSource(SystemColourSource source)
{
    SystemColourSource previous = std::move(colors::g_systemSource);
    colors::g_systemSource = std::move(source);
    return previous;
}

wxColour GetSystemColour(int sysIndex)
{
    if (colors::g_systemSource)
        return colors::g_systemSource(sysIndex);
    return wxSystemSettings::GetColour(wxSystemColour(sysIndex));
}

// Two invalid colours count as equal, and components are compared only when both are valid. The id
// is left out, so two slots with the same setting compare equal.
bool ColorEntry::operator==(const ColorEntry& other) const
{
    return colour.IsOk() == other.colour.IsOk() && (!colour.IsOk() || colour == other.colour) &&
           link == other.link;
}

// Takes the colour from the link's target; on false the colour is untouched and the caller decides
// what it should be. Link 0 and numbers outside the table return false. The target slot must
// already be up to date, but one step is enough, since links lead only to base slots and those do
// not copy other slots.
bool ColorEntry::ApplyLink(const std::vector<ColorEntry>& slots)
{
    if (link < 1 || link >= COLOR_LINK_COUNT)
        return false;
    const ColorLink& l = ColorLinks[link];
    if (l.isSystem) {
        colour = GetSystemColour(l.sysIndex);
        return true;
    }
    // Base colours follow only desktop colours.
    if (Def().isBase || l.slot < 0 || size_t(l.slot) >= slots.size())
        return false;
    colour = slots[l.slot].colour;
    return true;
}

// The stored RGB counts only when the link gives no colour: "10,20,30,0" is that colour, while
// "10,20,30,1" in a slot that is not base takes the colour of slot 0. A base slot with the second
// text keeps the link number but uses the RGB.
void ColorEntry::Load(const std::vector<ColorEntry>& slots)
{
    long n[4] = {0, 0, 0, 0};
    colors::ScanNumbers(GetParamString(Def().paramId), n, 4);
    // A link number outside the table falls back to 0, the slot's own RGB value.
    link = n[3] >= 0 && n[3] < COLOR_LINK_COUNT ? int32_t(n[3]) : 0;
    if (!ApplyLink(slots))
        colour = wxColour(colors::Component(n[0]), colors::Component(n[1]), colors::Component(n[2]));
}

// Writes the four numbers that Load reads back; a linked slot stores its current colour too. The
// longest text has 23 characters and fits the buffer.
std::string ColorEntry::ToText() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%u,%u,%u,%d", unsigned(colour.Red()), unsigned(colour.Green()),
                  unsigned(colour.Blue()), int(link));
    return text;
}

std::string ColorEntry::Describe() const
{
    // Link may hold a number outside the table, which must not be used as an index; it is shown as
    // row 0.
    const int32_t shown = link >= 0 && link < COLOR_LINK_COUNT ? link : 0;
    return Format("%s%.200s    [%.200s]", Def().isBase ? "** " : "", Resources::GetString(Def().labelId).c_str(),
                  Resources::GetString(ColorLinks[shown].labelId).c_str());
}

// The colour in own is used only if the link yields none, as with link 0 or a base slot linked to
// another base slot. Saving is left to the caller.
void ColorEntry::SetLink(int32_t newLink, const wxColour& own, const std::vector<ColorEntry>& slots)
{
    link = newLink;
    if (!ApplyLink(slots))
        colour = own;
}

void ColorEntry::Save() const { SetParamString(Def().paramId, ToText()); }

ColorMgrX::ColorMgrX()
{
    m_entries.resize(COLOR_COUNT);
    // Ids are set before Load, which needs each entry's definition to find its parameter.
    for (int id = 0; id < COLOR_COUNT; ++id)
        m_entries[id].id = id;
    Load();
}

// Acts only if the old text differs from the colour already loaded; an equal colour keeps its
// link. A differing one gets link 0, or the next ApplyLinks could overwrite it, and is saved under
// the new parameter.
void ColorMgrX::MigrateOldColour(int id, ParamId oldParam)
{
    long n[3] = {0, 0, 0};
    colors::ScanNumbers(GetParamString(oldParam), n, 3);
    const wxColour old(colors::Component(n[0]), colors::Component(n[1]), colors::Component(n[2]));
    ColorEntry& entry = m_entries[id];
    if (entry.colour != old) {
        entry.colour = old;
        entry.link = 0;
        entry.Save();
    }
}

void ColorMgrX::Load()
{
    const uint32_t build = GetIniBuildNumber();
    const bool oldSettings = build < colors::FirstLinkedBuild;
    // Base slots do not copy from the vector passed in, so it does not matter that it is still
    // being filled.
    for (int id = 0; id < COLOR_BASE_COUNT; ++id)
        m_entries[id].Load(m_entries);
    if (oldSettings)
        for (const auto& old : colors::OldBaseColours)
            MigrateOldColour(old.id, old.param);
    // The other colours' links to base colours see the migrated base values.
    for (int id = COLOR_BASE_COUNT; id < COLOR_COUNT; ++id)
        m_entries[id].Load(m_entries);
    if (oldSettings)
        for (const auto& old : colors::OldOtherColours)
            MigrateOldColour(old.id, old.param);
    if (build >= colors::FirstLinkedBuild && build <= colors::LastUnlinkedQuoteBuild) {
        // Quoted text then had its own copy of the quote colour: it follows it now.
        for (int id : {65, 67, 75}) {
            ColorEntry& entry = m_entries[id];
            // Here 9 is both the link row and the slot it follows. A slot with another colour or
            // an existing link is left alone. The colours are already equal, so only the link has
            // to be changed and saved.
            if (entry.link == 0 && entry.colour == m_entries[9].colour) {
                entry.link = 9;
                entry.Save();
            }
        }
    }
}

// Changes this manager in memory only; id must be from 0 to COLOR_COUNT - 1.
void ColorMgrX::Set(const ColorEntry& entry, int id)
{
    m_entries[id] = entry;
    // The entry may come from another slot, and with that slot's id it would be saved under the
    // wrong parameter.
    m_entries[id].id = id;
    ApplyLinks();
}

// Goes in slot order, so a base slot that follows the desktop is refreshed before the slots that
// copy it, and one pass is enough. Entries with link 0 keep their colour.
void ColorMgrX::ApplyLinks()
{
    for (ColorEntry& entry : m_entries)
        entry.ApplyLink(m_entries);
}

// Takes over the copy's entries and saves them all, not just the changed ones. Equal tables cause
// no write and return false.
bool ColorMgrX::Replace(const ColorMgrX& copy)
{
    if (m_entries == copy.m_entries)
        return false;
    m_entries = copy.m_entries;
    for (const ColorEntry& entry : m_entries)
        entry.Save();
    return true;
}

void ColorMgrX::Commit(const ColorMgrX& copy)
{
    // The new colours are in place and saved before the notice goes out, and an unchanged copy
    // causes no notice.
    if (Replace(copy))
        NotifyChanged();
}

void ColorMgrX::NotifyChanged()
{
    MarkParamModified(PRM_Notify_Colors);
    CommitParams();
}

ColorMgrX& GetColorMgr() { return *colors::g_statics.Get(); }

// The reference points into the manager: copy the colour if it has to outlast a change or
// ResetColorMgr.
const wxColour& GetColor(int id) { return GetColorMgr().Get(id).colour; }

// Gives two upper-case hexadecimal digits per component, so 255,128,0 becomes #FF8000; alpha is
// left out.
std::string ColorToHtml(const wxColour& colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned(colour.Red()), unsigned(colour.Green()),
                  unsigned(colour.Blue()));
    return text;
}

std::string GetColorHtml(int id) { return ColorToHtml(GetColor(id)); }

// References obtained from GetColorMgr or GetColor must not be used after this.
void ResetColorMgr() { colors::g_statics.Destroy(); }

namespace colors {

// A change of the desktop's colours re-evaluates every link of the live manager (the
// stored texts stay as they are) and tells the windows.
class ColorMgrWinChange : public WinChange {
public:
    void OnSysColourChange() override
    {
        // Without a manager there is nothing to refresh; one built later reads the desktop's
        // colours as it loads.
        if (!g_statics.Exists())
            return;
        // The links come first, so that windows asking for colours in answer to the notice get the
        // new ones.
        g_statics->ApplyLinks();
        ColorMgrX::NotifyChanged();
    }
};
ColorMgrWinChange g_winChange;

} // namespace colors
