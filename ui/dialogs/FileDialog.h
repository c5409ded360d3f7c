// The program's open and save questions over the toolkit's file dialog: title and help
// topic from one string id, the filter list from another, the starting folder and
// filter remembered in a program parameter ("folder|pattern|index", index 1-based,
// 0 for the custom filter), an optional extra panel, and the overwrite question.
#pragma once

#include "settings/Params.h"
#include "ui/resources/ControlPanel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <wx/filedlg.h>

class FPanel;

// A remembered state, each field possibly missing.
struct FileDialogState {
    std::string folder;
    std::string pattern;
    int index = -1;  // -1: none
};
FileDialogState ParseFileDialogState(const std::string& text);

// Where and with what a dialog opens.
struct FileDialogSetup {
    std::string folder;
    std::string fileName;
    std::string customFilter;  // "(*.ext)|*.ext" when the wanted extension matches no pair
    int filterIndex = 1;       // 1-based into the filter list; 0 the custom filter
};
FileDialogSetup ComputeFileDialogSetup(const std::string& filterList, const FileDialogState& saved,
                                       bool matchExtension, const std::string& initialPath, int defaultFolderKind);

// The toolkit's wildcard: the filter list, then the custom filter as its last entry.
std::string FileDialogWildcard(const std::string& filterList, const std::string& customFilter);
// The toolkit's 0-based index of a 1-based index: 0 is the custom filter, the last
// entry; without one, and past the list, the first entry.
int FileDialogWxIndex(const std::string& filterList, int filterIndex, bool hasCustomFilter);

// A modal run of a file dialog, for tests: the set-up as the dialog would show it,
// answered with a closing id, a path and a 1-based filter index.
struct FileDialogRun {
    std::string title;
    std::string wildcard;
    std::string folder;
    std::string fileName;
    int filterIndex = 1;
    long style = 0;
    FPanel* extraPanel = nullptr;
};
struct FileDialogAnswer {
    int result = 5101;
    std::string path;
    int filterIndex = 1;
    // A dialog that lets the user choose several files: every chosen path, in the
    // dialog's order.
    std::vector<std::string> paths;
};
using FileDialogHook = std::function<FileDialogAnswer(const FileDialogRun&)>;
// Returns the previous hook; without one the toolkit dialog is shown.
FileDialogHook SetFileDialogHook(FileDialogHook hook);
// For file dialogs of the toolkit's own: true, with the hook's answer, when a hook
// is installed.
bool RunFileDialogHook(const FileDialogRun& run, FileDialogAnswer& answer);

class FFileDialog : public wxFileDialog, public ControlPanel {
public:
    FFileDialog(wxWindow* parent, const char* extraPanelLayout, uint32_t titleId, long style, uint32_t filterId,
                ParamId stateParamId, bool matchExtension, const std::string& initialPath, int defaultFolderKind);

    // The run until a choice is accepted (Validate and TransferDataFromWindow) or the
    // dialog is cancelled; OK stores the state.
    int ShowModal() override;
    bool IsTopLevel() const override { return false; }

    // The choice after OK.
    std::string GetChosenPath() const { return m_chosenPath; }
    // Every chosen path, in the dialog's order (one unless the style lets the user
    // choose several files).
    const std::vector<std::string>& GetChosenPaths() const { return m_chosenPaths; }
    std::string GetChosenDirectory() const;
    // 1-based; 0 the custom filter.
    int GetChosenFilterIndex() const { return m_setup.filterIndex; }
    const FileDialogSetup& GetSetup() const { return m_setup; }
    FPanel* GetExtraPanel() const { return m_panel; }

protected:
    std::string m_filterList;
    std::string m_chosenPath;
    std::vector<std::string> m_chosenPaths;

private:
    int RunOnce();

    std::string m_panelLayout;
    ParamId m_stateParamId;
    FileDialogSetup m_setup;
    FPanel* m_panel = nullptr;
};

class FFileOpenDialog : public FFileDialog {
public:
    FFileOpenDialog(wxWindow* parent, const char* extraPanelLayout, uint32_t titleId, long style, uint32_t filterId,
                    ParamId stateParamId, bool matchExtension, const std::string& initialPath,
                    int defaultFolderKind);
};

class FFileSaveDialog : public FFileDialog {
public:
    FFileSaveDialog(wxWindow* parent, const char* extraPanelLayout, uint32_t titleId, long style, uint32_t filterId,
                    ParamId stateParamId, bool matchExtension, const std::string& initialPath,
                    int defaultFolderKind);

    // With the overwrite style, an existing file is taken only when the user says Yes.
    bool Validate() override;
};

// The folder of a remembered state; the documents folder when it has none.
std::string GetSavedFileDialogDirectory(ParamId stateParamId);
// The program of a command line: the quoted text of a line that starts with a quote,
// else the text up to the first blank or tab.
std::string GetCommandProgram(const std::string& commandLine);
