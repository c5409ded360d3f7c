// The pick-address dialog as its openers reach it: a modeless list of the book's
// addresses with a column of the opener's buttons. The address book's windows
// register the dialog; until they do, nothing can open it and the openers keep their
// pick commands disabled.
#pragma once

#include "base/Ptr.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZabMgr;
class wxCommandEvent;
class wxWindow;

// One button of the opener's column. Openers derive from it to carry their own data.
class PickBtnInfo {
public:
    PickBtnInfo(std::string label, bool isDefault) : label(std::move(label)), isDefault(isDefault) {}
    virtual ~PickBtnInfo() = default;

    std::string label;  // with its accelerator, "&To"
    bool isDefault;
    wxWindow* button = nullptr;  // set by the dialog when it makes the button
};
using PickBtnInfoList = std::vector<Ptr<PickBtnInfo>>;

// What the dialog gives its opener.
class SelectAddressProvider {
public:
    virtual ~SelectAddressProvider() = default;
    // The selected addresses joined with the separator.
    virtual std::string GetSelectedAddresses(const std::string& separator) = 0;
};

// The opener's side.
class AddressSelectHandler {
public:
    virtual ~AddressSelectHandler() = default;
    // The user asked for the current selection (a row activated, Enter in the search).
    virtual void OnAddressesSelected(SelectAddressProvider& provider) = 0;
    // One of the opener's buttons was pressed; the event's object is the button.
    virtual void OnPickButton(wxCommandEvent& event) = 0;
};

// The dialog as its opener holds it; destroying the holder closes the dialog.
class IPickAddressDialog : public SelectAddressProvider {
public:
    // Shows it (modeless) and brings it to the front.
    virtual void ShowAndRaise() = 0;
    // The button of the info becomes the column's default.
    virtual void SetDefaultButton(PickBtnInfo& info) = 0;
};

struct PickAddressRequest {
    AddressSelectHandler* handler = nullptr;  // not owned; may be null
    ZabMgr* book = nullptr;
    PickBtnInfoList buttons;
    std::string prompt;
    std::string layoutKey;
    wxWindow* parent = nullptr;
    std::string title;
};

using PickAddressDialogMaker = std::function<std::unique_ptr<IPickAddressDialog>(const PickAddressRequest& request)>;

// Installs the dialog (empty: none) and returns the previous one.
PickAddressDialogMaker SetPickAddressDialogMaker(PickAddressDialogMaker maker);
bool HasPickAddressDialog();
// A new dialog; null without one installed.
std::unique_ptr<IPickAddressDialog> MakePickAddressDialog(const PickAddressRequest& request);
