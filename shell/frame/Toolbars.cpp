#include "shell/frame/Toolbars.h"

#include "shell/frame/DynamicMenu.h"
#include "shell/frame/ToolbarAccessibility.h"
#include "ui/CommandIds.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"

#include <algorithm>
#include <cctype>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/toolbar.h>

GModuleStatics<ToolbarMgrX> g_toolbarMgr;

namespace toolbars {

// Default buttons of each toolbar: command ids in order, -1 for a separator.
const int kBrowseDefaults[] = {
    CM_TOOLSRETRIEVENEWARTICLES,
    CM_TOOLSRETRIEVEINDESKS,
    -1,
    CM_RETRIEVEMARKEDARTICLES,
    CM_RETRIEVEBODIES,
    CM_CHECKEMAIL,
    -1,
    CM_ARTICLEPOST,
    CM_ARTICLEMAIL,
    CM_ARTICLEREPLY,
    CM_ARTICLEREPLYTOALL,
    CM_SENDMESSAGES,
    -1,
    CM_VIEWNEWARTICLE,
    CM_ARTICLENEXTNEWARTICLE,
    CM_SKIPNEWGROUP,
    -1,
    CM_EDITFIND,
    CM_GLOBALSEARCH,
    -1,
    CM_ARTICLEMARKFORRETRIEVAL,
    CM_ARTICLEWATCH,
    CM_ARTICLEKEEP,
    CM_ARTICLEIGNORE,
    -1,
    CM_SHOWIMAGEPREVIEW,
    CM_VIEWBINARIES,
    -1,
    CM_CONFIG,
    -1,
    CM_WINDOWADRSBOOK,
    CM_BROWSEGROUPDIR,
    -1,
    CM_WINDOWTASKMON,
    CM_STOP,
    -1,
    CM_HELPCONTENTS,
};
const int kComposeDefaults[] = {
    CM_ARTICLESENDNOW,
    CM_ARTICLEQUEUE,
    -1,
    CM_ARTICLESAVE,
    CM_CANCELMESSAGE,
    -1,
    CM_EDITCUT,
    CM_EDITCOPY,
    CM_EDITPASTE,
    CM_EDITPASTEQUOTE,
    CM_EDITPASTEQUOTESPECIAL,
    -1,
    CM_PASTEMSGFIELDS,
    CM_PASTESIGNATURE,
    -1,
    CM_EDITFIND,
    CM_EDITFINDNEXT,
    -1,
    CM_CHECKSPELLING,
    CM_MSGCHECKADDRESSES,
    -1,
    CM_FIXEDFONTTOGGLE,
    CM_WORDWRAP,
    CM_ALLFIELDS,
    CM_HIDEQUOTEDTEXT,
    -1,
    CM_WINDOWADRSBOOK,
    -1,
    CM_STOP,
};
const int kFiltersDefaults[] = {
    CM_FILTERADDKILLMSGFILTER,
    CM_FILTERADDWATCHMSGFILTER,
    CM_COPYMSGFILTER,
    -1,
    CM_EDITMSGFILTER,
    CM_DELETEMSGFILTER,
    -1,
    CM_EDITFIND,
    CM_EDITFINDNEXT,
    -1,
    CM_STOP,
};
const int kLogDefaults[] = {
    CM_RETRIEVEMARKEDARTICLES, -1, CM_ARTICLEPOST, CM_ARTICLEMAIL, -1, CM_STOP,
};
const int kTaskMonitorDefaults[] = {
    CM_RETRIEVEMARKEDARTICLES,
    -1,
    CM_CONFIG,
    CM_SERVEROPT,
    -1,
    CM_MOVEUP,
    CM_MOVEDN,
    CM_MOVETOTOP,
    CM_MOVETOBOTTOM,
    -1,
    CM_PAUSE,
    CM_RESUME,
    CM_CANCEL,
    -1,
    CM_PAUSEALL,
    CM_RESUMEALL,
    CM_RETRYTASKS,
    CM_STOP,
    CM_GOOFFLINE,
};

struct DescriptorRow {
    uint32_t title;
    ParamId param;
    uint32_t kindBit;
    const int* defaults;
    size_t defaultCount;
};

#define TOOLBAR_DEFAULTS(list) list, sizeof(list) / sizeof(list[0])
const DescriptorRow kDescriptors[kToolbarCount] = {
    {10810, PRM_Toolbars_Browser, kToolKindBrowse, TOOLBAR_DEFAULTS(kBrowseDefaults)},
    {10812, PRM_Toolbars_Composition, kToolKindCompose, TOOLBAR_DEFAULTS(kComposeDefaults)},
    {10814, PRM_Toolbars_UsenetFilters, kToolKindUsenetFilters, TOOLBAR_DEFAULTS(kFiltersDefaults)},
    {10815, PRM_Toolbars_EmailFilters, kToolKindMailFilters, TOOLBAR_DEFAULTS(kFiltersDefaults)},
    {10811, PRM_Toolbars_Log, kToolKindLog, TOOLBAR_DEFAULTS(kLogDefaults)},
    {11807, PRM_Toolbars_TaskMonitor, kToolKindTaskMonitor, TOOLBAR_DEFAULTS(kTaskMonitorDefaults)},
};
#undef TOOLBAR_DEFAULTS

constexpr size_t kTipLimit = 50;

// The frame asks for its toolbar again while one is being built (a toolbar changes
// the frame's client area): that request answers null.
bool g_building = false;

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace toolbars

int ToolbarButtonSize(int percent)
{
    return (18 * std::clamp(percent, 10, 1000) + 50) / 100;
}

std::string ToolbarTipText(const std::string& text)
{
    if (text.size() <= toolbars::kTipLimit)
        return text;
    std::string tip;
    tip.reserve(toolbars::kTipLimit + 3);
    tip.append(text.data(), toolbars::kTipLimit).append("...");
    return tip;
}

void ToolbarDescriptor::SetButtons(const ToolbarButtons& list)
{
    buttons = list;
    std::string codes;
    for (const ToolbarCommand* command : buttons) {
        if (!codes.empty())
            codes += ',';
        codes += command->code;
    }
    SetParamString(param, codes);
}

void ToolbarDescriptor::Show(bool flag)
{
    if (window)
        window->Show(flag && GetParamBool(PRM_View_ShowToolBar));
}

ToolbarMgrX::ToolbarMgrX()
{
    const ToolbarCommand* commands = GetToolbarCommands();
    const size_t count = GetToolbarCommandCount();
    m_byId.reserve(1009);
    std::unordered_map<std::string, const ToolbarCommand*> byCode;
    byCode.reserve(1009);
    for (size_t i = 0; i < count; ++i) {
        m_byId.emplace(commands[i].id, &commands[i]);
        // The first row of a code keeps it.
        byCode.emplace(toolbars::LowerAscii(commands[i].code), &commands[i]);
    }
    m_bitmaps.resize(count);
    m_descriptors.reserve(kToolbarCount);
    for (const toolbars::DescriptorRow& row : toolbars::kDescriptors) {
        ToolbarDescriptor descriptor;
        descriptor.title = row.title;
        descriptor.param = row.param;
        descriptor.kindBit = row.kindBit;
        descriptor.defaults = row.defaults;
        descriptor.defaultCount = row.defaultCount;
        m_descriptors.push_back(descriptor);
    }
    for (ToolbarDescriptor& descriptor : m_descriptors)
        LoadButtons(descriptor, byCode);
    m_active = &m_descriptors[0];
}

ToolbarMgrX::~ToolbarMgrX() = default;

void ToolbarMgrX::LoadButtons(ToolbarDescriptor& descriptor,
                              const std::unordered_map<std::string, const ToolbarCommand*>& byCode)
{
    const std::string text = GetParamString(descriptor.param);
    if (text == "*") {
        ToolbarButtons defaults;
        GetDefaultButtons(size_t(&descriptor - m_descriptors.data()), defaults);
        descriptor.SetButtons(defaults);
        return;
    }
    descriptor.buttons.clear();
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find_first_of(" ,", at), text.size());
        if (end > at) {
            auto found = byCode.find(toolbars::LowerAscii(text.substr(at, end - at)));
            // Unknown codes and commands this kind of window cannot hold are dropped.
            if (found != byCode.end() && (found->second->flags & descriptor.kindBit))
                descriptor.buttons.push_back(found->second);
        }
        at = end + 1;
    }
}

void ToolbarMgrX::GetDefaultButtons(size_t index, ToolbarButtons& out) const
{
    out.clear();
    const ToolbarDescriptor& descriptor = m_descriptors.at(index);
    const ToolbarCommand* separator = &GetToolbarCommands()[0];
    for (size_t i = 0; i < descriptor.defaultCount; ++i) {
        const ToolbarCommand* command = FindCommand(descriptor.defaults[i]);
        out.push_back(command ? command : separator);
    }
}

const ToolbarCommand* ToolbarMgrX::FindCommand(int id) const
{
    auto found = m_byId.find(id);
    return found == m_byId.end() ? nullptr : found->second;
}

ToolbarDescriptor* ToolbarMgrX::GetToolbar(uint32_t kindTitle)
{
    ToolbarDescriptor* descriptor = &m_descriptors[0];
    for (ToolbarDescriptor& candidate : m_descriptors)
        if (candidate.title == kindTitle)
            descriptor = &candidate;
    if (m_frame && GetParamBool(PRM_View_ShowToolBar) && !descriptor->window)
        BuildWindow(*descriptor);
    return descriptor;
}

void ToolbarMgrX::SetActiveToolbar(ToolbarDescriptor* descriptor)
{
    if (!descriptor)
        descriptor = &m_descriptors[0];
    if (descriptor == m_active)
        return;
    m_active->Show(false);
    m_active = descriptor;
    if (!m_frame)
        return;
    // The frame takes the new toolbar and lays its client area out again.
    m_frame->SetToolBar(BuildActiveToolbar());
    m_active->Show(true);
    m_frame->SendSizeEvent();
}

wxToolBar* ToolbarMgrX::BuildActiveToolbar()
{
    if (toolbars::g_building || !m_frame || !GetParamBool(PRM_View_ShowToolBar))
        return nullptr;
    if (!m_active->window) {
        toolbars::g_building = true;
        try {
            BuildWindow(*m_active);
        } catch (const std::exception&) {
            // No toolbar rather than no frame.
        }
        toolbars::g_building = false;
    }
    return m_active->window;
}

const wxBitmap& ToolbarMgrX::CommandBitmap(const ToolbarCommand& command, int size)
{
    wxBitmap& bitmap = m_bitmaps[size_t(&command - GetToolbarCommands())];
    if (!bitmap.IsOk()) {
        bitmap = LoadResourceBitmap(command.name);
        if (bitmap.IsOk() && (bitmap.GetWidth() != size || bitmap.GetHeight() != size))
            bitmap = wxBitmap(bitmap.ConvertToImage().Scale(size, size));
    }
    return bitmap;
}

void ToolbarMgrX::BuildWindow(ToolbarDescriptor& descriptor)
{
    const int size = ToolbarButtonSize(GetParamInt(PRM_View_ToolBarSize));
    auto* bar = new wxToolBar(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxNO_BORDER, "toolbar");
    descriptor.window = bar;
    bar->SetMargins(0, 0);
    bar->SetToolPacking(0);
    bar->SetToolSeparation(0);
    bar->SetToolBitmapSize(wxSize(size, size));
    for (const ToolbarCommand* command : descriptor.buttons) {
        if (command->IsSeparator()) {
            bar->AddSeparator();
            continue;
        }
        bar->AddTool(command->id, wxString(), CommandBitmap(*command, size), wxNullBitmap,
                     (command->flags & kToolToggle) ? wxITEM_CHECK : wxITEM_NORMAL,
                     AnsiToWx(ToolbarTipText(GetCommandText(command->id, true))),
                     AnsiToWx(GetCommandText(command->id, false)));
    }
    bar->Realize();
    NameToolbarButtons(bar);
    // Only the active toolbar shows; the others wait hidden.
    bar->Show(&descriptor == m_active);
}

void ToolbarMgrX::SetFrame(wxFrame* frame)
{
    if (frame == m_frame)
        return;
    DestroyToolbars();
    m_frame = frame;
}

void ToolbarMgrX::DestroyToolbars()
{
    if (m_frame && m_frame->GetToolBar())
        m_frame->SetToolBar(nullptr);
    for (ToolbarDescriptor& descriptor : m_descriptors) {
        if (descriptor.window)
            descriptor.window->Destroy();
        descriptor.window = nullptr;
    }
}

bool ToolbarMgrX::OnParamsChanged(const ParamsChangedEvent& event)
{
    const bool size = event.IsChanged(PRM_View_ToolBarSize);
    const bool changed = event.IsChanged(PRM_Notify_MenusAndToolbars);
    const bool shown = event.IsChanged(PRM_View_ShowToolBar);
    if (size || changed)
        DestroyToolbars();
    if (size)
        std::fill(m_bitmaps.begin(), m_bitmaps.end(), wxBitmap());
    if (shown)
        m_active->Show(true);
    return size || changed || shown;
}
