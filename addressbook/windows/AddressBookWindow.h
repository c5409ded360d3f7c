// The address-book window and the address import and export as the zone module reaches
// them: the window registers its maker, the import and export register their runners.
// Until they do, no window opens and import and export do nothing.
#pragma once

#include "ui/controls/Publisher.h"

#include <functional>
#include <string>

class ZabMgr;
class wxWindow;

// The open address-book window. It tells its subscribers kClosing when the user
// closes it; the module destroys it with DestroyWindow otherwise.
class AddressBookWindow : public Publisher<AddressBookWindow> {
public:
    enum { kClosing = 9 };

    ~AddressBookWindow() override = default;

    // Restores a minimised window, otherwise raises and shows it.
    virtual void BringToFront() = 0;
    // Whether an open contact editor holds changes not yet saved.
    virtual bool HasUnsavedEditors() = 0;
    // Closes every open contact editor, saving or discarding its changes. False when
    // one refused (its data did not validate, or the user cancelled inside it): that
    // editor then has the keyboard focus and stays open.
    virtual bool CloseEditors(bool save) = 0;
    // Asks each open editor to close, asking the user about unsaved changes.
    virtual void QueryCloseEditors() = 0;
    // Saves the window's divider positions with the layouts.
    virtual void SaveDividers() = 0;
    // Destroys the window; the object is gone afterwards.
    virtual void DestroyWindow() = 0;
};

// How the window is made: without parent, with this caption, position, size and icon.
struct AddressBookWindowPlace {
    std::string caption;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string icon;
};

// Makes and shows the window over the book; null when it could not be made.
using AddressBookWindowMaker = std::function<AddressBookWindow*(ZabMgr& book, const AddressBookWindowPlace& place)>;
// Installs the maker (empty: none) and returns the previous one.
AddressBookWindowMaker SetAddressBookWindowMaker(AddressBookWindowMaker maker);
// The installed maker's window; null without a maker.
AddressBookWindow* MakeAddressBookWindow(ZabMgr& book, const AddressBookWindowPlace& place);
// Whether a maker is installed (the command that opens the window works only then).
bool HasAddressBookWindowMaker();

// The address book's import dialog and its export, over a parent window.
using AddressTransferRunner = std::function<void(wxWindow* parent)>;
AddressTransferRunner SetAddressImportRunner(AddressTransferRunner runner);
AddressTransferRunner SetAddressExportRunner(AddressTransferRunner runner);
// Run the installed one; false when none is installed.
bool RunAddressImport(wxWindow* parent);
bool RunAddressExport(wxWindow* parent);
