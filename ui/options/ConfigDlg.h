// The program's Options dialog: every option page of the program in one tree of six
// categories and three pages at the root. The pages live in the folders that hold
// what they use, most of them above this one, so each registers a maker for its row
// of the tree at program start; the dialog asks the registry row by row, leaves out
// a row nobody registered and keeps every other row in its place.
#pragma once

#include "ui/GlobalCmd.h"
#include "ui/options/ConfigDlgBase.h"

#include <map>
#include <string>

class OptionsPanel;

// What the makers of one dialog's pages share while the tree is built.
struct ConfigPageContext {
    // Whether the system's mail client carries the mail. The persona page keeps a
    // reference; the mail-client page writes its check box into it when left.
    bool mapiInUse = false;
    // Whether other programs can hand mail to this one at all.
    bool mapiAvailable = false;
    // Pages a maker made for later rows (one maker makes the four mail pages), by row.
    std::map<int, OptionsPanel*> pending;
};

// Makes the page of a row (owned by the dialog); null leaves the row out.
using ConfigPageFactory = OptionsPanel* (*)(ConfigPageContext& context);

// The rows of the tree, numbered from 1 in the order the pages appear.
namespace configrow {
enum : int {
    ONLINE = 2,
    NEWS_TASKS = 3,
    DIAL_UP = 4,
    HTTP_PROXY = 5,
    PERSONAS = 7,
    MESSAGES = 8,
    MEMORIZATION = 9,
    SPELLING = 10,
    SIGNATURES = 11,
    MAPI = 12,
    MAIL_CHECK = 14,
    ROUTING = 15,
    MAIL_FOLDER = 16,
    KILL_FILTER = 17,
    WATCH_FILTER = 18,
    NAVIGATION = 20,
    VIEWS = 21,
    SORT = 22,
    CONFIRMATION = 23,
    TOOLBAR = 24,
    FOLDER_MENU = 25,
    MAIN_WINDOW = 27,
    FOLDER_PANE = 28,
    MESSAGE_LIST = 29,
    MESSAGE_DISPLAY = 30,
    BODY_IMAGES = 31,
    PREVIEW = 32,
    FONTS = 33,
    COLORS = 34,
    URLS = 36,
    URL_TYPES = 37,
    MIME_TYPES = 38,
    DEFAULT_PROGRAMS = 39,
    LOCALES = 40,
    TRASH = 41,
    COUNT = 41,
};
}

// A later registration of the same row replaces the earlier one.
void RegisterConfigPage(int row, ConfigPageFactory factory);
struct ConfigPageRegistrar {
    ConfigPageRegistrar(int row, ConfigPageFactory factory) { RegisterConfigPage(row, factory); }
};
// The whole registry, handed back for a test that builds the tree from its own.
std::map<int, ConfigPageFactory> ReplaceConfigPageFactories(std::map<int, ConfigPageFactory> factories);

// Hands each of the persona and signature pages what the other offers; called once
// both are in the tree.
using ConfigPageLinker = void (*)(OptionsPanel* personas, OptionsPanel* signatures);
void SetConfigPageLinker(ConfigPageLinker linker);
// Whether the system's mail interface is there and in use, read as the dialog opens
// (neither without a reader).
using ConfigMapiReader = void (*)(bool& available, bool& inUse);
ConfigMapiReader SetConfigMapiReader(ConfigMapiReader reader);

class ConfigDlg : public ConfigDlgBase {
public:
    enum { HELP_ID = 20293 };

    // Builds the tree and runs the dialog; returns once it is closed. The initial
    // page key (page ids from the root joined by "|") wins over the saved selection.
    explicit ConfigDlg(wxWindow* parent, const std::string& initialPage = std::string());
    ~ConfigDlg() override;

    const ConfigPageContext& GetContext() const { return m_context; }

private:
    void BuildTree();

    ConfigPageContext m_context;
};

// Opens the dialog at the page key ("11581|10392": the online page) and returns when
// it is closed.
void RunConfigDlg(wxWindow* parent, const std::string& initialPage);

// Options > Options… and the toolbar's options button: the dialog over the main window.
class ConfigCmdEvtHandler : public GlobalCmdEvtHandler {
private:
    void OnOptionsCommand(wxCommandEvent& event);
    void OnUpdateOptions(wxUpdateUIEvent& event);

    wxDECLARE_EVENT_TABLE();
};
