/*
 * Keeps three process-wide callables, the window maker and the import and export runners, so that
 * callers can open the address-book window or start a transfer without depending on the code that
 * does it. Each sits in a static behind its accessor. The setters swap in a new one and hand back
 * the old, and callers test for an empty one before the call.
 */
#include "addressbook/windows/AddressBookWindow.h"

#include <utility>

namespace addressbookwindow {
AddressBookWindowMaker& Maker()
{
    // Built on first use, so a registration made during the static initialisation of another
    // source file already finds a constructed object.
    static AddressBookWindowMaker maker;
    return maker;
}
AddressTransferRunner& Import()
{
    static AddressTransferRunner runner;
    return runner;
}
AddressTransferRunner& Export()
{
    static AddressTransferRunner runner;
    return runner;
}
bool Run(const AddressTransferRunner& runner, wxWindow* parent)
{
    if (!runner)
        return false;
    runner(parent);
    return true;
}
} // namespace addressbookwindow

AddressBookWindowMaker SetAddressBookWindowMaker(AddressBookWindowMaker maker)
{
    return std::exchange(addressbookwindow::Maker(), std::move(maker));
}

AddressBookWindow* MakeAddressBookWindow(ZabMgr& book, const AddressBookWindowPlace& place)
{
    const AddressBookWindowMaker& maker = addressbookwindow::Maker();
    return maker ? maker(book, place) : nullptr;
}

bool HasAddressBookWindowMaker() { return bool(addressbookwindow::Maker()); }

AddressTransferRunner SetAddressImportRunner(AddressTransferRunner runner)
{
    return std::exchange(addressbookwindow::Import(), std::move(runner));
}

AddressTransferRunner SetAddressExportRunner(AddressTransferRunner runner)
{
    return std::exchange(addressbookwindow::Export(), std::move(runner));
}

bool RunAddressImport(wxWindow* parent) { return addressbookwindow::Run(addressbookwindow::Import(), parent); }

bool RunAddressExport(wxWindow* parent) { return addressbookwindow::Run(addressbookwindow::Export(), parent); }
