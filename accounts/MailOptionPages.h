// The mail pages of the Options dialog below its e-mail heading: the mail check (its
// schedule, the new-mail alerts and which POP3 servers a check visits in which
// order), the folder that serves as the Inbox, and the settings new kill and watch
// mail filters start from. What they edit is read when the dialog opens and written
// only when it is confirmed.
#pragma once

#include "filters/FilterRuns.h"
#include "sessions/ServerMgrs.h"
#include "ui/options/ConfigPanel.h"

#include <memory>

class FolderList;
class PlanServerListBox;
class RadioGroup;

class MailCheckPanel : public ConfigPanel {
public:
    enum {
        PAGE_ID = 10387,
        ID_AUTO_CHECK = 7818,
        ID_RAS_ONLY = 7821,
        ID_PERIOD = 7819,
        ID_MARK_OLD_READ = 7822,
        ID_ALERT_BOX = 7815,
        ID_ALERT_SOUND = 7812,
        ID_SOUND_UNREAD_ONLY = 7823,
        ID_SOUND_FILE = 7813,
        ID_CHOOSE_SOUND = 7814,
        ID_SERVERS = 7825,
        ID_UP = 7826,
        ID_DOWN = 7827,
        ID_CHECK_ALL = 7828,
        ID_UNCHECK_ALL = 7829,
        ID_INVERT = 7830,
        ID_PERIOD_LABEL = 7816,
        ID_SOUND_FILE_LABEL = 7817,
        ID_MINUTES_LABEL = 7820,
        ID_SERVERS_LABEL = 7824,
    };

    MailCheckPanel();

    void LoadControls() override;
    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void UpdateEnabling() override;

    const PopChecklist& GetCheckOrder() const { return m_checkOrder; }
    PlanServerListBox* GetServerList() const;

private:
    void OnServerButton(wxCommandEvent& event);
    void OnServerSelected(wxCommandEvent& event);
    void OnChooseSound(wxCommandEvent& event);

    PopChecklist m_checkOrder;
};

class MailFolderPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 10389, ID_FOLDER = 8307, ID_BROWSE = 8308, ID_NEW_FOLDER = 8309 };

    MailFolderPanel();

    void LoadControls() override;
    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;

    FolderId GetInbox() const { return m_inbox; }

private:
    FolderId m_inbox = 0;
    FolderList* m_folders = nullptr;
};

class MailFilterPanel : public ConfigPanel {
public:
    enum {
        HELP_ID = 20294,
        KILL_PAGE_ID = 10391,
        WATCH_PAGE_ID = 10390,
        ID_FIELD = 7960,
        ID_PART = 7961,
        ID_ACTION_0 = 7928,
        ID_ACTION_1 = 7929,
        ID_ACTION_2 = 7930,
        ID_ACTION_3 = 7931,
        ID_ACTION_5 = 7933,
        ID_EXTRA_MARK = 7950,
        ID_FOLDER_LABEL = 7954,
        ID_FOLDER = 7955,
        ID_BROWSE = 7956,
        ID_NEW_FOLDER = 7957,
        ID_DELETE_FROM_SERVER = 7958,
        ID_PRIORITY = 7934,
        ID_EXPIRES = 7939,
        ID_EXPIRY_DAYS = 7940,
        ID_RENEW_ON_HIT = 7952,
        ID_TRAIN = 7964,
        ID_CHECK_JUNK = 7965,
        ID_TITLE = 7915,
    };
    // The header fields the field box offers, in order.
    static const char* const kFieldNames[19];

    // The kill page (KillDefaults) or the watch page (WatchDefaults).
    MailFilterPanel(ParamId param, int pageId);
    ~MailFilterPanel() override;

    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    bool Validate() override;
    void OnWindowCreated() override;
    void OnClosing() override;
    void UpdateEnabling() override;

    const FilterDefaults& GetDefaults() const { return m_defaults; }
    // Letters, digits, "-" and "_" only, at least one.
    static bool IsValidFieldName(const std::string& name);

private:
    void OnActionChanged(wxCommandEvent& event);
    void OnExtraMark(wxCommandEvent& event);
    int32_t CurrentAction() const;

    FilterDefaults m_defaults;
    std::unique_ptr<RadioGroup> m_actions;
    FolderList* m_folders = nullptr;
};

// The four pages in the order the dialog lists them below its e-mail heading.
void AddMailOptionPages(OptionsPanel*& check, OptionsPanel*& folder, OptionsPanel*& kill, OptionsPanel*& watch);
