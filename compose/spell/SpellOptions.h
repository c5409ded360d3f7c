// The spelling options: the page that sets the checking parameters and edits the user
// dictionary of a chosen language (a page of the Options dialog, and alone in the
// spelling dialog's Options), and the start-up question about dictionaries of the
// previous version. Nothing reaches the settings or a dictionary before OK.
#pragma once

#include "compose/spell/SpellDir.h"
#include "ui/options/ConfigPanel.h"
#include "ui/resources/Dialog.h"

#include <map>
#include <string>

class LanguageComboBox;
class FComboBox;

class SpellPanel : public ConfigPanel {
public:
    enum {
        PAGE_ID = 10401,
        HELP_ID = 20266,
        ID_ALWAYS_SUGGEST = 7283,
        ID_SUGGEST_SPLIT = 7284,
        ID_REPORT_UNCAPITALIZED = 7292,
        ID_REPEATED = 7282,
        ID_IGNORE_NUMERIC = 7285,
        ID_IGNORE_PUNCTUATION = 7286,
        ID_IGNORE_URLS = 7287,
        ID_IGNORE_UPPER = 7288,
        ID_IGNORE_QUOTED = 7289,
        ID_IGNORE_CAPITALIZED = 7290,
        ID_IGNORE_MIXED = 7291,
        ID_CASE_SENSITIVE = 7293,
        ID_AUTO_CHECK = 7305,
        ID_OK_MESSAGE = 7306,
        ID_CLEAR_IGNORED = 7296,
        ID_LANGUAGE_LABEL = 7297,
        ID_LANGUAGE_BOX = 7298,
        ID_LANGUAGE = 7299,
        ID_WORDS_LABEL = 7300,
        ID_WORDS = 7301,
        ID_ADD = 7302,
        ID_DELETE = 7303,
        ID_DELETE_ALL = 7304,
        ID_SPLIT_WORDS = 7307,
    };
    static constexpr int kOptionCount = 14;

    // languageCode: the language shown first; inOptionsDialog: a page of the Options
    // dialog (framed by its title) rather than the spelling dialog's own options.
    SpellPanel(const std::string& languageCode, bool inOptionsDialog);

    void OnWindowCreated() override;
    void LoadControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void SaveControls() override;

    SpellLanguage* GetCurrentLanguage() const { return m_current; }

private:
    void StoreWords();
    void ShowLanguage();
    void UpdateWordButtons();
    void ReadChecks();
    FComboBox* Words() const;

    void OnLanguage(wxCommandEvent& event);
    void OnWordsText(wxCommandEvent& event);
    void OnWordsSelected(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnDeleteAll(wxCommandEvent& event);
    void OnClearIgnored(wxCommandEvent& event);
    void OnCaseSensitive(wxCommandEvent& event);
    void OnCheck(wxCommandEvent& event);

    bool m_inOptionsDialog;
    bool m_values[kOptionCount] = {};
    SpellLanguage* m_current;
    bool m_hasLanguage = false;
    bool m_wordsChanged = false;
    std::map<SpellLanguage*, UserWords> m_words;
};

// The spelling dialog's Options: the page alone with OK, Cancel and Help. The button
// that closed it.
int RunSpellOptions(wxWindow* parent, const std::string& languageCode);

// The start-up question: the languages whose old dictionaries lie in the shared
// directory but have no dictionary installed now.
class SpellDictQueryDlg : public FDialog {
public:
    enum { ID_LANGUAGES = 8516, ID_ASK_AGAIN = 8517, ID_DOWNLOAD = 8518 };
    static constexpr int kHelpId = 20393;

    SpellDictQueryDlg(wxWindow* parent, const std::string& languages, const std::string& packages);
    void OnHidden() override;

private:
    void OnDownload(wxCommandEvent& event);
    std::string m_packages;
};
