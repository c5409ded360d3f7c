// The main window's address-book commands, served from anywhere in the program: open
// the address-book window, import addresses, export the address book.
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/AddressTransfer.h"
#include "routing/ZoneModule.h"
#include "shell/app/AppCommands.h"
#include "shell/frame/MainWin.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"

namespace addressbookcommands {

// Import and export work on the book the program loaded.
bool HasBook() { return GetZabMgr() != nullptr; }

class AdrsBookWinEvtHandler : public GlobalCmdEvtHandler {
public:
    AdrsBookWinEvtHandler()
    {
        Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowAddressBookWindow(); }, CM_WINDOWADRSBOOK);
        Bind(wxEVT_MENU, [](wxCommandEvent&) { ImportAddresses(PelboMainWinX::Get()); }, CM_IMPORTADDRESSES);
        Bind(wxEVT_MENU, [](wxCommandEvent&) { ExportAddressBook(PelboMainWinX::Get()); }, CM_EXPORTADDRESSES);
        // The window opens only once the address book's windows registered it.
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(HasAddressBookWindowMaker()); }, CM_WINDOWADRSBOOK);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(HasBook()); }, CM_IMPORTADDRESSES);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(HasBook()); }, CM_EXPORTADDRESSES);
    }
};

const bool g_registered = [] {
    // The address book's place among the global handlers: after the log window's.
    RegisterGlobalCmdHandlerMaker(10, []() -> GlobalCmdEvtHandler* { return new AdrsBookWinEvtHandler; });
    return true;
}();

} // namespace addressbookcommands
