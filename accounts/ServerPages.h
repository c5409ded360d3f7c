// The option pages of single servers in the server options dialog, and the dialogs
// with the settings a page does not show. A page edits the server's element in the
// dialog's working copy of its list; the copy reaches the master list only when the
// dialog commits.
#pragma once

#include "sessions/ServerRecords.h"
#include "ui/CommandIds.h"
#include "ui/options/OptionsPanel.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>

class FChoice;
class wxCommandEvent;
class wxUpdateUIEvent;

// The page of one server item: enabled flag, host, SSL, user name, password; rename
// and delete.
class XmlOptionsPanel : public ChildOptionsPanel {
public:
    enum {
        ID_HEADING = 8468,
        ID_ENABLED = 8905,
        ID_HOST = 8906,
        ID_USERNAME = 8908,
        ID_SAVE_PASSWORD = 8909,
        ID_PASSWORD = 8911,
        ID_SSL = 8912,
        CMD_TOGGLE_ENABLED = CM_SERVERENABLED,
    };
    enum { kHostMax = 256, kUserMax = 80 };

    // item: the derived page's own server record, bound to the working list.
    XmlOptionsPanel(const char* layoutName, int helpId, int pageId, GenericServer& item,
                    uint32_t renameConflictMessage, const char* contextMenu, bool hasSsl, unsigned abilities);

    void OnWindowCreated() override;
    void UpdateControls() override;
    bool Validate() override;
    bool CheckData() override;
    std::string GetTitle() const override;
    bool Rename(const std::string& name) override;
    bool Delete() override;
    unsigned long GetItemIndex() const override { return m_item.GetUid(); }

    // Takes the server out of its working list; companion: the uid of a server of the
    // other mail kind that goes together with this one (0 when it goes alone). False
    // keeps the page and the server.
    virtual bool RemoveItem(uint32_t companion);
    virtual std::string FormatLabel() const;
    // Enables the page's controls by their values.
    virtual void UpdateEnabling() {}

    // The context-menu command: inverts the enabled flag.
    void ToggleEnabled();
    // "Enabled", the tree mark and, when the window exists, its check box, so that a
    // later store cannot undo the change.
    void SetServerEnabled(bool on);
    GenericServer& GetServer() { return m_item; }

protected:
    // A control changed: the dialog is changed; the enabling follows.
    virtual void OnControlChanged(int id);
    // Takes the item of that value out of the choice; a choice filled anew has none left.
    static void RemoveChoiceValue(FChoice& choice, uint32_t value);

private:
    void OnCommandEvent(wxCommandEvent& event);
    void OnToggleCommand(wxCommandEvent& event);
    void OnToggleUpdate(wxUpdateUIEvent& event);

    GenericServer& m_item;
    uint32_t m_renameConflictMessage;
    bool m_hasSsl;
    std::string m_headingFormat;
    // The password as typed, kept while the dialog is open: a password box unchecked
    // and checked again brings back the text even after the page was left.
    std::string m_typedPassword;
    bool m_filling = false;
};

// Holds the page's own server record, made before the page's base that refers to it.
struct NewsServerHolder {
    explicit NewsServerHolder(const NewsServer& server) : m_server(server) {}
    NewsServer m_server;
};

class NewsServerPanel : private NewsServerHolder, public XmlOptionsPanel {
public:
    enum {
        ID_LOGIN = 7066,
        ID_AUTO_DISCONNECT = 7068,
        ID_IDLE_TIMEOUT = 7069,
        ID_KEEP_ALIVE = 7070,
        ID_KEEP_ALIVE_PERIOD = 7071,
        ID_MAX_CHANNELS = 7073,
        ID_PRIORITY_CHANNELS = 7075,
        ID_ADVANCED = 7076,
        ID_AUTO_ADJUST = 7077,
    };

    // Bound to the same element as the server given.
    explicit NewsServerPanel(const NewsServer& server);

    void OnWindowCreated() override;
    void UpdateControls() override;
    bool Validate() override;
    bool CheckData() override;
    void UpdateEnabling() override;
    NewsServer& GetNewsServer() { return m_server; }

private:
    void OnControlChanged(int id) override;
    void OnAdvanced(wxCommandEvent& event);
};

class ServerOptMailData;
class FolderList;

// A page's New Folder and Browse buttons beside its folder chooser, which exists only
// while the page's window does (so it is looked up at the click): New Folder makes a
// folder of the type in the chooser and marks the page changed, Browse picks one.
void BindFolderButtons(OptionsPanel& page, FolderList* const& chooser, int newFolderId, int browseId, int folderType);

struct SmtpServerHolder {
    explicit SmtpServerHolder(const SmtpServer& server) : m_server(server) {}
    SmtpServer m_server;
};

// The page of one server of the dialog's working SMTP list.
class SmtpServerPanel : private SmtpServerHolder, public XmlOptionsPanel {
public:
    enum {
        ID_SSL_MODE = 7095,
        ID_LOGIN_GROUP = 7096,
        ID_LOGIN = 7098,
        ID_USE_POP_LOGIN = 7099,
        ID_POP_SERVER_LABEL = 7100,
        ID_POP_SERVER = 7101,
        ID_ADVANCED = 7102,
        ID_MAKE_DEFAULT = 7103,
        CMD_MAKE_DEFAULT = CM_MAKEDEFAULTSMTPSERVER,
    };

    SmtpServerPanel(ServerOptMailData& mail, const SmtpServer& server);

    void OnWindowCreated() override;
    void UpdateControls() override;
    bool CheckData() override;
    void UpdateEnabling() override;
    // Settles the POP3 servers and personas that depend on this server first.
    bool RemoveItem(uint32_t companionPop) override;
    SmtpServer& GetSmtpServer() { return m_server; }

    void OnLoginChanged();
    void OnMakeDefault();

private:
    void OnControlChanged(int id) override;
    void OnAdvanced(wxCommandEvent& event);
    uint32_t SelectedLogin() const;
    uint32_t SelectedSslMode() const;

    ServerOptMailData& m_mail;
    uint32_t m_uid;
    bool m_offerSslUpgrade = false;
    bool m_sslUpgradeAccepted = false;
};

struct PopServerHolder {
    explicit PopServerHolder(const PopServer& server) : m_server(server) {}
    PopServer m_server;
};

// The page of one server of the dialog's working POP3 list.
class PopServerPanel : private PopServerHolder, public XmlOptionsPanel {
public:
    enum {
        ID_LOGIN = 7799,
        ID_ADVANCED = 7801,
        ID_FOLDER = 7802,
        ID_BROWSE = 7803,
        ID_NEW_FOLDER = 7804,
        ID_LEAVE_ON_SERVER = 7805,
        ID_SKIP_LONG = 7806,
        ID_SKIP_KBYTES = 7807,
        ID_SKIP_COMPANION = 7808,
        ID_SKIP_LINES = 7809,
        ID_SKIP_LINES_LABEL = 7810,
        ID_TWO_SITE = 7811,
    };

    PopServerPanel(ServerOptMailData& mail, const PopServer& server);
    ~PopServerPanel() override;

    void OnWindowCreated() override;
    void UpdateControls() override;
    // Also makes sure the store has an Inbox before the page may be left.
    bool Validate() override;
    bool CheckData() override;
    void UpdateEnabling() override;
    // Settles the SMTP servers that depend on this server first.
    bool RemoveItem(uint32_t companionSmtp) override;
    PopServer& GetPopServer() { return m_server; }

private:
    void OnAdvanced(wxCommandEvent& event);
    bool EnsureInbox();

    ServerOptMailData& m_mail;
    bool m_securityAvailable;
    FolderList* m_folders = nullptr;
};

// The folder the user picks to become the Inbox: in the folder chooser when the store
// has no folder but the Trash, else in SelectInboxDlg; 0 when cancelled. Assigns nothing.
uint32_t ChooseInboxCandidate(wxWindow* parent);

// Asks for the folder that becomes the Inbox; runs while it is built.
class SelectInboxDlg : public FDialog {
public:
    explicit SelectInboxDlg(wxWindow* parent);
    ~SelectInboxDlg() override;
    // 0 when the user cancelled.
    uint32_t GetFolder() const { return m_folder; }

private:
    FolderList* m_folders = nullptr;
    uint32_t m_folder = 0;
};

// The news-server settings the page does not show: port and protocol switches.
class NewsServerAdvancedDlg : public FDialog {
public:
    NewsServerAdvancedDlg(wxWindow* parent, NewsServer& server);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    void UpdateEnabling();

    NewsServer& m_server;
};

// The port of a POP3 or SMTP server.
class GenericServerAdvancedDlg : public FDialog {
public:
    GenericServerAdvancedDlg(wxWindow* parent, const char* layoutName, int helpId, GenericServer& server);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    void UpdateEnabling();

    GenericServer& m_server;
};
