/*
 * Takes the user through address import and export, and plugs both into the address-book window's
 * runners and the start-up steps. A menu import goes from the file dialog through a readability
 * check to the import by extension, which the start-up offer also uses with the stored merge
 * setting. Progress runs through a small adapter over the progress dialog, and the counts it
 * leaves feed the summary. Every path works on the registered book, reloaded first if it changed
 * on disk.
 */
#include "addressbook/windows/AddressTransfer.h"

#include "addressbook/store/AddressImport.h"
#include "addressbook/store/OldAddressBook.h"
#include "addressbook/store/ZabDateTime.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/AddressBookWindow.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/CodePage.h"
#include "platform/FileInfo.h"
#include "platform/OsPath.h"
#include "platform/SystemError.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/app/AppSteps.h"
#include "shell/frame/MainWin.h"
#include "ui/ProgressDlg.h"
#include "ui/controls/Panel.h"

#include <fstream>
#include <unistd.h>
#include <wx/button.h>

namespace addresstransfer {

constexpr XErrorCode kUnreadableCode = 0x026F138A;
constexpr uint32_t kImportTitle = 10422;
constexpr uint32_t kExportTitle = 10423;
constexpr uint32_t kImportFilters = 13732;
constexpr uint32_t kExportFilters = 13639;
constexpr uint32_t kUnreadableMsg = 11286;
constexpr uint32_t kUnwritableMsg = 11117;
constexpr int kProgressHelp = 20258;
constexpr uint32_t kProgressTitle = 10597;
constexpr uint32_t kProgressText = 11048;
constexpr uint32_t kSummaryMsg = 13729;
// The summary contains the file's path, whose length is not bounded here, so the text is cut to
// this many characters before it is shown.
constexpr size_t kSummaryCharacters = 900;
constexpr uint32_t kWrongKindCaption = 13733;
constexpr uint32_t kWrongKindMsg = 13734;
constexpr uint32_t kNoColumnNameCaption = 13525;
constexpr uint32_t kNoColumnNameMsg = 13526;
constexpr uint32_t kAutoImportCaption = 13456;
constexpr uint32_t kAutoImportMsg = 13457;
constexpr const char* kAutoImportFile = "pbdimport.xml";

wxWindow* MainWindow() { return PelboMainWinX::Get(); }

// The registered book, with what another process wrote taken up.
ZabMgr* RegisteredBook()
{
    // Null when no book is registered or the registered object is not a ZabMgr; callers then
    // return quietly.
    auto* book = dynamic_cast<ZabMgr*>(GetZabMgr());
    if (book)
        book->ReloadIfChanged();
    return book;
}

// The file name's extension with its dot, lower case; empty without one.
std::string Extension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory name. In "/a.b/file" the last dot is at 2
    // and the last slash at 4, so the result is empty; "/a.b/file.CSV" gives ".csv".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot);
    // Only ASCII letters are folded, so the result does not depend on the locale and other bytes
    // stay as they are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension;
}

bool IsReadableFile(const std::string& path)
{
    // The directory test is needed besides the access check, because a directory can have read
    // permission too.
    platform::FileInfo info;
    return platform::GetFileInfo(path.c_str(), info) && !info.directory &&
           access(platform::ToOsPath(path).c_str(), R_OK) == 0;
}

// Passes the import's progress calls on to the dialog and its cancel state back. The dialog is
// shown in Start, once the range is known. Only a reference is held, so the dialog must outlive
// this object.
class WindowProgress : public ImportProgress {
public:
    explicit WindowProgress(ProgressDlg& dialog) : m_dialog(dialog) {}
    void Start(uint32_t range) override
    {
        m_dialog.SetRange(range);
        m_dialog.Show();
    }
    void SetPosition(uint32_t position) override { m_dialog.SetPosition(position); }
    bool IsCancelled() override { return m_dialog.IsCancelled(); }

private:
    ProgressDlg& m_dialog;
};

} // namespace addresstransfer

// ---- the import's dialog ----------------------------------------------------------

ImportAdrsDlg::ImportAdrsDlg(wxWindow* parent)
    : FFileOpenDialog(parent, "DLG_IMPORTADDRESSESWIN95", addresstransfer::kImportTitle, 0,
                      addresstransfer::kImportFilters, PRM_Directories_AddressBook, false, std::string(), 0),
      m_replace(GetParamBool(PRM_Address_ImportReplace))
{
    if (FPanel* panel = GetExtraPanel())
        panel->SetCheck(ID_REPLACE, m_replace);
    Bind(wxEVT_BUTTON, &ImportAdrsDlg::OnKeepSetting, this, ID_KEEP_SETTING);
}

bool ImportAdrsDlg::TransferDataFromWindow()
{
    // Without the extra panel m_replace keeps the value the constructor loaded, and that same
    // value is stored again.
    if (FPanel* panel = GetExtraPanel())
        m_replace = panel->GetCheck(ID_REPLACE);
    SetParamBool(PRM_Address_ImportReplace, m_replace);
    return true;
}

void ImportAdrsDlg::OnKeepSetting(wxCommandEvent&)
{
    // Validation and transfer come first, so a failure in either leaves the dialog open. EndModal
    // is valid only while the dialog runs modally. The result differs from ID_RESULT_OK, which
    // makes ImportAddresses return before it asks for a path.
    if (Validate() && TransferDataFromWindow() && IsModal())
        EndModal(ID_KEEP_SETTING);
}

// ---- import ------------------------------------------------------------------------------

void ImportAddresses(wxWindow* parent)
{
    ImportAdrsDlg dialog(parent);
    if (dialog.ShowModal() != ID_RESULT_OK)
        return;
    const std::string path = dialog.GetChosenPath();
    {
        // The block closes the probe before the import opens the file for itself.
        std::ifstream probe(platform::ToOsPath(path), std::ios::binary);
        if (!probe.is_open() || !addresstransfer::IsReadableFile(path))
            throw XError(addresstransfer::kUnreadableCode, int32_t(addresstransfer::kUnreadableMsg),
                         FormatMsg(addresstransfer::kUnreadableMsg, path.c_str()));
    }
    ImportAddressFile(path, dialog.GetReplace());
}

void ImportAddressFile(const std::string& path, bool replace)
{
    using namespace addresstransfer;
    ZabMgr* book = RegisteredBook();
    if (!book)
        return;
    ImportCounts counts;
    bool summary = false;
    {
        // This block ends the progress window's life before the summary box appears, so the two do
        // not overlap.
        ProgressDlg dialog(MainWindow(), "DLG_PROGRESS", kProgressHelp, kProgressTitle, true,
                           Resources::GetString(kProgressText));
        WindowProgress progress(dialog);
        const std::string extension = Extension(path);
        if (extension == ".xml") {
            ImportXmlFile(*book, path, replace, progress, counts);
            // ImportXmlFile gives no result that is looked at here, so the summary follows
            // whenever the call returns.
            summary = true;
        } else if (extension != ".csv") {
            MessageBoxMsgHelp(MainWindow(), wxOK | wxICON_EXCLAMATION, int(kWrongKindCaption), kWrongKindCaption,
                              kWrongKindMsg);
        } else {
            std::ifstream in(platform::ToOsPath(path), std::ios::binary);
            switch (ImportCsvStream(*book, in, replace, progress, counts)) {
            case CsvImportResult::Imported:
                summary = true;
                break;
            case CsvImportResult::EmptyColumnName:
                MessageBoxMsgHelp(MainWindow(), wxOK | wxICON_EXCLAMATION, int(kNoColumnNameCaption),
                                  kNoColumnNameCaption, kNoColumnNameMsg);
                break;
            // A CSV file without a header line ends the import with neither a message nor a
            // summary.
            case CsvImportResult::NoHeader:
                break;
            }
        }
    }
    if (summary) {
        const std::string text = FormatMsgStr(kSummaryMsg, path.c_str(), counts.added, counts.merged, counts.other);
        // The text goes in as an argument to "%s", so a percent sign in the path is not taken for
        // a format directive.
        MessageBoxFmt(MainWindow(), wxOK | wxICON_INFORMATION, nullptr, "%s",
                      CutToCharacters(text, kSummaryCharacters).c_str());
    }
}

void AutoImportAddresses()
{
    using namespace addresstransfer;
    const std::string path = HomePath(kAutoImportFile);
    platform::FileInfo info;
    SystemTime written;
    // A missing or unreadable file, or one without a usable write time, ends the offer here,
    // before the book is touched or stamped.
    if (!IsReadableFile(path) || !platform::GetFileInfo(path.c_str(), info) ||
        !FileTimeToSystemTime(info.writeTime, written))
        return;
    ZabMgr* book = RegisteredBook();
    if (!book || !book->GetDocument())
        return;
    SystemTime offered;
    bool known = false;
    {
        // The lock covers just the read of the stamp and is taken again for the write, so it is
        // not held while the question box waits or the import runs.
        ZabMgr::Lock lock(*book);
        known = XmlGetDateTime(book->GetRoot(), "autoimport", offered);
    }
    // With a stamp of 09:00, a file written at 10:00 is offered and one written at 08:00 is not. A
    // book without a stamp is always asked about.
    if (!known || CompareSystemTime(written, offered) > 0) {
        const int answer = MessageBoxMsgHelp(MainWindow(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION,
                                             int(kAutoImportCaption), kAutoImportCaption, kAutoImportMsg);
        if (answer == ID_RESULT_YES)
            ImportAddressFile(path, GetParamBool(PRM_Address_ImportReplace));
    }
    {
        // Stamped after a No as well, so a declined file is not offered again until it is
        // rewritten. The root is fetched afresh because the import may have run in between.
        ZabMgr::Lock lock(*book);
        XmlSetDateTime(book->GetRoot(), "autoimport", UtcSystemTimeNow());
    }
    book->Save();
}

// ---- export ------------------------------------------------------------------------------

void ExportAddressBook(wxWindow* parent)
{
    using namespace addresstransfer;
    // An existing file is replaced only when the user says so.
    FFileSaveDialog dialog(parent, nullptr, kExportTitle, wxFD_OVERWRITE_PROMPT, kExportFilters, PRM_Null, false,
                           std::string(), 0);
    if (dialog.ShowModal() != ID_RESULT_OK)
        return;
    // The book is fetched after the dialog closes, so the copy includes what another process wrote
    // while the user was choosing a file.
    ZabMgr* book = RegisteredBook();
    if (!book)
        return;
    const std::string path = dialog.GetChosenPath();
    // Zero means success; any other value is a system error code, turned into text for the
    // message.
    if (const uint32_t error = WriteAddressBookCopy(*book, path); error != 0)
        MessageBoxMsg(parent, wxOK | wxICON_EXCLAMATION, 0, kUnwritableMsg, path.c_str(),
                      FormatSystemError(error).c_str());
}

// ---- registration ------------------------------------------------------------------------

namespace addresstransfer {

// The constant exists for its initialiser, which runs during static initialisation. It only
// installs callables; the work inside them waits until a command or a start-up step calls them.
const bool g_registered = [] {
    SetAddressImportRunner([](wxWindow* parent) { ImportAddresses(parent); });
    SetAddressExportRunner([](wxWindow* parent) { ExportAddressBook(parent); });
    // After the main window is made: the old book once, then the format of today.
    SetStartupHook(StartupStep::AddressBookImport, [] {
        ConvertOldAddressBook();
        return 0;
    });
    SetStartupHook(StartupStep::AddressBookUpgrade, [] {
        ZabMgr::Program().Upgrade();
        return 0;
    });
    // After the main window is shown.
    SetStartupHook(StartupStep::AutoAddressImport, [] {
        AutoImportAddresses();
        return 0;
    });
    return true;
}();

} // namespace addresstransfer
