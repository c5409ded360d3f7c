/*
 * Provides the spelling options panel, shown as a page of the options dialog or in its own dialog
 * through RunSpellOptions, and the start-up question about dictionaries. The panel edits copies:
 * LoadControls fills m_values from the parameters, and ShowLanguage loads a language's user words
 * into m_words when it is first shown. CheckData collects the controls into these copies and
 * SaveControls writes them out, so CheckData has to run first. Speller::CheckDictionaries is
 * called from a start-up hook, and its dialog keeps the user's choice about being asked again in a
 * parameter.
 */
#include "compose/spell/SpellOptions.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "content/FontMgr.h"
#include "compose/spell/LanguageComboBox.h"
#include "compose/spell/Speller.h"
#include "platform/SpellKit.h"
#include "settings/ParamValues.h"
#include "shell/app/AppSteps.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/DefGroupProps.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"
#include "ui/options/BasicOptionsDlg.h"
#include "ui/options/ConfigDlg.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>

#include <algorithm>
#include <sys/stat.h>

namespace spelloptions {

// The Options dialog's spelling page starts on the language of the default folder
// properties' locale.
const ConfigPageRegistrar g_optionsRow(configrow::SPELLING, [](ConfigPageContext&) -> OptionsPanel* {
    return new SpellPanel(GetLocaleSpell(GetDefaultLocaleId(), 0), true);
});

constexpr uint32_t kCannotShowWords = 11232;
constexpr uint32_t kClearIgnoredQuestion = 11236;
constexpr uint32_t kCannotAddWord = 11237;
constexpr uint32_t kDeleteAllQuestion = 11238;
constexpr uint32_t kPackagesMsg = 11240;
constexpr uint32_t kNoPackageMsg = 11242;
constexpr int kOptionsHelpId = 20264;

// Ties a check box to its parameter. The position in kOptions is also the index into m_values, so
// loading, showing, reading and saving depend on the same order. ID_SPLIT_WORDS has no row because
// it belongs to a language's user words, not to a parameter.
struct OptionRow {
    int control;
    ParamId param;
};
const OptionRow kOptions[SpellPanel::kOptionCount] = {
    {SpellPanel::ID_ALWAYS_SUGGEST, PRM_Spelling_AlwaysSuggest},
    {SpellPanel::ID_SUGGEST_SPLIT, PRM_Spelling_SuggestSplitWords},
    {SpellPanel::ID_REPORT_UNCAPITALIZED, PRM_Spelling_ReportUncapitalized},
    {SpellPanel::ID_REPEATED, PRM_Spelling_CheckRepeatedWords},
    {SpellPanel::ID_IGNORE_NUMERIC, PRM_Spelling_IgnoreNumeric},
    {SpellPanel::ID_IGNORE_PUNCTUATION, PRM_Spelling_IgnorePunctuaton},
    {SpellPanel::ID_IGNORE_URLS, PRM_Spelling_IgnoreUrls},
    {SpellPanel::ID_IGNORE_UPPER, PRM_Spelling_IgnoreUpperCase},
    {SpellPanel::ID_IGNORE_QUOTED, PRM_Spelling_IgnoreQuotedLines},
    {SpellPanel::ID_IGNORE_CAPITALIZED, PRM_Spelling_IgnoreCapitalized},
    {SpellPanel::ID_IGNORE_MIXED, PRM_Spelling_IgnoreMixedCase},
    {SpellPanel::ID_CASE_SENSITIVE, PRM_Spelling_CaseSensitive},
    {SpellPanel::ID_AUTO_CHECK, PRM_Spelling_AutoCheck},
    {SpellPanel::ID_OK_MESSAGE, PRM_Spelling_OkMessage},
};

// Switched on and off together by ShowLanguage, depending on whether the language's words could be
// shown in full.
constexpr int kWordControls[] = {SpellPanel::ID_WORDS, SpellPanel::ID_WORDS_LABEL, SpellPanel::ID_ADD,
                                 SpellPanel::ID_DELETE, SpellPanel::ID_DELETE_ALL};

// Strips spaces and tabs at both ends; a text of nothing else gives an empty string. For "  foo "
// the first kept index is 2 and the last is 4, so 3 characters are copied.
std::string TrimmedWord(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace spelloptions

using namespace spelloptions;

// The methods allow for m_current being null, which leaves the word controls disabled.
SpellPanel::SpellPanel(const std::string& languageCode, bool inOptionsDialog)
    : ConfigPanel("DLG_SPELLPANEL", HELP_ID, PAGE_ID, nullptr), m_inOptionsDialog(inOptionsDialog),
      m_current(SpellDir::Get().FindLanguage(languageCode))
{
    Bind(wxEVT_CHOICE, &SpellPanel::OnLanguage, this, ID_LANGUAGE);
    Bind(wxEVT_TEXT, &SpellPanel::OnWordsText, this, ID_WORDS);
    Bind(wxEVT_COMBOBOX, &SpellPanel::OnWordsSelected, this, ID_WORDS);
    Bind(wxEVT_BUTTON, &SpellPanel::OnAdd, this, ID_ADD);
    Bind(wxEVT_BUTTON, &SpellPanel::OnDelete, this, ID_DELETE);
    Bind(wxEVT_BUTTON, &SpellPanel::OnDeleteAll, this, ID_DELETE_ALL);
    Bind(wxEVT_BUTTON, &SpellPanel::OnClearIgnored, this, ID_CLEAR_IGNORED);
    Bind(wxEVT_CHECKBOX, &SpellPanel::OnCaseSensitive, this, ID_CASE_SENSITIVE);
    // ID_CASE_SENSITIVE is left out because OnCaseSensitive, bound above, handles it and marks the
    // page modified itself.
    for (const OptionRow& row : kOptions)
        if (row.control != ID_CASE_SENSITIVE)
            Bind(wxEVT_CHECKBOX, &SpellPanel::OnCheck, this, row.control);
    Bind(wxEVT_CHECKBOX, &SpellPanel::OnCheck, this, ID_SPLIT_WORDS);
}

FComboBox* SpellPanel::Words() const { return FindControlOf<FComboBox>(ID_WORDS); }

void SpellPanel::OnWindowCreated()
{
    if (m_inOptionsDialog)
        if (FPanel* window = GetWindow())
            window->AddGroupBox(PAGE_ID);
    FindLanguageComboBox(GetWindow(), ID_LANGUAGE, false);
    if (FComboBox* words = Words())
        words->SetTextLimit(kMaxSpellWord + 1);
}

void SpellPanel::LoadControls()
{
    for (int i = 0; i < kOptionCount; ++i)
        m_values[i] = GetParamBool(kOptions[i].param);
}

// Needs the values from LoadControls. The check boxes are set before the last line, which reads
// the case-sensitive one back from its control.
void SpellPanel::UpdateControls()
{
    auto* choice = FindControlOf<LanguageComboBox>(ID_LANGUAGE);
    if (!choice || choice->GetCount() == 0) {
        EnableControl(ID_LANGUAGE, false);
        EnableControl(ID_LANGUAGE_LABEL, false);
        EnableControl(ID_LANGUAGE_BOX, false);
    } else if (m_current) {
        choice->SelectCode(m_current->GetCode());
    }
    for (int i = 0; i < kOptionCount; ++i)
        SetCheck(kOptions[i].control, m_values[i]);
    ShowLanguage();
    EnableControl(ID_REPORT_UNCAPITALIZED, GetCheck(ID_CASE_SENSITIVE));
}

// Without a window there are no controls to read, and the loaded values stay as they are.
void SpellPanel::ReadChecks()
{
    if (!GetWindow())
        return;
    for (int i = 0; i < kOptionCount; ++i)
        m_values[i] = GetCheck(kOptions[i].control);
}

// Never refuses the data; its work is to bring the state of the controls into m_values and
// m_words.
bool SpellPanel::CheckData()
{
    ReadChecks();
    StoreWords();
    return true;
}

// m_words holds each language shown while the panel was open, so word edits made before a switch
// are saved too. The parameters are set before ApplyOptions, so that the languages can pick up the
// new values.
void SpellPanel::SaveControls()
{
    for (int i = 0; i < kOptionCount; ++i)
        SetParamInt(kOptions[i].param, m_values[i] ? 1 : 0);
    for (auto& [language, words] : m_words)
        language->SaveUserWords(words, GetDialog());
    SpellDir::Get().ForEachLanguage([](SpellLanguage& l) { l.ApplyOptions(); });
}

// Shows m_current, or clears and disables the controls if it is null. Words are loaded on the
// first visit only; later visits show the copy in m_words with the edits stored so far.
void SpellPanel::ShowLanguage()
{
    m_hasLanguage = m_current != nullptr;
    EnableControl(ID_CLEAR_IGNORED, m_hasLanguage && m_current->HasIgnoredWords());
    EnableControl(ID_SPLIT_WORDS, m_hasLanguage);
    if (!m_hasLanguage)
        SetCheck(ID_SPLIT_WORDS, false);
    // Filling the box is not an edit; only the add and delete handlers set this flag.
    m_wordsChanged = false;

    FComboBox* words = Words();
    bool allShown = false;
    if (words) {
        words->Freeze();
        words->Clear();
        if (m_current) {
            auto it = m_words.find(m_current);
            if (it == m_words.end()) {
                // The entry is made before loading, so after a failure it is found on the next
                // visit and the load is not tried again.
                it = m_words.emplace(m_current, UserWords()).first;
                try {
                    m_current->LoadUserWords(it->second);
                } catch (const XError&) {
                    // An unreadable dictionary leaves the word controls off.
                }
            }
            SetCheck(ID_SPLIT_WORDS, it->second.splitWords);
            if (it->second.loaded) {
                allShown = true;
                for (const std::string& entry : it->second.entries) {
                    // An entry is the word, a tab and an action character: for foo, tab, i the tab
                    // is at 3 and the action at 4. Entries without an action, or with one other
                    // than kSpellActionAccept, are not listed.
                    size_t tab = entry.find('\t');
                    if (tab == std::string::npos || tab + 1 >= entry.size() ||
                        entry[tab + 1] != platform::kSpellActionAccept)
                        continue;
                    if (words->Append(AnsiToWx(entry.substr(0, tab))) < 0) {
                        MessageBoxMsg(GetWindow(), wxOK | wxICON_EXCLAMATION, 0, kCannotShowWords,
                                      m_current->UserPath().c_str());
                        // A partly filled list must not be edited, because StoreWords would take
                        // it for the whole. So it is emptied and the word controls are switched
                        // off below.
                        words->Clear();
                        allShown = false;
                        break;
                    }
                }
            }
        }
        words->Thaw();
    }
    const bool on = m_current && allShown;
    EnableControls(kWordControls, std::size(kWordControls), on);
    if (on)
        UpdateWordButtons();
}

// Copies the controls into the m_words entry of m_current, so it must run before m_current
// changes. The entries are rebuilt from the box only after an edit; otherwise the loaded ones stay
// as they are.
void SpellPanel::StoreWords()
{
    if (!m_current || !GetWindow())
        return;
    auto it = m_words.find(m_current);
    if (it != m_words.end()) {
        it->second.splitWords = GetCheck(ID_SPLIT_WORDS);
        if (m_wordsChanged) {
            it->second.entries.clear();
            if (FComboBox* words = Words())
                for (unsigned i = 0; i < words->GetCount(); ++i)
                    it->second.entries.push_back(words->GetItemText(int(i)) + "\ti");
            it->second.changed = true;
        }
    }
    m_wordsChanged = false;
}

// Add is offered for a text not yet listed, Delete for one that is. Spaces and tabs around the
// text do not count in this test.
void SpellPanel::UpdateWordButtons()
{
    FComboBox* words = Words();
    if (!words || !m_hasLanguage)
        return;
    const std::string text = TrimmedWord(words->GetText());
    const bool listed = !text.empty() && words->FindItem(text) >= 0;
    EnableControl(ID_ADD, !text.empty() && !listed);
    EnableControl(ID_DELETE, listed);
    EnableControl(ID_DELETE_ALL, words->GetCount() > 0);
}

void SpellPanel::OnLanguage(wxCommandEvent&)
{
    auto* choice = FindControlOf<LanguageComboBox>(ID_LANGUAGE);
    SpellLanguage* chosen = choice ? choice->GetSelectedLanguage() : nullptr;
    // Choosing the same language again must not refill the box, which would replace edits not yet
    // stored.
    if (chosen == m_current)
        return;
    // The box still holds the old language's words here; ShowLanguage is about to clear them.
    if (m_current && m_wordsChanged)
        StoreWords();
    m_current = chosen;
    ShowLanguage();
}

void SpellPanel::OnWordsText(wxCommandEvent&) { UpdateWordButtons(); }

// Goes by the selected row and not by the text, so a picked word counts as listed.
void SpellPanel::OnWordsSelected(wxCommandEvent&)
{
    FComboBox* words = Words();
    const bool selected = words && words->GetSelection() != wxNOT_FOUND;
    EnableControl(ID_DELETE, selected);
    EnableControl(ID_DELETE_ALL, selected);
    EnableControl(ID_ADD, !selected);
}

// A negative row from Append means failure, and then nothing is marked as changed. Otherwise the
// new row is selected, so the buttons can be set directly for a listed word.
void SpellPanel::OnAdd(wxCommandEvent&)
{
    FComboBox* words = Words();
    if (!words)
        return;
    const std::string text = words->GetText();
    int row = words->Append(AnsiToWx(text));
    if (row < 0) {
        MessageBoxMsg(GetWindow(), wxOK | wxICON_EXCLAMATION, 0, kCannotAddWord);
        return;
    }
    words->SetSelection(row);
    EnableControl(ID_DELETE, true);
    EnableControl(ID_DELETE_ALL, true);
    EnableControl(ID_ADD, false);
    m_wordsChanged = true;
    SetModified();
}

// Finds the row by the text in the field and not by the selection, so a typed word can be deleted
// too.
void SpellPanel::OnDelete(wxCommandEvent&)
{
    FComboBox* words = Words();
    if (!words)
        return;
    int row = words->FindItem(words->GetText());
    if (row >= 0)
        words->Delete(unsigned(row));
    UpdateWordButtons();
    m_wordsChanged = true;
    SetModified();
}

// Empties only the box; the user dictionary follows when StoreWords and SaveControls have run.
void SpellPanel::OnDeleteAll(wxCommandEvent&)
{
    if (!ConfirmById(kDeleteAllQuestion))
        return;
    if (FComboBox* words = Words())
        words->Clear();
    UpdateWordButtons();
    m_wordsChanged = true;
    SetModified();
}

// Acts on the language itself and not on a copy, so unlike the word edits it does not wait for
// SaveControls.
void SpellPanel::OnClearIgnored(wxCommandEvent&)
{
    if (!m_current)
        return;
    if (MessageBoxMsg(GetWindow(), wxYES_NO | wxICON_QUESTION, 0, kClearIgnoredQuestion,
                      m_current->GetDisplayName().c_str()) != ID_RESULT_YES)
        return;
    m_current->ClearIgnoreAll();
    // The focus moves off the button before it is disabled, since a disabled control cannot serve
    // the keyboard.
    FocusControl(ID_LANGUAGE);
    EnableControl(ID_CLEAR_IGNORED, false);
}

// The check box for reporting uncapitalized words is usable only while case matters, so it follows
// this one at once.
void SpellPanel::OnCaseSensitive(wxCommandEvent&)
{
    EnableControl(ID_REPORT_UNCAPITALIZED, GetCheck(ID_CASE_SENSITIVE));
    SetModified();
}

void SpellPanel::OnCheck(wxCommandEvent&) { SetModified(); }

// Returns the modal result, which the spelling dialog compares with ID_RESULT_OK to decide whether
// to redraw its word.
int RunSpellOptions(wxWindow* parent, const std::string& languageCode)
{
    BasicOptionsDlg dialog(parent, "DLG_SPELLOPTIONS", kOptionsHelpId, new SpellPanel(languageCode, false));
    return dialog.ShowModal();
}

// ---- the start-up question -------------------------------------------------------

SpellDictQueryDlg::SpellDictQueryDlg(wxWindow* parent, const std::string& languages, const std::string& packages)
    : FDialog(parent, "DLG_SPELLDICTQUERY", kHelpId), m_packages(packages)
{
    SetControlTextLiteral(ID_LANGUAGES, languages);
    SetCheck(ID_ASK_AGAIN, GetParamBool(PRM_Spelling_DoUpdateQuery));
    Bind(wxEVT_BUTTON, &SpellDictQueryDlg::OnDownload, this, ID_DOWNLOAD);
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

// Only sets the parameter; CheckDictionaries commits it after the dialog has closed.
void SpellDictQueryDlg::OnHidden() { SetParamInt(PRM_Spelling_DoUpdateQuery, GetCheck(ID_ASK_AGAIN) ? 1 : 0); }

// Dictionaries come from the system's packages here: the button names them.
void SpellDictQueryDlg::OnDownload(wxCommandEvent&)
{
    if (m_packages.empty())
        MessageBoxMsg(this, wxOK | wxICON_INFORMATION, 0, kNoPackageMsg);
    else
        MessageBoxMsg(this, wxOK | wxICON_INFORMATION, 0, kPackagesMsg, m_packages.c_str());
}

namespace Speller {

// Asks about languages whose old main dictionary exists as a regular file but which SpellDir does
// not have. Returns true only if the question was shown; with the query parameter off, or nothing
// found, no dialog appears.
bool CheckDictionaries()
{
    if (!GetParamBool(PRM_Spelling_DoUpdateQuery))
        return false;
    std::string names, packages;
    const auto& table = BuiltinSpellLanguages();
    for (size_t row = 0; row < table.size(); ++row) {
        struct stat st;
        const std::string old = SharedPath(table[row].oldMain);
        if (stat(old.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || SpellDir::Get().HasLanguage(table[row].code))
            continue;
        // A temporary object, made just to get the display name; it is not added to SpellDir.
        SpellLanguage shown(table[row].code, DefaultLexiconLine(row));
        names += (names.empty() ? "" : "\n") + shown.GetDisplayName();
        // The package can be null, and then only the language is named. Rows that share a package
        // list it once: rows with a, a and b give "a b".
        if (table[row].package && packages.find(table[row].package) == std::string::npos)
            packages += (packages.empty() ? "" : " ") + std::string(table[row].package);
    }
    if (names.empty())
        return false;
    SpellDictQueryDlg dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, names, packages);
    dialog.ShowModal();
    // Has to follow ShowModal, because the dialog sets the parameter as it is hidden.
    CommitParams();
    return true;
}

} // namespace Speller

namespace spelloptions {

// The start-up asks about old dictionaries once; the exit closes every session.
const bool g_registered =
    (SetStartupHook(StartupStep::SpellingCheck, [] { return Speller::CheckDictionaries() ? 1 : 0; }),
     SetShutdownHook(ShutdownStep::Spelling, [](const ExitOptions&) { Speller::CloseAll(); }), true);

} // namespace spelloptions
