/*
 * Lets the user edit a message's folder, identity, server, locale, encodings and header fields on
 * working copies. The constructor fills the choice lists and binds the events,
 * TransferDataToWindow shows the values, and StoreControls brings most of them back into m_props,
 * m_locale and m_format. Folder and persona changes go through m_props at once and can be refused,
 * so their handlers store the controls first and then show what changed. Header fields are edited
 * directly in m_fields, which m_props is built on, with a smaller dialog that asks for one name
 * and value.
 */
#include "compose/props/MsgPropsDlg.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "browser/FolderChoosers.h"
#include "compose/identity/IdentityChoices.h"
#include "compose/window/MsgWinLayout.h"
#include "compose/window/PasteDialogs.h"
#include "content/CharsetControls.h"
#include "content/FontMgr.h"
#include "content/LocaleControls.h"
#include "settings/Params.h"
#include "sessions/ui/SmtpServerChoice.h"
#include "shell/app/MapiMgr.h"
#include "shell/frame/Accelerators.h"
#include "ui/CommandIds.h"
#include "ui/controls/ListCtrl.h"
#include "ui/controls/NumEdit.h"
#include "ui/WxText.h"

#include <algorithm>
#include <strings.h>
#include <utility>


#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace msgpropsdlg {

constexpr uint32_t kLines = 10694;
constexpr uint32_t kLineRange = 10695;
constexpr uint32_t kAddTitle = 12510;
constexpr uint32_t kEditTitle = 12511;
// The page commands: show a page and focus its first control.
constexpr int kPageCommands[3] = {CM_PROPSFIELDSPAGE, CM_PROPSLOCALEPAGE, CM_PROPSENCODINGPAGE};
// Entry n of this array and of kPageCommands belongs to notebook page n, so OnPageCommand relies
// on all three having the same order.
constexpr int kPageFocus[3] = {MsgPropsDlg::ID_FIELDS, MsgPropsDlg::ID_LOCALE, MsgPropsDlg::ID_BINARY};
// The text encodings offered (7-bit is not): 8-bit, quoted-printable, base64.
const EnumItem kTextEncodings[] = {{1, 10687}, {2, 10689}, {3, 10688}};
// yEnc has to stay last, because the constructor leaves it out by passing a count of 2 instead of
// 3.
const EnumItem kBinaryEncodings[] = {{0, 10696}, {1, 10697}, {2, 10698}};
// The same bounds serve the number control, the value shown by ShowFormat and the value kept by
// StoreControls.
constexpr int32_t kMinSplit = 1024;
constexpr int32_t kMaxSplit = 2147483647;

bool LessNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

// Header names differing only in case are the same field, so name comparisons in the dialogs go
// without case.
bool ContainsNoCase(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
}

// The names a field list shows: every named field but the program's own, sorted.
std::vector<std::string> ListedNames(const MsgFields& fields, const std::vector<std::string>& leftOut)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < fields.Count(); ++i) {
        const std::string name = fields.NameAt(i);
        // Skips names in leftOut, names whose id carries flag 0x004, fields without a value, and
        // names already taken. The last test gives a field that occurs twice, or in two spellings,
        // a single row.
        if (name.empty() || ContainsNoCase(leftOut, name) || MsgField::HasFlags(MsgField::FindId(name), 0x004) ||
            fields.GetByName(name).empty() || ContainsNoCase(names, name))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
}

} // namespace msgpropsdlg

// Estimates how many lines a part of splitSize bytes holds, rounded down. For 1024 bytes, encoding
// 1 gives 1024 / 63 = 16 and encoding 0 gives 1024 / 78 = 13. Encoding 2 shows a range, 1024 / 258
// = 3 to 1024 / 130 = 7, with the longer line giving the lower count.
std::string SplitDescription(int binaryEncoding, long splitSize)
{
    using namespace msgpropsdlg;
    if (binaryEncoding == 1)
        return FormatMsg(kLines, int(splitSize / 63));
    if (binaryEncoding == 2)
        return FormatMsg(kLineRange, int(splitSize / 258), int(splitSize / 130));
    return FormatMsg(kLines, int(splitSize / 78));
}

// Unlike ListedNames, this keeps the program's own fields and compares exact spellings, so two
// spellings of a name are two entries. A field with an empty value does not count as in use.
std::set<std::string> FieldNamesOf(const MsgFields& fields)
{
    std::set<std::string> names;
    for (uint32_t i = 0; i < fields.Count(); ++i)
        if (std::string name = fields.NameAt(i); !name.empty() && !fields.GetByName(name).empty())
            names.insert(name);
    return names;
}

// ---- the properties dialog --------------------------------------------------------------

MsgPropsDlg::MsgPropsDlg(wxWindow* parent, bool mail, const MessageProps& props, uint32_t locale,
                         const OutgoingFormat& format, const std::vector<std::string>& fixedNames,
                         const std::vector<std::string>& shownNames, uint32_t pasteMask)
    : FDialog(parent, "DLG_MESSAGEPROPS", kHelpId), m_mail(mail), m_props(std::make_unique<MessageProps>(props, m_fields)),
      m_locale(locale), m_format(format), m_fixedNames(fixedNames), m_shownNames(shownNames), m_pasteMask(pasteMask),
      m_mapi(MapiMgrX::IsMapiEnabled())
{
    using namespace msgpropsdlg;
    // With MAPI on there is no server row: the choice shows 0, and StoreControls leaves
    // line.mailServer as it was.
    m_smtpRow = !m_mapi;
    if (const MsgLocale* folderLocale = m_props->GetProps().GetLocale())
        m_folderLocale = folderLocale->uid;
    m_list = FindControlOf<FListCtrl>(ID_FIELDS);
    FolderList::InitFromDialog(this, this, ID_FOLDER, m_props->GetLine().folder, false, false, false, false);
    MsgSentFolderList::InitFromDialog(this, this, ID_FILING, *m_props);
    InitPersonaChoice(this, ID_PERSONA, PersonaSlotOfKind(m_props->GetLine().kind), true);
    InitSigChoice(this, ID_SIGNATURE, true);
    SmtpServerChoice* servers = InitSmtpServerChoice(this, ID_SERVER, true, m_mapi);
    // The row is also disabled when there is no server to choose from.
    const bool serverRow = m_smtpRow && servers && servers->GetCount() > 0;
    EnableControl(ID_SERVER_LABEL, serverRow);
    EnableControl(ID_SERVER, serverRow);
    if (auto* locales = AttachLocaleComboBox(this, ID_LOCALE, nullptr, &m_props->GetProps()))
        locales->Fill();
    SetupCharsetComboBox(this, ID_CHARSET, m_locale, m_folderLocale, m_format.charset, m_format.autoCharset != 0);
    if (auto* text = FindControlOf<FChoice>(ID_TEXT_ENCODING))
        text->AppendEnumItems(kTextEncodings, std::size(kTextEncodings));
    if (auto* binary = FindControlOf<FChoice>(ID_BINARY)) {
        // Mail takes yEnc only where it is allowed.
        const bool yenc = !m_mail || GetParamBool(PRM_EMail_AllowYencFormat);
        binary->AppendEnumItems(kBinaryEncodings, yenc ? 3 : 2);
    }
    if (auto* size = FindControlOf<NumEdit>(ID_SPLIT_SIZE))
        size->Setup(true, kMinSplit, kMaxSplit, 10, 0);

    Bind(wxEVT_CHOICE, &MsgPropsDlg::OnFolder, this, ID_FOLDER);
    Bind(wxEVT_CHOICE, &MsgPropsDlg::OnPersona, this, ID_PERSONA);
    Bind(wxEVT_CHOICE, &MsgPropsDlg::OnLocale, this, ID_LOCALE);
    // The description depends on both the encoding and the size, so both controls lead to the same
    // handler.
    Bind(wxEVT_CHOICE, &MsgPropsDlg::OnSplitChange, this, ID_BINARY);
    Bind(wxEVT_TEXT, &MsgPropsDlg::OnSplitChange, this, ID_SPLIT_SIZE);
    for (int id : {ID_FOLDER_BROWSE, ID_FILING_BROWSE})
        Bind(wxEVT_BUTTON, &MsgPropsDlg::OnBrowse, this, id);
    for (int id : {ID_ADD, ID_EDIT, ID_REMOVE})
        Bind(wxEVT_BUTTON, &MsgPropsDlg::OnFieldButton, this, id);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &MsgPropsDlg::OnFieldActivated, this, ID_FIELDS);
    Bind(wxEVT_LIST_ITEM_SELECTED, &MsgPropsDlg::OnFieldSelected, this, ID_FIELDS);
    // Deselection is bound too, so the buttons also follow when a row loses its selection and no
    // other gains it.
    Bind(wxEVT_LIST_ITEM_DESELECTED, &MsgPropsDlg::OnFieldSelected, this, ID_FIELDS);
    Bind(FListDeleteKeyEvent, &MsgPropsDlg::OnFieldDelete, this, ID_FIELDS);
    Bind(wxEVT_CHECKBOX, &MsgPropsDlg::OnAllFields, this, ID_ALL_FIELDS);
    for (int id : {ID_EXPLICIT, ID_SPLIT})
        Bind(wxEVT_CHECKBOX, &MsgPropsDlg::OnEnabling, this, id);
    for (int id : kPageCommands)
        Bind(wxEVT_MENU, &MsgPropsDlg::OnPageCommand, this, id);
    LoadAcceleratorTable(this, kAccelerators);
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

// The unique_ptr needs MessageProps to be a complete type where the destructor is compiled, as it
// is here.
MsgPropsDlg::~MsgPropsDlg() = default;

// Takes the placement that OnHidden stored under the same parameter.
void MsgPropsDlg::PositionDialog()
{
    RestorePlacementFrom(PRM_View_MessagePropsPosition);
}

// Later steps read controls set by earlier ones, so the order counts. FillFieldList needs the "all
// fields" box, ShowLocaleEncoding needs the "explicit" box and the selected locale, and the split
// text and the enabling need what ShowFormat has set.
bool MsgPropsDlg::TransferDataToWindow()
{
    if (auto* notebook = FindControlOf<wxNotebook>(ID_NOTEBOOK)) {
        const int page = GetParamInt(PRM_Message_PropsPanel);
        // A stored page that is negative or beyond the last page falls back to the first: with
        // three pages, -1 and 3 both give 0.
        notebook->SetSelection(page >= 0 && size_t(page) < notebook->GetPageCount() ? size_t(page) : 0);
    }
    ShowPropsChoices();
    SetCheck(ID_ALL_FIELDS, GetParamBool(PRM_Message_PropsShowAllFields));
    FillFieldList();
    const std::string current = GetParamString(PRM_Message_PropsCurFields);
    // FillFieldList has already selected a row; the remembered name replaces that choice only if
    // it is still listed.
    if (m_list && m_list->GetItemCount() > 0 && !current.empty()) {
        const long row = m_list->FindItem(-1, AnsiToWx(current));
        if (row >= 0)
            m_list->SelectAndShowItem(row);
    }
    ShowFormat();
    // Locale 0 means none and is passed as an empty optional; StoreControls turns it back into 0.
    if (auto* locales = FindLocaleComboBox(this, ID_LOCALE))
        locales->Select(m_locale ? std::optional<uint32_t>(m_locale) : std::nullopt);
    ShowLocaleEncoding();
    UpdateSplitDescription();
    ApplyEnabling();
    UpdateFieldButtons();
    // Focus goes to the list only if its page is the one showing.
    if (auto* notebook = FindControlOf<wxNotebook>(ID_NOTEBOOK); notebook && notebook->GetSelection() == 0 && m_list)
        m_list->SetFocus();
    return true;
}

// The folder choice is not set here: the constructor fills it, and OnFolder puts the old folder
// back after a refusal.
void MsgPropsDlg::ShowPropsChoices()
{
    const MsgPropsLine& line = m_props->GetLine();
    if (auto* personas = FindControlOf<FChoice>(ID_PERSONA))
        personas->SelectItemData(ItemValue(line.personaId));
    if (auto* signatures = FindControlOf<FChoice>(ID_SIGNATURE))
        signatures->SelectItemData(ItemValue(line.signatureId));
    if (auto* servers = FindControlOf<FChoice>(ID_SERVER))
        servers->SelectItemData(ItemValue(m_smtpRow ? line.mailServer : 0));
    if (auto* filing = dynamic_cast<MsgSentFolderList*>(FindControl(ID_FILING)))
        filing->SetFromSetting(line.filingMode, line.filingFolder);
}

void MsgPropsDlg::ShowFormat()
{
    // The list has no entry 0, so a format without a text encoding shows as 1.
    if (auto* text = FindControlOf<FChoice>(ID_TEXT_ENCODING))
        text->SelectItemData(ItemValue(m_format.textEncoding ? m_format.textEncoding : 1));
    SetCheck(ID_EXPLICIT, m_format.explicitEncoding != 0);
    SetCheck(ID_MIME_HEADERS, m_format.mimeHeaders != 0);
    if (auto* binary = FindControlOf<FChoice>(ID_BINARY))
        binary->SelectItemData(ItemValue(m_format.binaryEncoding));
    SetCheck(ID_FILE_IN_SUBJECT, m_format.fileNameInSubject != 0);
    SetCheck(ID_SPLIT, m_format.split != 0);
    // A smaller size is raised to the minimum, so 0 shows as 1024.
    if (auto* size = FindControlOf<NumEdit>(ID_SPLIT_SIZE))
        size->SetNumber(long(std::max<uint32_t>(m_format.splitSize, msgpropsdlg::kMinSplit)));
    SetCheck(ID_SEPARATE_TEXT, m_format.separateText != 0);
    SetCheck(ID_DIGEST, m_format.digestMessages != 0);
}

// Shows the encoding that goes with the locale unless the user has set one explicitly, in which
// case the controls stay untouched. The locale comes from the combo box because m_locale changes
// only when the controls are stored or the folder changes; it serves here just when there is no
// combo box.
void MsgPropsDlg::ShowLocaleEncoding()
{
    if (GetCheck(ID_EXPLICIT))
        return;
    uint32_t locale = m_locale;
    if (auto* locales = FindLocaleComboBox(this, ID_LOCALE))
        locale = locales->GetSelectedLocale().value_or(0);
    // The locale's own encoding: quoted-printable and base64 stay as the locale gives
    // them (they are choices of the list).
    bool mime = false;
    const int32_t encoding =
        TheFontMgr().GetLocaleEncoding(locale, m_folderLocale, false, 0, m_mail, false, false, &mime);
    // Results outside 1 to 3 have no entry in the list and show as 1, so 0 and 4 both select the
    // first entry.
    if (auto* text = FindControlOf<FChoice>(ID_TEXT_ENCODING))
        text->SelectItemData(ItemValue(uint32_t(encoding >= 1 && encoding <= 3 ? encoding : 1)));
    SetCheck(ID_MIME_HEADERS, mime);
}

// Changes only whether controls can be used, not their values; StoreControls also reads the
// disabled ones.
void MsgPropsDlg::ApplyEnabling()
{
    const bool explicitEncoding = GetCheck(ID_EXPLICIT);
    for (int id : {ID_TEXT_LABEL, ID_TEXT_ENCODING, ID_MIME_HEADERS})
        EnableControl(id, explicitEncoding);
    const bool split = GetCheck(ID_SPLIT);
    for (int id : {ID_SPLIT_LABEL, ID_SPLIT_SIZE, ID_SPLIT_TEXT})
        EnableControl(id, split);
}

// Reads the controls rather than m_format, so the text follows typing before anything is stored.
void MsgPropsDlg::UpdateSplitDescription()
{
    long size = 0;
    if (auto* edit = FindControlOf<NumEdit>(ID_SPLIT_SIZE))
        size = edit->GetNumber();
    int binary = 0;
    if (auto* choice = FindControlOf<FChoice>(ID_BINARY))
        binary = int(uint32_t(choice->GetSelectedItemData()));
    SetControlTextLiteral(ID_SPLIT_TEXT, SplitDescription(binary, size));
}

// Folder and persona are left out on purpose: they change through OnFolderChanged and
// OnPersonaChanged, which can refuse and may alter other values. A choice or edit control that is
// not found leaves its stored value as it was.
void MsgPropsDlg::StoreControls()
{
    MsgPropsLine& line = m_props->GetLine();
    if (auto* signatures = FindControlOf<FChoice>(ID_SIGNATURE))
        line.signatureId = uint32_t(signatures->GetSelectedItemData());
    if (m_smtpRow)
        if (auto* servers = FindControlOf<FChoice>(ID_SERVER))
            line.mailServer = uint32_t(servers->GetSelectedItemData());
    if (auto* filing = dynamic_cast<MsgSentFolderList*>(FindControl(ID_FILING)))
        filing->StoreSetting(*m_props);
    if (auto* locales = FindLocaleComboBox(this, ID_LOCALE))
        m_locale = locales->GetSelectedLocale().value_or(0);
    if (auto* charset = FindCharsetComboBox(this, ID_CHARSET)) {
        const Charset* chosen = nullptr;
        bool keep = false;
        charset->GetSelection(chosen, keep);
        m_format.charset = chosen;
        m_format.autoCharset = keep ? 1 : 0;
    }
    m_format.explicitEncoding = GetCheck(ID_EXPLICIT) ? 1 : 0;
    if (auto* text = FindControlOf<FChoice>(ID_TEXT_ENCODING))
        m_format.textEncoding = uint32_t(text->GetSelectedItemData());
    m_format.mimeHeaders = GetCheck(ID_MIME_HEADERS) ? 1 : 0;
    if (auto* binary = FindControlOf<FChoice>(ID_BINARY))
        m_format.binaryEncoding = uint16_t(uint32_t(binary->GetSelectedItemData()));
    m_format.fileNameInSubject = GetCheck(ID_FILE_IN_SUBJECT) ? 1 : 0;
    m_format.split = GetCheck(ID_SPLIT) ? 1 : 0;
    // The text box can hold a number outside the bounds while it is being typed, so the value is
    // limited again here: 500 is stored as 1024.
    if (auto* size = FindControlOf<NumEdit>(ID_SPLIT_SIZE))
        m_format.splitSize = uint32_t(std::clamp<long>(size->GetNumber(), msgpropsdlg::kMinSplit, msgpropsdlg::kMaxSplit));
    m_format.separateText = GetCheck(ID_SEPARATE_TEXT) ? 1 : 0;
    m_format.digestMessages = GetCheck(ID_DIGEST) ? 1 : 0;
}

// Nothing here can refuse, so OK is never held back. The results stay in the dialog's members.
bool MsgPropsDlg::TransferDataFromWindow()
{
    StoreControls();
    return true;
}

// Stores how the dialog looked (page, box, selected row, placement), not the message's properties.
// The controls have to exist still, since the values are read from them.
void MsgPropsDlg::OnHidden()
{
    if (auto* notebook = FindControlOf<wxNotebook>(ID_NOTEBOOK))
        SetParamInt(PRM_Message_PropsPanel, notebook->GetSelection());
    SetParamBool(PRM_Message_PropsShowAllFields, GetCheck(ID_ALL_FIELDS));
    SetParamString(PRM_Message_PropsCurFields, SelectedName());
    StorePlacementIn(PRM_View_MessagePropsPosition);
}

void MsgPropsDlg::OnFolder(wxCommandEvent&)
{
    auto* folders = dynamic_cast<FolderList*>(FindControl(ID_FOLDER));
    if (!folders)
        return;
    // Edits not yet stored must reach m_props and m_format before the change. The controls are
    // filled again from those members afterwards, and the edits would be lost otherwise.
    StoreControls();
    bool localeChanged = false;
    if (!m_props->OnFolderChanged(folders->GetFolder(), m_locale, m_format, localeChanged, true)) {
        // Refused (cancelled in its question): the old folder again.
        folders->SetFolder(m_props->GetLine().folder);
        return;
    }
    // The new folder may bring other settings, so the controls are filled again. The locale list
    // is attached anew because it was tied to the previous folder's properties, and the charset
    // list comes after it because it depends on both locales.
    ShowPropsChoices();
    FillFieldList();
    ShowFormat();
    if (const MsgLocale* folderLocale = m_props->GetProps().GetLocale())
        m_folderLocale = folderLocale->uid;
    if (auto* locales = FindLocaleComboBox(this, ID_LOCALE)) {
        locales->Attach(nullptr, &m_props->GetProps());
        locales->Fill();
        locales->Select(m_locale ? std::optional<uint32_t>(m_locale) : std::nullopt);
    }
    SetupCharsetComboBox(this, ID_CHARSET, m_locale, m_folderLocale, m_format.charset, m_format.autoCharset != 0);
    UpdateSplitDescription();
    ApplyEnabling();
}

void MsgPropsDlg::OnPersona(wxCommandEvent&)
{
    auto* personas = FindControlOf<FChoice>(ID_PERSONA);
    if (!personas)
        return;
    // The signature and server are shown again from the line below, so a choice made just before
    // has to be stored first.
    StoreControls();
    if (!m_props->OnPersonaChanged(uint32_t(personas->GetSelectedItemData()), true)) {
        // After a refusal the line still holds the old persona, and the choice goes back to it.
        personas->SelectItemData(ItemValue(m_props->GetLine().personaId));
        return;
    }
    if (auto* signatures = FindControlOf<FChoice>(ID_SIGNATURE))
        signatures->SelectItemData(ItemValue(m_props->GetLine().signatureId));
    if (m_smtpRow)
        if (auto* servers = FindControlOf<FChoice>(ID_SERVER))
            servers->SelectItemData(ItemValue(m_props->GetLine().mailServer));
    FillFieldList();
}

void MsgPropsDlg::OnLocale(wxCommandEvent&)
{
    uint32_t locale = 0;
    if (auto* locales = FindLocaleComboBox(this, ID_LOCALE))
        locale = locales->GetSelectedLocale().value_or(0);
    // No charset is passed, so one chosen under the previous locale is not carried over. m_locale
    // itself stays as it is until StoreControls runs.
    SetupCharsetComboBox(this, ID_CHARSET, locale, m_folderLocale, nullptr, false);
    ShowLocaleEncoding();
}

void MsgPropsDlg::OnBrowse(wxCommandEvent& event)
{
    if (auto* list = dynamic_cast<FolderList*>(FindControl(event.GetId() == ID_FOLDER_BROWSE ? ID_FOLDER : ID_FILING)))
        list->Browse();
}

// Gives an empty string when there is no list or no selected row, which the callers treat as
// "nothing selected".
std::string MsgPropsDlg::SelectedName() const
{
    const long row = m_list ? m_list->GetFirstSelected() : -1;
    return row >= 0 ? m_list->GetCellText(row, 0) : std::string();
}

// The selected name is read before the rows go and looked up again afterwards, because its row
// number may have changed. If it is no longer listed, the first row is selected instead.
void MsgPropsDlg::FillFieldList()
{
    if (!m_list)
        return;
    const std::string selected = SelectedName();
    m_list->DeleteAllRows();
    // An empty list to leave out means that every field ListedNames accepts is shown. Being a
    // named constant, it lets the conditional below pick either vector without copying it.
    static const std::vector<std::string> none;
    const auto names = msgpropsdlg::ListedNames(m_fields, GetCheck(ID_ALL_FIELDS) ? none : m_shownNames);
    long row = 0;
    for (const std::string& name : names) {
        m_list->InsertItem(row, AnsiToWx(name));
        m_list->SetItem(row, 1, AnsiToWx(m_fields.GetByName(name)));
        ++row;
    }
    const long found = selected.empty() ? -1 : m_list->FindItem(-1, AnsiToWx(selected));
    if (row > 0)
        m_list->SelectAndShowItem(found >= 0 ? found : 0);
    UpdateFieldButtons();
}

// A fixed field can be edited but not removed, so only the Remove button looks at m_fixedNames.
void MsgPropsDlg::UpdateFieldButtons()
{
    const bool rows = m_list && m_list->GetItemCount() > 0;
    EnableControl(ID_EDIT, rows);
    EnableControl(ID_REMOVE, rows && !msgpropsdlg::ContainsNoCase(m_fixedNames, SelectedName()));
}

void MsgPropsDlg::AddField()
{
    // The empty entry puts the field dialog into its adding mode, with the other title and no
    // original name.
    MsgPropsAddEditFieldDlg dialog(this, m_fields, HeaderFieldEntry{}, FieldNamesOf(m_fields), m_pasteMask);
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    const HeaderFieldEntry& field = dialog.GetField();
    m_fields.SetByName(field.name, field.value, 2);
    // The new row goes to the end; it takes its sorted place when FillFieldList next runs.
    const long row = m_list ? m_list->GetItemCount() : 0;
    if (m_list) {
        m_list->InsertItem(row, AnsiToWx(field.name));
        m_list->SetItem(row, 1, AnsiToWx(field.value));
        m_list->SelectAndShowItem(row);
    }
    UpdateFieldButtons();
}

void MsgPropsDlg::EditField()
{
    if (!m_list || m_list->GetItemCount() == 0)
        return;
    // With nothing selected GetFirstSelected gives -1, and the first row is edited.
    const long row = std::max(0L, m_list->GetFirstSelected());
    HeaderFieldEntry entry;
    entry.name = m_list->GetCellText(row, 0);
    // The value is read from m_fields; the cell holds only a copy converted for display.
    entry.value = m_fields.GetByName(entry.name);
    MsgPropsAddEditFieldDlg dialog(this, m_fields, entry, FieldNamesOf(m_fields), m_pasteMask);
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    const HeaderFieldEntry& field = dialog.GetField();
    // The row is deleted and added again at the end, so an edited field moves to the bottom.
    // Changing "x-note" to "X-Note" is no renaming, and the field is then set without being
    // removed first.
    m_list->DeleteItem(row);
    // A field renamed goes under its new name only; a fixed field is never removed.
    if (strcasecmp(field.name.c_str(), entry.name.c_str()) != 0 &&
        !msgpropsdlg::ContainsNoCase(m_fixedNames, entry.name))
        m_fields.RemoveByName(entry.name);
    m_fields.SetByName(field.name, field.value, 2);
    const long added = m_list->GetItemCount();
    m_list->InsertItem(added, AnsiToWx(field.name));
    m_list->SetItem(added, 1, AnsiToWx(field.value));
    m_list->SelectAndShowItem(added);
    UpdateFieldButtons();
}

void MsgPropsDlg::RemoveField()
{
    const std::string name = SelectedName();
    // The Delete key leads here even while the Remove button is disabled, so its conditions are
    // tested again, along with a missing selection.
    if (!m_list || m_list->GetItemCount() == 0 || name.empty() || msgpropsdlg::ContainsNoCase(m_fixedNames, name)) {
        wxBell();
        return;
    }
    m_fields.RemoveByName(name);
    m_list->DeleteRow(m_list->GetFirstSelected());
    UpdateFieldButtons();
}

void MsgPropsDlg::OnFieldButton(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_ADD: AddField(); break;
    case ID_EDIT: EditField(); break;
    case ID_REMOVE: RemoveField(); break;
    }
}

void MsgPropsDlg::OnFieldActivated(wxListEvent&) { EditField(); }
void MsgPropsDlg::OnFieldSelected(wxListEvent&) { UpdateFieldButtons(); }
void MsgPropsDlg::OnFieldDelete(wxCommandEvent&) { RemoveField(); }
void MsgPropsDlg::OnAllFields(wxCommandEvent&) { FillFieldList(); }

void MsgPropsDlg::OnEnabling(wxCommandEvent& event)
{
    // Either box can change what is enabled, but only the explicit box affects the encoding. When
    // it was just ticked, ShowLocaleEncoding returns at once and keeps the values shown as a
    // starting point.
    ApplyEnabling();
    // Off again: the locale's own encoding shows.
    if (event.GetId() == ID_EXPLICIT)
        ShowLocaleEncoding();
}

void MsgPropsDlg::OnSplitChange(wxCommandEvent& event)
{
    UpdateSplitDescription();
    // Lets the event go on to other handlers, such as the control's own.
    event.Skip();
}

void MsgPropsDlg::OnPageCommand(wxCommandEvent& event)
{
    using namespace msgpropsdlg;
    for (int page = 0; page < 3; ++page)
        if (event.GetId() == kPageCommands[page]) {
            // The page is shown first, because a control on a hidden page cannot usefully take the
            // focus.
            if (auto* notebook = FindControlOf<wxNotebook>(ID_NOTEBOOK))
                notebook->SetSelection(size_t(page));
            FocusControl(kPageFocus[page]);
        }
}

// ---- the field dialog ------------------------------------------------------------------

MsgPropsAddEditFieldDlg::MsgPropsAddEditFieldDlg(wxWindow* parent, MsgFields& fields, const HeaderFieldEntry& field,
                                                 const std::set<std::string>& inUse, uint32_t pasteMask)
    : AddEditFieldDlg(parent, "DLG_MSGADDEDITFIELD", field.name.empty() ? msgpropsdlg::kAddTitle
                                                                         : msgpropsdlg::kEditTitle,
                      field.name.empty(), true, field, nullptr, inUse),
      m_fieldSet(fields), m_originalName(field.name), m_pasteMask(pasteMask)
{
    // Typing and picking from the drop-down list raise different events, so both are bound. Skip
    // passes them on to other handlers of the name box.
    Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        UpdatePasteButton();
        event.Skip();
    }, ID_NAME);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
        UpdatePasteButton();
        event.Skip();
    }, ID_NAME);
    Bind(wxEVT_BUTTON, &MsgPropsAddEditFieldDlg::OnPaste, this, ID_PASTE);
    // Sets the button for the name the dialog opens with, before any event has come.
    UpdatePasteButton();
}

// While editing, a field may keep its own name in any case: "X-Note" may become "x-note". Any
// other name is free only if the set holds no value for it; when adding there is no original name,
// so this test alone decides.
bool MsgPropsAddEditFieldDlg::IsNameAvailable(const std::string& name)
{
    if (!m_originalName.empty() && strcasecmp(name.c_str(), m_originalName.c_str()) == 0)
        return true;
    return m_fieldSet.GetByName(name).empty();
}

// Works from the text now in the name box, so the result follows each keystroke.
uint32_t MsgPropsAddEditFieldDlg::NameKinds() const
{
    return msgwin::FieldPasteKinds(MsgField::FindId(GetControlText(ID_NAME)));
}

void MsgPropsAddEditFieldDlg::UpdatePasteButton()
{
    // Both sides are bit sets, and one shared bit is enough: kinds 6 with mask 2 enable the
    // button, kinds 6 with mask 1 do not.
    EnableControl(ID_PASTE, (NameKinds() & m_pasteMask) != 0);
}

void MsgPropsAddEditFieldDlg::OnPaste(wxCommandEvent&)
{
    PasteMsgFieldsDlg dialog(this, m_fieldSet, NameKinds());
    if (dialog.RunModal() != wxID_OK)
        return;
    // The pasted text goes only into the value box; m_fields changes once the caller takes the
    // field after OK.
    if (auto* value = FindControlOf<wxTextCtrl>(ID_VALUE))
        dialog.InsertInto(*value);
}
