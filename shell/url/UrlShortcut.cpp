// A URL saved as a link file ("[InternetShortcut]").
#include "shell/url/UrlMgr.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ProgramLaunch.h"
#include "base/XError.h"
#include "platform/CodePage.h"
#include "platform/FileApi.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/frame/MainWin.h"
#include "ui/dialogs/FileDialog.h"

#include <cstring>
#include <sys/stat.h>

namespace urlshortcut {

constexpr XErrorCode kError = MakeXErrorCode(2, 313, 1);
constexpr uint32_t kTitle = 10370;
constexpr uint32_t kFilter = 11349;

bool IsDirectory(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EndsWithUrl(const std::string& name)
{
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".url") == 0;
}

// The text as a file name: no folder separator, no control character.
std::string ProposedName(const std::string& text)
{
    std::string name = platform::AnsiTruncate(text, 260);
    // Without the cast to unsigned, bytes from 128 up would be negative where char is signed and
    // turn into '_', which would spoil non-ASCII names.
    for (char& c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 32)
            c = '_';
    if (!EndsWithUrl(name))
        name += ".url";
    return name;
}

// A line break of the URL would start another line of the file.
std::string OneLineUrl(const std::string& url)
{
    std::string out;
    for (char c : url) {
        if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

} // namespace urlshortcut

void UrlMgrX::SaveShortcut(const std::string& text, const ParsedUrl& url)
{
    using namespace urlshortcut;
    // There is no favourites folder here: the folder chosen last, else the documents.
    std::string folder = GetParamString(PRM_Directories_Favorites);
    // The setting is stored with its closing slash below; dropping it here keeps the join from
    // doubling it.
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    std::string initial = ProposedName(text);
    if (IsDirectory(folder))
        initial = folder + "/" + initial;
    std::string path;
    // Ends when the dialog is cancelled, when the name is free, or when the user agrees to
    // overwrite. A refusal asks again with the refused path as the proposal.
    for (;;) {
        FFileSaveDialog dialog(PelboMainWinX::Get(), nullptr, kTitle, wxFD_SAVE, kFilter, PRM_Null, true, initial, 0);
        if (dialog.ShowModal() != wxID_OK)
            return;
        path = dialog.GetChosenPath();
        // The suffix has to be there before the existence test, so that the overwrite question is
        // about the file that gets written: "/tmp/a" is tested as "/tmp/a.url".
        if (!EndsWithUrl(path))
            path += ".url";
        struct stat info {};
        if (stat(path.c_str(), &info) != 0)
            break;
        if (MessageBoxMsg(PelboMainWinX::Get(), wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, kTitle,
                          urlmgr::kOverwriteShortcut, path.c_str()) == ID_RESULT_YES)
            break;
        initial = path;
    }
    // Keeps the part up to the last slash, so "/home/u/x.url" stores "/home/u/". This happens
    // before the write, so the folder is remembered even if creating the file fails.
    SetParamString(PRM_Directories_Favorites, path.substr(0, path.rfind('/') + 1));
    const std::string bytes = "[InternetShortcut]\r\nURL=" + OneLineUrl(url.GetText(false)) + "\r\n";
    uint32_t error = 0;
    platform::FileHandle file = platform::OpenOutputFile(path, true, &error);
    if (file == platform::kInvalidFile)
        throw XError(kError, urlmgr::kCannotCreate, FormatMsg(urlmgr::kCannotCreate, path.c_str(), strerror(int(error))));
    size_t done = 0;
    // The result is kept and tested after CloseFile, so the handle is closed before the XError
    // leaves.
    const bool written = platform::WriteFileNext(file, bytes.data(), bytes.size(), &done, &error);
    platform::CloseFile(file);
    if (!written)
        throw XError(kError, urlmgr::kCannotWrite, FormatMsg(urlmgr::kCannotWrite, path.c_str(), strerror(int(error))));
}

void UrlMgrX::OpenFavoritesFolder()
{
    if (!HasFavorites())
        return;
    std::string error;
    if (!LaunchProgram(platform::BuildCommandLine(GetParamString(PRM_URL_FoldersCmd), MyDocumentsPath(), false), error))
        throw XError(urlshortcut::kError, 11138, error);
}
