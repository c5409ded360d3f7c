/*
 * Lets the user edit message locales and fonts on two options pages that share one working copy of
 * the font manager. Each page shows the locale named by its own m_currentUid; the Locales page
 * gathers its controls into the copy in CheckData, while the Fonts page stores each change at
 * once. The live manager changes when the Locales page's SaveControls replaces its locales with
 * the copy's, which carries the per-locale fonts along; the Fonts page itself saves just the three
 * interface fonts. The add and rename dialogs work on the same copy.
 */
#include "content/LocalePages.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/EncodingControls.h"
#include "content/LocaleControls.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "ui/WxText.h"
#include "ui/XmlRegistrar.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlg.h"
#include "ui/options/OptionsDlg.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>

namespace localepages {

constexpr uint32_t kHeadingFormat = 10660;
constexpr uint32_t kDeleteQuestion = 11173;
constexpr uint32_t kNameTaken = 11174;

XmlRegistrar<LocaleListBox, FListBoxXmlHandler> g_listRegistrar("LocaleListBox");

// The Fonts row comes before the Locales row in the tree: its maker makes both pages
// and leaves the Locales page for its row. A tree without the Fonts row gets the
// Locales page alone.
const ConfigPageRegistrar g_rows[] = {
    {configrow::FONTS,
     [](ConfigPageContext& context) -> OptionsPanel* {
         // Both pages have to come from one call: a second call would give the other row its own
         // copy, and edits on one page would not reach the other.
         LocalePages pages = CreateLocalePages();
         context.pending[configrow::LOCALES] = pages.locales;
         return pages.fonts;
     }},
    {configrow::LOCALES,
     [](ConfigPageContext&) -> OptionsPanel* {
         LocalePages pages = CreateLocalePages();
         // The copy is held by shared pointers, so it outlives the deleted page for as long as the
         // Locales page needs it.
         delete pages.fonts;
         return pages.locales;
     }},
};

// The working copy's locale of the id (the fallback locale for none). The copy is
// never empty while a page shows it: deleting is refused at the last locale.
MsgLocale& EditableLocale(FontMgrX& copy, uint32_t uid)
{
    if (copy.Locales().empty())
        copy.AddLocale(Resources::GetString(10737), "enu", nullptr);
    // The const is cast away so that callers can write settings straight into the copy, which
    // CreateLocalePages makes as a non-const object.
    return const_cast<MsgLocale&>(copy.Find(uid, 0));
}

} // namespace localepages

// ---- LocaleListBox ----------------------------------------------------------------------

std::optional<uint32_t> LocaleListBox::GetSelectedUid() const
{
    const int row = GetSelection();
    if (row == wxNOT_FOUND)
        return std::nullopt;
    return uint32_t(GetItemDataAt(row));
}

void LocaleListBox::SelectUid(uint32_t uid)
{
    if (GetCount() == 0)
        return;
    for (int row = 0; row < int(GetCount()); ++row)
        if (GetItemDataAt(row) == ItemValue(uid)) {
            SetSelection(row);
            return;
        }
    // A uid that is no longer listed falls back to the first row, so a list with rows does not
    // stay without a selection.
    SetSelection(0);
}

void LocaleListBox::AddLocale(const MsgLocale& locale)
{
    SetSelection(AppendWithData(locale.name, ItemValue(locale.uid)));
}

void LocaleListBox::RenameSelected(const std::string& name)
{
    const int row = GetSelection();
    if (row == wxNOT_FOUND)
        return;
    // The uid has to be read before the row goes; the new row carries it on, so the locale keeps
    // its identity under the new name. The index may differ, which is why the selection follows
    // the one AppendWithData returns.
    const ItemValue uid = GetItemDataAt(row);
    Delete(unsigned(row));
    SetSelection(AppendWithData(name, uid));
}

LocaleListBox* FindLocaleListBox(wxWindow* window, int id)
{
    return window ? dynamic_cast<LocaleListBox*>(window->FindWindow(id)) : nullptr;
}

void FontMgrX::FillListBox(LocaleListBox& list) const
{
    // Rows are only appended; a caller that refills a list clears it first, as UpdateControls
    // does.
    for (const MsgLocale& locale : m_locales)
        list.AppendWithData(locale.name, ItemValue(locale.uid));
}

// ---- LocalesConfigPanel ---------------------------------------------------------------

LocalesConfigPanel::LocalesConfigPanel(std::shared_ptr<FontMgrX> copy, uint32_t currentUid)
    : OptionsPanel("DLG_CONFIG_LOCALES", PAGE_ID, PAGE_ID, 0), m_copy(std::move(copy)), m_currentUid(currentUid)
{
    Bind(wxEVT_LISTBOX, &LocalesConfigPanel::OnSelect, this, ID_LIST);
    Bind(wxEVT_BUTTON, &LocalesConfigPanel::OnAdd, this, ID_ADD);
    Bind(wxEVT_BUTTON, &LocalesConfigPanel::OnRename, this, ID_RENAME);
    Bind(wxEVT_BUTTON, &LocalesConfigPanel::OnDelete, this, ID_DELETE);
    // Bound without an id, this and the checkbox handler below serve all choices and checkboxes of
    // the page.
    Bind(wxEVT_CHOICE, &LocalesConfigPanel::OnChoice, this);
    Bind(wxEVT_CHECKBOX, &LocalesConfigPanel::OnChanged, this);
}

LocalesConfigPanel::~LocalesConfigPanel() = default;

MsgLocale& LocalesConfigPanel::Current() { return localepages::EditableLocale(*m_copy, m_currentUid); }

void LocalesConfigPanel::OnWindowCreated()
{
    m_charsets = std::make_unique<LocaleCharsetControls>();
    // When the charset controls can't be set up the pointer is dropped, and the code that uses
    // m_charsets tests it for null, leaving the locale's charset as stored.
    if (!m_charsets->Create(GetWindow(), ID_LOCAL_CHARSET, ID_NEWS_LIST, ID_MAIL_LIST, ID_MESSAGE_CHARSET))
        m_charsets.reset();
    SetupEncodingComboBox(GetWindow(), ID_USENET_ENCODING, 0);
    SetupEncodingComboBox(GetWindow(), ID_EMAIL_ENCODING, 0);
}

void LocalesConfigPanel::OnClosing() { m_charsets.reset(); }

void LocalesConfigPanel::SaveControls()
{
    // This publishes the copy as it stands and reads no control; what the user entered must
    // already have been put there by CheckData.
    TheFontMgr().ReplaceLocales(*m_copy);
    MarkParamModified(PRM_Notify_MessageLocales);
}

void LocalesConfigPanel::UpdateControls()
{
    LocaleListBox* list = GetList();
    if (!list)
        return;
    // While m_showing is set, the handlers ignore events, so filling the controls neither stores
    // settings nor marks the page modified. It is a plain flag, not a counter: ShowLocale clears
    // it when done, so it can't protect anything after a call to that method.
    m_showing = true;
    list->Clear();
    m_copy->FillListBox(*list);
    list->SelectUid(m_currentUid);
    if (list->GetSelection() != wxNOT_FOUND)
        list->EnsureVisible(list->GetSelection());
    m_showing = false;
    ShowLocale();
}

void LocalesConfigPanel::FillSpellChoice()
{
    auto* choice = FindControlOf<FChoice>(ID_SPELL);
    if (!choice)
        return;
    choice->Clear();
    m_spellCodes.clear();
    for (const auto& [display, code] : InstalledSpellLanguages()) {
        m_spellCodes.push_back(code);
        // A row's value is the position of its code in m_spellCodes plus one, because the code is
        // pushed before the size is taken: three languages get 1, 2 and 3. That leaves 0 free to
        // mean no language.
        choice->AppendWithData(display, ItemValue(m_spellCodes.size()));
    }
    choice->AppendNoneItem();
}

void LocalesConfigPanel::SelectSpell(const std::string& code)
{
    auto* choice = FindControlOf<FChoice>(ID_SPELL);
    if (!choice)
        return;
    // Refilling each time removes a row that was added below for another locale's uninstalled
    // language.
    FillSpellChoice();
    if (code.empty()) {
        choice->SelectItemData(0);
        return;
    }
    for (size_t i = 0; i < m_spellCodes.size(); ++i)
        if (StrICmp(m_spellCodes[i].c_str(), code.c_str()) == 0) {
            choice->SelectItemData(ItemValue(i + 1));
            return;
        }
    // A language without its dictionary here keeps its code: the locale loses
    // nothing by being shown.
    m_spellCodes.push_back(code);
    // The new row goes in front of the last one, the none item. With three installed languages
    // there are four rows; the added code gets value 4 and lands at index 3, pushing the none item
    // to 4.
    choice->Insert(AnsiToWx(code), choice->GetCount() - 1, reinterpret_cast<void*>(ItemValue(m_spellCodes.size())));
    choice->SelectItemData(ItemValue(m_spellCodes.size()));
}

std::string LocalesConfigPanel::ChosenSpell() const
{
    auto* choice = FindControlOf<FChoice>(ID_SPELL);
    const ItemValue value = choice ? choice->GetSelectedItemData() : 0;
    // Value 0 and values past the list give an empty code; otherwise the one added in
    // FillSpellChoice is taken off again, so value 1 reads element 0.
    return value >= 1 && value <= m_spellCodes.size() ? m_spellCodes[value - 1] : std::string();
}

void LocalesConfigPanel::ShowLocale()
{
    LocaleListBox* list = GetList();
    if (!list)
        return;
    m_showing = true;
    EnableControl(ID_DELETE, m_copy->Locales().size() > 1);
    // With no row selected, the lookup uses 0 and shows the locale Find falls back to.
    // m_currentUid then takes the uid of the locale really shown, since CheckData stores the
    // controls under it.
    const MsgLocale& locale = m_copy->Find(list->GetSelectedUid().value_or(0), 0);
    m_currentUid = locale.uid;
    SetControlTextLiteral(ID_HEADING, FormatMsg(localepages::kHeadingFormat, locale.name.c_str()));
    if (m_charsets)
        m_charsets->Load(locale.charset);
    if (auto* usenet = FindControlOf<EncodingComboBox>(ID_USENET_ENCODING))
        usenet->SelectEnum(EncodingMgr::CTE(locale.usenetEncoding));
    if (auto* email = FindControlOf<EncodingComboBox>(ID_EMAIL_ENCODING))
        email->SelectEnum(EncodingMgr::CTE(locale.emailEncoding));
    SetCheck(ID_EMAIL_MIME_HEADERS, locale.emailMimeHeaders);
    SetCheck(ID_USENET_MIME_HEADERS, locale.usenetMimeHeaders);
    SelectSpell(locale.spell);
    m_showing = false;
}

bool LocalesConfigPanel::CheckData()
{
    if (!GetWindow() || !GetList())
        return true;
    // The target is the locale last shown, not the one selected in the list; the two differ while
    // a selection change is being handled.
    MsgLocale& locale = Current();
    if (m_charsets)
        locale.charset = m_charsets->Save();
    if (auto* usenet = FindControlOf<EncodingComboBox>(ID_USENET_ENCODING))
        locale.usenetEncoding = int32_t(usenet->GetSelectedEnum());
    if (auto* email = FindControlOf<EncodingComboBox>(ID_EMAIL_ENCODING))
        locale.emailEncoding = int32_t(email->GetSelectedEnum());
    locale.emailMimeHeaders = GetCheck(ID_EMAIL_MIME_HEADERS);
    locale.usenetMimeHeaders = GetCheck(ID_USENET_MIME_HEADERS);
    locale.spell = ChosenSpell();
    return true;
}

void LocalesConfigPanel::AddLocale()
{
    LocaleListBox* list = GetList();
    if (!list)
        return;
    // Pending edits are stored first because the dialog may use this locale as its template, and
    // because ShowLocale reloads the controls from the copy afterwards.
    CheckData();
    AddLocaleDlg dialog(GetDialog(), *m_copy, list->GetSelectedUid().value_or(m_currentUid));
    if (dialog.RunModal() != ID_RESULT_OK || !dialog.GetAdded())
        return;
    m_showing = true;
    list->AddLocale(*dialog.GetAdded());
    m_showing = false;
    // The new row is selected by now, so this makes the added locale the current one.
    ShowLocale();
    SetModified();
}

void LocalesConfigPanel::RenameSelected()
{
    LocaleListBox* list = GetList();
    if (!list || !list->GetSelectedUid())
        return;
    // The controls are not stored first: the locale shows its stored settings again.
    RenameLocaleDlg dialog(GetDialog(), *m_copy, list->GetItemText(list->GetSelection()));
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    m_showing = true;
    list->RenameSelected(dialog.GetLocaleName());
    m_showing = false;
    // The uid is unchanged, so the same locale is shown again, now with its new name in the
    // heading.
    ShowLocale();
    SetModified();
}

void LocalesConfigPanel::DeleteSelected()
{
    LocaleListBox* list = GetList();
    const int row = list ? list->GetSelection() : wxNOT_FOUND;
    if (row == wxNOT_FOUND || m_copy->Locales().size() < 2)
        return;
    // The name is taken from the row while it still exists; it serves both the question and the
    // removal.
    const std::string name = list->GetItemText(row);
    if (!AskConfirm(FormatMsg(localepages::kDeleteQuestion, name.c_str()), GetWindow()))
        return;
    m_copy->RemoveLocale(name);
    m_showing = true;
    list->Delete(unsigned(row));
    // Nothing is selected after a deletion, so ShowLocale moves on to the fallback locale.
    // CheckData must not run in between: m_currentUid still names the removed locale, and the
    // lookup would put its settings into another one.
    list->SetSelection(wxNOT_FOUND);
    m_showing = false;
    ShowLocale();
    SetModified();
}

void LocalesConfigPanel::OnSelect(wxCommandEvent&)
{
    if (m_showing)
        return;
    // The list already has its new selection here, while m_currentUid still names the old locale.
    // If 3 was shown and 5 is clicked, CheckData stores the controls into 3 and ShowLocale then
    // loads 5; the reverse order would lose the edits to 3.
    CheckData();
    ShowLocale();
}

void LocalesConfigPanel::OnAdd(wxCommandEvent&) { AddLocale(); }

void LocalesConfigPanel::OnRename(wxCommandEvent&) { RenameSelected(); }

void LocalesConfigPanel::OnDelete(wxCommandEvent&) { DeleteSelected(); }

void LocalesConfigPanel::OnChoice(wxCommandEvent& event)
{
    // A new local charset offers its own lists for news and mail and its charsets
    // for unlabelled messages.
    if (event.GetId() == ID_LOCAL_CHARSET && m_charsets && !m_showing)
        m_charsets->Refill();
    OnChanged(event);
}

void LocalesConfigPanel::OnChanged(wxCommandEvent&)
{
    if (!m_showing)
        SetModified();
}

// ---- FontsConfigPanel -----------------------------------------------------------------

const FontsConfigPanel::FontRow FontsConfigPanel::kRows[kFontCount] = {
    {10367, ID_LIST_FONT, ID_LIST_TEXT},         {10368, ID_SUBJECT_FONT, ID_SUBJECT_TEXT},
    {10365, ID_VARIABLE_FONT, ID_VARIABLE_TEXT}, {10366, ID_FIXED_FONT, ID_FIXED_TEXT},
    {10369, ID_PRINTER_FONT, ID_PRINTER_TEXT},   {10364, ID_NORMAL_FONT, ID_NORMAL_TEXT},
    {11631, ID_HEADER_FONT, ID_HEADER_TEXT},     {11632, ID_STATUSBAR_FONT, ID_STATUSBAR_TEXT},
};

namespace localepages {
// The order must match the last three entries of kRows and the kinds GetUiFontSpec takes: row 5 is
// entry 0, row 6 entry 1 and row 7 entry 2.
constexpr ParamId kUiFontParams[3] = {PRM_Browser_NormalFont, PRM_View_HeaderFont, PRM_View_StatusBarFont};
// Rows 0 to 4 are fonts of the shown locale and index its fonts directly; the rows from here on
// are interface fonts, which are the same for all locales.
constexpr int kLocaleFonts = 5;
} // namespace localepages

FontsConfigPanel::FontsConfigPanel(std::shared_ptr<FontMgrX> copy, uint32_t currentUid)
    : OptionsPanel("DLG_CONFIG_FONTS", PAGE_ID, PAGE_ID, 0), m_copy(std::move(copy)), m_currentUid(currentUid)
{
    Bind(wxEVT_CHOICE, &FontsConfigPanel::OnLocaleChosen, this, ID_LOCALE);
    for (const FontRow& row : kRows)
        Bind(wxEVT_BUTTON, &FontsConfigPanel::OnFontButton, this, row.button);
    for (int id : {ID_LIST_USES_VARIABLE, ID_SUBJECT_USES_LIST, ID_HEADER_USES_VARIABLE})
        Bind(wxEVT_CHECKBOX, &FontsConfigPanel::OnSwitch, this, id);
}

MsgLocale& FontsConfigPanel::Shown() { return localepages::EditableLocale(*m_copy, m_currentUid); }

void FontsConfigPanel::OnWindowCreated() { m_choice = FindLocaleComboBox(GetWindow(), ID_LOCALE); }

void FontsConfigPanel::LoadControls()
{
    // Only the interface fonts need loading; the locales' fonts are already in the working copy.
    for (int kind = 0; kind < 3; ++kind)
        m_uiFonts[kind] = GetUiFontSpec(kind);
}

void FontsConfigPanel::SaveControls()
{
    for (int kind = 0; kind < 3; ++kind)
        SetParamString(localepages::kUiFontParams[kind], m_uiFonts[kind].ToString());
    MarkParamModified(PRM_Notify_Fonts);
}

void FontsConfigPanel::UpdateControls()
{
    if (!m_choice)
        return;
    // No folder properties are passed, so the choice has no default row and each row is a real
    // locale.
    m_choice->Attach(m_copy.get(), nullptr);
    // If the other page deleted this locale, Select and ShowLocale still agree on its replacement,
    // as both look the uid up with the fallback 0.
    m_choice->Select(m_currentUid);
    ShowLocale();
}

bool FontsConfigPanel::CheckData()
{
    // Fonts and switches are stored when they change, so only the chosen locale is left to pick up
    // here.
    if (m_choice && GetWindow())
        if (std::optional<uint32_t> chosen = m_choice->GetSelectedLocale())
            m_currentUid = *chosen;
    return true;
}

FontSpec FontsConfigPanel::GetFont(int index) const
{
    // Row 6, for example, reads m_uiFonts[1]. An index outside the table gives a default FontSpec.
    if (index >= localepages::kLocaleFonts && index < kFontCount)
        return m_uiFonts[index - localepages::kLocaleFonts];
    if (index < 0 || index >= localepages::kLocaleFonts)
        return FontSpec();
    return m_copy->Find(m_currentUid, 0).GetFont(index);
}

void FontsConfigPanel::ShowLocale()
{
    if (!GetWindow())
        return;
    for (int index = 0; index < kFontCount; ++index)
        SetControlTextLiteral(kRows[index].text, GetFont(index).Describe());
    const MsgLocale& locale = m_copy->Find(m_currentUid, 0);
    SetCheck(ID_LIST_USES_VARIABLE, locale.listUseVariable);
    // A list or subject font that is taken from another font can't be changed here, so its button
    // and text are disabled. The header switch has no such controls to disable.
    EnableControl(ID_LIST_FONT, !locale.listUseVariable);
    EnableControl(ID_LIST_TEXT, !locale.listUseVariable);
    SetCheck(ID_SUBJECT_USES_LIST, locale.subjectUseList);
    EnableControl(ID_SUBJECT_FONT, !locale.subjectUseList);
    EnableControl(ID_SUBJECT_TEXT, !locale.subjectUseList);
    SetCheck(ID_HEADER_USES_VARIABLE, locale.headerUseVariable);
}

void FontsConfigPanel::StoreFont(int index, const FontSpec& font)
{
    if (index >= localepages::kLocaleFonts && index < kFontCount)
        m_uiFonts[index - localepages::kLocaleFonts] = font;
    else if (index >= 0 && index < localepages::kLocaleFonts)
        Shown().fonts[index] = font;
    else
        return;
    // An index outside the table has returned above, so the page is marked modified only when a
    // font was stored.
    SetModified();
    ShowLocale();
}

bool FontsConfigPanel::ChangeFont(int index)
{
    if (index < 0 || index >= kFontCount)
        return false;
    FontSpec spec = GetFont(index);
    FontMgrFontDlg dialog(*this, index, spec);
    // Cancelling stores nothing more, but a font already applied from the open dialog stays in
    // place, because Apply goes through StoreFont itself.
    if (dialog.RunModal() != ID_RESULT_OK)
        return false;
    StoreFont(index, spec);
    return true;
}

void FontsConfigPanel::OnLocaleChosen(wxCommandEvent&)
{
    if (!m_choice)
        return;
    // m_currentUid can simply move on: this page has no unsaved control contents that belong to
    // the previous locale.
    m_currentUid = m_copy->Find(m_choice->GetSelectedLocale().value_or(0), 0).uid;
    ShowLocale();
}

void FontsConfigPanel::OnFontButton(wxCommandEvent& event)
{
    for (int index = 0; index < kFontCount; ++index)
        if (kRows[index].button == event.GetId()) {
            ChangeFont(index);
            return;
        }
}

void FontsConfigPanel::OnSwitch(wxCommandEvent& event)
{
    MsgLocale& locale = Shown();
    const bool on = GetCheck(event.GetId());
    if (event.GetId() == ID_LIST_USES_VARIABLE)
        locale.listUseVariable = on;
    else if (event.GetId() == ID_SUBJECT_USES_LIST)
        locale.subjectUseList = on;
    else
        locale.headerUseVariable = on;
    // The list and subject switches enable or disable font controls and need a redisplay; the
    // header switch changes nothing else that ShowLocale enables.
    if (event.GetId() != ID_HEADER_USES_VARIABLE)
        ShowLocale();
    SetModified();
}

// ---- FontMgrFontDlg -----------------------------------------------------------------

FontMgrFontDlg::FontMgrFontDlg(FontsConfigPanel& page, int index, FontSpec& spec)
    : FFontDialog(page.GetDialog(), FontsConfigPanel::kRows[index].label, int(FontsConfigPanel::kRows[index].label),
                  true, spec),
      m_page(page), m_index(index)
{
}

void FontMgrFontDlg::Apply(FontSpec& spec)
{
    // The font has to be stored before the options dialog is applied, or applying would work with
    // the previous one.
    m_page.StoreFont(m_index, spec);
    m_page.ApplyDialog();
}

// ---- AddLocaleDlg ---------------------------------------------------------------------

AddLocaleDlg::AddLocaleDlg(wxWindow* parent, FontMgrX& manager, uint32_t templateUid)
    : NameDlg(parent, "DLG_ADDLOCALE", HELP_ID, ID_NAME, kMaxLocaleNameLength, std::string(), 0,
              localepages::kNameTaken),
      m_manager(manager)
{
    if (LocaleComboBox* choice = AttachLocaleComboBox(this, ID_TEMPLATE, &m_manager, nullptr))
        choice->Select(templateUid);
}

bool AddLocaleDlg::TakeName(const std::string& name)
{
    auto* choice = FindLocaleComboBox(this, ID_TEMPLATE);
    // The template is held by value, so adding a locale to the list it came from can't affect it.
    // With no locale to copy from, AddLocale gets null instead.
    const MsgLocale templ = m_manager.Find(choice ? choice->GetSelectedLocale().value_or(0) : 0, 0);
    MsgLocale* added = m_manager.AddLocale(name, nullptr, m_manager.Locales().empty() ? nullptr : &templ);
    if (!added)
        return false;
    // The uid is kept rather than the pointer, and GetAdded looks the locale up again, so later
    // changes to the list leave no stale address behind.
    m_added = added->uid;
    return true;
}

const MsgLocale* AddLocaleDlg::GetAdded() const
{
    for (const MsgLocale& locale : m_manager.Locales())
        if (m_added && locale.uid == m_added)
            return &locale;
    return nullptr;
}

// ---- RenameLocaleDlg ------------------------------------------------------------------

RenameLocaleDlg::RenameLocaleDlg(wxWindow* parent, FontMgrX& manager, const std::string& name)
    : NameDlg(parent, "DLG_RENAMELOCALE", HELP_ID, ID_NAME, kMaxLocaleNameLength, name, ID_OLD_NAME,
              localepages::kNameTaken),
      m_manager(manager), m_name(name)
{
}

bool RenameLocaleDlg::TakeName(const std::string& name)
{
    if (!m_manager.RenameLocale(m_name, name))
        return false;
    // The accepted name becomes the old name for the next call; without this, a second rename from
    // the same dialog would look for a name that is gone.
    m_name = name;
    return true;
}

// ---- the pages together ---------------------------------------------------------------

LocalePages CreateLocalePages()
{
    auto copy = std::make_shared<FontMgrX>(TheFontMgr());
    // Both pages start at the locale Find gives for the default id, so the uid they hold belongs
    // to the copy even when that id has no locale of its own.
    const uint32_t current = copy->Find(GetDefaultLocaleId(), 0).uid;
    return {new LocalesConfigPanel(copy, current), new FontsConfigPanel(copy, current)};
}
