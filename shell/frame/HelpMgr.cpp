#include "shell/frame/HelpMgr.h"

#include "base/Format.h"
#include "base/XError.h"
#include "platform/FileInfo.h"
#include "settings/ProgramPaths.h"
#include "shell/app/AppSteps.h"
#include "shell/app/ProductTexts.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/WxText.h"
#include "ui/resources/ControlPanel.h"

#include <functional>

#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlfilt.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

namespace helpmgr {

constexpr uint32_t kMsgMissing = 13167;
constexpr uint32_t kMsgUnusable = 13168;
constexpr XErrorCode kErrMissing = MakeXErrorCode(2, 239, 242);
constexpr XErrorCode kErrUnusable = MakeXErrorCode(2, 239, 236);

// The help window's notebook page that searches the book: the toolkit offers no call
// that shows it without starting a search (and an empty search is refused).
void ShowSearchPage(wxHtmlHelpWindow* window)
{
    if (!window)
        return;
    wxNotebook* notebook = nullptr;
    std::function<void(wxWindow*)> find = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            if (notebook)
                return;
            if (auto* book = dynamic_cast<wxNotebook*>(child))
                notebook = book;
            else
                find(child);
        }
    };
    find(window);
    if (!notebook || notebook->GetPageCount() == 0)
        return;
    size_t page = notebook->GetPageCount() - 1;
    for (size_t i = 0; i < notebook->GetPageCount(); ++i)
        if (notebook->GetPageText(i) == "Search")
            page = i;
    notebook->SetSelection(page);
    for (wxWindow* child : notebook->GetPage(page)->GetChildren())
        if (auto* text = dynamic_cast<wxTextCtrl*>(child)) {
            text->SetFocus();
            break;
        }
}

// The pages of the book are HTML, whatever the system's type database calls the
// extension (some call ".htm" XHTML, which the viewer would show as plain text).
class HelpPageFilter : public wxHtmlFilter {
public:
    bool CanRead(const wxFSFile& file) const override
    {
        const wxString location = file.GetLocation().Upper();
        return location.Contains(".HTB#ZIP:") && (location.EndsWith(".HTM") || location.EndsWith(".HTML"));
    }
    wxString ReadFile(const wxFSFile& file) const override
    {
        wxInputStream* stream = file.GetStream();
        if (!stream)
            return wxString();
        std::string bytes;
        char buffer[4096];
        while (stream->CanRead()) {
            stream->Read(buffer, sizeof buffer);
            if (stream->LastRead() == 0)
                break;
            bytes.append(buffer, stream->LastRead());
        }
        return wxString::FromUTF8(bytes.data(), bytes.size());
    }
};

// The topic hook: an error of the book is shown in a box, like any error of a
// command.
void ShowHelpRequest(int helpId)
{
    try {
        switch (helpId) {
        case HelpMgrX::kContents: HelpMgrX::Get().ShowContents(); break;
        case HelpMgrX::kIndex: HelpMgrX::Get().ShowIndex(); break;
        case HelpMgrX::kSearch: HelpMgrX::Get().ShowSearch(); break;
        default: HelpMgrX::Get().ShowTopic(helpId); break;
        }
    } catch (const std::exception& error) {
        ShowExceptionMessage(error);
    }
}

bool SameItems(wxMenu* menu, wxMenu* layout)
{
    if (menu->GetMenuItemCount() != layout->GetMenuItemCount())
        return false;
    for (size_t i = 0; i < layout->GetMenuItemCount(); ++i) {
        const wxMenuItem* a = menu->FindItemByPosition(i);
        const wxMenuItem* b = layout->FindItemByPosition(i);
        if (a->GetId() != b->GetId() || a->GetKind() != b->GetKind() || a->GetItemLabel() != b->GetItemLabel())
            return false;
    }
    return true;
}

HelpMenuMgr g_helpMenu;

} // namespace helpmgr

HelpMgrX& HelpMgrX::Get()
{
    // Made on the UI thread at the first request and kept to the end; the exit's step
    // closes its window.
    static HelpMgrX* manager = new HelpMgrX;
    return *manager;
}

std::string HelpMgrX::GetBookPath() const { return SharedPath(kBookName); }

void HelpMgrX::Load()
{
    const std::string path = GetBookPath();
    platform::FileInfo info;
    if (!platform::GetFileInfo(path.c_str(), info) || info.directory)
        throw XError(helpmgr::kErrMissing, int32_t(helpmgr::kMsgMissing), FormatMsg(helpmgr::kMsgMissing, path.c_str()));
    static bool filterAdded = false;
    if (!filterAdded) {
        wxHtmlWindow::AddFilter(new helpmgr::HelpPageFilter);
        filterAdded = true;
    }
    auto controller = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE | wxHF_FRAME);
    // An open help window does not keep the program running.
    controller->SetShouldPreventAppExit(false);
    controller->SetTitleFormat("%s");
    if (!controller->AddBook(wxFileName(AnsiToWx(path)), false))
        throw XError(helpmgr::kErrUnusable, int32_t(helpmgr::kMsgUnusable));
    m_controller = std::move(controller);
    m_loaded = true;
}

void HelpMgrX::Request(int data)
{
    if (!m_loaded)
        Load();
    m_shown = true;
    switch (data) {
    case kContents: m_controller->DisplayContents(); break;
    case kIndex: m_controller->DisplayIndex(); break;
    case kSearch:
        m_controller->DisplayContents();
        helpmgr::ShowSearchPage(m_controller->GetHelpWindow());
        break;
    default:
        if (!m_controller->Display(data))
            m_controller->DisplayContents();
        break;
    }
}

void HelpMgrX::ShowTopic(int helpId) { Request(helpId); }
void HelpMgrX::ShowContents() { Request(kContents); }
void HelpMgrX::ShowIndex() { Request(kIndex); }
void HelpMgrX::ShowSearch() { Request(kSearch); }

void HelpMgrX::CloseAll()
{
    if (!m_shown)
        return;
    if (m_controller)
        m_controller->Quit();
    m_controller.reset();
    m_shown = false;
    m_loaded = false;
}

void InstallHelp()
{
    SetHelpTopicHook(&helpmgr::ShowHelpRequest);
    SetShutdownHook(ShutdownStep::Help, [](const ExitOptions&) { HelpMgrX::Get().CloseAll(); });
}

// ---- the Help menu ------------------------------------------------------------------

HelpMenuMgr::HelpMenuMgr() : DynamicMenuMgr(CM_HELPCONTENTS, false) {}

HelpMenuMgr::~HelpMenuMgr() = default;

void HelpMenuMgr::FillMenu(wxMenu* menu)
{
    if (m_generation == 0)
        m_generation = 1;
    if (!SetClientDataIfChanged(menu, m_generation))
        return;
    if (!m_template)
        m_template.reset(Resources::LoadMenu("MENU_HELP"));
    if (!m_template)
        return;
    // A menu made from the same layout has the template's items already: they stay
    // (an open menu's items are not swapped under the pointer).
    if (helpmgr::SameItems(menu, m_template.get()))
        return;
    for (size_t i = menu->GetMenuItemCount(); i > 0; --i)
        menu->Destroy(menu->FindItemByPosition(i - 1));
    for (wxMenuItem* item : m_template->GetMenuItems()) {
        if (item->IsSeparator())
            menu->AppendSeparator();
        else
            menu->Append(item->GetId(), item->GetItemLabel(), item->GetHelp(), item->GetKind());
    }
}
