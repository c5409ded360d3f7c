/*
 * Supplies the rows of three choice controls and registers their classes so that layouts can
 * create them by name. EncodingMgr picks a table by variant or by use for e-mail; the Setup
 * functions append it to a dialog's child control, while MsgFmtComboBox fills itself and swaps its
 * rows later.
 */
#include "content/EncodingControls.h"

#include "settings/Params.h"
#include "ui/controls/Controls.h"

#include <wx/window.h>

namespace encodingcontrols {

// The first number is the CTE value, a row index of kCteRows in EncodingMgr.cpp: 1 is 8bit, 2
// quoted-printable, 3 base64.
const EnumItem kEncodings[] = {{1, 10687}, {2, 10689}, {3, 10688}};
const EnumItem kBase64Only[] = {{3, 10688}};
const EnumItem kDispositions[] = {{0, 10691}, {1, 10690}, {2, 10692}};
const EnumItem kNotInline[] = {{0, 10691}, {2, 10692}};
// yEnc must stay last, because MsgFmtItems withholds it by shortening the count to 2.
const EnumItem kFormats[] = {{0, 10696}, {1, 10697}, {2, 10698}};

XmlRegistrar<EncodingComboBox, FChoiceXmlHandler> g_encodingRegistrar("EncodingComboBox");
XmlRegistrar<MsgFmtComboBox, FChoiceXmlHandler> g_msgFmtRegistrar("MsgFmtComboBox");
XmlRegistrar<DispositionComboBox, FChoiceXmlHandler> g_dispositionRegistrar("DispositionComboBox");

template <class T>
T* FindChild(wxWindow* window, int id)
{
    // A missing window, a missing child and a child of another class all give null, so the Setup
    // functions then do nothing.
    return window ? dynamic_cast<T*>(window->FindWindow(id)) : nullptr;
}

} // namespace encodingcontrols

EnumItemTable EncodingMgr::EncodingItems(int variant)
{
    return variant == 1 ? MakeEnumTable(encodingcontrols::kBase64Only) : MakeEnumTable(encodingcontrols::kEncodings);
}

EnumItemTable EncodingMgr::DispositionItems(int variant)
{
    return variant == 0 ? MakeEnumTable(encodingcontrols::kDispositions) : MakeEnumTable(encodingcontrols::kNotInline);
}

EnumItemTable EncodingMgr::MsgFmtItems(bool forEmail)
{
    EnumItemTable table = MakeEnumTable(encodingcontrols::kFormats);
    if (forEmail && GetParamInt(PRM_EMail_AllowYencFormat) == 0)
        table.count = 2;
    return table;
}

MsgFmtComboBox::MsgFmtComboBox() : EnumChoice<EncodingMgr::MSGFMT>(EncodingMgr::MsgFmtItems(false)) {}

void MsgFmtComboBox::SetForEmail(bool forEmail)
{
    // Read before the rows are replaced; no selection counts as 0, MIME. With yEnc (2) selected
    // and no longer offered, FindItemData finds no row and the first one is selected.
    const ItemValue selected = GetSelection() >= 0 ? GetSelectedItemData() : ItemValue(0);
    const EnumItemTable table = EncodingMgr::MsgFmtItems(forEmail);
    ReplaceEnumItems(table.items, table.count);
    const int index = FindItemData(selected);
    SetSelection(index >= 0 ? index : 0);
}

void SetupEncodingComboBox(wxWindow* window, int id, int variant)
{
    if (auto* box = encodingcontrols::FindChild<EncodingComboBox>(window, id))
        box->AppendEnumTable(EncodingMgr::EncodingItems(variant));
}

void SetupDispositionComboBox(wxWindow* window, int id, int variant)
{
    if (auto* box = encodingcontrols::FindChild<DispositionComboBox>(window, id))
        box->AppendEnumTable(EncodingMgr::DispositionItems(variant));
}
