/*
 * Lets the user settle the values on which several contacts differ and copies the outcome into the
 * merge record. Filling the window turns folder ids into names and gives each persona item its
 * number as client data; reading it back turns names into ids and the number into text, once
 * CheckFolderNames has let the folder line through. The folder button runs the folder helper on a
 * temporary contact and brings back only its line, so the record is not touched until the dialog's
 * data is transferred.
 */
#include "addressbook/windows/MergeContactsDialog.h"

#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/FolderHelper.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "settings/XmlTree.h"
#include "ui/WxText.h"

#include <cinttypes>
#include <cstdlib>
#include <libxml/tree.h>
#include <memory>
#include <set>
#include <wx/checkbox.h>
#include <wx/combobox.h>

namespace mergecontacts {

// The item of no persona.
constexpr uint32_t kNoPersonaText = 12410;

// Exactly one value, and that one is "true", "yes" or a number other than 0.
bool SingleTrueValue(const NoCaseStringSet& values)
{
    // The set ignores case, so TRUE and true count as one value. Contacts that disagree, or a set
    // with no value, give false and the box starts unticked.
    return values.size() == 1 && ParseBoolValue(values.begin()->c_str(), false);
}

// Text that does not begin with a number gives 0, the number the no-persona item carries.
uintptr_t PersonaNumber(const std::string& id) { return uintptr_t(strtoul(id.c_str(), nullptr, 10)); }

} // namespace mergecontacts

using namespace mergecontacts;

// An empty set ends like several values do, with an empty text, but without items. ChangeValue
// sends no text event, so filling a box looks like no edit by the user.
void FillComboFromValues(wxComboBox* combo, const NoCaseStringSet& values)
{
    if (!combo)
        return;
    combo->Clear();
    if (values.size() == 1) {
        combo->ChangeValue(AnsiToWx(*values.begin()));
        return;
    }
    for (const std::string& value : values)
        combo->Append(AnsiToWx(value));
    combo->ChangeValue(wxString());
}

MergeContactsDialog::MergeContactsDialog(const MergeValueMap& values, ContactMergeInfo& record, ZabMgr& book,
                                         wxWindow* parent)
    : FDialog(HELP_MERGE_CONTACTS), m_values(values), m_record(record), m_book(book)
{
    Load(parent, "DLG_MERGE_CONTACTS", HELP_MERGE_CONTACTS);
    Bind(wxEVT_BUTTON, &MergeContactsDialog::OnFolderHelper, this, ID_FOLDER_HELPER);
    Fit();
}

wxComboBox* MergeContactsDialog::GetBox(int id) const { return FindControlOf<wxComboBox>(id); }

bool MergeContactsDialog::TransferDataToWindow()
{
    const bool base = FDialog::TransferDataToWindow();
    IZoneMgr* zones = m_book.GetZoneMgr();
    FillComboFromValues(GetBox(ID_NAME), m_values.Get("fn"));

    // Each contact's folders by name, and the union of them all when it is a list of
    // its own.
    const NoCaseStringSet& folders = m_values.Get("folder");
    NoCaseStringSet named;
    // Contacts whose folder lists read the same, apart from case, share one item, because the
    // names go through a set.
    for (const std::string& value : folders)
        named.insert(ZoneIdsToNames(zones, value));
    FillComboFromValues(GetBox(ID_FOLDERS), named);
    std::set<std::string> all;
    // The lists 12*, 15 and 15, 20 give the set 12, 15, 20, which is offered as a further item
    // since no contact holds exactly that text. The star is cut off, as one folder would otherwise
    // count twice, so the union names no default. The ids sort as text, which puts 9 after 12.
    for (const std::string& value : folders)
        for (std::string id : CsvList(value, true, false)) {
            if (!id.empty() && id.back() == '*')
                id.pop_back();
            if (!id.empty())
                all.insert(id);
        }
    std::string joined;
    for (const std::string& id : all)
        joined += (joined.empty() ? "" : ", ") + id;
    if (!joined.empty() && folders.count(joined) == 0)
        if (wxComboBox* box = GetBox(ID_FOLDERS))
            box->Append(AnsiToWx(ZoneIdSetToNames(zones, all)));

    // The contacts' own personas first, then none, then every other persona.
    if (wxComboBox* box = GetBox(ID_PERSONA)) {
        box->Clear();
        IPersonaMgr* personas = m_book.GetPersonaMgr();
        const NoCaseStringSet& ids = m_values.Get("mempersonauid");
        for (const std::string& id : ids) {
            // The pointer is owned here and freed after each turn; an id that finds no persona
            // adds no item.
            std::unique_ptr<IPersonaInfo> persona(personas->GetPersona(id));
            // The client data is the persona's number stored in the pointer itself, not an
            // address, so it must not be dereferenced or freed.
            if (persona)
                box->Append(AnsiToWx(persona->GetName()), reinterpret_cast<void*>(PersonaNumber(persona->GetId())));
        }
        box->Append(AnsiToWx(Resources::GetString(kNoPersonaText)), reinterpret_cast<void*>(uintptr_t(0)));
        for (const Ptr<IPersonaInfo>& persona : personas->GetMailPersonas())
            if (persona && ids.count(persona->GetId()) == 0)
                box->Append(AnsiToWx(persona->GetName()), reinterpret_cast<void*>(PersonaNumber(persona->GetId())));
        // With a single id, item 0 is that persona, or the no-persona item if the id found none.
        // With several ids or none at all, nothing is selected and the user has to choose.
        if (ids.size() == 1 && box->GetCount() > 0)
            box->SetSelection(0);
    }

    SetCheck(ID_JUNK, SingleTrueValue(m_values.Get("junkdetect")));
    SetCheck(ID_IMAGES, SingleTrueValue(m_values.Get("imagedownload")));
    return base;
}

bool MergeContactsDialog::TransferDataFromWindow()
{
    const bool base = FDialog::TransferDataFromWindow();
    wxComboBox* folders = GetBox(ID_FOLDERS);
    const CheckedFolderLine checked =
        CheckFolderNames(m_book, this, folders ? WxToAnsi(folders->GetValue()) : std::string());
    if (checked.stop)
        return false;
    if (wxComboBox* name = GetBox(ID_NAME))
        m_record.fullName = WxToAnsi(name->GetValue());
    // The checked line is used instead of the box text, because names the user answered with No
    // are gone only from the former.
    m_record.folders = ZoneNamesToIds(m_book.GetZoneMgr(), checked.line);
    if (wxComboBox* persona = GetBox(ID_PERSONA)) {
        const int chosen = persona->GetSelection();
        // Without a selection personaId keeps the value it came with. Otherwise the number is
        // turned back into text: 42 becomes "42", and the no-persona item gives "0".
        if (chosen != wxNOT_FOUND)
            m_record.personaId = Format("%" PRIu64, uint64_t(reinterpret_cast<uintptr_t>(persona->GetClientData(unsigned(chosen)))));
    }
    m_record.junkDetect = GetCheck(ID_JUNK);
    m_record.imageDownload = GetCheck(ID_IMAGES);
    return base;
}

void MergeContactsDialog::OnFolderHelper(wxCommandEvent&)
{
    wxComboBox* folders = GetBox(ID_FOLDERS);
    if (!folders)
        return;
    const CheckedFolderLine checked = CheckFolderNames(m_book, this, WxToAnsi(folders->GetValue()));
    if (checked.stop)
        return;
    // The helper works on a contact of its own, filled from the checked folders.
    xmlNodePtr scratch = xmlNewNode(nullptr, BAD_CAST "contact");
    SetContactFolders(m_book.GetZoneMgr(), scratch, checked.line);
    const FolderHelperResult result = RunFolderHelper(scratch, m_book, this, "Folder Helper");
    // The node was never linked into a document, so it has to be freed here. The helper dialog
    // that used it has ended by now, and result.line is a string of its own that outlives the
    // node.
    xmlFreeNode(scratch);
    if (!result.cancelled)
        folders->ChangeValue(AnsiToWx(result.line));
}
