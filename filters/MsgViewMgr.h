// Named views: up to 20 views, each a name and a view expression, kept in the
// settings file's section "ViewFilters". Message lists remember a view by its id and
// switch it through the view commands CM_MSGVIEW1 + position (one per position, up to
// MAX_VIEWS) and CM_MSGVIEWALL (no view).
#pragma once

#include "base/ModuleStatics.h"
#include "ui/CommandIds.h"
#include "ui/views/ViewFilter.h"

#include <cstdint>
#include <string>
#include <vector>

class wxMenu;

constexpr int MAX_VIEWS = 20;
// What the settings entry keeps of a name and of a base-language expression.
constexpr size_t VIEW_NAME_MAX = 150;
constexpr size_t VIEW_EXPRESSION_MAX = 250;

struct ViewDef {
    std::string name;        // never holds '|'; '&' marks the menu accelerator
    std::string expression;  // in the user's language
    bool expressionMode = false;
    ViewFilter filter;
    uint32_t id = 0;         // 0: not yet given

    // From a settings entry "name|id|mode|expression" (the id may be missing); the
    // expression is read in the base language. The filter is compiled.
    static ViewDef FromText(const std::string& entry);
    std::string ToText() const;
    // The name without its accelerator marks ("&&" is one '&').
    std::string DisplayName() const;
    // Compiles the filter from the expression.
    void Compile();
    // Same name (ignoring case) makes the same view.
    bool SameName(const ViewDef& other) const;
    bool operator==(const ViewDef& other) const;
};

class MsgViewMgrX {
public:
    MsgViewMgrX();  // loads the list

    const std::vector<ViewDef>& Views() const { return m_views; }
    int Generation() const { return m_generation; }
    const ViewFilter& NoView() const { return m_noView; }

    // Writes the section (the settings file is saved by the next commit).
    void Save();
    // Takes the list when it differs, gives new views their ids, saves and tells the
    // windows (805, 806). A name or an expression longer than its entry keeps is
    // refused with a message before anything changes. True when the list changed.
    bool SetViews(const std::vector<ViewDef>& views);
    int IndexOfId(uint32_t id) const;
    uint32_t NewId(uint32_t id, int position) const;

    // Puts the views into the view menu (check items after the no-view item and a
    // separator); `builtGeneration` is the generation the menu shows and is updated.
    void FillMenu(wxMenu& menu, int& builtGeneration) const;
    bool GetCommandText(int command, std::string& text) const;
    std::string CommandText(int command) const;

private:
    friend class GModuleStatics<MsgViewMgrX>;
    std::vector<ViewDef> m_views;
    ViewFilter m_noView;
    int m_generation = 1;
};

MsgViewMgrX& GetMsgViewMgrX();
// Tests: load the list again at the next use.
void ResetMsgViewMgr();

// What the other subsystems ask.
bool SelectView(int command, uint32_t& viewId);
int CommandOfView(uint32_t viewId);
void GetDefaultViews(uint32_t& groupViewId, uint32_t& folderViewId);
const ViewFilter& GetViewFilter(uint32_t viewId);
std::string GetViewName(uint32_t viewId);
bool IsViewCommand(int command);

// UI strings.
constexpr uint32_t MSG_VIEW_COMMAND = 10354;   // "%s" twice: help text, then tip
constexpr uint32_t MSG_NO_VIEW_NAME = 10924;
constexpr uint32_t MSG_NO_VIEW_COMMAND = 10988;
constexpr uint32_t MSG_DEFAULT_VIEWS[] = {10925, 10926, 10927, 13856};
constexpr uint32_t MSG_VIEW_NAME_TOO_LONG = 14901;
constexpr uint32_t MSG_VIEW_TEXT_TOO_LONG = 14902;
