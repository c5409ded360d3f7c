// The signature page of the Options dialog and its two small dialogs. The page lists
// the signatures by name; the one selected shows its text, or the text of the file it
// names (typed, or chosen with Browse). It works on a copy of the master list, handed
// back on OK or Apply; a file signature's edited text waits in the copy ("FB") until
// the master list is saved, which writes it to the file.
#pragma once

#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "ui/dialogs/NameDlg.h"
#include "ui/options/ConfigPanel.h"

#include <cstdint>
#include <string>

class FListBox;
class wxFont;

class SigPanelBase : public ConfigPanel {
public:
    enum { PAGE_ID = 10357 };

    SigPanelBase() : ConfigPanel("DLG_SIGNATURES", PAGE_ID, PAGE_ID, nullptr) {}
    // The working list the personas page hands to its persona dialogs.
    virtual Signatures& GetWorkingSet() = 0;
    // The personas page's working list, asked whether a signature is still used.
    virtual void SetPersonaList(Personas* personas) = 0;
};

class SigPanel : public SigPanelBase {
public:
    enum {
        ID_LIST = 7005,
        ID_ADD = 7006,
        ID_DELETE = 7007,
        ID_NAME = 7008,
        ID_FILE = 7009,
        ID_RENAME = 7010,
        ID_BROWSE = 7011,
        ID_TEXT = 7012,
        ID_FILE_LABEL = 7013,
        ID_KIND = 7014,
    };
    static constexpr int kMaxPath = 260;
    static constexpr int kMaxText = 4000;

    SigPanel();

    void LoadControls() override;
    // The working list to the master (a file that cannot be written raises its
    // XError) and the change mark 816, also without a change.
    void SaveControls() override;
    void UpdateControls() override;
    // StoreCurrent; an exception's text is shown and the page stays.
    bool CheckData() override;
    void OnWindowCreated() override;
    // The selected signature is remembered for the next opening.
    void OnClosing() override;

    Signatures& GetWorkingSet() override { return m_list; }
    void SetPersonaList(Personas* personas) override { m_personas = personas; }

    // The edits into the current signature: true when stored (or nothing is
    // current); a path that names no file is refused with message 11160, the row
    // selected again and the focus in the file edit.
    bool StoreCurrent();
    // Shows the current row's signature (with initial: the page just filled).
    void RefreshSelection(bool initial);
    // The buttons' actions.
    void Add();
    void RenameCurrent();
    void DeleteCurrent();
    void Browse();
    int GetCurrentRow() const { return m_current; }

    // The body edit's font: the system's fixed-pitch font, else a teletype font of the
    // GUI font's size.
    static wxFont FixedPitchFont();

private:
    FListBox* List() const;
    Signature CurrentSignature();
    // The signature's stored text (CR LF line ends) into the body edit.
    void ShowBody(const std::string& stored);
    void ShowTextKind(bool haveRow, int kind);
    void ShowName(const std::string& name);
    void MarkChanged();

    void OnAdd(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnSelect(wxCommandEvent& event);
    void OnFileChanged(wxCommandEvent& event);
    void OnTextChanged(wxCommandEvent& event);

    Signatures m_list;
    Personas* m_personas = nullptr;
    int m_current = -1;
    // The uid of the current row's signature, to find its row again in a new window.
    uint32_t m_currentUid = 0;
    bool m_firstRefresh = true;
    // While set, changes of the controls are the page's own (filling, selecting).
    int m_loading = 0;
    bool m_filled = false;
};

// The name of a new signature: required, trimmed, at most 80 characters, unique in
// the list (without case; message 12408 otherwise).
class AddSigDlg : public NameDlg {
public:
    enum { ID_NAME = 7017, HELP_ID = 20231 };
    static constexpr int kMaxName = 80;

    AddSigDlg(wxWindow* parent, Signatures& list);
    uint32_t GetNewUid() const { return m_uid; }

protected:
    // Adds the signature (empty text, no file).
    bool TakeName(const std::string& name) override;

private:
    Signatures& m_list;
    uint32_t m_uid = 0;
};

// A new name for a signature; its own name is accepted, another signature's refused
// with message 12408.
class RenameSigDlg : public NameDlg {
public:
    enum { ID_OLD_NAME = 7018, ID_NAME = 7019, HELP_ID = 20232 };

    RenameSigDlg(wxWindow* parent, Signature signature);

protected:
    bool TakeName(const std::string& name) override { return m_signature.RenameIfUnique(name); }

private:
    Signature m_signature;
};
