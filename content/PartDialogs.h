// The questions that saving and opening message parts ask: what to do when the file
// name is taken, what to do with a file whose data did not decode cleanly, and which
// program opens a part when the desktop knows none. Each runs through the message-box
// hook under its layout name, so tests answer it as they answer boxes.
#pragma once

#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>

// What to do when the target name of a part is taken.
enum ATTDUPNAMEMODE : int {
    ATTDUP_NUMBER = 0,      // make the name unique with a number
    ATTDUP_IF_FREE = 1,     // save only when no file of the name exists
    ATTDUP_OVERWRITE = 2,   // replace the existing file
    ATTDUP_TYPED_PATH = 3,  // the path typed in the dialog (the dialog only)
};

// What to do with a file whose decoding reported errors.
enum ATTERRMODE : int {
    ATTERR_KEEP = 0,              // keep it; the stored data stays
    ATTERR_KEEP_AND_REPLACE = 1,  // keep it; the stored data gives way to the note
    ATTERR_DELETE = 2,            // delete it; the part counts as not saved
};

class DupNameErrorDlg : public FDialog {
public:
    enum {
        ID_MODE = 8112,
        ID_NO_MORE_QUESTIONS = 8117,
        ID_EXISTING = 8118,
        ID_PATH = 8120,
        ID_BROWSE = 8121,
        ID_RESTORE = 8122,
    };
    static constexpr int kHelpId = 20288;

    DupNameErrorDlg(wxWindow* parent, const std::string& existingPath, bool several, int mode, bool ask);
    bool TransferDataToWindow() override;
    // Mode 3 needs a usable typed path (an existing file only when the user agrees to
    // replace it); refused, the dialog stays open.
    bool TransferDataFromWindow() override;

    int GetMode() const { return m_mode; }
    bool GetAsk() const { return m_ask; }
    const std::string& GetTypedPath() const { return m_typedPath; }

private:
    void OnPathTyped(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnRestore(wxCommandEvent& event);
    void OnModeChanged(wxCommandEvent& event);
    void UpdateEnabling();
    void SelectTypedPath();

    std::string m_existing;
    bool m_several;
    int m_mode;
    bool m_ask;
    std::string m_typedPath;
    bool m_filling = false;
};

class DecodeErrorDlg : public FDialog {
public:
    enum { ID_MODE = 8123, ID_NO_MORE_QUESTIONS = 8127, ID_PATH = 8128, ID_FAULTS = 8137 };
    static constexpr int kHelpId = 20289;

    // faults: what was wrong with the data (DescribeDecodeFaults).
    DecodeErrorDlg(wxWindow* parent, const std::string& path, const std::string& faults, bool several, int mode,
                   bool ask);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    int GetMode() const { return m_mode; }
    bool GetAsk() const { return m_ask; }

private:
    bool m_several;
    int m_mode;
    bool m_ask;
};

class AttachNoAppDlg : public FDialog {
public:
    enum { ID_TYPE_TEXT = 8133, ID_NAME_TEXT = 8134, ID_BROWSE = 8135 };
    static constexpr int kHelpId = 20296;

    AttachNoAppDlg(wxWindow* parent, const std::string& contentType, const std::string& fileName, bool several);
    // The program the user chose; empty when none was.
    const std::string& GetApplication() const { return m_application; }

private:
    void OnBrowse(wxCommandEvent& event);

    std::string m_application;
};

// Each runs its dialog and returns the id that ended it (5100 OK, 5101 Cancel); the
// in/out values change only on OK.
int RunDupNameErrorDlg(const std::string& existingPath, bool several, int& mode, bool& ask, std::string& typedPath);
// The decoding errors' question passes the hook with the path and, on the next line,
// what was wrong.
int RunDecodeErrorDlg(const std::string& path, const std::string& faults, bool several, int& mode, bool& ask);
int RunAttachNoAppDlg(const std::string& contentType, const std::string& fileName, bool several,
                      std::string& application);

// Tells of a failed file operation: 1, or with several parts 2 when the user stops
// the rest with Cancel.
int ShowSaveError(bool several, const std::string& text);
// The same with a UI string formatted with the texts ("%s" each).
int ShowSaveError(bool several, uint32_t textId, const std::string& first, const std::string& second = {});
