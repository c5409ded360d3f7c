#include "filters/PasteModes.h"

#include "base/Address.h"
#include "base/UiStrings.h"
#include "ui/XmlRegistrar.h"
#include "ui/controls/Controls.h"

#include <cstdio>
#include <iterator>
#include <wx/window.h>

namespace pastemodes {

// In the order the choice lists them; the domain row is left out for fields that are
// no address.
const EnumItem kModes[] = {
    {MsgFilter::PASTE_WHOLE, 11033},
    {MsgFilter::PASTE_ADDRESS, 11032},
    {MsgFilter::PASTE_DOMAIN, 11034},
    {MsgFilter::PASTE_NAME, 11031},
};
const EnumItem kModesWithoutDomain[] = {
    {MsgFilter::PASTE_WHOLE, 11033},
    {MsgFilter::PASTE_ADDRESS, 11032},
    {MsgFilter::PASTE_NAME, 11031},
};

// The rows come from SetPasteModes, not from a table of the layout.
XmlRegistrar<PasteModeComboBox, FChoiceXmlHandler> g_registrar("PasteModeComboBox");

} // namespace pastemodes

void PasteModeComboBox::SetModes(bool offerDomain)
{
    Clear();
    if (offerDomain)
        AppendEnumItems(pastemodes::kModes, std::size(pastemodes::kModes));
    else
        AppendEnumItems(pastemodes::kModesWithoutDomain, std::size(pastemodes::kModesWithoutDomain));
    InvalidateBestSize();
    SetSize(GetBestSize());
}

void SetPasteModes(wxWindow* window, int id, bool offerDomain)
{
    if (auto* choice = dynamic_cast<PasteModeComboBox*>(window ? window->FindWindow(id) : nullptr))
        choice->SetModes(offerDomain);
}

std::string PasteModeName(int mode)
{
    for (const EnumItem& item : pastemodes::kModes)
        if (int(item.value) == mode)
            return Resources::GetString(item.id);
    return Resources::GetString(pastemodes::kModes[0].id);
}

bool ReduceAddress(int mode, std::string& text)
{
    if (mode == MsgFilter::PASTE_WHOLE)
        return true;
    CopyAddressHandler last;
    ADRSParser parser;
    // A list that stops parsing part way still offers the entries read before.
    parser.Parse(text.c_str(), &last);
    switch (mode) {
    case MsgFilter::PASTE_NAME:
        if (last.GetDisplayName().empty())
            return false;
        text = last.GetDisplayName();
        return true;
    case MsgFilter::PASTE_ADDRESS: {
        if (last.GetLocalPart().empty())
            return false;
        char address[402];
        std::snprintf(address, sizeof address, "%.200s@%.200s", last.GetLocalPart().c_str(),
                      last.GetDomain().c_str());
        text = address;
        return true;
    }
    case MsgFilter::PASTE_DOMAIN:
        if (last.GetDomain().empty())
            return false;
        text = last.GetDomain();
        return true;
    default:
        return false;
    }
}
