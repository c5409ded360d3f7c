// The spelling dialog: walks a SpellTarget word by word and stops, beside the word, at
// each one the current language rejects. It is modeless and never ends itself: it
// posts its finish to the spelling directory, which destroys it after the handler
// that asked returns. At most one exists (SpellDlg::Open).
#pragma once

#include "compose/spell/SpellDir.h"
#include "ui/resources/Dialog.h"

#include <string>

class SpellTarget;
class LanguageComboBox;

class SpellDlg : public FDialog {
public:
    enum {
        ID_WORD = 7740,
        ID_REPLACEMENT = 7741,
        ID_SUGGESTIONS = 7742,
        ID_IGNORE = 7743,
        ID_IGNORE_ALL = 7744,
        ID_CHANGE = 7745,
        ID_CHANGE_ALL = 7746,
        ID_ADD = 7747,
        ID_SUGGEST = 7748,
        ID_OPTIONS = 7749,
        ID_PROBLEM = 7750,
        ID_EXTRA1 = 7751,
        ID_EXTRA2 = 7752,
        ID_FINISH = 7753,
        ID_LANGUAGE = 7754,
        ID_CANCEL = 5101,
    };
    static constexpr int kHelpId = 20262;

    SpellDlg(SpellTarget* target, bool beforeSend, const std::string& skipText, const std::string& languageCode);
    ~SpellDlg() override;

    // The one open dialog, or null.
    static SpellDlg* Open();

    SpellTarget* GetTarget() const { return m_target; }
    void ForgetTarget() { m_target = nullptr; }
    bool IsBeforeSend() const { return m_beforeSend; }
    bool IsBusy() const { return m_busy; }
    bool IsSuspended() const { return m_suspended; }
    void Suspend();
    void PostFinish(bool completed);
    const std::string& GetCurrentWord() const { return m_word; }
    int GetLastResult() const { return m_result; }

    bool TransferDataToWindow() override;

private:
    bool CheckFromCurrent();
    bool AdvanceWord();
    void ShowProblem();
    void Suggest(const std::string& text);
    void SetReplacement(const std::string& text);
    void OnReplacementChanged(wxCommandEvent& event);
    void SetChangeLabels(bool change);
    bool ApplyReplacement();
    void MarkChanged();
    void ContinueCheck();
    void Resume();
    void PlaceBesideWord();
    std::string Replacement() const;
    bool IsDefault(int id) const;

    void OnIgnore(wxCommandEvent& event);
    void OnIgnoreAll(wxCommandEvent& event);
    void OnChange(wxCommandEvent& event);
    void OnChangeAll(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnSuggest(wxCommandEvent& event);
    void OnSuggestionSelected(wxCommandEvent& event);
    void OnWordFocus(wxCommandEvent& event);
    void OnOptions(wxCommandEvent& event);
    void OnLanguage(wxCommandEvent& event);
    void OnFinish(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    SpellTarget* m_target;
    std::string m_word, m_other, m_previous;
    bool m_previousValid = false;
    int m_result = 0;
    bool m_suspended = false;
    bool m_busy = false;
    bool m_settingReplacement = false;
    bool m_replacementTyped = false;
    bool m_initialising = false;
    bool m_transferred = false;
    bool m_changeLabels = true;
    bool m_beforeSend;
    int m_defaultId = ID_IGNORE;
};
