/*
 * Turns accelerator tables of the XML resources into toolkit shortcuts. FAccelXmlHandler,
 * registered for the class "wxAcceleratorTable", reads the items into an AccelTableObject, using
 * AccelFlags and AccelKeyCode for their texts. LoadAcceleratorEntries has such an object filled,
 * drops the commands that MomModeCommands lists and adds upper-case twins; LoadAcceleratorTable
 * puts the result on a window. The restricted commands are read from the settings at every call,
 * so a table that is already set must be loaded again after they change.
 */
#include "shell/frame/Accelerators.h"

#include "base/StringUtil.h"
#include "settings/Params.h"
#include "ui/Resources.h"
#include "ui/XmlRegistrar.h"
#include "ui/resources/XmlHandlers.h"
#include "ui/WxText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <wx/log.h>
#include <wx/xml/xml.h>
#include <wx/window.h>

namespace accel {

struct KeyName {
    const char* name;
    int code;
};
// Names must be lower-case here, because AccelKeyCode lowers the text before it compares.
const KeyName kKeys[] = {
    {"f1", WXK_F1},       {"f2", WXK_F2},         {"f3", WXK_F3},   {"f4", WXK_F4},         {"f5", WXK_F5},
    {"f6", WXK_F6},       {"f7", WXK_F7},         {"f8", WXK_F8},   {"f9", WXK_F9},         {"f10", WXK_F10},
    {"f11", WXK_F11},     {"f12", WXK_F12},       {"tab", WXK_TAB}, {"delete", WXK_DELETE}, {"back", WXK_BACK},
    {"space", WXK_SPACE}, {"return", WXK_RETURN}, {"left", WXK_LEFT}, {"right", WXK_RIGHT}, {"up", WXK_UP},
    {"down", WXK_DOWN},   {"escape", WXK_ESCAPE},
    {"insert", WXK_INSERT}, {"pageup", WXK_PAGEUP}, {"pagedown", WXK_PAGEDOWN},
};

// An accelerator table is read into this list by the handler.
class AccelTableObject : public wxObject {
public:
    std::vector<wxAcceleratorEntry> entries;
};

// Collects one table at a time in m_entries and hands the finished list to the table object.
class FAccelXmlHandler : public FXmlResourceHandler {
public:
    explicit FAccelXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar) {}

    bool CanHandle(wxXmlNode* node) override
    {
        return FXmlResourceHandler::CanHandle(node) || (m_insideTable && node->GetName() == "item");
    }

    // The table's items are read here as its children: the resource system builds
    // only "object" nodes by itself.
    wxObject* DoCreateResource() override
    {
        // From here on CanHandle also accepts plain "item" nodes.
        m_insideTable = true;
        m_entries.clear();
        for (wxXmlNode* child = m_node->GetChildren(); child; child = child->GetNext())
            if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == "item")
                ReadItem(child);
        auto* table = dynamic_cast<AccelTableObject*>(CreateInstance());
        if (table)
            table->entries = std::move(m_entries);
        // A moved-from vector has no promised content, and the move is skipped when there is no
        // table object; either way the next table must start empty.
        m_entries.clear();
        return table;
    }

private:
    // The key is the item's own text, joined from the pieces before and after a "flags" element.
    // Indentation and line breaks of the XML end up in it too, hence the trimming at both ends.
    void ReadItem(wxXmlNode* item)
    {
        std::string key;
        std::string flags;
        for (wxXmlNode* part = item->GetChildren(); part; part = part->GetNext()) {
            if (part->GetType() == wxXML_TEXT_NODE || part->GetType() == wxXML_CDATA_SECTION_NODE)
                key += WxToAnsi(part->GetContent());
            else if (part->GetType() == wxXML_ELEMENT_NODE && part->GetName() == "flags")
                flags = WxToAnsi(part->GetNodeContent());
        }
        while (!key.empty() && isspace((unsigned char)key.back()))
            key.pop_back();
        while (!key.empty() && isspace((unsigned char)key.front()))
            key.erase(0, 1);
        long id = 0;
        wxString name = item->GetAttribute("name");
        // A name that is wholly a number is the command id itself; any other name is looked up as
        // a symbolic resource id.
        if (!name.ToLong(&id))
            id = wxXmlResource::GetXRCID(name);
        m_entries.emplace_back(AccelFlags(flags), AccelKeyCode(key), int(id));
    }

    bool m_insideTable = false;
    std::vector<wxAcceleratorEntry> m_entries;
};

XmlRegistrar<AccelTableObject, FAccelXmlHandler> g_registrar("wxAcceleratorTable");

} // namespace accel

int AccelKeyCode(const std::string& text)
{
    // A single character skips the name table and keeps its case: "a" gives 97 and "A" gives 65.
    // The cast keeps bytes above 127 from turning negative. Empty text runs through the names
    // without a match and gives 0.
    if (text.size() == 1)
        return (unsigned char)text[0];
    std::string lower = ToLower(text);
    for (const auto& key : accel::kKeys)
        if (lower == key.name)
            return key.code;
    return 0;
}

// Splits at the bars and trims blanks around each word, so "wxACCEL_CTRL | wxACCEL_SHIFT" sets
// both flags. Words must match in case; unknown or empty ones add nothing, and empty text gives
// wxACCEL_NORMAL.
int AccelFlags(const std::string& text)
{
    int flags = wxACCEL_NORMAL;
    size_t start = 0;
    // Equality is allowed because a trailing bar leaves start at the text's end, where substr
    // still gives an empty word.
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        std::string word = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        while (!word.empty() && isspace((unsigned char)word.back()))
            word.pop_back();
        while (!word.empty() && isspace((unsigned char)word.front()))
            word.erase(0, 1);
        if (word == "wxACCEL_ALT")
            flags |= wxACCEL_ALT;
        else if (word == "wxACCEL_CTRL")
            flags |= wxACCEL_CTRL;
        else if (word == "wxACCEL_SHIFT")
            flags |= wxACCEL_SHIFT;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return flags;
}

std::vector<int> MomModeCommands()
{
    std::vector<int> ids;
    if (!GetParamBool(PRM_View_MomMode))
        return ids;
    std::string text = GetParamString(PRM_View_MomModeCmds2);
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ' || text[i] == ',') {
            ++i;
            continue;
        }
        size_t end = text.find_first_of(" ,", i);
        // The low 16 bits make the id: "101, 0,70000" gives 101 and 4464 (70000 - 65536). Text
        // that is no number reads as 0 and is dropped with the zeros.
        int id = atoi(text.substr(i, end == std::string::npos ? std::string::npos : end - i).c_str()) & 0xFFFF;
        if (id != 0)
            ids.push_back(id);
        i = end == std::string::npos ? text.size() : end;
    }
    return ids;
}

// Parses the setting anew at each call; a loop over many commands should fetch MomModeCommands
// once, as LoadAcceleratorEntries does.
bool IsMomModeCommand(int id)
{
    for (int restricted : MomModeCommands())
        if (restricted == id)
            return true;
    return false;
}

std::vector<wxAcceleratorEntry> LoadAcceleratorEntries(const char* name)
{
    accel::AccelTableObject table;
    {
        wxLogNull quiet;  // a missing table leaves the window without shortcuts
        // The table on the stack is passed in as the instance to fill. The result is not tested: a
        // failed load leaves its list empty, and the function then returns no entries.
        Resources::GetXmlResource().LoadObject(&table, nullptr, wxString::FromUTF8(name), "wxAcceleratorTable");
    }
    std::vector<int> restricted = MomModeCommands();
    std::vector<wxAcceleratorEntry> entries;
    for (const wxAcceleratorEntry& entry : table.entries) {
        // Skipping here, before the twin is made, removes a restricted command in both cases of
        // its letter.
        if (std::find(restricted.begin(), restricted.end(), entry.GetCommand()) != restricted.end())
            continue;
        entries.push_back(entry);
        int code = entry.GetKeyCode();
        // The twin keeps flags and command: 'n' (110) also yields 'N' (110 - 97 + 65 = 78). Keys
        // outside a to z get no twin.
        if (code >= 'a' && code <= 'z')
            entries.emplace_back(entry.GetFlags(), code - 'a' + 'A', entry.GetCommand());
    }
    return entries;
}

void LoadAcceleratorTable(wxWindow* window, const char* name)
{
    std::vector<wxAcceleratorEntry> entries = LoadAcceleratorEntries(name);
    window->SetAcceleratorTable(wxAcceleratorTable(int(entries.size()), entries.data()));
}
