/*
 * Runs an options dialog whose tree items each own a page. TransferDataToWindow has the pages load
 * their values, then restores the expanded items and the selection from the state text. Selecting
 * an item drives the page windows: OnSelChanging checks the old page and destroys its window, and
 * OnSelChanged creates and fills the new one. TransferDataFromWindow has the pages save their
 * fields and then applies the changes once. Items are found again by paths of page keys, so keys
 * have to differ among siblings and stay the same between runs.
 */
#include "ui/options/OptionsTreeDlg.h"

#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/controls/Panel.h"

#include <cstring>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/wupdlock.h>

namespace optionstree {

// The state images in their list order.
const char* const kImages[] = {
    "BITMAP_TREEFOLDERCLOSED", "BITMAP_TREEFOLDEROPEN",  "BITMAP_PROPTOP",         "BITMAP_PROPNESTED",
    "BITMAP_PROPDEFTOP",       "BITMAP_PROPDEFNESTED",   "BITMAP_PROPDISTOP",      "BITMAP_PROPDISNESTED",
    "BITMAP_PROPDEFDISTOP",    "BITMAP_PROPDEFDISNESTED", "BITMAP_PROPOVERTOP",    "BITMAP_PROPOVERNESTED",
};

// Indexed by (top ? 0 : 4) + (default ? 0 : 2) + (enabled ? 0 : 1).
constexpr int kPageImages[] = {4, 8, 2, 6, 5, 9, 3, 7};

// When read back, this matches only a top page whose key is "0"; otherwise the selection falls
// back to the first top item.
constexpr const char* kNoItemPath = "0";

// The result always has at least one field: an empty text gives one empty string, so callers may
// read the first field unchecked. "a,,b" gives three fields, the middle one empty.
std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

} // namespace optionstree

// The char hook sees a key before the focused control does, so the page keys also work while the
// focus is inside a page.
wxBEGIN_EVENT_TABLE(OptionsDlg, OptionsDlgBase2)
    EVT_TREE_SEL_CHANGING(OptionsDlg::ID_TREE, OptionsDlg::OnSelChanging)
    EVT_TREE_SEL_CHANGED(OptionsDlg::ID_TREE, OptionsDlg::OnSelChanged)
    EVT_TREE_ITEM_RIGHT_CLICK(OptionsDlg::ID_TREE, OptionsDlg::OnItemRightClick)
    EVT_CHAR_HOOK(OptionsDlg::OnTreeCharHook)
wxEND_EVENT_TABLE()

OptionsDlg::OptionsDlg(wxWindow* parent, const char* layoutName, int helpId, ParamId stateParam,
                       ParamId positionParam, ParamId sizeParam, bool showEditButtons, std::string firstPagePath)
    : OptionsDlgBase2(parent, layoutName, helpId, positionParam, sizeParam), m_stateParam(stateParam),
      m_firstPagePath(std::move(firstPagePath))
{
    m_tree = FindControlOf<wxTreeCtrl>(ID_TREE);
    // The code below and the other methods use the tree without a null check, so a layout lacking
    // it ends the construction here.
    if (!m_tree)
        throw std::runtime_error("the options layout has no page tree");
    // The root has no item data and so no page. Paths leave it out, and items directly below it
    // count as top items.
    m_root = m_tree->AddRoot("root");
    auto* images = new wxImageList(kImageWidth, kImageHeight, false, int(std::size(optionstree::kImages)));
    // Every name takes one place, found or not, because the image numbers used for the items are
    // positions in kImages; a skipped picture would shift all later ones.
    for (const char* name : optionstree::kImages) {
        wxBitmap bitmap = LoadResourceBitmap(name);
        if (!bitmap.IsOk()) {
            // A missing picture leaves its place empty: a bitmap made only by its size
            // holds whatever the memory held and is drawn as a dark block.
            wxImage blank(kImageWidth, kImageHeight);
            blank.InitAlpha();
            // The alpha plane holds one byte per pixel, here 17 × 13 = 221, and zero makes each
            // pixel fully transparent.
            memset(blank.GetAlpha(), 0, size_t(kImageWidth) * kImageHeight);
            bitmap = wxBitmap(blank);
        }
        images->Add(bitmap);
    }
    // AssignImageList hands the list over to the tree, which deletes it.
    m_tree->AssignImageList(images);

    // Distances are given in dialog units, so the spacing follows the dialog's font.
    auto du = [this](int units) { return ConvertDialogToPixels(wxSize(units, 0)).x; };
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    for (int id : {int(wxID_OK), int(wxID_APPLY), int(wxID_CANCEL), int(wxID_HELP)}) {
        if (wxWindow* button = FindWindow(id))
            buttons->Add(button, 0, wxLEFT | wxRIGHT, du(4));
    }
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new OptionsPageSizer(this), 1, wxEXPAND);
    right->Add(buttons, 0, wxTOP | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, du(12));

    auto* left = new wxBoxSizer(wxVERTICAL);
    if (wxWindow* label = FindWindow(ID_TREE_LABEL))
        left->Add(label, 0, wxBOTTOM, du(2));
    // The tree carries the bottom border itself only when no row of edit buttons follows below it.
    left->Add(m_tree, 1, wxEXPAND | (showEditButtons ? 0 : wxBOTTOM), du(8));
    const int editIds[] = {ID_EDIT_ADD, ID_EDIT_RENAME, ID_EDIT_DELETE};
    if (showEditButtons) {
        auto* edit = new wxBoxSizer(wxHORIZONTAL);
        const int borders[] = {wxRIGHT, wxLEFT | wxRIGHT, wxLEFT};
        for (size_t i = 0; i < std::size(editIds); ++i) {
            if (wxWindow* button = FindWindow(editIds[i]))
                edit->Add(button, 0, borders[i], du(4));
        }
        left->Add(edit, 0, wxTOP | wxBOTTOM, du(12));
    } else {
        // The layout may still contain the edit buttons. No sizer places them in this case, so
        // they are hidden.
        for (int id : editIds) {
            if (wxWindow* button = FindWindow(id))
                button->Hide();
        }
    }
    auto* whole = new wxBoxSizer(wxHORIZONTAL);
    whole->Add(left, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, du(8));
    whole->Add(right, 1, wxEXPAND | wxRIGHT | wxTOP, du(8));
    SetLayoutSizer(whole);
}

// The pages go with their items, before the windows they hold go with the dialog.
OptionsDlg::~OptionsDlg()
{
    if (m_tree) {
        // Deleting items must not run the selection handlers on half-gone pages.
        SetEvtHandlerEnabled(false);
        m_tree->DeleteAllItems();
    }
}

OptionsPanel* OptionsDlg::GetPage(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return nullptr;
    // The cast relies on item data being attached only as OptionsDlgItem, as AddPage does.
    auto* data = static_cast<OptionsDlgItem*>(m_tree->GetItemData(item));
    return data ? data->GetPage() : nullptr;
}

wxTreeItemId OptionsDlg::AddPage(int kind, OptionsPanel* parent, OptionsPanel* page)
{
    // A parent page that has no tree item yet counts as no parent, and the new page lands below
    // the root.
    wxTreeItemId parentItem = parent && parent->GetTreeItem().IsOk() ? parent->GetTreeItem() : m_root;
    // From here the item owns the page, and callers must not delete it. The -1 images are replaced
    // just below.
    wxTreeItemId item = m_tree->AppendItem(parentItem, AnsiToWx(page->GetTitle()), -1, -1, new OptionsDlgItem(page));
    if (kind == ITEM_CATEGORY) {
        m_tree->SetItemImage(item, 0, wxTreeItemIcon_Normal);
        m_tree->SetItemImage(item, 0, wxTreeItemIcon_Selected);
        m_tree->SetItemImage(item, 1, wxTreeItemIcon_Expanded);
        m_tree->SetItemImage(item, 1, wxTreeItemIcon_SelectedExpanded);
    } else {
        // A new page starts enabled, not default and not overridden, which gives image 2 for a top
        // page and 3 for a nested one.
        int image = GetItemImage(kind == ITEM_TOP, true, false, false);
        m_tree->SetItemImage(item, image, wxTreeItemIcon_Normal);
        m_tree->SetItemImage(item, image, wxTreeItemIcon_Selected);
    }
    // Attaching follows the choice of images, so marks set by an OnAttached override are not
    // painted over.
    page->AttachToTree(this, item);
    // Before the first load this is left out, since TransferDataToWindow loads the pages already
    // in the tree.
    if (m_loaded) {
        for (wxTreeItemId up = parentItem; up.IsOk() && up != m_root; up = m_tree->GetItemParent(up)) {
            if (GetPage(up))
                m_tree->Expand(up);
        }
        page->LoadControls();
    }
    return item;
}

void OptionsDlg::AddMeasureLayout(const std::string& layoutName) { m_measureLayouts.push_back(layoutName); }

wxTreeItemId OptionsDlg::FindItemByPath(const wxTreeItemId& start, const std::string& path) const
{
    wxTreeItemId current = start;
    // Each key is looked up among the children of the item found for the key before it, and the
    // first match wins. For "8100|8200.2" that is the item 8100 below the start, then its child
    // 8200.2. One key without a match makes the whole search fail with an invalid item.
    for (const std::string& key : optionstree::SplitAt(path, '|')) {
        wxTreeItemIdValue cookie;
        wxTreeItemId child = m_tree->GetFirstChild(current, cookie);
        while (child.IsOk()) {
            OptionsPanel* page = GetPage(child);
            if (page && page->GetPageKey() == key)
                break;
            child = m_tree->GetNextChild(current, cookie);
        }
        if (!child.IsOk())
            return wxTreeItemId();
        current = child;
    }
    return current;
}

OptionsPanel* OptionsDlg::FindPageByPath(const wxTreeItemId& start, const std::string& path) const
{
    return GetPage(FindItemByPath(start, path));
}

std::string OptionsDlg::GetItemPath(const wxTreeItemId& item) const
{
    if (!item.IsOk() || item == m_root)
        return optionstree::kNoItemPath;
    std::string path;
    // The path is built from the item upwards by putting each ancestor's key in front: "30" first,
    // then "20|30".
    for (wxTreeItemId at = item; at.IsOk() && at != m_root; at = m_tree->GetItemParent(at)) {
        OptionsPanel* page = GetPage(at);
        std::string key = page ? page->GetPageKey() : std::string();
        path = path.empty() ? key : key + "|" + path;
    }
    return path;
}

void OptionsDlg::SelectItem(const wxTreeItemId& item)
{
    if (!item.IsOk())
        return;
    m_tree->SelectItem(item);
    // The parent is scrolled into view first and the item last, so the item wins if both do not
    // fit.
    wxTreeItemId parent = m_tree->GetItemParent(item);
    if (parent.IsOk() && parent != m_root)
        m_tree->EnsureVisible(parent);
    m_tree->EnsureVisible(item);
}

int OptionsDlg::GetItemImage(bool top, bool enabled, bool isDefault, bool overridden)
{
    // An override hides the other two marks: enabled and default make no difference to its image.
    if (overridden)
        return top ? 10 : 11;
    // A nested, default, disabled page gives 4 + 0 + 1 = 5, and entry 5 is image 9,
    // BITMAP_PROPDEFDISNESTED.
    return optionstree::kPageImages[(top ? 0 : 4) + (isDefault ? 0 : 2) + (enabled ? 0 : 1)];
}

void OptionsDlg::SetItemState(OptionsPanel* page, bool enabled, bool isDefault, bool overridden)
{
    const wxTreeItemId& item = page->GetTreeItem();
    if (!item.IsOk())
        return;
    // Whether the item counts as top is read from its place in the tree, not from the kind given
    // to AddPage.
    int image = GetItemImage(m_tree->GetItemParent(item) == m_root, enabled, isDefault, overridden);
    m_tree->SetItemImage(item, image, wxTreeItemIcon_Normal);
    m_tree->SetItemImage(item, image, wxTreeItemIcon_Selected);
}

void OptionsDlg::EditSelectedLabel()
{
    wxTreeItemId item = m_tree->GetSelection();
    if (item.IsOk())
        m_tree->EditLabel(item);
}

void OptionsDlg::DeletePage(OptionsPanel* page)
{
    // This has to be a copy: GetTreeItem returns a reference into the page, and the page dies with
    // the item.
    wxTreeItemId item = page->GetTreeItem();
    if (!item.IsOk())
        return;
    // The hook runs while the page, its window and its item are all still there. After the item is
    // deleted the page pointer is dead.
    OnPageDeleted(page);
    // The page's window goes first, while the page still exists.
    page->DestroyWindow();
    m_tree->Delete(item);
    SetModified();
}

void OptionsDlg::ExpandAll()
{
    std::vector<wxTreeItemId> items;
    CollectItems(m_root, items);
    for (const wxTreeItemId& item : items) {
        if (m_tree->ItemHasChildren(item))
            m_tree->Expand(item);
    }
}

void OptionsDlg::CollectItems(const wxTreeItemId& parent, std::vector<wxTreeItemId>& out) const
{
    // Each level of the recursion walks with its own cookie. A parent is listed before its
    // children, so pages load and save from the top down.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(parent, cookie); child.IsOk();
         child = m_tree->GetNextChild(parent, cookie)) {
        out.push_back(child);
        CollectItems(child, out);
    }
}

std::string OptionsDlg::GetTreeState() const
{
    // With page 12 selected below an expanded page 10 the text is "10|12,10".
    std::string state = GetItemPath(m_tree->GetSelection());
    std::vector<wxTreeItemId> items;
    CollectItems(m_root, items);
    for (const wxTreeItemId& item : items) {
        if (m_tree->ItemHasChildren(item) && m_tree->IsExpanded(item))
            state += "," + GetItemPath(item);
    }
    return state;
}

OptionsPanel* OptionsDlg::GetCurrentPage() const { return GetPage(m_tree->GetSelection()); }

wxSize OptionsDlg::MeasurePages()
{
    wxSize size(0, 0);
    std::vector<std::string> measured;
    // Asking also records the name, so a layout shared by several pages is built and measured only
    // once, for the first of them.
    auto firstTime = [&measured](const std::string& name) {
        if (std::find(measured.begin(), measured.end(), name) != measured.end())
            return false;
        measured.push_back(name);
        return true;
    };
    std::vector<wxTreeItemId> items;
    CollectItems(m_root, items);
    for (const wxTreeItemId& item : items) {
        OptionsPanel* page = GetPage(item);
        if (page && firstTime(page->GetLayoutName()))
            size = page->MeasureInto(size);
    }
    for (const std::string& name : m_measureLayouts) {
        if (!firstTime(name))
            continue;
        // These layouts have no page object behind them, so a bare hidden panel is built and
        // destroyed just to learn its minimum size.
        auto* panel = new FPanel(this, name.c_str(), 0);
        panel->Hide();
        wxSize least = panel->GetSizer() ? panel->GetSizer()->GetMinSize() : panel->GetBestSize();
        size.IncTo(least);
        panel->Destroy();
    }
    return size;
}

void OptionsDlg::SaveTreeState()
{
    // PRM_Null as the state parameter means that the dialog does not remember its tree.
    if (m_stateParam != PRM_Null)
        SetParamString(m_stateParam, GetTreeState());
}

void OptionsDlg::OnHidden()
{
    SaveTreeState();
    OptionsDlgBase2::OnHidden();
}

bool OptionsDlg::TransferDataToWindow()
{
    std::vector<wxTreeItemId> items;
    CollectItems(m_root, items);
    // Values are loaded before anything is selected, because selecting a page creates its window
    // and fills the controls from the page's fields.
    for (const wxTreeItemId& item : items) {
        if (OptionsPanel* page = GetPage(item))
            page->LoadControls();
    }
    wxTreeItemId selected;
    if (m_stateParam != PRM_Null) {
        std::string state = GetParamString(m_stateParam);
        // With nothing stored the whole tree is opened, and the selection falls to the first page
        // below.
        if (state.empty()) {
            ExpandAll();
        } else {
            std::vector<std::string> paths = optionstree::SplitAt(state, ',');
            // The first field is the selected item and the others are expanded items. Paths that
            // no longer lead to an item are passed over.
            if (!paths[0].empty())
                selected = FindItem(paths[0]);
            for (size_t i = 1; i < paths.size(); ++i) {
                wxTreeItemId item = FindItem(paths[i]);
                if (item.IsOk() && m_tree->ItemHasChildren(item))
                    m_tree->Expand(item);
            }
        }
    }
    // A first page asked for by the caller beats the stored selection, but a path that leads
    // nowhere leaves that selection in force.
    if (!m_firstPagePath.empty()) {
        wxTreeItemId first = FindItem(m_firstPagePath);
        if (first.IsOk())
            selected = first;
    }
    if (!selected.IsOk()) {
        wxTreeItemIdValue cookie;
        selected = m_tree->GetFirstChild(m_root, cookie);
    }
    SelectItem(selected);
    m_tree->SetFocus();
    // Loading and selecting may have marked the dialog as modified, so the mark is cleared after
    // both. From then on AddPage loads new pages itself.
    ClearModified();
    m_loaded = true;
    return true;
}

bool OptionsDlg::TransferDataFromWindow()
{
    std::vector<wxTreeItemId> items;
    CollectItems(m_root, items);
    // SaveControls works from the page's fields, so the shown page must have passed CheckData
    // before this, or its latest input is not in them. ApplyChanges follows once all pages have
    // saved.
    for (const wxTreeItemId& item : items) {
        if (OptionsPanel* page = GetPage(item))
            page->SaveControls();
    }
    ApplyChanges();
    return true;
}

void OptionsDlg::OnSelChanging(wxTreeEvent& event)
{
    OptionsPanel* page = GetPage(event.GetOldItem());
    if (!page)
        return;
    if (!page->CanLeave()) {
        // The veto keeps both the selection and the page's window, so the user can correct the
        // input.
        event.Veto();
        return;
    }
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* window = page->GetWindow();
    // The focus must leave the page before its window is destroyed, or it would vanish with the
    // control that holds it. OK becomes the default button again at the same time.
    if (window && focus && (focus == window || window->IsDescendant(focus))) {
        m_tree->SetFocus();
        SetDefaultButton(wxID_OK);
    }
    page->DestroyWindow();
}

void OptionsDlg::OnSelChanged(wxTreeEvent& event)
{
    OptionsPanel* page = GetPage(event.GetItem());
    if (!page)
        return;
    // Filling the controls can send change events that mark the dialog as modified. The earlier
    // state is kept so that a change the user made on another page is not forgotten.
    bool wasModified = IsModified();
    if (!page->GetWindow()) {
        // Painting is held back until the end of this block, so the page appears placed and filled
        // in one step.
        wxWindowUpdateLocker frozen(this);
        page->CreateWindow();
        // The keyboard stays in the tree, so the arrow keys can go on moving through the pages.
        m_tree->SetFocus();
        // A known page area is used directly; until there is one, a full layout has to place the
        // page.
        if (m_pageArea.width > 0)
            page->SetWindowRect(m_pageArea.GetPosition(), m_pageArea.GetSize());
        else
            Layout();
        page->UpdateControls();
    }
    // Filling a page is no change of the user's.
    if (!wasModified)
        ClearModified();
    OnPageShown(page);
}

void OptionsDlg::OnItemRightClick(wxTreeEvent& event)
{
    OptionsPanel* page = GetPage(event.GetItem());
    wxMenu* menu = page ? page->GetContextMenu() : nullptr;
    if (!menu)
        return;
    // The commands go to the page first: the dialog is its window's parent, so a
    // command sent to the dialog would never reach the page, and the page clicked
    // need not be the one shown.
    menu->SetEventHandler(page);
    // This lets the page's update handlers set the state of the menu items before the menu
    // appears.
    menu->UpdateUI(page);
    PopupPageMenu(menu);
}

void OptionsDlg::OnTreeCharHook(wxKeyEvent& event)
{
    // A key that is not used here must be skipped, or the focused control would never receive it.
    if (!NavigateKey(event))
        event.Skip();
}

bool OptionsDlg::NavigateKey(const wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    int modifiers = event.GetModifiers();
    // Shift is let through for the sake of Ctrl+Shift+Tab, which goes back. With the page keys it
    // gives direction 0, so those combinations are not handled.
    bool ctrl = modifiers == wxMOD_CONTROL || modifiers == (wxMOD_CONTROL | wxMOD_SHIFT);
    bool alt = modifiers == wxMOD_ALT;
    int direction = 0;
    if (ctrl && (key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN))
        direction = modifiers == wxMOD_CONTROL ? 1 : 0;
    else if (ctrl && (key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP))
        direction = modifiers == wxMOD_CONTROL ? -1 : 0;
    else if (ctrl && key == WXK_TAB)
        direction = modifiers == wxMOD_CONTROL ? 1 : -1;
    else if (alt && (key == WXK_RIGHT || key == WXK_NUMPAD_RIGHT))
        direction = 1;
    else if (alt && (key == WXK_LEFT || key == WXK_NUMPAD_LEFT))
        direction = -1;
    if (direction == 0)
        return false;
    wxTreeItemId selected = m_tree->GetSelection();
    if (m_tree->GetCount() <= 1 || !selected.IsOk())
        return false;
    wxTreeItemId target;
    // Forward goes to the first child, else the next sibling, else the parent's next sibling: from
    // the last child of A to B, which follows A.
    if (direction > 0) {
        wxTreeItemIdValue cookie;
        target = m_tree->GetFirstChild(selected, cookie);
        if (!target.IsOk())
            target = m_tree->GetNextSibling(selected);
        if (!target.IsOk()) {
            wxTreeItemId parent = m_tree->GetItemParent(selected);
            if (parent.IsOk() && parent != m_root)
                target = m_tree->GetNextSibling(parent);
        }
    } else {
        // The previous visible item: the last shown descendant of the previous
        // sibling, else the parent.
        target = m_tree->GetPrevSibling(selected);
        if (target.IsOk()) {
            // If the sibling before is an open A with children A1 and A2, this ends at A2; a
            // closed A is taken itself.
            while (m_tree->ItemHasChildren(target) && m_tree->IsExpanded(target))
                target = m_tree->GetLastChild(target);
        } else {
            wxTreeItemId parent = m_tree->GetItemParent(selected);
            if (parent != m_root)
                target = parent;
        }
    }
    // The selection events run as for a click, so a page that fails its check still keeps the
    // selection.
    if (target.IsOk())
        m_tree->SelectItem(target);
    // The key counts as handled even at either end of the tree, where there is no target, so it
    // does not go on to the focused control.
    return true;
}
