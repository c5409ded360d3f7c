/*
 * Builds and runs the program's options dialog from a fixed table of tree rows and a registry of
 * page factories. Pages register under a row number; BuildTree walks the table in order and fills
 * each row from the pending pages or the registry. Constructing a ConfigDlg does everything,
 * including the modal run, so callers merely create one. The factories, the linker and the reader
 * are program-wide and have to be set before that.
 */
#include "ui/options/ConfigDlg.h"

#include "ui/CommandIds.h"
#include "ui/options/OptionsPanel.h"

#include <wx/app.h>

namespace configdlg {

// Built on first use: registrars run during static initialisation in any order.
std::map<int, ConfigPageFactory>& Factories()
{
    static std::map<int, ConfigPageFactory> factories;
    return factories;
}

ConfigPageLinker g_linker = nullptr;
ConfigMapiReader g_mapiReader = nullptr;

// A row of the tree: a category (its page id and description) or a page of the
// registry under the category that precedes it, or at the root.
struct TreeRow {
    // Key under which the page's factory is registered.
    int row;
    int kind;
    int pageId;      // categories only
    int description; // categories only
};

constexpr int C = OptionsDlg::ITEM_CATEGORY;
constexpr int N = OptionsDlg::ITEM_NESTED;
constexpr int T = OptionsDlg::ITEM_TOP;

// The order is significant: a nested row goes under the nearest category above it, so rows 2 to 5
// belong to the category in row 1. Rows 39 to 41 sit at the root although a category precedes
// them.
const TreeRow kTree[] = {
    {1, C, 11581, 11582},  {2, N, 0, 0},  {3, N, 0, 0},          {4, N, 0, 0},          {5, N, 0, 0},
    {6, C, 10375, 10376},  {7, N, 0, 0},  {8, N, 0, 0},          {9, N, 0, 0},          {10, N, 0, 0},
    {11, N, 0, 0},         {12, N, 0, 0}, {13, C, 10373, 10374}, {14, N, 0, 0},         {15, N, 0, 0},
    {16, N, 0, 0},         {17, N, 0, 0}, {18, N, 0, 0},         {19, C, 10381, 10382}, {20, N, 0, 0},
    {21, N, 0, 0},         {22, N, 0, 0}, {23, N, 0, 0},         {24, N, 0, 0},         {25, N, 0, 0},
    {26, C, 10371, 10372}, {27, N, 0, 0}, {28, N, 0, 0},         {29, N, 0, 0},         {30, N, 0, 0},
    {31, N, 0, 0},         {32, N, 0, 0}, {33, N, 0, 0},         {34, N, 0, 0},         {35, C, 10379, 10380},
    {36, N, 0, 0},         {37, N, 0, 0}, {38, N, 0, 0},         {39, T, 0, 0},         {40, T, 0, 0},
    {41, T, 0, 0},
};

} // namespace configdlg

using namespace configdlg;

// Registering a row again replaces its earlier factory.
void RegisterConfigPage(int row, ConfigPageFactory factory) { Factories()[row] = factory; }

std::map<int, ConfigPageFactory> ReplaceConfigPageFactories(std::map<int, ConfigPageFactory> factories)
{
    // After the swap the parameter holds the former registry, which is returned so that the caller
    // can restore it.
    std::swap(Factories(), factories);
    return factories;
}

void SetConfigPageLinker(ConfigPageLinker linker) { g_linker = linker; }

ConfigMapiReader SetConfigMapiReader(ConfigMapiReader reader)
{
    ConfigMapiReader previous = g_mapiReader;
    g_mapiReader = reader;
    return previous;
}

ConfigDlg::ConfigDlg(wxWindow* parent, const std::string& initialPage)
    : ConfigDlgBase(parent, "DLG_CONFIG", HELP_ID, PRM_View_OptionsState, PRM_View_OptionsPosition,
                    PRM_View_OptionsSize, initialPage)
{
    // Has to precede BuildTree, since the factories receive this context.
    if (g_mapiReader)
        g_mapiReader(m_context.mapiAvailable, m_context.mapiInUse);
    BuildTree();
    // Returns when the dialog is closed, so the object is already finished with when its
    // constructor ends.
    RunModal();
}

ConfigDlg::~ConfigDlg()
{
    // What is still pending never got a place in the tree, so it is deleted here. Pages that were
    // placed have left the map.
    for (auto& [row, page] : m_context.pending)
        delete page;
}

void ConfigDlg::BuildTree()
{
    OptionsPanel* category = nullptr;
    OptionsPanel* personas = nullptr;
    for (const TreeRow& row : kTree) {
        if (row.kind == C) {
            category = new PelboOnlyPanel(row.pageId, row.pageId, uint32_t(row.description));
            AddPage(C, nullptr, category);
            continue;
        }
        OptionsPanel* page = nullptr;
        // A page already made for this row takes precedence over the factory. It is erased from
        // the map when taken, or the destructor would delete it as well.
        auto made = m_context.pending.find(row.row);
        if (made != m_context.pending.end()) {
            page = made->second;
            m_context.pending.erase(made);
        } else if (auto it = Factories().find(row.row); it != Factories().end()) {
            page = it->second(m_context);
        }
        // A row with neither a pending page nor a factory result is left out; its category stays,
        // even if it ends up empty.
        if (!page)
            continue;
        AddPage(row.kind, row.kind == T ? nullptr : category, page);
        if (row.row == configrow::PERSONAS)
            personas = page;
        // Linking needs both pages, and the personas row must come earlier in the table than the
        // signatures row.
        if (row.row == configrow::SIGNATURES && personas && g_linker)
            g_linker(personas, page);
    }
}

void RunConfigDlg(wxWindow* parent, const std::string& initialPage) { ConfigDlg dialog(parent, initialPage); }

wxBEGIN_EVENT_TABLE(ConfigCmdEvtHandler, GlobalCmdEvtHandler) EVT_MENU(CM_CONFIG, ConfigCmdEvtHandler::OnOptionsCommand)
    EVT_UPDATE_UI(CM_CONFIG, ConfigCmdEvtHandler::OnUpdateOptions) wxEND_EVENT_TABLE()

        void ConfigCmdEvtHandler::OnOptionsCommand(wxCommandEvent&)
{
    ConfigDlg dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

void ConfigCmdEvtHandler::OnUpdateOptions(wxUpdateUIEvent& event) { event.Enable(true); }
