/*
 * Runs one editing session over a contact's XML element, from picking a panel for its type to
 * storing or dropping the result. The constructor takes a private element, builds the window and
 * lets BuildPanel choose the panel from a table of makers; LoadLayout must follow before the
 * dialog is shown. Every way out goes through OnOK or CloseWithoutSaving, which release the
 * element and then call Finish. m_owned says whether the element is still the dialog's to free,
 * and a null m_element marks a session that has ended. The layout functions work from the cached
 * type, so they still run once the element is gone.
 */
#include "addressbook/windows/ContactGridDialog.h"

#include "addressbook/store/ContactMetaData.h"
#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactEditor.h"
#include "addressbook/windows/ContactEntryPanels.h"
#include "addressbook/windows/ContactGrid.h"
#include "addressbook/windows/ContactGridPanel.h"
#include "addressbook/windows/ContactGridTable.h"
#include "addressbook/windows/OutMailingListPanel.h"
#include "base/StringUtil.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "dialogs/xmllist/ContactBrowser.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlTreeUtil.h"
#include "shell/frame/Accelerators.h"
#include "ui/CommandIds.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/base/ScreenMetrics.h"
#include "ui/dialogs/MsgDlg.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <cctype>
#include <optional>
#include <utility>
#include <libxml/parser.h>
#include <map>
#include <wx/button.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

namespace contactgriddialog {

constexpr const char* kLayout = "DLG_CONTACT_OK_CANCEL_HELP";
constexpr const char* kPlaceholder = "mpnlContact";
constexpr int kHelpCommand = 10278;

// The default geometry of a contact's editor, also its grid's and panes'.
const char kDefaultContactLayout[] =
    "<wxdialog-contactgriddialog-contact position=\"0,0\" size=\"496,596\" namecolwidth=\"70\" "
    "valuecolwidth=\"217\" contextcolwidth=\"70\" splitter=\"464,425\" notes=\"-1,-1\" properties=\"464,186\" "
    "grid=\"361,102\"/>";

// Minimums hold for every dialog of the type, while defaultHeight is used only when there is no
// layout to read. For the contact type the two heights differ: it opens at 596 but can be shrunk
// to 480.
struct TypeSizes {
    int minWidth, minHeight, defaultHeight;
};

TypeSizes SizesOf(int type)
{
    switch (type) {
    case CONTACT_TYPE_INBOUND_MAILING_LIST: return {543, 398, 398};
    case CONTACT_TYPE_OUTBOUND_MAILING_LIST: return {468, 494, 494};
    case CONTACT_TYPE_ROUTE: return {560, 398, 398};
    default: return {496, 480, 596};
    }
}

// A panel type fits here if its constructor takes the element, book, metadata and dialog in that
// order. The panel is created with the dialog as its parent window, so the toolkit deletes it with
// the dialog unless BuildPanel replaces it earlier.
template <class Panel>
ContactPanelMaker MakerOf()
{
    return [](xmlNodePtr element, ZabMgr& book, ContactMetaData& metadata, ContactGridDialog* dialog) -> wxWindow* {
        return new Panel(element, book, metadata, dialog);
    };
}

// The panels of the list and route types; every other type gets the contact panel.
std::map<int, ContactPanelMaker>& Makers()
{
    // Being local to the function, the map is built on first use, so a maker may be installed even
    // while other static objects are still being initialised.
    static std::map<int, ContactPanelMaker> makers = {
        {CONTACT_TYPE_INBOUND_MAILING_LIST, MakerOf<InMailingListPanel>()},
        {CONTACT_TYPE_OUTBOUND_MAILING_LIST, MakerOf<OutMailingListPanel>()},
        {CONTACT_TYPE_ROUTE, MakerOf<RoutePanel>()},
    };
    return makers;
}

// A distribution list is never shown in the contact panel: without its own maker it
// cannot be opened.
bool NeedsOwnMaker(int type) { return type == CONTACT_TYPE_OUTBOUND_MAILING_LIST; }

// "x,y" of an attribute: absent leaves the value, -1 leaves that dimension.
void ReadPair(xmlNodePtr element, const char* name, int& x, int& y)
{
    std::string text;
    if (!XmlGetAttrStringOpt(element, name, text))
        return;
    // One number is enough: "300" sets x and keeps y, "-1,425" keeps x and sets y to 425, and text
    // without a leading number changes nothing.
    int a = -1, b = -1;
    if (sscanf(text.c_str(), "%d,%d", &a, &b) < 1)
        return;
    if (a != -1)
        x = a;
    if (b != -1)
        y = b;
}

void WritePair(xmlNodePtr element, const char* name, const wxSize& size)
{
    XmlSetAttrString(element, name, Format("%d,%d", size.x, size.y));
}

void ApplyPaneSize(xmlNodePtr element, const char* name, wxWindow* window)
{
    if (!window)
        return;
    wxSize size = window->GetSize();
    ReadPair(element, name, size.x, size.y);
    window->SetSize(size);
    // The size is also made the minimum, so that a later sizer layout does not squeeze the pane
    // below the restored value.
    window->SetMinSize(size);
}

// The element's display text (ZContact frees only what it holds; it is handed back).
std::string DisplayTextOf(xmlNodePtr element)
{
    ZContact contact(element);
    std::string text = contact.GetDisplayText();
    contact.Detach();
    return text;
}

// Reads the type through a temporary wrapper, which has to let go of the element before it is
// destroyed, since the caller goes on using it.
int TypeOfElement(xmlNodePtr element)
{
    XmlNodeObj object(element);
    const int type = object.GetType();
    object.Detach();
    return type;
}

// A contact list's parent chain up to the window that selects new contacts: a
// selector (the pick-address panel) or the address book's contact browser.
void SelectInOwner(wxWindow* list, const std::string& name, const std::string& id)
{
    // The search starts at the list's parent and stops at the nearest match, so a selector nested
    // inside a browser is the one that gets the contact. When neither is found, nothing is
    // selected.
    for (wxWindow* window = list ? list->GetParent() : nullptr; window; window = window->GetParent()) {
        if (auto* selector = dynamic_cast<NewContactSelector*>(window)) {
            selector->SelectNewContact(list, name, id);
            return;
        }
        if (auto* browser = dynamic_cast<ContactBrowser*>(window)) {
            browser->SelectNewContact(dynamic_cast<XPathListCtrl*>(list), name, id);
            return;
        }
    }
}

PersonaStoredHook& PersonaHook()
{
    static PersonaStoredHook hook;
    return hook;
}

// A stored persona's full name and addresses, read while the element is alive.
struct StoredPersona {
    std::string fullName;
    std::vector<std::string> addresses;
};

// Returns copies, so the result outlives the element. Contacts whose "persona" flag is missing or
// false give no value. An email entry without an "@" is left out, so a persona may come back with
// an empty address list, which OnOK then does not report.
std::optional<StoredPersona> ReadPersona(xmlNodePtr contact)
{
    bool persona = false;
    if (!contact || !XmlGetAttrBool(contact, "persona", persona) || !persona)
        return std::nullopt;
    StoredPersona read;
    read.fullName = XmlGetNodeValue(XmlFindChild(contact, "fn"));
    for (xmlNodePtr email : XmlCollectChildren(contact, "email", nullptr, nullptr)) {
        const std::string address = XmlGetNodeValue(email);
        if (address.find('@') != std::string::npos)
            read.addresses.push_back(address);
    }
    return read;
}

} // namespace contactgriddialog

using namespace contactgriddialog;

// Handing back the previous hook lets a caller put it in place again later; an empty hook turns
// the notice off.
PersonaStoredHook SetPersonaStoredHook(PersonaStoredHook hook) { return std::exchange(PersonaHook(), std::move(hook)); }

// The old entry is removed before the new one goes in, so an empty maker leaves the type without
// an entry. The inbound and route types then fall back to the contact panel, while an outbound
// list can no longer be opened.
ContactPanelMaker SetContactPanelMaker(int typeCode, ContactPanelMaker maker)
{
    ContactPanelMaker previous;
    auto found = Makers().find(typeCode);
    if (found != Makers().end()) {
        previous = std::move(found->second);
        Makers().erase(found);
    }
    if (maker)
        Makers()[typeCode] = std::move(maker);
    return previous;
}

bool HasContactPanel(int typeCode) { return !NeedsOwnMaker(typeCode) || Makers().count(typeCode) != 0; }

ContactGridDialog::ContactGridDialog(xmlNodePtr element, bool isNew, ZabMgr& book, ContactMetaData& metadata,
                                     wxWindow* parent)
    : FDialog(HELP_CONTACT), m_isNew(isNew), m_book(book), m_metadata(metadata)
{
    // A parent means that the element still belongs to a tree, so it is cloned and edits stay out
    // of that tree until OK. A detached element is used as it is and from here on belongs to the
    // dialog, so the caller must not free it.
    if (element && element->parent) {
        m_element = XmlCloneNode(element);
    } else {
        m_element = element;
    }
    m_owned = m_element != nullptr;
    m_type = TypeOfElement(m_element);
    const std::string display = DisplayTextOf(m_element);

    Load(parent, kLayout, HELP_CONTACT);
    // The name is part of the key built by GetLayoutKey; changing it would cut users off from the
    // layouts they have saved.
    SetName("ContactGridDialog");
    LoadAcceleratorTable(this, "ACCEL_ZONE_ADDRESS_BOOK");

    std::string title = display;
    // Only an entry without display text gets a made-up title: a new persona shows "New Persona",
    // while an existing nameless entry shows just its type's title.
    if (title.empty()) {
        if (m_isNew)
            title = "New ";
        bool persona = false;
        if (XmlGetAttrBool(m_element, "persona", persona) && persona)
            title += "Persona";
        else
            title += GetContactTypeTitle(m_type);
    }
    SetTitle(AnsiToWx(title));

    // The panel can be built only after Load, because the container it is attached to comes from
    // the loaded layout.
    BuildPanel();

    Bind(wxEVT_BUTTON, &ContactGridDialog::OnOK, this, wxID_OK);
    // Cancel does not end the dialog directly. It raises a close event that may be vetoed, so the
    // button, Escape and the window's close box all meet the same question in OnCloseWindow.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(false); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelpTopic(); }, wxID_HELP);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnHelpTopic(); }, kHelpCommand);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnHelpTopic(); });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnEscape(); }, ID_CMD_CANCEL);
    Bind(wxEVT_CHAR_HOOK, &ContactGridDialog::OnCharHookKey, this);
    Bind(wxEVT_CLOSE_WINDOW, &ContactGridDialog::OnCloseWindow, this);
    // This style makes validation and data transfer go below the direct children, which is needed
    // because the panel sits inside a container.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    Layout();
}

ContactGridDialog::~ContactGridDialog()
{
    // The panel's controls point into the element: they go first.
    if (m_panel) {
        m_panel->Destroy();
        m_panel = nullptr;
    }
    FreeElement();
}

// Frees the element only while it is owned; after a hand-over to the book it merely forgets the
// pointer. Both fields are reset, so a second call, such as the destructor's after OnOK, does
// nothing.
void ContactGridDialog::FreeElement()
{
    if (m_owned && m_element)
        xmlFreeNode(m_element);
    m_element = nullptr;
    m_owned = false;
}

ContactGridPanel* ContactGridDialog::GetContactPanel() const { return dynamic_cast<ContactGridPanel*>(m_panel); }

void ContactGridDialog::BuildPanel()
{
    const bool replacing = m_panel != nullptr;
    wxWindow* container = FindWindow(wxString(kPlaceholder) + "_container");
    if (replacing) {
        if (!container) {
            wxLogError("Cannot find container for unknown control '%s'.", kPlaceholder);
            return;
        }
        // The old panel is taken out of both the window list and the sizer before it is destroyed,
        // so neither keeps a pointer to it.
        container->RemoveChild(m_panel);
        if (wxSizer* sizer = container->GetSizer())
            sizer->Detach(m_panel);
        m_panel->Destroy();
        m_panel = nullptr;
    }
    // The type is read again because the element may have changed since the last build; the help
    // topic, layout key and minimum size all follow from it.
    m_type = TypeOfElement(m_element);
    SetHelpId(m_type == CONTACT_TYPE_INBOUND_MAILING_LIST    ? HELP_INBOUND
              : m_type == CONTACT_TYPE_OUTBOUND_MAILING_LIST ? HELP_OUTBOUND
              : m_type == CONTACT_TYPE_ROUTE    ? HELP_ROUTE
                                              : HELP_CONTACT);
    auto maker = Makers().find(m_type);
    if (maker != Makers().end())
        m_panel = maker->second(m_element, m_book, m_metadata, this);
    else if (!NeedsOwnMaker(m_type)) {
        m_panel = new ContactGridPanel(m_element, m_book, m_metadata, this);
        if (auto* ok = dynamic_cast<wxButton*>(FindWindow(wxID_OK)))
            ok->SetLabel("&OK");
    }
    // Reached with null when a maker returns nothing or an outbound list has no maker. The dialog
    // then stays without a panel, which is why other methods test for one.
    if (!m_panel)
        return;
    if (container)
        Resources::GetXmlResource().AttachUnknownControl(kPlaceholder, m_panel, this);
    // On a first build the toolkit fills the controls when the dialog is shown, and the caller
    // loads the layout. A replacement happens in a dialog that is already set up, so both are done
    // here, and passing the current position keeps the window where it is if the new type has a
    // saved layout.
    if (replacing) {
        TransferDataToWindow();
        LoadLayout(GetPosition());
    }
}

std::string ContactGridDialog::GetLayoutKey() const
{
    return MakeXmlName(std::string("wxdialog-") + WxToAnsi(GetName()) + "-" + ContactTypeWord(m_type));
}

// Fits the window to the usable screen. With a width of 1920, a saved x of 1600 and a dialog 496
// wide, the right edge would be at 2096, so x becomes 1424. A dialog wider than the screen starts
// at 0. A saved position beyond the screen, for instance from a larger display, is dropped and the
// dialog is centred on its parent.
void ContactGridDialog::ApplyGeometry(const wxPoint& saved, const wxSize& size, const wxPoint& given)
{
    const int width = GetUsableScreenWidth();
    const int height = GetUsableScreenHeight();
    wxPoint position = saved;
    // The test looks at the saved position alone; the given coordinates replace it only afterwards
    // and are then clamped like the saved ones.
    if (position.x < width && position.y < height) {
        if (given.x != -1)
            position.x = given.x;
        if (given.y != -1)
            position.y = given.y;
        if (position.x + size.x > width)
            position.x = std::max(0, width - size.x);
        if (position.y + size.y > height)
            position.y = std::max(0, height - size.y);
        SetSize(position.x, position.y, size.x, size.y);
    } else {
        SetSize(size);
        CentreOnParent(wxBOTH);
    }
}

// Picks between three sources: the saved layout, the built-in contact layout when the contact
// panel has none saved, and the plain sizes of the type. Whichever is used, the result is raised
// to the type's minimum at the end.
void ContactGridDialog::LoadLayout(const wxPoint& position)
{
    const TypeSizes sizes = SizesOf(m_type);
    WindowLayoutManager& manager = GetWindowLayoutManager();
    xmlNodePtr saved = manager.GetLayoutNode(GetLayoutKey(), false);
    if (saved) {
        WindowLayout layout(saved);
        ApplyGeometry(layout.GetPosition(), layout.GetSize(), position);
    }
    ContactGridPanel* panel = GetContactPanel();
    if (panel) {
        xmlNodePtr source = saved;
        xmlDocPtr defaults = nullptr;
        bool usable = true;
        if (!source) {
            // The length leaves out the string's terminating zero, which is not part of the XML.
            // The parsed document must live until the pane sizes have been read from its root, and
            // is freed below.
            defaults = xmlReadMemory(kDefaultContactLayout, int(sizeof(kDefaultContactLayout) - 1), nullptr, "UTF-8",
                                     XML_PARSE_NONET);
            source = defaults ? xmlDocGetRootElement(defaults) : nullptr;
            if (source) {
                WindowLayout layout(source);
                ApplyGeometry(layout.GetPosition(), layout.GetSize(), wxDefaultPosition);
                // The position in the built-in layout is only a filler, so the dialog is centred
                // after its size has been taken.
                CentreOnParent(wxBOTH);
            } else {
                SetSize(sizes.minWidth, sizes.defaultHeight);
                CentreOnParent(wxBOTH);
                usable = false;
            }
        }
        if (usable) {
            ContactGrid* grid = panel->GetGrid();
            const char* columns[] = {"namecolwidth", "valuecolwidth", "contextcolwidth"};
            for (int col = 0; col < 3; ++col) {
                std::string text;
                // A width that is missing, zero or not a number leaves the column as it is, so a
                // damaged layout cannot hide a column.
                if (XmlGetAttrStringOpt(source, columns[col], text) && atoi(text.c_str()) > 0)
                    grid->SetColSize(col, atoi(text.c_str()));
            }
            ApplyPaneSize(source, "grid", grid);
            ApplyPaneSize(source, "properties", panel->FindWindow("mpnlProperties"));
            ApplyPaneSize(source, "notes", panel->FindWindow("mpnlNotes"));
            // The restored grid height may not suit this contact's rows. If the layout gives 102
            // and the rows need 150, the dialog grows by 48. This has to come after ApplyPaneSize,
            // whose result is the starting point.
            AdjustHeight(grid->GetSize());
        }
        if (defaults)
            xmlFreeDoc(defaults);
    } else if (!saved) {
        SetSize(sizes.minWidth, sizes.defaultHeight);
        CentreOnParent(wxBOTH);
    }
    // Comes after all other sizing, since a saved layout or a shrinking grid may have left the
    // dialog below its minimum. The hints then hold the user to the same limits.
    wxSize size = GetSize();
    if (size.x < sizes.minWidth)
        size.x = sizes.minWidth;
    if (size.y < sizes.minHeight)
        size.y = sizes.minHeight;
    if (size != GetSize())
        SetSize(size);
    SetSizeHints(sizes.minWidth, sizes.minHeight);
}

// Needs the panel and grid to exist still, so it must run before the dialog is destroyed. The type
// is cached, so the key is right even after OnOK has released the element.
void ContactGridDialog::SaveLayout()
{
    WindowLayoutManager& manager = GetWindowLayoutManager();
    xmlNodePtr element = manager.GetLayoutNode(GetLayoutKey(), true);
    if (!element)
        return;
    WindowLayout(element).StoreWindow(this);
    if (ContactGridPanel* panel = GetContactPanel()) {
        ContactGrid* grid = panel->GetGrid();
        XmlSetAttrString(element, "namecolwidth", Format("%d", grid->GetColSize(0)));
        XmlSetAttrString(element, "valuecolwidth", Format("%d", grid->GetColSize(1)));
        XmlSetAttrString(element, "contextcolwidth", Format("%d", grid->GetColSize(2)));
        if (wxWindow* splitter = panel->FindWindow("mpnlSplitter"))
            WritePair(element, "splitter", splitter->GetSize());
        WritePair(element, "notes", m_notesSize);
        if (wxWindow* properties = panel->FindWindow("mpnlProperties"))
            WritePair(element, "properties", properties->GetSize());
        WritePair(element, "grid", grid->GetSize());
    }
    manager.SaveAll();
}

void ContactGridDialog::AdjustHeight(const wxSize& gridSizeBefore)
{
    ContactGridPanel* panel = GetContactPanel();
    if (!panel)
        return;
    ContactGrid* grid = panel->GetGrid();
    // The toolkit caches the best size, so without this the height from before the row change
    // would be returned.
    grid->InvalidateBestSize();
    const wxSize best = grid->GetBestSize();
    grid->SetMinSize(wxSize(grid->GetMinSize().x, best.y));
    const wxSize size = GetSize();
    // Only the difference is applied: if the grid was 102 high and now wants 127, a dialog of 596
    // becomes 621, and a deleted row gives a negative difference that shrinks it.
    SetSize(size.x, size.y + best.y - gridSizeBefore.y);
    Layout();
    if (wxWindow* properties = panel->FindWindow("mpnlProperties"))
        properties->Layout();
}

std::string ContactGridDialog::GetSubjectText()
{
    std::string text = DisplayTextOf(m_element);
    if (text.empty())
        text = Format("the %s", GetContactTypeName(m_type));
    return text;
}

// Returns false both when nothing was stored and when the user chose to stay; stayOpen tells the
// two apart. A new element goes straight to the book, while an existing one must be found there,
// otherwise the user is asked whether to create it.
bool ContactGridDialog::StoreElement(bool& stayOpen)
{
    stayOpen = false;
    if (XmlGetNodeValue(m_element).empty())
        return false;
    if (m_isNew) {
        // Ownership is given up before the call, because the element belongs to the book once it
        // is added and FreeElement must not free it.
        m_owned = false;
        m_book.AddContact(m_element);
        return true;
    }
    if (m_book.UpdateContact(m_element)) {
        // An update leaves the element with the dialog, so subscribers may use it only during the
        // notice; OnOK frees it soon after.
        Notify(NOTICE_UPDATED, m_element);
        return true;
    }
    const std::string subject = GetSubjectText();
    const int answer =
        ShowMsgDlgSimple(Format("Cannot find %s in the address book.\n\nDo you want to create %s?", subject.c_str(),
                                subject.c_str()),
                         "Create Contact?", wxYES_NO | wxCANCEL | wxICON_QUESTION | wxCENTRE, this);
    if (answer == ID_RESULT_YES) {
        m_owned = false;
        m_book.AddContact(m_element);
        return true;
    }
    // No closes the dialog without storing; Cancel, or any other answer, keeps it open with the
    // edits intact.
    stayOpen = answer != ID_RESULT_NO;
    return false;
}

// The steps depend on their order: validate, move the values from the controls into the element,
// tidy the element, store it under the book's lock, copy what is needed later, release it, and
// only then close. A failure in the first two leaves the dialog open with nothing stored.
void ContactGridDialog::OnOK(wxCommandEvent&)
{
    if (!Validate() || !TransferDataFromWindow())
        return;
    if (ContactGridPanel* panel = GetContactPanel()) {
        XmlRemoveAttrDeep(m_element, "standard");
        ContactGridTable* table = panel->GetTable();
        // The table drops its blank rows itself before the tree is pruned, because the loop below
        // keeps reading element pointers through the table.
        table->RemoveEmptyRows();
        XmlPruneEmpty(m_element);
        for (int row = 0; row < table->GetNumberRows(); ++row) {
            xmlNodePtr element = table->GetRowNode(row);
            if (!element || element->parent != m_element)
                continue;
            const std::string name = reinterpret_cast<const char*>(element->name);
            std::string displayName;
            // A custom label travels on the element only until OK; here it moves into the
            // metadata. An element "pager" labelled "Beeper" loses the attribute, and the property
            // is added unless the label or the name is already known.
            if (XmlGetAttrStringOpt(element, "displayname", displayName)) {
                XmlRemoveAttrNamed(element, "displayname");
                if (!m_metadata.FindPropertyByDisplayName(displayName) && !m_metadata.FindProperty(name))
                    m_metadata.AddProperty(name, displayName);
            } else if (!m_metadata.FindProperty(name)) {
                // Without a label one is made from the element name, with a capital first letter
                // and the rest in lower case: "homePhone" becomes "Homephone". The casts to
                // unsigned char are required, as toupper and tolower are undefined for negative
                // values.
                std::string label = name;
                for (size_t i = 0; i < label.size(); ++i)
                    label[i] = char(i == 0 ? toupper((unsigned char)label[i]) : tolower((unsigned char)label[i]));
                m_metadata.AddProperty(name, label);
            }
        }
    }
    XmlPruneEmpty(m_element);

    // What a list's selection needs of a new contact, taken while the element is
    // certainly alive.
    bool stayOpen = false;
    std::string newName, newId;
    std::optional<StoredPersona> persona;
    {
        ZabMgr::Lock lock(m_book);
        const bool stored = StoreElement(stayOpen);
        if (stayOpen)
            return;
        // Read after storing, so that an id given when the contact was added is the one passed on.
        if (m_isNew && m_element) {
            newName = reinterpret_cast<const char*>(m_element->name);
            newId = XmlGetAttrString(m_element, "id");
        }
        if (stored)
            persona = ReadPersona(m_element);
    }
    // Must be worked out before FreeElement, which clears both fields. A new element that is no
    // longer owned is one the book has taken.
    const bool added = m_isNew && m_element && !m_owned;
    // Released before closing, so that a close event arriving later finds no element and asks
    // nothing.
    FreeElement();
    // A persona is one of the user's own addresses: it is offered as a sender at once.
    if (persona && !persona->addresses.empty() && PersonaHook())
        PersonaHook()(persona->fullName, persona->addresses);
    // The dialog is used again after this call, so a list told through OnEditorClosed must put off
    // deleting it.
    Finish(ID_RESULT_OK);
    if (added && dynamic_cast<ContactEditorList*>(GetParent()))
        SelectInOwner(GetParent(), newName, newId);
}

// A modal run returns to its ShowModal caller, which destroys the dialog. A modeless dialog is
// only hidden, and its parent list learns that it is done.
void ContactGridDialog::Finish(int code)
{
    if (IsModal()) {
        EndModal(code);
        return;
    }
    SetReturnCode(code);
    Hide();
    if (auto* list = dynamic_cast<ContactEditorList*>(GetParent()))
        list->OnEditorClosed(this);
}

// With confirmation switched off, changes are saved without asking. A panel that does not
// implement IIsModified counts as unchanged.
int ContactGridDialog::GetChangeState()
{
    IIsModified* modified = dynamic_cast<IIsModified*>(m_panel);
    const bool changed = modified && modified->IsModified();
    if (!GetParamBool(PRM_Confirm_EditAddress))
        return changed ? SAVE : DISCARD;
    if (!changed)
        return DISCARD;
    // Typed values reach the element only through this transfer, and the test below needs them: a
    // new entry that was touched but still holds no text is dropped without a question.
    TransferDataFromWindow();
    if (m_isNew && XmlGetNodeValue(m_element).empty())
        return DISCARD;
    return ASK;
}

int ContactGridDialog::QuerySave()
{
    switch (GetChangeState()) {
    case DISCARD: return ID_RESULT_NO;
    case SAVE: return ID_RESULT_YES;
    default: break;
    }
    // The question can name the entry as just edited, because ASK is answered only after a
    // transfer.
    const int answer =
        ShowMsgDlgSimple(Format("Save your changes to %s?", GetSubjectText().c_str()), "Save Changes?",
                         wxYES_NO | wxCANCEL | wxICON_QUESTION | wxCENTRE, this);
    if (answer == ID_RESULT_YES)
        TransferDataFromWindow();
    return answer;
}

void ContactGridDialog::OnCloseWindow(wxCloseEvent& event)
{
    if (!m_element) {
        // Closed already (a modeless editor being destroyed).
        event.Skip();
        return;
    }
    const int answer = QuerySave();
    if (answer == ID_RESULT_YES) {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        // OnOK may still refuse, for instance over a bad address. The event is not skipped, so the
        // toolkit's own close handling does not run and the dialog stays open.
        OnOK(ok);
    } else if (answer == ID_RESULT_NO) {
        CloseWithoutSaving();
    } else {
        event.Veto();
    }
}

void ContactGridDialog::CloseWithoutSaving()
{
    FreeElement();
    Finish(ID_RESULT_CANCEL);
}

// Escape works in two stages: while a cell is being edited it only abandons that edit, and the
// next press asks to close the dialog.
void ContactGridDialog::OnEscape()
{
    ContactGridPanel* panel = GetContactPanel();
    if (panel && panel->IsEditorShown()) {
        ContactGrid* grid = panel->GetGrid();
        if (wxGridCellEditor* editor =
                grid->GetCellEditor(grid->GetGridCursorRow(), grid->GetGridCursorCol())) {
            // The reset comes before the control is disabled, because disabling saves whatever the
            // editor holds. GetCellEditor adds a reference, which DecRef gives back.
            editor->Reset();
            editor->DecRef();
        }
        grid->DisableCellEditControl();
        return;
    }
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(this);
    GetEventHandler()->ProcessEvent(cancel);
}

// This event arrives before the focused control sees the key, so Escape is caught even inside a
// cell editor. Other keys, and Escape with a modifier, must be skipped or they would never reach
// the control.
void ContactGridDialog::OnCharHookKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
        OnEscape();
        return;
    }
    event.Skip();
}

void ContactGridDialog::OnHelpTopic() { ShowHelpTopic(GetHelpId()); }

int RunContactGridDialog(wxWindow* parent, ZabMgr& book, xmlNodePtr contact, ContactMetaData& metadata, bool isNew)
{
    if (!contact || !HasContactPanel(TypeOfElement(contact)))
        return ContactEditorUnavailable;
    // The clone has no parent, so the constructor takes it over instead of copying it a second
    // time.
    ContactGridDialog* dialog = new ContactGridDialog(XmlCloneNode(contact), isNew, book, metadata, parent);
    dialog->LoadLayout(wxDefaultPosition);
    const int answer = dialog->ShowModal();
    // The layout is saved whatever the answer was, so a resize is remembered even after Cancel.
    dialog->SaveLayout();
    dialog->Destroy();
    return answer;
}
