/*
 * Runs the system file dialog around a remembered folder, pattern and filter index. The
 * constructor combines the stored state with the initial path into m_setup; ShowModal then repeats
 * RunOnce until a choice passes validation and data transfer, and only then stores the new state.
 * m_setup carries the working values between rounds. Its filter index counts from 1, with 0 for
 * the custom filter, while the toolkit counts from 0, so the index is converted on the way in and
 * out.
 */
#include "ui/dialogs/FileDialog.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "platform/FileInfo.h"
#include "settings/ProgramPaths.h"
#include "ui/WxText.h"
#include "ui/base/SplitFields.h"
#include "ui/controls/Panel.h"

#include <cstdlib>
#include <vector>
#include <wx/sizer.h>

namespace filedlg {

// While set, it answers in place of the toolkit dialog.
FileDialogHook g_hook;

// Empty fields are kept, so there is one field more than there are separators: "a||b" gives "a",
// "" and "b". Patterns and ParseFileDialogState go by position and need this.
std::vector<std::string> SplitAll(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        fields.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return fields;
        start = at + 1;
    }
}

// Gives -1 for anything but a whole decimal number in the int range: "3" gives 3, while "3x", "-2"
// and an empty field give -1. The range is tested before the long is narrowed.
int ParseIndex(const std::string& field)
{
    if (field.empty())
        return -1;
    char* end = nullptr;
    long value = strtol(field.c_str(), &end, 10);
    if (*end != '\0' || value < 0 || value > 0x7fffffff)
        return -1;
    return int(value);
}

// The patterns of a toolkit filter list, in order.
std::vector<std::string> Patterns(const std::string& filterList)
{
    std::vector<std::string> patterns;
    if (filterList.empty())
        return patterns;
    std::vector<std::string> parts = SplitAll(filterList, '|');
    // Descriptions and patterns alternate, so the odd fields are the patterns:
    // "Text|*.txt|All|*.*" gives "*.txt" and "*.*".
    for (size_t i = 1; i < parts.size(); i += 2)
        patterns.push_back(parts[i]);
    return patterns;
}

// The wanted extension: from the first '.' of the pattern on.
std::string Extension(const std::string& pattern)
{
    // The first dot counts, so "*.tar.gz" gives ".tar.gz"; a pattern without a dot gives nothing
    // to match.
    size_t dot = pattern.find('.');
    return dot == std::string::npos ? std::string() : pattern.substr(dot);
}

// A directory does not count, nor does a path whose information cannot be read.
bool IsExistingFile(const std::string& path)
{
    platform::FileInfo info;
    return !path.empty() && platform::GetFileInfo(path.c_str(), info) && !info.directory;
}

wxWindow* MakeExtraPanel(wxWindow* parent);

} // namespace filedlg

FileDialogState ParseFileDialogState(const std::string& text)
{
    FileDialogState state;
    if (text.find('|') != std::string::npos) {
        // Paths may hold '|': the last two fields are pattern and index, everything
        // before them is the folder.
        std::vector<std::string> fields = filedlg::SplitAll(text, '|');
        size_t n = fields.size();
        // Folder and pattern only; the index keeps its default.
        if (n == 2) {
            state.folder = fields[0];
            state.pattern = fields[1];
            return state;
        }
        state.index = filedlg::ParseIndex(fields[n - 1]);
        state.pattern = fields[n - 2];
        // The 2 stands for the two separators. In "/a|b|*.txt|2", 12 characters less 1, 5 and 2
        // leave 4, the folder "/a|b".
        state.folder = text.substr(0, text.size() - fields[n - 1].size() - fields[n - 2].size() - 2);
        return state;
    }
    // The old form: fields at runs of ',' and ' ', empty ones skipped.
    std::vector<std::string> fields = SplitAtRuns(text, ", ");
    // A field that is absent leaves its default in the state.
    if (fields.size() > 0)
        state.folder = fields[0];
    if (fields.size() > 1)
        state.pattern = fields[1];
    if (fields.size() > 2)
        state.index = filedlg::ParseIndex(fields[2]);
    return state;
}

FileDialogSetup ComputeFileDialogSetup(const std::string& filterList, const FileDialogState& saved,
                                       bool matchExtension, const std::string& initialPath, int defaultFolderKind)
{
    FileDialogSetup setup;
    std::string initialFolder, initialName;
    size_t slash = initialPath.rfind('/');
    if (slash != std::string::npos) {
        // A slash at position 0 is kept, so "/a.txt" gives the folder "/", while "/docs/a.txt"
        // gives "/docs". A bare name leaves the folder empty, and the remembered one is used.
        initialFolder = initialPath.substr(0, slash == 0 ? 1 : slash);
        initialName = initialPath.substr(slash + 1);
    } else {
        initialName = initialPath;
    }
    if (!initialFolder.empty())
        setup.folder = initialFolder;
    else if (!saved.folder.empty())
        setup.folder = saved.folder;
    else if (defaultFolderKind == 1 && !ProgramFilesPath().empty())
        setup.folder = ProgramFilesPath();
    else
        setup.folder = MyDocumentsPath();

    std::string wanted = filedlg::Extension(saved.pattern);
    if (!initialPath.empty()) {
        setup.fileName = initialName;
        // The initial file's extension replaces the remembered pattern.
        size_t dot = initialName.rfind('.');
        // Here the last dot counts: "a.tar.gz" gives ".gz". A name without a dot clears the wanted
        // extension, so no filter is matched and the remembered index stands.
        wanted = dot == std::string::npos ? std::string() : initialName.substr(dot);
    }

    // A remembered 0 is kept; if no custom filter is made below, FileDialogWxIndex turns it into
    // the first entry.
    setup.filterIndex = saved.index >= 0 ? saved.index : 1;
    if (matchExtension && !wanted.empty()) {
        // Only the wanted extension is lowered, so a pattern matches when it is itself in lower
        // case. With the patterns "*.txt" and "*.log", ".LOG" is found at position 1 and gives
        // index 2.
        std::string lower = ToLower(wanted);
        std::vector<std::string> patterns = filedlg::Patterns(filterList);
        size_t i = 0;
        while (i < patterns.size() && patterns[i].find(lower) == std::string::npos)
            ++i;
        if (i < patterns.size()) {
            setup.filterIndex = int(i + 1);
        } else {
            // No pattern fits, so one is made: ".dat" gives "(*.dat)|*.dat", and index 0 marks it
            // as the selected filter.
            setup.customFilter = Format("(*%.100s)|*%.100s", wanted.c_str(), wanted.c_str());
            setup.filterIndex = 0;
        }
    }
    return setup;
}

std::string FileDialogWildcard(const std::string& filterList, const std::string& customFilter)
{
    // The custom filter goes last so that the other entries keep their positions and its own
    // toolkit index equals the number of listed pairs.
    if (customFilter.empty())
        return filterList;
    return filterList.empty() ? customFilter : filterList + "|" + customFilter;
}

int FileDialogWxIndex(const std::string& filterList, int filterIndex, bool hasCustomFilter)
{
    // With two pairs, 1 gives 0, 2 gives 1, and 0 gives 2 if there is a custom filter. An index
    // beyond the list, as after the list has become shorter, gives the first entry.
    int pairs = int(filedlg::Patterns(filterList).size());
    if (filterIndex == 0)
        return hasCustomFilter ? pairs : 0;  // the custom filter is the last entry
    if (filterIndex > pairs)
        return 0;
    return filterIndex - 1;
}

// The previous hook is returned so that the caller can put it back afterwards.
FileDialogHook SetFileDialogHook(FileDialogHook hook)
{
    FileDialogHook previous = std::move(filedlg::g_hook);
    filedlg::g_hook = std::move(hook);
    return previous;
}

bool RunFileDialogHook(const FileDialogRun& run, FileDialogAnswer& answer)
{
    // Without a hook the answer is left untouched.
    if (!filedlg::g_hook)
        return false;
    answer = filedlg::g_hook(run);
    return true;
}

// ---- FFileDialog -------------------------------------------------------------------

wxWindow* filedlg::MakeExtraPanel(wxWindow* parent)
{
    // The toolkit calls this with the file dialog as parent; the panel the constructor already
    // built is handed over and no second one is made.
    auto* dialog = dynamic_cast<FFileDialog*>(parent);
    return dialog ? static_cast<wxWindow*>(dialog->GetExtraPanel()) : nullptr;
}

// The base constructor gets the style without the overwrite flag; the full style is set
// afterwards, so that FFileSaveDialog::Validate can find the flag with HasFlag.
FFileDialog::FFileDialog(wxWindow* parent, const char* extraPanelLayout, uint32_t titleId, long style,
                         uint32_t filterId, ParamId stateParamId, bool matchExtension,
                         const std::string& initialPath, int defaultFolderKind)
    : wxFileDialog(parent, AnsiToWx(Resources::GetString(titleId)), wxEmptyString, wxEmptyString,
                   wxEmptyString, style & ~long(wxFD_OVERWRITE_PROMPT)),
      ControlPanel(this, int(titleId)),
      m_filterList(filterId ? Resources::GetString(filterId) : std::string()),
      m_panelLayout(extraPanelLayout ? extraPanelLayout : ""),
      m_stateParamId(stateParamId)
{
    // The system's overwrite prompt is never asked for: Validate asks instead.
    SetWindowStyleFlag(style);
    FileDialogState saved;
    if (stateParamId != PRM_Null)
        saved = ParseFileDialogState(GetParamString(stateParamId));
    m_setup = ComputeFileDialogSetup(m_filterList, saved, matchExtension, initialPath, defaultFolderKind);
    SetWildcard(AnsiToWx(FileDialogWildcard(m_filterList, m_setup.customFilter)));
    SetDirectory(AnsiToWx(m_setup.folder));
    SetFilename(AnsiToWx(m_setup.fileName));
    // Set after the wildcard, because the index refers to its entries.
    SetFilterIndex(FileDialogWxIndex(m_filterList, m_setup.filterIndex, !m_setup.customFilter.empty()));
    if (!m_panelLayout.empty()) {
        // Built now, so that its controls can be reached before the dialog shows;
        // the toolkit places a child of its file dialog under its own controls.
        m_panel = new FPanel(this, m_panelLayout.c_str(), 0);
        SetExtraControlCreator(filedlg::MakeExtraPanel);
    }
}

// Empty for a path without a slash; a file in the root gives "/".
std::string FFileDialog::GetChosenDirectory() const
{
    size_t slash = m_chosenPath.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return m_chosenPath.substr(0, slash == 0 ? 1 : slash);
}

int FFileDialog::RunOnce()
{
    if (filedlg::g_hook) {
        FileDialogRun run;
        run.title = WxToAnsi(GetMessage());
        run.wildcard = FileDialogWildcard(m_filterList, m_setup.customFilter);
        run.folder = m_setup.folder;
        run.fileName = m_setup.fileName;
        run.filterIndex = m_setup.filterIndex;
        run.style = GetWindowStyleFlag();
        run.extraPanel = m_panel;
        // No toolkit dialog is shown on this path, so the controls are filled here, before the
        // hook gets to see the extra panel.
        TransferDataToWindow();
        FileDialogAnswer answer = filedlg::g_hook(run);
        if (answer.result == wxID_OK) {
            // A hook may answer with a single path, a list or both. A lone path becomes a list of
            // one, and a list without a path gives its first entry as the chosen path.
            m_chosenPaths = answer.paths;
            if (m_chosenPaths.empty() && !answer.path.empty())
                m_chosenPaths.push_back(answer.path);
            m_chosenPath = answer.path.empty() && !m_chosenPaths.empty() ? m_chosenPaths.front() : answer.path;
            // The hook uses the same counting as m_setup, so nothing is converted.
            m_setup.filterIndex = answer.filterIndex;
        }
        return answer.result;
    }
    // Set again on each round, since ShowModal changes the folder and name after a refused choice.
    SetDirectory(AnsiToWx(m_setup.folder));
    SetFilename(AnsiToWx(m_setup.fileName));
    SetFilterIndex(FileDialogWxIndex(m_filterList, m_setup.filterIndex, !m_setup.customFilter.empty()));
    int result = wxFileDialog::ShowModal();
    if (result == wxID_OK) {
        m_chosenPaths.clear();
        // With multiple selection the toolkit reports the files through GetPaths; the first of
        // them then serves as the chosen path.
        if (HasFlag(wxFD_MULTIPLE)) {
            wxArrayString chosen;
            GetPaths(chosen);
            for (const wxString& path : chosen)
                m_chosenPaths.push_back(WxToAnsi(path));
        }
        m_chosenPath = m_chosenPaths.empty() ? WxToAnsi(GetPath()) : m_chosenPaths.front();
        if (m_chosenPaths.empty())
            m_chosenPaths.push_back(m_chosenPath);
        int pairs = int(filedlg::Patterns(m_filterList).size());
        int index = GetFilterIndex();
        // The reverse of FileDialogWxIndex: with two pairs and a custom filter, toolkit index 2
        // gives 0 and index 1 gives 2.
        m_setup.filterIndex = (!m_setup.customFilter.empty() && index == pairs) ? 0 : index + 1;
    }
    return result;
}

int FFileDialog::ShowModal()
{
    for (;;) {
        int result = RunOnce();
        // A cancelled dialog leaves the stored state as it was.
        if (result != wxID_OK)
            return result;
        // The toolkit dialog cannot refuse a choice while it is open: a refused one
        // opens it again on the chosen folder, name and filter.
        if (Validate() && TransferDataFromWindow()) {
            if (m_stateParamId != PRM_Null) {
                // The pattern is the part after the bar: "(*.dat)|*.dat" stores "*.dat", and the
                // whole state reads like "/data|*.dat|0". Without a custom filter the pattern is
                // empty, as in "/data||2", and ParseFileDialogState still finds three fields.
                size_t bar = m_setup.customFilter.find('|');
                std::string pattern = bar == std::string::npos ? std::string() : m_setup.customFilter.substr(bar + 1);
                SetParamString(m_stateParamId,
                               FormatStr("%s|%s|%d", GetChosenDirectory().c_str(), pattern.c_str(),
                                         m_setup.filterIndex));
            }
            return result;
        }
        size_t slash = m_chosenPath.rfind('/');
        m_setup.folder = GetChosenDirectory();
        m_setup.fileName = slash == std::string::npos ? m_chosenPath : m_chosenPath.substr(slash + 1);
    }
}

FFileOpenDialog::FFileOpenDialog(wxWindow* parent, const char* extraPanelLayout, uint32_t titleId, long style,
                                 uint32_t filterId, ParamId stateParamId, bool matchExtension,
                                 const std::string& initialPath, int defaultFolderKind)
    : FFileDialog(parent, extraPanelLayout, titleId, style | wxFD_OPEN | wxFD_FILE_MUST_EXIST, filterId,
                  stateParamId, matchExtension, initialPath, defaultFolderKind)
{
}

FFileSaveDialog::FFileSaveDialog(wxWindow* parent, const char* extraPanelLayout, uint32_t titleId, long style,
                                 uint32_t filterId, ParamId stateParamId, bool matchExtension,
                                 const std::string& initialPath, int defaultFolderKind)
    : FFileDialog(parent, extraPanelLayout, titleId, style | wxFD_SAVE, filterId, stateParamId, matchExtension,
                  initialPath, defaultFolderKind)
{
}

bool FFileSaveDialog::Validate()
{
    // Without the flag, or when no such file exists, there is nothing to ask. Any answer other
    // than yes refuses the choice, and ShowModal opens the dialog again.
    if (!HasFlag(wxFD_OVERWRITE_PROMPT) || !filedlg::IsExistingFile(m_chosenPath))
        return true;
    MessageBoxRequest request;
    request.parent = this;
    request.style = wxYES_NO | wxICON_WARNING;
    request.title = WxToAnsi(GetMessage());
    request.text = FormatMsgStr(11285, m_chosenPath.c_str());
    request.textId = 11285;
    return RunMessageBox(request) == ID_RESULT_YES;
}

// ---- free functions ----------------------------------------------------------------

std::string GetSavedFileDialogDirectory(ParamId stateParamId)
{
    std::string folder;
    if (stateParamId != PRM_Null)
        folder = ParseFileDialogState(GetParamString(stateParamId)).folder;
    // The documents folder stands in both when there is no parameter and when the stored state has
    // no folder.
    return folder.empty() ? MyDocumentsPath() : folder;
}

std::string GetCommandProgram(const std::string& commandLine)
{
    std::string line = Trim(commandLine);
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        // The text starts after the opening quote, so its length is one less than the position of
        // the closing one. A missing closing quote takes the rest of the line.
        return line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    size_t blank = line.find_first_of(" \t");
    // Without a blank the position is npos and the whole line is the program; "ls -l" gives "ls".
    return line.substr(0, blank);
}
