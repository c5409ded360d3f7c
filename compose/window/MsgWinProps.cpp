// The message's properties from its window: the properties dialog, and the list of
// the header fields that have no control of their own.
#include "browser/FolderChoosers.h"
#include "compose/identity/IdentityChoices.h"
#include "compose/props/MsgPropsDlg.h"
#include "compose/window/MsgEdit.h"
#include "compose/window/MsgWin.h"
#include "compose/window/MsgWinClient.h"
#include "compose/window/MsgWinSupport.h"
#include "content/FontMgr.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "store/OutgoingFormat.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/controls/ListCtrl.h"

#include <algorithm>
#include <strings.h>

#include <wx/utils.h>

namespace msgwinprops {

using namespace msgwin;

// Lets the user change message settings and header fields through the properties dialog and
// through add, edit and remove on the list of other fields. Before a dialog opens, the header
// controls are stored into the fields, so the dialog works on what the window shows; an accepted
// result goes back to the fields and controls and sets m_modified. Names in m_fixedNames, compared
// without regard to case, cannot be removed from the list. UpdateOtherFieldButtons runs after each
// change to keep the buttons in step with the list.
bool IsFixedName(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
}

// The composition's side of the attachments dialog.
class MyProxy : public MsgWinClientProxy {
public:
    explicit MyProxy(MsgWinClient& client) : m_client(client) {}
    void EditProperties(int32_t& binaryEncoding, uint32_t& locale) override
    {
        // The result is not looked at: both values are read from the composition afterwards, so
        // the caller gets the current ones after a cancel too.
        m_client.EditProperties();
        binaryEncoding = m_client.GetFormat().binaryEncoding;
        locale = m_client.GetMessage().GetLocaleId();
    }

private:
    MsgWinClient& m_client;
};

} // namespace msgwinprops

using namespace msgwin;

MsgWinClientProxy& MsgWinClient::GetProxy()
{
    // Made on first use and owned by the window; later calls return the same object.
    if (!m_proxy)
        m_proxy = std::make_unique<msgwinprops::MyProxy>(*this);
    return *m_proxy;
}

bool MsgWinClient::EditProperties()
{
    // The signature and filing choices live in their controls until now, so they are copied into
    // m_props before the dialog reads it.
    m_props->GetLine().signatureId = GetSelectedSignature();
    auto* filing = FindControlOf<MsgSentFolderList>(IDC_FOLDER);
    if (filing)
        filing->StoreSetting(*m_props);
    StoreHeaderControls();
    MsgPropsDlg dialog(this, m_layout.mail, *m_props, m_message.GetLocaleId(), *m_format, m_fixedNames, m_shownNames,
                       m_pasteMask);
    // A cancel leaves format, locale and m_modified alone, but the control values stored above
    // stay stored.
    if (dialog.RunModal() != wxID_OK)
        return false;
    m_modified = true;
    *m_props = dialog.GetProps();
    // The reverse of the steps before the dialog: the controls are set from the new properties.
    // Without this the next submit would write the old choices back over them.
    ReloadHeaders();
    if (m_personaChoice)
        m_personaChoice->SelectItemData(ItemValue(m_props->GetLine().personaId));
    if (filing)
        filing->SetFromSetting(m_props->FilingMode(), m_props->FilingFolder());
    if (m_sigChoice)
        m_sigChoice->SelectItemData(ItemValue(m_props->GetLine().signatureId));
    *m_format = dialog.GetFormat();
    if (dialog.GetLocale() != m_message.GetLocaleId()) {
        m_message.SetLocaleId(dialog.GetLocale());
        if (m_editor)
            m_editor->SetSpellLanguage(GetLocaleSpell(dialog.GetLocale(), 0));
        ApplyEditorSettings();
    }
    UpdateOtherFieldButtons();
    return true;
}

void MsgWinClient::AddOtherField()
{
    StoreHeaderControls();
    MsgPropsAddEditFieldDlg dialog(this, GetFields(), HeaderFieldEntry{}, FieldNamesOf(GetFields()), m_pasteMask);
    if (dialog.RunModal() != wxID_OK)
        return;
    const HeaderFieldEntry& field = dialog.GetField();
    GetFields().SetByName(field.name, field.value, 2);
    SetFieldControl(field.name, field.value);
    if (auto* list = FindControlOf<FListCtrl>(IDC_OTHER_FIELDS)) {
        // The item count is the index just past the last row, so the field is appended.
        const long row = list->GetItemCount();
        list->InsertItem(row, AnsiToWx(field.name));
        list->SetItem(row, 1, AnsiToWx(field.value));
        list->SelectAndShowItem(row);
    }
    m_modified = true;
    UpdateOtherFieldButtons();
}

void MsgWinClient::EditOtherField()
{
    auto* list = FindControlOf<FListCtrl>(IDC_OTHER_FIELDS);
    if (!list || list->GetItemCount() == 0)
        return;
    StoreHeaderControls();
    // With no row selected GetFirstSelected gives -1, and the first row is edited.
    const long row = std::max(0L, list->GetFirstSelected());
    HeaderFieldEntry entry;
    entry.name = list->GetCellText(row, 0);
    entry.value = GetFields().GetByName(entry.name);
    MsgPropsAddEditFieldDlg dialog(this, GetFields(), entry, FieldNamesOf(GetFields()), m_pasteMask);
    if (dialog.RunModal() != wxID_OK)
        return;
    const HeaderFieldEntry& field = dialog.GetField();
    // The row is deleted and appended again below, so an edited field moves to the end: row 1 of 4
    // comes back as row 3.
    list->DeleteItem(row);
    // A renamed field leaves its old name behind, unless that is a fixed one.
    if (strcasecmp(field.name.c_str(), entry.name.c_str()) != 0 && !msgwinprops::IsFixedName(m_fixedNames, entry.name))
        GetFields().RemoveByName(entry.name);
    GetFields().SetByName(field.name, field.value, 2);
    SetFieldControl(field.name, field.value);
    const long added = list->GetItemCount();
    list->InsertItem(added, AnsiToWx(field.name));
    list->SetItem(added, 1, AnsiToWx(field.value));
    list->SelectAndShowItem(added);
    m_modified = true;
    UpdateOtherFieldButtons();
}

void MsgWinClient::RemoveOtherField()
{
    auto* list = FindControlOf<FListCtrl>(IDC_OTHER_FIELDS);
    const long row = list ? list->GetFirstSelected() : -1;
    // No selection gives an empty name, so the test below answers it with the same bell as a fixed
    // field.
    const std::string name = row >= 0 ? list->GetCellText(row, 0) : std::string();
    if (name.empty() || msgwinprops::IsFixedName(m_fixedNames, name)) {
        wxBell();
        return;
    }
    // The focus leaves the button first, because UpdateOtherFieldButtons may disable it once the
    // row is gone.
    if (wxWindow::FindFocus() == FindControl(IDC_OTHER_REMOVE))
        list->SetFocus();
    GetFields().RemoveByName(name);
    list->DeleteRow(row);
    m_modified = true;
    UpdateOtherFieldButtons();
}

void MsgWinClient::UpdateOtherFieldButtons()
{
    auto* list = FindControlOf<FListCtrl>(IDC_OTHER_FIELDS);
    const bool rows = list && list->GetItemCount() > 0;
    const long row = rows ? list->GetFirstSelected() : -1;
    // Editing needs only a non-empty list, as EditOtherField falls back to the first row. Removing
    // needs a selected row whose name is not fixed.
    EnableControl(IDC_OTHER_EDIT, rows);
    EnableControl(IDC_OTHER_REMOVE,
                  rows && row >= 0 && !msgwinprops::IsFixedName(m_fixedNames, list->GetCellText(row, 0)));
}

void MsgWinClient::OnPropertiesCommand(wxCommandEvent&) { EditProperties(); }

void MsgWinClient::OnOtherFieldButton(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDC_OTHER_ADD: AddOtherField(); break;
    case IDC_OTHER_EDIT: EditOtherField(); break;
    case IDC_OTHER_REMOVE: RemoveOtherField(); break;
    }
}

void MsgWinClient::OnOtherFieldActivated(wxListEvent&) { EditOtherField(); }
void MsgWinClient::OnOtherFieldSelected(wxListEvent&) { UpdateOtherFieldButtons(); }
void MsgWinClient::OnOtherFieldDelete(wxCommandEvent&) { RemoveOtherField(); }
