// The dial-up page of the Options dialog and its maker. With dial-up available the
// page edits the dial-up settings and, where the system keeps credentials for each
// phone-book entry, the user name and password of every entry (kept in a cache while
// the dialog is open, written back only for the entries the user changed); it also
// creates and edits entries through the system's own dialog. Without dial-up the row
// shows a page that explains why there is nothing to set.
#pragma once

#include "platform/DialUp.h"
#include "ui/options/ConfigPanel.h"

#include <cstdint>
#include <string>
#include <vector>

class FChoice;
class FEdit;
class NumEdit;
class RasMgrX;
struct ConfigPageContext;

class RasPanel : public ConfigPanel {
public:
    enum {
        PAGE_ID = 10402,
        ID_OPEN = 7309,
        ID_OPEN_PROMPT = 7310,
        ID_ENTRY = 7312,
        ID_EDIT = 7313,
        ID_NEW = 7314,
        ID_USER = 7315,
        ID_USER_LABEL = 7316,
        ID_PASSWORD = 7317,
        ID_PASSWORD_LABEL = 7318,
        ID_CLOSE = 7319,
        ID_CLOSE_OURS_ONLY = 7320,
        ID_DELAY_LABEL = 7321,
        ID_DELAY = 7322,
        ID_CLOSE_PROMPT = 7323,
        ID_TITLE_LABEL = 7324,
        ID_TITLE = 7325,
        ID_USE_ANY = 7326,
        ID_RUN_MONITOR = 7327,
    };
    // The credentials of one phone-book entry while the dialog is open: loaded once
    // read from the system, modified once the user changed them on this page.
    struct EntryCredentials {
        platform::DialUpParams params;
        bool loaded = false;
        bool modified = false;
    };

    explicit RasPanel(RasMgrX& mgr);

    void LoadControls() override;
    void SaveControls() override;
    void OnWindowCreated() override;
    void UpdateControls() override;
    bool CheckData() override;
    void UpdateEnabling() override;

    // Lists the entries again: keep selects the stored entry, otherwise the current
    // one or an entry that was not there before (a new one).
    void FillEntries(bool keep);
    void ShowEntryCredentials();
    void KeepEntryCredentials();
    const std::vector<EntryCredentials>& GetCache() const { return m_cache; }

private:
    void OnEntryChanged(wxCommandEvent& event);
    void OnSwitch(wxCommandEvent& event);
    void OnEditEntry(wxCommandEvent& event);
    void OnNewEntry(wxCommandEvent& event);
    // The entry dialog's error or missing dialog as a message over the dialog.
    void ShowEntryDialogError(int error);

    RasMgrX& m_mgr;
    bool m_perEntry;
    bool m_nt4OrLater = true;
    bool m_open = false, m_openPrompt = false, m_useAny = false, m_close = false, m_closeOursOnly = false,
         m_closePrompt = false, m_runMonitor = false;
    std::string m_entry, m_userName, m_password, m_title;
    int32_t m_closeDelay = 0;
    size_t m_entryCount = 0;
    FChoice* m_entries = nullptr;
    FEdit* m_userEdit = nullptr;
    FEdit* m_passwordEdit = nullptr;
    NumEdit* m_delayEdit = nullptr;
    std::vector<EntryCredentials> m_cache;
    int m_shown = -1;
};

// The row's page: the dial-up page when the manager can dial, otherwise the page
// that explains (title and help 10402, text 11767).
OptionsPanel* MakeRasOptionsPage(RasMgrX& mgr);
OptionsPanel* MakeRasOptionsPage(ConfigPageContext& context);
