// The address-book window: construction, the command table, closing, the layout and
// the reload when another program changed the book.
#include "addressbook/windows/TheFrame.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabDateTime.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/AutoCompleteTestDialog.h"
#include "addressbook/windows/ContactGridDialog.h"
#include "addressbook/windows/PersonasDialog.h"
#include "addressbook/windows/SelectAddressDialog.h"
#include "addressbook/windows/ZabContactListCtrl.h"
#include "addressbook/windows/ZabListDataLock.h"
#include "articles/views/ProgramUndoList.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/AddressQuoting.h"
#include "content/MsgFields.h"
#include "settings/AddressBookServices.h"
#include "settings/XmlNodeProps.h"
#include "dialogs/xmllist/ContactBrowser.h"
#include "dialogs/xmllist/XPathAddEditDeleteDialog.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/HelpMgr.h"
#include "ui/resources/ControlPanel.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/dialogs/MsgDlg.h"
#include "ui/dialogs/WindowLayoutManager.h"
#include "ui/options/ConfigDlg.h"

#include <libxml/tree.h>
#include <vector>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

namespace theframe {

// The menus of the bar, in order, with their titles.
const MenuBarRow kMenus[] = {
    {"MENU_ZAB_FILE", 13390},   {"MENU_ZAB_EDIT", 13391},   {"MENU_ZAB_ACTION", 13392},
    {"MENU_ZAB_TOOLS", 13393},  {"MENU_ZAB_WINDOW", 13394}, {"MENU_ZAB_HELP", 13395},
};

// The assign-to-folder tool and the reload item take their texts from messages of
// their own: the numbers of their commands name the spelling languages' names.
constexpr int kAssignFolderTextMsg = 13060;
constexpr int kCheckReloadTextMsg = 13061;
constexpr int kReloadQuestionMsg = 13071;
constexpr int kFieldTextQuestionMsg = 11270;
constexpr int kAmbiguousMemberMsg = 13337;
// Commands of the window that no menu of it carries: another program's menu or a
// macro may send them. One swaps its item's label between two texts, one says the
// CSV export is not there, two more select all and re-apply the view, one is always
// enabled and does nothing, and three are taken without effect so that they do not
// reach the application.
constexpr int kSwapLabelCommand = 13050;
constexpr int kExportCsvCommand = 12897;
constexpr int kSelectAllCommand = 13070;
constexpr int kReapplyViewCommand = 13660;
constexpr int kNoCommand = 13175;
constexpr int kConsumedCommands[] = {12895, 13053, 13658};
// The two texts command 13050's item swaps between.
constexpr int kSwapLabelFirstMsg = 13051;
constexpr int kSwapLabelSecondMsg = 13052;
// The help topics of the Help menu's topic items.
constexpr int kWindowHelpTopic = 20820;
constexpr int kListsHelpTopic = 20821;
constexpr int kPersonasHelpTopic = 20824;
const std::pair<int, int> kHelpTopics[] = {{CM_ZABHELPTOPICWINDOW, kWindowHelpTopic},
                                           {CM_ZABHELPTOPICLISTS, kListsHelpTopic},
                                           {CM_ZABHELPTOPICPERSONAS, kPersonasHelpTopic}};

// A box captioned with the window's title, answered by its message id.
int AskCaptioned(wxWindow* parent, long style, const std::string& caption, uint32_t textId, const std::string& text)
{
    MessageBoxRequest request;
    request.parent = parent;
    request.style = style | wxCENTRE;
    request.title = caption;
    request.text = text;
    // The id goes along with the finished text, because the text may have been formatted with a
    // name and no longer equal the stored message.
    request.textId = textId;
    return RunMessageBox(request);
}

// A row holds the image number, the tool's command, two message ids for help and label (equal in
// each row here) and a fallback help id, where 0 means none. A tool id of -1 makes a separator.
// The delete tool has a command of its own but borrows the texts of CM_ZABDELETE; ForwardToList
// maps the command back.
const AddressBookToolEntry kTools[] = {
    {0, CM_ZABNEWCONTACT, CM_ZABNEWCONTACT, CM_ZABNEWCONTACT, CM_ZABNEWCONTACT},
    {-1, -1, 0, 0, 0},
    {1, CM_ZABNEWDISTLIST, CM_ZABNEWDISTLIST, CM_ZABNEWDISTLIST, 0},
    {2, CM_ZABNEWLISTIN, CM_ZABNEWLISTIN, CM_ZABNEWLISTIN, 0},
    {3, CM_ZABNEWROUTE, CM_ZABNEWROUTE, CM_ZABNEWROUTE, CM_ZABNEWROUTE},
    {-1, -1, 0, 0, 0},
    {4, CM_ZABEDITCONTACT, CM_ZABEDITCONTACT, CM_ZABEDITCONTACT, 0},
    {5, CM_ZABDELETETOOL, CM_ZABDELETE, CM_ZABDELETE, 0},
    {-1, -1, 0, 0, 0},
    {6, CM_ZABCOMPOSETO, CM_ZABCOMPOSETO, CM_ZABCOMPOSETO, 0},
    {7, CM_ZABCOMPOSECC, CM_ZABCOMPOSECC, CM_ZABCOMPOSECC, 0},
    {8, CM_ZABCOMPOSEBCC, CM_ZABCOMPOSEBCC, CM_ZABCOMPOSEBCC, 0},
    {-1, -1, 0, 0, 0},
    {9, CM_ZABASSIGNFOLDER, kAssignFolderTextMsg, kAssignFolderTextMsg, 0},
    {-1, -1, 0, 0, 0},
    {10, CM_HELPCONTENTS, CM_HELPCONTENTS, CM_HELPCONTENTS, 0},
};

// The column widths without a saved layout, and with one that lacks the browser's state.
const int kFreshWidths[] = {28, 155, 101, 254, 254};
const int kRestoredWidths[] = {28, 154, 95, 255, 219};

ComposeToContactsHook& ComposeHook()
{
    // A static inside the function is built on first use, so the hook can be set even while
    // another file's static objects are still being initialised.
    static ComposeToContactsHook hook;
    return hook;
}

void SetWidths(XPathListCtrl* list, const int (&widths)[5])
{
    // The loop stops at the shorter of the two, so a list with fewer than five columns takes just
    // the leading widths.
    for (int column = 0; column < 5 && column < list->GetColumnCount(); ++column)
        list->SetColumnWidth(column, widths[column]);
}

// Through the program's help hook, which reports a missing book.
void ShowHelp(int which) { ShowHelpTopic(which); }

} // namespace theframe

using namespace theframe;

// Returns the hook it replaces, so a caller can put it back later. An empty hook turns the compose
// commands off, since their update handlers ask HasComposeToContactsHook.
ComposeToContactsHook SetComposeToContactsHook(ComposeToContactsHook hook)
{
    ComposeToContactsHook previous = std::move(ComposeHook());
    ComposeHook() = std::move(hook);
    return previous;
}

bool HasComposeToContactsHook() { return bool(ComposeHook()); }

const AddressBookToolEntry* AddressBookToolTable(size_t& count)
{
    count = std::size(kTools);
    return kTools;
}

// Splits at the first line break: "Create a contact\nNew" gives the status text "Create a contact"
// and the tooltip "New". Later breaks stay in the tooltip. A text without a break serves as both,
// and an empty one gives the fallback as status and no tooltip.
void SplitToolHelp(const std::string& help, const std::string& fallback, std::string& status, std::string& tooltip)
{
    if (help.empty()) {
        status = fallback;
        tooltip.clear();
        return;
    }
    const size_t split = help.find('\n');
    if (split == std::string::npos) {
        status = help;
        tooltip = help;
        return;
    }
    status = help.substr(0, split);
    tooltip = help.substr(split + 1);
}

// The lock object is made in the initialiser list because the browser takes a pointer to it below.
// The menu bar is built before the browser, since the list is given m_windowMenu as soon as it
// exists.
TheFrame::TheFrame(ZabMgr& book, wxWindow* parent, wxWindowID id, const std::string& title,
                   const wxPoint& position, const wxSize& size, long style)
    : wxFrame(parent, id, AnsiToWx(title), position, size, style | wxTAB_TRAVERSAL, "frame"),
      m_book(book),
      m_lock(std::make_unique<ZabListDataLock>(book))
{
    SetIcons(LoadResourceIconBundle("ICON_PELBO"));
    BuildMenuBar();

    // The query takes in the "contact" elements at whatever depth below the root they stand.
    m_browser = new ContactBrowser(m_book.GetDocument(), m_lock.get(), "//*/contact", this, wxID_ANY,
                                   wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, 6, 1);
    m_browser->TransferDataToWindow();
    m_search = m_browser->GetSearchBox();
    // The cast gives null when the browser's list is of another kind; that is why the window's
    // methods test m_list before they use it.
    m_list = dynamic_cast<ZabContactListCtrl*>(m_browser->GetList());
    // The open editors are listed in the Window menu.
    if (m_list)
        m_list->SetWindowMenu(m_windowMenu);

    auto* grid = new wxFlexGridSizer(2, 1, 0, 0);
    grid->AddGrowableCol(0);
    // Row 1, the browser, takes up the extra height; row 0, the thin line under the bars, keeps
    // its own.
    grid->AddGrowableRow(1);
    grid->Add(new wxStaticLine(this, wxID_ANY), 1, wxEXPAND);
    grid->Add(m_browser, 1, wxEXPAND);
    SetSizer(grid);
    SetAutoLayout(true);
    Layout();

    BuildToolBar();
    LoadAcceleratorTable(this, "ACCEL_ZONE_ADDRESS_BOOK");
    // The caption passed in gives way to the fixed title before the layout is restored, so the
    // lookup does not depend on what the maker passed.
    SetTitle(kTitle);
    RestoreLayout();
    BindCommands();

    if (m_list) {
        // Subscribing comes after the sort, so the window is not told of changes made while the
        // list was being set up.
        m_list->Resort();
        m_list->Subscribe(this);
    }
    m_browser->Show();
    m_browser->SetFocus();
}

// C++ destroys the members, m_lock among them, before the wxWindow base class would delete the
// child windows. The children are therefore destroyed here by hand, while the lock still exists,
// and the list is unsubscribed first so that it does not report to a window that is going.
TheFrame::~TheFrame()
{
    // The persona list edits through the contact list: it goes first.
    if (m_personas)
        m_personas->Destroy();
    if (m_list) {
        m_list->Unsubscribe(this);
        m_list->ReleaseResult();
    }
    // The list takes the book's lock through this window's member until it goes.
    DestroyChildren();
}

void TheFrame::BuildMenuBar()
{
    auto* bar = new wxMenuBar;
    // A menu that cannot be loaded is left out and the following ones move up.
    for (const MenuBarRow& row : kMenus)
        if (wxMenu* menu = Resources::LoadMenu(row.name)) {
            bar->Append(menu, AnsiToWx(Resources::GetString(row.titleId)));
            // The bar owns the menus; m_windowMenu is a borrowed pointer, kept for the list of
            // open editors. The string_view makes this a comparison of characters, not of
            // pointers.
            if (std::string_view(row.name) == "MENU_ZAB_WINDOW")
                m_windowMenu = menu;
        }
    SetMenuBar(bar);
    // Their numbers' own texts are the spelling languages' names.
    if (wxMenuItem* item = bar->FindItem(CM_ZABASSIGNFOLDER)) {
        std::string status, tip;
        // The menu needs the status half alone; the tooltip half is dropped.
        SplitToolHelp(Resources::GetString(kAssignFolderTextMsg), std::string(), status, tip);
        item->SetHelp(AnsiToWx(status));
    }
    if (wxMenuItem* item = bar->FindItem(CM_ZABCHECKRELOAD))
        item->SetHelp(AnsiToWx(Resources::GetString(kCheckReloadTextMsg)));
}

void TheFrame::BuildToolBar()
{
    // An existing bar is emptied and filled again, so the method can be called more than once
    // without adding a second bar.
    wxToolBar* bar = GetToolBar();
    if (bar)
        bar->ClearTools();
    else
        bar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_DOCKABLE, kToolBarId, "toolbar");
    bar->SetToolBitmapSize(wxSize(18, 18));
    for (const AddressBookToolEntry& row : kTools) {
        if (row.toolId == -1) {
            bar->AddSeparator();
            continue;
        }
        std::string status, tooltip;
        SplitToolHelp(Resources::GetString(row.helpId),
                      row.fallbackHelpId ? Resources::GetString(row.fallbackHelpId) : std::string(), status,
                      tooltip);
        // The label reads as the tooltip does; a label text with both lines is
        // shortened to its second.
        std::string label = Resources::GetString(row.labelId);
        // A label "Create a contact\nNew" becomes "New"; one without a line break stays whole.
        if (size_t split = label.find('\n'); split != std::string::npos)
            label = label.substr(split + 1);
        wxBitmap image = LoadResourceBitmap(Format("BITMAP_ZABTOOL%d", row.image));
        // A tool whose image cannot be loaded still gets a bitmap of the bar's size, so the
        // command stays within reach.
        if (!image.IsOk())
            image = wxBitmap(18, 18);
        bar->AddTool(row.toolId, AnsiToWx(label), image, wxNullBitmap, wxITEM_NORMAL, AnsiToWx(tooltip),
                     AnsiToWx(status));
    }
    // wxToolBar shows added tools only after Realize, so this has to follow the loop.
    bar->Realize();
}

// Has three outcomes. Without a saved layout the window gets the fresh widths, 800 by 600 and the
// middle of the screen. With a layout that lacks the browser's state it keeps the restored place
// and takes kRestoredWidths. With a complete one RestoreState does the rest. The first two apply
// the view here themselves.
void TheFrame::RestoreLayout()
{
    WindowLayoutManager& layouts = GetWindowLayoutManager();
    xmlNodePtr element = layouts.RestoreLayout(this);
    if (!element) {
        if (m_list)
            SetWidths(m_list, kFreshWidths);
        SetSize(wxSize(800, 600));
        CentreOnScreen();
        m_browser->ApplyView();
        return;
    }
    if (!m_browser->RestoreState(element)) {
        if (m_list)
            SetWidths(m_list, kRestoredWidths);
        m_browser->ApplyView();
    }
}

void TheFrame::SaveLayout()
{
    WindowLayoutManager& layouts = GetWindowLayoutManager();
    // The browser's state goes into the same element as the window's place, before SaveAll runs.
    // SaveAll runs even when no element came back.
    if (xmlNodePtr element = layouts.SaveLayout(this)) {
        WindowLayout layout(element);
        m_browser->SaveState(layout.GetNode());
    }
    layouts.SaveAll();
}

// Connects the commands of menus, tool bar and shortcuts to their actions, mostly with an update
// handler beside each action that can be unavailable. It runs after the browser has been built,
// because it binds to the search box and the view box as well as to the window.
void TheFrame::BindCommands()
{
    Bind(wxEVT_CLOSE_WINDOW, &TheFrame::OnClose, this);
    // The exit command goes through Close and so through OnClose, with its question to the editors
    // and its saving of the layout.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, CM_EXIT);

    Bind(wxEVT_MENU, [this](wxCommandEvent&) { NewEntry(CONTACT_TYPE_CONTACT); }, CM_ZABNEWCONTACT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { NewEntry(CONTACT_TYPE_INBOUND_MAILING_LIST); }, CM_ZABNEWLISTIN);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { NewEntry(CONTACT_TYPE_ROUTE); }, CM_ZABNEWROUTE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { NewEntry(CONTACT_TYPE_OUTBOUND_MAILING_LIST); }, CM_ZABNEWDISTLIST);
    // An outbound list opens only once its editing panel is there.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(HasContactPanel(CONTACT_TYPE_OUTBOUND_MAILING_LIST)); },
         CM_ZABNEWDISTLIST);

    Bind(wxEVT_MENU,
         [this](wxCommandEvent&) {
             if (!m_list)
                 return;
             std::vector<xmlNodePtr> nodes = m_list->GetSelectedNodes();
             // The command is enabled for exactly one selected row, but the handler checks again
             // and takes the first, so an empty selection does nothing.
             if (!nodes.empty() && nodes.front())
                 m_list->EditNode(nodes.front());
         },
         CM_ZABEDITCONTACT);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_list && m_list->GetSelectedCount() == 1); },
         CM_ZABEDITCONTACT);

    // The list's own commands, whichever control has the focus.
    for (int id : {CM_ZABDUPLICATE, CM_ZABCONVERT, CM_ZABMERGE}) {
        Bind(wxEVT_MENU, &TheFrame::ForwardToList, this, id);
        Bind(wxEVT_UPDATE_UI, &TheFrame::OnUpdateFromList, this, id);
    }
    for (int id : {CM_ZABDELETE, CM_ZABDELETETOOL, CM_ZABASSIGNFOLDER}) {
        Bind(wxEVT_MENU, &TheFrame::ForwardToList, this, id);
        Bind(wxEVT_UPDATE_UI, &TheFrame::OnUpdateFromList, this, id);
    }

    const std::pair<int, int> fields[] = {{CM_ZABCOMPOSETO, MsgField::To},
                                          {CM_ZABCOMPOSECC, MsgField::Cc},
                                          {CM_ZABCOMPOSEBCC, MsgField::Bcc}};
    for (auto [id, field] : fields) {
        // The loop's names are structured bindings, which C++17 does not let a lambda capture
        // directly; "field = field" makes a copy that also outlives the loop.
        Bind(wxEVT_MENU, [this, field = field](wxCommandEvent&) { ComposeToSelection(field); }, id);
        Bind(wxEVT_UPDATE_UI,
             [this](wxUpdateUIEvent& e) {
                 e.Enable(HasComposeToContactsHook() && m_list && m_list->CountSendable() > 0);
             },
             id);
    }

    const std::pair<int, ParamId> switches[] = {{CM_ZABEXPAND, PRM_Address_Expand},
                                                {CM_ZABCONFIRMDELETE, PRM_Confirm_DeleteAddress}};
    // The command flips the parameter and the update handler reads it back, so no state is kept
    // here and the tick follows a change made in the options too.
    for (auto [id, param] : switches) {
        Bind(wxEVT_MENU, [param = param](wxCommandEvent&) { SetParamBool(param, !GetParamBool(param)); }, id);
        Bind(wxEVT_UPDATE_UI, [param = param](wxUpdateUIEvent& e) { e.Check(GetParamBool(param)); }, id);
    }

    Bind(wxEVT_MENU, [this](wxCommandEvent&) { RunAddressImport(this); }, CM_IMPORTADDRESSES);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { RunAddressExport(this); }, CM_EXPORTADDRESSES);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, CM_EXPORTADDRESSES);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { RunConfigDlg(this, "11581|10392"); }, CM_CONFIG);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, CM_CONFIG);

    // The search box and the view box are text controls, which take these two
    // commands as their own clear and select-all: the window's meaning comes first.
    auto focusSearch = [this](wxCommandEvent&) {
        m_search->SetFocus();
        m_search->SelectAll();
    };
    auto selectAll = [this](wxCommandEvent&) {
        if (m_list)
            m_list->SelectAllRows();
    };
    // An event reaches the focused control before its parents, so the two boxes get the same
    // handlers as the window; the window's own serve when the focus is elsewhere.
    for (wxEvtHandler* handler : {static_cast<wxEvtHandler*>(this), static_cast<wxEvtHandler*>(m_search),
                                  static_cast<wxEvtHandler*>(m_browser->GetViewBox())}) {
        handler->Bind(wxEVT_MENU, focusSearch, CM_ZABFINDFOCUS);
        handler->Bind(wxEVT_MENU, selectAll, CM_ZABSELECTALL);
        handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, CM_ZABFINDFOCUS);
        handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, CM_ZABSELECTALL);
    }
    // Entries deleted here or in the persona list come back through the program's
    // undo list, which the main window's Edit menu offers too.
    Bind(wxEVT_MENU, [](wxCommandEvent&) { ProgramUndoList::Get().Undo(); }, CM_EDITUNDO);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& e) {
            const ProgramUndoList& undo = ProgramUndoList::Get();
            e.Enable(undo.CanUndo());
            wxMenuBar* bar = GetMenuBar();
            wxMenuItem* item = bar ? bar->FindItem(CM_EDITUNDO) : nullptr;
            const std::string text = undo.GetUndoText();
            // Update events come again and again while the program idles, so the label is set only
            // when it differs. The shortcut is cut off for the comparison: "Undo Delete\tCtrl+Z"
            // counts as "Undo Delete".
            if (item && item->GetItemLabel().BeforeFirst('\t') != AnsiToWx(text))
                SetLabelKeepingShortcut(item, text);
        },
        CM_EDITUNDO);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_browser->ApplyView(); }, CM_ZABREAPPLYVIEW);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { CheckReload(); }, CM_ZABCHECKRELOAD);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { RunAutoCompleteTestDialog(this, m_book); }, CM_ZABAUTOCOMPLETETEST);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { CloseEditors(0); }, CM_ZABCLOSEEDITORS);
    // The id's distance from the first of the range is the editor's position: the first id means
    // editor 0, the next editor 1.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& e) {
            if (m_list)
                m_list->BringEditorToTop(e.GetId() - ZabContactListCtrl::ID_EDITOR_WINDOW_FIRST);
        },
        ZabContactListCtrl::ID_EDITOR_WINDOW_FIRST, ZabContactListCtrl::ID_EDITOR_WINDOW_LAST);

    Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowHelp(HelpMgrX::kContents); }, CM_ZABHELPCONTENTS);
    Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowHelp(HelpMgrX::kIndex); }, CM_ZABHELPINDEX);
    Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowHelp(HelpMgrX::kSearch); }, CM_ZABHELPSEARCH);
    Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowHelp(HelpMgrX::kContents); }, CM_HELPCONTENTS);
    for (auto [id, topic] : kHelpTopics)
        Bind(wxEVT_MENU, [topic = topic](wxCommandEvent&) { ShowHelp(topic); }, id);

    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowPersonas(); }, CM_ZABPERSONAS);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_browser->ApplyView(); }, kReapplyViewCommand);
    Bind(wxEVT_MENU, selectAll, kSelectAllCommand);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { SwapLabel(kSwapLabelCommand); }, kSwapLabelCommand);
    Bind(wxEVT_MENU,
         [this](wxCommandEvent&) {
             ShowMsgDlgSimple("Not implemented", "Export CSV", wxOK, this, wxDefaultPosition, wxDefaultSize);
         },
         kExportCsvCommand);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, kNoCommand);
    for (int id : kConsumedCommands)
        Bind(wxEVT_MENU, [](wxCommandEvent&) {}, id);
}

void TheFrame::SwapLabel(int id)
{
    wxMenuBar* bar = GetMenuBar();
    wxMenuItem* item = bar ? bar->FindItem(id) : nullptr;
    if (!item)
        return;
    const std::string label = WxToAnsi(item->GetItemLabel());
    const std::string first = Resources::GetString(kSwapLabelFirstMsg);
    const std::string second = Resources::GetString(kSwapLabelSecondMsg);
    // The current label alone tells which text comes next; the comparison ignores case, and a
    // label that equals neither text stays as it is.
    if (StrICmp(label.c_str(), first.c_str()) == 0)
        item->SetItemLabel(AnsiToWx(second));
    else if (StrICmp(label.c_str(), second.c_str()) == 0)
        item->SetItemLabel(AnsiToWx(first));
}

XPathAddEditDeleteDialog* TheFrame::ShowPersonas()
{
    // The dialog is made on the first call and kept in m_personas; later calls show the same one
    // and bring it forward.
    if (!m_personas)
        m_personas = NewPersonasDialog(m_book, m_list, this);
    m_personas->Show();
    m_personas->Raise();
    return m_personas;
}

void TheFrame::ForwardToList(wxCommandEvent& event)
{
    if (!m_list)
        return;
    // A new event is made so that the tool's delete id can be turned into the id the list knows.
    wxCommandEvent forwarded(wxEVT_MENU, event.GetId() == CM_ZABDELETETOOL ? CM_ZABDELETE : event.GetId());
    forwarded.SetEventObject(m_list);
    // ProcessEventLocally does not pass the event up to parent windows. With ordinary processing,
    // a command the list left alone would come back to this window, which would forward it again
    // without end.
    m_list->GetEventHandler()->ProcessEventLocally(forwarded);
}

void TheFrame::OnUpdateFromList(wxUpdateUIEvent& event)
{
    if (!m_list) {
        event.Enable(false);
        return;
    }
    const int id = event.GetId() == CM_ZABDELETETOOL ? CM_ZABDELETE : event.GetId();
    // The list is asked with an update event of its own, under the id it knows, and its answer is
    // copied to the original event. When the list has no handler for the command, the command is
    // disabled.
    wxUpdateUIEvent asked(id);
    asked.SetEventObject(m_list);
    if (!m_list->GetEventHandler()->ProcessEventLocally(asked)) {
        event.Enable(false);
        return;
    }
    event.Enable(asked.GetEnabled());
    // The list may want a different wording for the item; the text is passed on only when it set
    // one.
    if (asked.GetSetText())
        event.SetText(asked.GetText());
}

void TheFrame::NewEntry(int type)
{
    if (!m_list)
        return;
    ZContact contact;
    // A plain contact is left without an explicit type; the other kinds get theirs here.
    if (type != CONTACT_TYPE_CONTACT)
        contact.SetType(type);
    // Detached from the local wrapper before it goes to the editor, so the element's life does not
    // end with this function's variable.
    xmlNodePtr element = contact.Detach();
    if (type == CONTACT_TYPE_CONTACT) {
        // The origin and the creation time, taken in UTC, are recorded for plain contacts and not
        // for lists or routes.
        XmlSetAttrString(element, "source", "user");
        XmlSetDateTime(element, "createdate", UtcSystemTimeNow());
    }
    if (type == CONTACT_TYPE_OUTBOUND_MAILING_LIST) {
        xmlNodePtr fieldText = xmlNewChild(element, nullptr, BAD_CAST "fieldtext", nullptr);
        // Starts the list with its replacement text switched off, so BuildSelectionText takes the
        // members without asking.
        XmlSetAttrString(fieldText, "usefieldtext", "false");
    }
    m_list->EditNode(element);
}

void TheFrame::BringToFront()
{
    // Raise alone does not bring back a minimised window, so it is restored first.
    if (IsIconized())
        Iconize(false);
    Raise();
    Show();
}

// Closes without asking the editors, saving the layout or notifying subscribers. m_closing is set
// first so that OnClose lets a close event that still arrives pass straight through.
void TheFrame::DestroyWindow()
{
    m_closing = true;
    Destroy();
}

int TheFrame::CountModifiedEditors() { return m_list ? m_list->CountEditorsWithChanges() : 0; }

// A result that is not null means editors stand in the way; OnClose reads it as a reason to stay
// open. Without a list there is nothing to close and the result is null.
ContactGridDialog* TheFrame::CloseEditors(int mode) { return m_list ? m_list->CloseEditors(mode) : nullptr; }

void TheFrame::OnClose(wxCloseEvent& event)
{
    if (m_closing) {
        event.Skip();
        return;
    }
    // The editors are asked before anything else is done, so a refusal leaves the window as it
    // was. A close that cannot be vetoed goes on in spite of them.
    if (CloseEditors(0) && event.CanVeto()) {
        event.Veto();
        return;
    }
    // The layout is saved while the browser still exists. m_closing is set before the subscribers
    // are told, so a close event one of them causes takes the short way above, and Destroy comes
    // last so that they are told by a living window.
    SaveLayout();
    m_closing = true;
    Publisher<AddressBookWindow>::Notify(kClosing);
    Destroy();
}

void TheFrame::NotifyWithData(XPathListCtrl*, int code, void* data)
{
    auto* node = static_cast<xmlNodePtr>(data);
    // The view is applied again only after an edit to a contact, since the change may move it in
    // or out of the view. Edits to other elements and other codes are ignored; the null tests must
    // come before the name is read.
    if (code == XPLN_Edited && node && node->name && StrICmp(reinterpret_cast<const char*>(node->name), "contact") == 0)
        m_browser->ApplyView();
}

void TheFrame::CheckReload()
{
    if (!m_book.IsChangedOnDisk())
        return;
    // This stored answer counts only when the notice is hidden; otherwise the dialog's answer
    // replaces it.
    bool reload = GetParamBool(PRM_AddressBook_AutoReload);
    if (!GetParamBool(PRM_AddressBook_HideReloadNotice)) {
        bool hide = false;
        reload = ShowMsgDlgWithCheckBox("Don't show this notification in the future",
                                        Resources::GetString(kReloadQuestionMsg), "Address Book Data Has Changed",
                                        false, wxYES_NO | wxCENTRE | wxICON_QUESTION, this, kReloadQuestionMsg, &hide);
        // Both values are stored together, so a hidden notice repeats the last answer: ticking the
        // box and choosing No makes later changes on disk be ignored without a question, and
        // choosing Yes makes them load without one.
        SetParamBool(PRM_AddressBook_HideReloadNotice, hide);
        SetParamBool(PRM_AddressBook_AutoReload, reload);
    }
    if (!reload) {
        // Tells the book to let the present change on disk rest, so that the contacts in memory
        // stay in use.
        m_book.IgnoreDiskChange();
        return;
    }
    ReloadContacts();
    Refresh();
}

void TheFrame::ReloadContacts()
{
    {
        // The book re-queries every list over it (its replace notice) before the old
        // tree goes; a reload that fails keeps the book and reports it.
        ZabMgr::Lock lock(m_book);
        m_book.ReloadIfChanged();
    }
    // The inner block has ended by now, so the view is applied after this method's lock on the
    // book has been released.
    m_browser->ApplyView();
}

bool TheFrame::SelectionHasRows(size_t least) const
{
    // Without a list the answer is false, even when the caller asks for at least 0 rows.
    return m_list && size_t(m_list->GetSelectedCount()) >= least;
}

namespace theframe {

// The zone module's request makes the window; the frame style has tab traversal
// added by the window itself.
const bool g_makerRegistered = [] {
    // The initialiser runs as the program starts, before main, and registers the maker as its side
    // effect; the flag exists to give it a place to run. The window gets no parent and so stands
    // on its own.
    SetAddressBookWindowMaker([](ZabMgr& book, const AddressBookWindowPlace& place) -> AddressBookWindow* {
        auto* frame = new TheFrame(book, nullptr, wxID_ANY, place.caption, wxPoint(place.x, place.y),
                                   wxSize(place.width, place.height), wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN);
        // The constructor has already set a default icon; the requested one replaces it only when
        // its bundle really has images.
        if (!place.icon.empty()) {
            wxIconBundle icons = LoadResourceIconBundle(place.icon);
            if (!icons.IsEmpty())
                frame->SetIcons(icons);
        }
        frame->Show();
        return frame;
    });
    return true;
}();

} // namespace theframe

// ---- composing to the selection ------------------------------------------------------

bool TheFrame::BuildSelectionText(std::string& text)
{
    // A result of false means the user cancelled or a member was ambiguous, and the text may then
    // hold the entries gathered so far, so callers must test the result first. True with an empty
    // text means there was nothing to send to.
    text.clear();
    if (!m_list)
        return true;
    // The parameter is read once, so the whole selection is treated alike even if it changes while
    // a dialog is open.
    const bool expand = GetParamBool(PRM_Address_Expand);
    const std::string caption = WxToAnsi(GetTitle());
    for (xmlNodePtr node : m_list->GetSelectedNodes()) {
        if (!node)
            continue;
        std::string entry;
        ZContact contact(node);
        OutboundListInfo list;
        if (contact.GetOutboundListInfo(list)) {
            entry = contact.GetFullName();
            // Without expansion, or when the list has no "fieldtext" child, the entry stays the
            // list's name, which then stands for its members in the message.
            if (expand && XmlFindChild(contact.GetNode(), "fieldtext")) {
                if (list.useFieldText && !list.fieldText.empty()) {
                    const int answer = AskCaptioned(this, wxYES_NO | wxCANCEL | wxICON_QUESTION, caption,
                                                    kFieldTextQuestionMsg, FormatMsg(kFieldTextQuestionMsg, entry.c_str()));
                    if (answer == ID_RESULT_CANCEL)
                        return false;
                    // No keeps the list's name and goes on with the next row. Cancel, above, gives
                    // up the whole message, and Yes falls through to the members below.
                    if (answer == ID_RESULT_NO) {
                        text += text.empty() ? entry : ", " + entry;
                        contact.ReleaseNode();
                        continue;
                    }
                }
                // The members, never the text shown in their place.
                const std::string members = list.members;
                AddressAlternatives alternatives;
                entry = m_book.ExpandAddressList(members, true, nullptr, &alternatives);
                // A member that could mean more than one contact stops the whole composition after
                // a notice, so that no message starts with a guessed recipient.
                if (!alternatives.empty()) {
                    AskCaptioned(this, wxOK | wxICON_EXCLAMATION, caption, kAmbiguousMemberMsg,
                                 FormatMsg(kAmbiguousMemberMsg, members.c_str()));
                    return false;
                }
            }
        } else if (!contact.IsDomainOnly()) {
            XmlNodePtrList emails = XmlCollectChildren(contact.GetNode(), "email", nullptr, nullptr);
            // With several addresses the user chooses. Cancelling, or ticking none, leaves the
            // entry empty: this contact is passed over, but the others still count. A contact
            // without addresses is passed over in the same way.
            if (emails.size() > 1) {
                SelectAddressDialog dialog(contact.GetNode(), this, "Choose Email Addresses", wxSize(400, 200));
                dialog.CentreOnParent();
                if (dialog.ShowModal() == ID_RESULT_OK)
                    entry = dialog.GetPanel()->GetCheckedAddresses();
            } else if (emails.size() == 1) {
                EmailAddressObj email(emails.front());
                // A single address goes in as its full header form when expansion is on. Otherwise
                // the contact's name stands for it, so name "Sales" with context "work" becomes
                // "Sales/work" before quoting, the same form the pick list shows.
                if (expand) {
                    entry = email.FormatAddress();
                } else {
                    const std::string name = contact.GetFullName();
                    if (name.empty()) {
                        // A header form is an address already: quoting would break it.
                        entry = email.FormatAddress();
                    } else {
                        std::string piece = name;
                        std::string context;
                        if (XmlGetAttrStringOpt(emails.front(), "context", context))
                            piece += "/" + context;
                        entry = QuoteString(piece, 0);
                    }
                }
                email.ReleaseNode();
            }
        }
        contact.ReleaseNode();
        // Empty entries add no separator: entries A, none and B give "A, B".
        if (!entry.empty())
            text += text.empty() ? entry : ", " + entry;
    }
    return true;
}

void TheFrame::ComposeToSelection(int field)
{
    std::string text;
    // The result is tested before the text, because a false result can come with a partly filled
    // text.
    if (!BuildSelectionText(text) || text.empty())
        return;
    // The command is disabled without a hook, but it may still arrive by another way; the test
    // then makes it do nothing.
    if (ComposeToContactsHook& hook = ComposeHook())
        hook(field, text);
}
