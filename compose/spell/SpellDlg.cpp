/*
 * Runs an interactive spelling check over a SpellTarget and connects it to the editors and message
 * windows. Speller::StartCheck creates the dialog, whose constructor begins the target's check;
 * CheckFromCurrent walks the words and ShowProblem displays one that fails. The ignore and change
 * handlers deal with that word and go on through ContinueCheck until the words run out and
 * PostFinish queues an event. SpellDir::OnDestroySpellDlg then ends the target's check and
 * destroys the dialog. m_word, m_result and m_other carry the word in hand and its verdict between
 * these steps, and the Speller functions find the dialog through g_open.
 */
#include "compose/spell/SpellDlg.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "compose/spell/LanguageComboBox.h"
#include "compose/spell/SpellOptions.h"
#include "compose/spell/Speller.h"
#include "compose/window/MsgEdit.h"
#include "compose/window/MsgWinClient.h"
#include "display/edit/EditCommands.h"
#include "display/edit/SpellTarget.h"
#include "platform/CodePage.h"
#include "settings/Params.h"
#include "ui/WxText.h"
#include "ui/base/BusyCursor.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace spelldlg {

constexpr uint32_t kTitleMsg = 11039;
constexpr uint32_t kRepeatedMsg = 11040;
constexpr uint32_t kNotFoundMsg = 11041;
constexpr uint32_t kResumeLabel = 11042;
constexpr uint32_t kIgnoreLabel = 11043;
constexpr uint32_t kChangeLabel = 11044;
constexpr uint32_t kDeleteLabel = 11045;
constexpr uint32_t kChangeAllLabel = 11046;
constexpr uint32_t kDeleteAllLabel = 11047;
constexpr uint32_t kUseAnywayMsg = 11239;
constexpr uint32_t kCompletedMsg = 11241;
constexpr uint32_t kCloseLabel = 12536;

// What editing the target disables until Resume.
constexpr int kSuspended[] = {SpellDlg::ID_WORD,       SpellDlg::ID_REPLACEMENT, SpellDlg::ID_SUGGESTIONS,
                              SpellDlg::ID_IGNORE_ALL, SpellDlg::ID_CHANGE,      SpellDlg::ID_CHANGE_ALL,
                              SpellDlg::ID_ADD,        SpellDlg::ID_SUGGEST,     SpellDlg::ID_PROBLEM,
                              SpellDlg::ID_EXTRA1,     SpellDlg::ID_EXTRA2};

SpellDlg* g_open = nullptr;

// Compares for equality, not by bit: a result with further bits set fails even if it includes
// kSpellWordCapitalsOnly.
bool Passes(int result)
{
    return result == kSpellWordOk ||
           (result == kSpellWordCapitalsOnly && !GetParamBool(PRM_Spelling_ReportUncapitalized));
}

// The editors' notices reach the check through these.
struct Registration {
    // Runs during static initialisation through g_registration. The lambdas capture nothing and
    // look the dialog up through Speller at each call.
    Registration()
    {
        SetEditSpellingHooks({[](BigEdit* edit, bool goingAway) {
                                  SpellTarget* target = edit;
                                  if (goingAway)
                                      Speller::TargetDestroyed(target);
                                  else
                                      Speller::TargetChanged(target);
                              },
                              [](const BigEdit* edit) { return Speller::IsActiveFor(edit); }});
        MsgWinServices& services = GetMsgWinServices();
        services.spellChecking = [](MsgWinClient& client) {
            return client.GetEditor() && Speller::IsChecking(client.GetEditor());
        };
        services.startSpellCheck = [](MsgWinClient& client, bool clearChangeAll, bool beforeSend,
                                      const std::string& skipText, const std::string& language) {
            if (!client.GetEditor())
                return;
            // StartCheck does not catch an XError from SelectLanguage, so it ends here as a
            // message. By then the previous check has been cancelled and no new dialog has been
            // made.
            try {
                Speller::StartCheck(client.GetEditor(), clearChangeAll, beforeSend, skipText, language);
            } catch (const XError& error) {
                MessageBoxFmt(&client, wxOK | wxICON_EXCLAMATION, "", "%s", error.GetText().c_str());
            }
        };
    }
};
Registration g_registration;

} // namespace spelldlg

using namespace spelldlg;

// Looks for the first problem before anything is shown. If CheckFromCurrent gets to the end, the
// dialog stays hidden and lives just until the finish it posted is handled.
SpellDlg::SpellDlg(SpellTarget* target, bool beforeSend, const std::string& skipText,
                   const std::string& languageCode)
    : FDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, "DLG_SPELLING", kHelpId), m_target(target),
      m_beforeSend(beforeSend)
{
    if (LanguageComboBox* choice = FindLanguageComboBox(this, ID_LANGUAGE, false))
        choice->SelectCode(languageCode);
    // Set before the first word is checked: an automatic change already edits the target, and
    // Speller::IsChecking has to answer for it by then.
    g_open = this;

    Bind(wxEVT_BUTTON, &SpellDlg::OnIgnore, this, ID_IGNORE);
    Bind(wxEVT_BUTTON, &SpellDlg::OnIgnoreAll, this, ID_IGNORE_ALL);
    Bind(wxEVT_BUTTON, &SpellDlg::OnChange, this, ID_CHANGE);
    Bind(wxEVT_LISTBOX_DCLICK, &SpellDlg::OnChange, this, ID_SUGGESTIONS);
    Bind(wxEVT_BUTTON, &SpellDlg::OnChangeAll, this, ID_CHANGE_ALL);
    Bind(wxEVT_BUTTON, &SpellDlg::OnAdd, this, ID_ADD);
    Bind(wxEVT_BUTTON, &SpellDlg::OnSuggest, this, ID_SUGGEST);
    Bind(wxEVT_LISTBOX, &SpellDlg::OnSuggestionSelected, this, ID_SUGGESTIONS);
    Bind(EVT_FEDIT_SET_FOCUS, &SpellDlg::OnWordFocus, this, ID_WORD);
    Bind(wxEVT_TEXT, &SpellDlg::OnReplacementChanged, this, ID_REPLACEMENT);
    Bind(wxEVT_BUTTON, &SpellDlg::OnOptions, this, ID_OPTIONS);
    Bind(wxEVT_CHOICE, &SpellDlg::OnLanguage, this, ID_LANGUAGE);
    Bind(wxEVT_BUTTON, &SpellDlg::OnFinish, this, ID_FINISH);
    Bind(wxEVT_BUTTON, &SpellDlg::OnCancel, this, ID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &SpellDlg::OnClose, this);
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);

    // Must come before CheckFromCurrent, which asks the target for its current word.
    m_target->BeginCheck(true, beforeSend, skipText);
    if (!CheckFromCurrent()) {
        CentreOnScreen();
        Show();
        // Showing a dialog transfers its data; where the toolkit leaves that out, it
        // is done here.
        if (!m_transferred)
            TransferDataToWindow();
    }
}

// wxWidgets can delete a destroyed top-level window later, when a newer check has already put its
// own dialog in g_open. The comparison keeps the old dialog from clearing that pointer.
SpellDlg::~SpellDlg()
{
    if (g_open == this)
        g_open = nullptr;
}

SpellDlg* SpellDlg::Open() { return g_open; }

std::string SpellDlg::Replacement() const { return GetControlText(ID_REPLACEMENT); }

// m_defaultId is the dialog's own record of the default button, so each SetDefaultButton call here
// is paired with an assignment to it.
bool SpellDlg::IsDefault(int id) const { return m_defaultId == id; }

// Walks from the target's current word to the first one that needs the user. Returns false with
// m_word and m_result set for ShowProblem, or true once the finish is posted, when there is
// nothing left to display.
bool SpellDlg::CheckFromCurrent()
{
    BusyCursor busy;
    const bool repeatedWords = GetParamBool(PRM_Spelling_CheckRepeatedWords);
    while (m_target && m_target->GetCurrentWord(m_word)) {
        if (m_word.size() > size_t(kMaxSpellWord))
            m_word.resize(kMaxSpellWord);
        // The repeat test comes before the dictionary, so the second word of "the The" is reported
        // although it is spelled correctly. m_previousValid limits the test to words with no break
        // between them.
        if (m_previousValid && repeatedWords && platform::AnsiCompareNoCase(m_previous.c_str(), m_word.c_str()) == 0) {
            m_result = kSpellWordRepeated;
        } else {
            m_result = SpellDir::Get().CheckWord(m_word, m_other);
            m_previous = m_word;
            m_previousValid = true;
        }
        if (!Passes(m_result)) {
            if (!(m_result & kSpellWordAutoChange))
                return false;
            // A word with an automatic change is replaced by m_other without stopping the walk.
            m_target->ReplaceCheckWord(int(m_word.size()), m_other);
            MarkChanged();
        }
        if (!AdvanceWord())
            break;
    }
    PostFinish(true);
    return true;
}

// Passing a break invalidates the previous word, so equal words on both sides of it do not count
// as a repetition.
bool SpellDlg::AdvanceWord()
{
    if (!m_target)
        return false;
    bool passedBreak = false;
    const bool more = m_target->NextCheckWord(passedBreak);
    if (passedBreak)
        m_previousValid = false;
    return more;
}

// Redraws the dialog from m_word, m_result and m_other; it checks nothing itself. SetReplacement
// and Suggest alter buttons and the default on their way, so the settings at the end have to come
// last: Suggest makes Change the default, and this method gives it back to Ignore.
void SpellDlg::ShowProblem()
{
    if (auto* list = FindControlOf<wxListBox>(ID_SUGGESTIONS))
        list->Clear();
    SetControlTextLiteral(ID_WORD, m_word);
    // m_busy keeps Speller::IsActiveFor true while the target shows the word, even if the dialog
    // is not the active window.
    m_busy = true;
    if (m_target)
        m_target->ShowCheckWord(int(m_word.size()));
    m_busy = false;
    const bool repeated = m_result == kSpellWordRepeated;
    const bool alwaysSuggest = GetParamBool(PRM_Spelling_AlwaysSuggest);
    if (m_result & kSpellWordMisspelled && !repeated) {
        // The word itself unless a suggestion takes its place: the text of the word
        // before must not stay on offer.
        SetReplacement(m_word);
        if (alwaysSuggest)
            Suggest(m_word);
    } else if (m_result & kSpellWordSuggested && !repeated) {
        SetReplacement(m_other);
    } else if (repeated) {
        // An empty replacement turns Change into a deletion, which removes the second of the two
        // equal words.
        SetReplacement(std::string());
    }
    SetControlTextRes(ID_PROBLEM, repeated ? kRepeatedMsg : kNotFoundMsg);
    SetChangeLabels(!repeated);
    SetDefaultButton(ID_IGNORE);
    m_defaultId = ID_IGNORE;
    EnableControl(ID_IGNORE_ALL, !repeated);
    EnableControl(ID_CHANGE_ALL, !repeated);
    EnableControl(ID_ADD, !repeated);
    // This overrides OnReplacementChanged, which switches the button off for an empty text such as
    // the one offered for a repeated word.
    EnableControl(ID_SUGGEST, !(alwaysSuggest && !repeated));
}

// Offers the first suggestion; when there is none, the replacement text stays as it was. Either
// way the text is focused and selected, so that typing replaces it.
void SpellDlg::Suggest(const std::string& text)
{
    auto* list = FindControlOf<wxListBox>(ID_SUGGESTIONS);
    if (list)
        list->Clear();
    std::vector<std::string> suggestions;
    if (SpellDir::Get().Suggest(text, suggestions) && list && !suggestions.empty()) {
        for (const std::string& s : suggestions)
            list->Append(AnsiToWx(s));
        list->SetSelection(0);
        SetReplacement(suggestions.front());
    }
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_REPLACEMENT)) {
        edit->SetFocus();
        edit->SelectAll();
    }
    SetDefaultButton(ID_CHANGE);
    m_defaultId = ID_CHANGE;
}

void SpellDlg::SetReplacement(const std::string& text)
{
    // SetValue raises the change event inside this call, and the flag lets OnReplacementChanged
    // tell this text from typed text. Clearing m_replacementTyped afterwards makes
    // ApplyReplacement skip its check.
    m_settingReplacement = true;
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_REPLACEMENT))
        edit->SetValue(AnsiToWx(text));  // its change event runs OnReplacementChanged
    m_settingReplacement = false;
    m_replacementTyped = false;
}

// Keeps the buttons in step with the text. With m_word "teh", typing "the" enables Change and
// makes it the default; typing "teh" again disables it and returns the default to Ignore.
void SpellDlg::OnReplacementChanged(wxCommandEvent&)
{
    const std::string text = Replacement();
    const bool changed = text != m_word;
    const bool repeated = m_result == kSpellWordRepeated;
    if (!changed && (IsDefault(ID_CHANGE) || IsDefault(ID_CHANGE_ALL))) {
        SetDefaultButton(ID_IGNORE);
        m_defaultId = ID_IGNORE;
    }
    EnableControl(ID_CHANGE, changed);
    EnableControl(ID_CHANGE_ALL, changed && !repeated);
    SetChangeLabels(!text.empty());
    if (changed && !m_settingReplacement && IsDefault(ID_IGNORE)) {
        SetDefaultButton(ID_CHANGE);
        m_defaultId = ID_CHANGE;
    }
    bool listed = false;
    if (auto* list = FindControlOf<wxListBox>(ID_SUGGESTIONS))
        listed = list->FindString(AnsiToWx(text), true) != wxNOT_FOUND;
    // A text that is already in the list needs no further lookup; the comparison respects case.
    EnableControl(ID_SUGGEST, !text.empty() && !listed);
    if (!m_settingReplacement)
        m_replacementTyped = true;
}

void SpellDlg::SetChangeLabels(bool change)
{
    if (change == m_changeLabels)
        return;
    SetControlTextRes(ID_CHANGE, change ? kChangeLabel : kDeleteLabel);
    SetControlTextRes(ID_CHANGE_ALL, change ? kChangeAllLabel : kDeleteAllLabel);
    m_changeLabels = change;
}

// Puts the replacement into the target first and questions it afterwards, so the user is asked
// with the new word in place. Returns true when the check may move on; after a No the replacement
// is shown as the next problem.
bool SpellDlg::ApplyReplacement()
{
    MarkChanged();
    const std::string replacement = Replacement();
    if (m_target)
        m_target->ReplaceCheckWord(int(m_word.size()), replacement);
    int result = kSpellWordOk;
    std::string other;
    // A suggestion is the dictionary's own word: only what the user typed is checked.
    if (m_replacementTyped)
        result = SpellDir::Get().CheckWord(replacement, other);
    if (Passes(result))
        return true;
    m_busy = true;
    if (m_target)
        m_target->ShowCheckWord(int(replacement.size()));
    const int answer =
        MessageBoxMsg(this, wxYES_NO | wxICON_QUESTION, 0, kUseAnywayMsg, replacement.c_str());
    m_busy = false;
    if (answer == ID_RESULT_YES)
        return true;
    // The target now holds the replacement, and m_word must follow because its length tells the
    // next ReplaceCheckWord how much to replace. If "teh" became "thee", that is 4 characters, not
    // 3.
    m_word = replacement;
    m_previousValid = false;
    m_result = result;
    ShowProblem();
    return false;
}

void SpellDlg::MarkChanged()
{
    if (!m_beforeSend)
        SetControlTextRes(ID_CANCEL, kCloseLabel);
}

// The result of AdvanceWord is not needed, because CheckFromCurrent asks the target again whether
// there is a current word.
void SpellDlg::ContinueCheck()
{
    AdvanceWord();
    if (!CheckFromCurrent())
        ShowProblem();
}

// Ignore is left out of kSuspended because it becomes the Resume button; OnIgnore chooses its
// action by m_suspended.
void SpellDlg::Suspend()
{
    m_suspended = true;
    EnableControls(kSuspended, std::size(kSuspended), false);
    SetControlTextRes(ID_IGNORE, kResumeLabel);
    SetDefaultButton(ID_IGNORE);
    m_defaultId = ID_IGNORE;
}

// The text may have been edited, so the remembered word no longer counts and the target begins its
// check again. All of kSuspended is enabled here; ShowProblem then switches off what the new word
// does not allow.
void SpellDlg::Resume()
{
    m_suspended = false;
    SetControlTextRes(ID_IGNORE, kIgnoreLabel);
    EnableControls(kSuspended, std::size(kSuspended), true);
    m_previousValid = false;
    if (!m_target)
        return;
    m_target->BeginCheck(false, false, std::string());
    if (!CheckFromCurrent())
        ShowProblem();
}

// wxQueueEvent takes ownership, so the event must come from new. The client data identifies the
// sending dialog; the handler only compares that pointer, since the dialog may be gone by then.
void SpellDlg::PostFinish(bool completed)
{
    auto* event = new wxCommandEvent(EVT_DESTROY_SPELL_DLG);
    event->SetInt(completed ? 1 : 0);
    event->SetClientData(this);
    wxQueueEvent(&SpellDir::Get(), event);
}

// Moves the dialog vertically, and only if its rows overlap those of the word. On a screen 768
// high, a dialog 200 high over a word at 300 to 319 goes to y 320. Below a word at 700 to 719 it
// would reach 920, so it goes above, to 500.
void SpellDlg::PlaceBesideWord()
{
    if (!m_target)
        return;
    const wxRect word = m_target->GetAvoidRect();
    const wxRect dialog = GetScreenRect();
    if (word.IsEmpty() || dialog.GetBottom() < word.GetTop() || dialog.GetTop() > word.GetBottom())
        return;
    const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND
                                        ? 0u
                                        : unsigned(wxDisplay::GetFromWindow(this)))
                              .GetClientArea();
    int y;
    if (word.GetBottom() + 1 + dialog.height <= screen.GetBottom() + 1)
        y = word.GetBottom() + 1;
    else
        y = std::max(screen.GetTop(), word.GetTop() - dialog.height);
    Move(dialog.x, y);
}

bool SpellDlg::TransferDataToWindow()
{
    m_transferred = true;
    // While this is set OnWordFocus ignores focus changes, so filling the dialog does not reset
    // the replacement.
    m_initialising = true;
    PlaceBesideWord();
    ShowControl(ID_FINISH, m_beforeSend);
    EnableControl(ID_FINISH, m_beforeSend);
    SetTitle(AnsiToWx(FormatMsg(kTitleMsg, SpellDir::Get().GetCurrentName().c_str())));
    ShowProblem();
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_REPLACEMENT)) {
        edit->SetFocus();
        edit->SelectAll();
    }
    m_initialising = false;
    return true;
}

void SpellDlg::OnIgnore(wxCommandEvent&)
{
    if (m_suspended)
        Resume();
    else
        ContinueCheck();
}

// The word is registered before the walk goes on, so that later occurrences are covered. The
// button is disabled while suspended, so OnIgnore continues here and does not resume.
void SpellDlg::OnIgnoreAll(wxCommandEvent& event)
{
    SpellDir::Get().AddIgnoreAll(m_word);
    OnIgnore(event);
}

void SpellDlg::OnChange(wxCommandEvent&)
{
    if (m_suspended)
        return;
    if (ApplyReplacement())
        ContinueCheck();
}

// m_word is still the old word after a successful ApplyReplacement, so it can serve as the first
// half of the pair. The pair is added only once the replacement is accepted.
void SpellDlg::OnChangeAll(wxCommandEvent&)
{
    const std::string replacement = Replacement();
    if (ApplyReplacement()) {
        SpellDir::Get().AddChangeAll(m_word, replacement);
        ContinueCheck();
    }
}

void SpellDlg::OnAdd(wxCommandEvent& event)
{
    SpellDir::Get().AddToUser(m_word);
    OnIgnore(event);
}

// For a repeated word the replacement starts out empty, and the lookup then uses the word itself.
void SpellDlg::OnSuggest(wxCommandEvent&)
{
    const std::string text = Replacement();
    Suggest(text.empty() ? m_word : text);
}

void SpellDlg::OnSuggestionSelected(wxCommandEvent&)
{
    auto* list = FindControlOf<wxListBox>(ID_SUGGESTIONS);
    if (!list || list->GetSelection() == wxNOT_FOUND)
        return;
    // SetReplacement marks the text as not typed, so ApplyReplacement takes a suggestion without
    // checking it. It does not make Change the default, hence the explicit switch.
    SetReplacement(WxToAnsi(list->GetString(unsigned(list->GetSelection()))));
    SetDefaultButton(ID_CHANGE);
    m_defaultId = ID_CHANGE;
}

// Focus on the word field copies the word back into the replacement and moves on there, ready to
// be typed over.
void SpellDlg::OnWordFocus(wxCommandEvent& event)
{
    event.Skip();
    if (m_initialising)
        return;
    SetReplacement(m_word);
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_REPLACEMENT)) {
        edit->SetFocus();
        edit->SelectAll();
    }
}

void SpellDlg::OnOptions(wxCommandEvent&)
{
    m_busy = true;
    const int answer = RunSpellOptions(this, SpellDir::Get().GetCurrentCode());
    m_busy = false;
    // The options can change what ShowProblem displays, such as automatic suggestions. A suspended
    // dialog waits for Resume instead.
    if (answer == ID_RESULT_OK && !m_suspended)
        ShowProblem();
}

void SpellDlg::OnLanguage(wxCommandEvent&)
{
    auto* choice = FindControlOf<LanguageComboBox>(ID_LANGUAGE);
    if (!choice)
        return;
    try {
        if (!SpellDir::Get().SelectLanguage(choice->GetSelectedCode(), false))
            return;
    } catch (const XError& error) {
        MessageBoxFmt(this, wxOK | wxICON_EXCLAMATION, "", "%s", error.GetText().c_str());
        return;
    }
    SetTitle(AnsiToWx(FormatMsg(kTitleMsg, SpellDir::Get().GetCurrentName().c_str())));
    if (!m_suspended)
        ShowProblem();
}

void SpellDlg::OnFinish(wxCommandEvent&) { PostFinish(true); }

void SpellDlg::OnCancel(wxCommandEvent&) { PostFinish(false); }

void SpellDlg::OnClose(wxCloseEvent&) { PostFinish(false); }

// ---- the finish, and the functions the program calls ------------------------------

void SpellDir::OnDestroySpellDlg(wxCommandEvent& event)
{
    SpellDlg* dialog = SpellDlg::Open();
    // A finish posted by a dialog that is gone already (cancelled by a newer check)
    // ends nothing.
    if (!dialog || (event.GetClientData() && event.GetClientData() != dialog))
        return;
    const bool completed = event.GetInt() != 0;
    const bool beforeSend = dialog->IsBeforeSend();
    // Read before the dialog is destroyed, because it is used to the end. It is null if the target
    // went away during the check.
    SpellTarget* target = dialog->GetTarget();
    if (target)
        target->EndCheck(GetCurrentCode(), completed);
    // Cleared now and not left to the destructor, so that Speller sees no open check while the
    // message box below is up.
    g_open = nullptr;
    if (dialog->IsShown())
        dialog->Hide();
    dialog->Destroy();
    if (!completed)
        return;
    if (!beforeSend) {
        if (GetParamBool(PRM_Spelling_OkMessage))
            MessageBoxMsg(nullptr, wxOK | wxICON_INFORMATION, 0, kCompletedMsg);
        else
            wxBell();
    }
    if (target)
        target->OnCheckFinished();
}

namespace Speller {

// The old dialog goes first because g_open holds just one, and the language is selected before the
// constructor runs, since that already checks words. The new dialog registers itself and is freed
// through OnDestroySpellDlg.
void StartCheck(SpellTarget* target, bool clearChangeAll, bool beforeSend, const std::string& skipText,
                const std::string& languageCode)
{
    CancelCheck();
    SpellDir::Get().SelectLanguage(languageCode, clearChangeAll);
    new SpellDlg(target, beforeSend, skipText, languageCode);
}

// The test for a null target matters: after ForgetTarget the dialog's own target is null and would
// otherwise match.
bool IsChecking(const SpellTarget* target)
{
    return SpellDlg::Open() && SpellDlg::Open()->GetTarget() == target && target;
}

bool IsActiveFor(const SpellTarget* target)
{
    return IsChecking(target) && (SpellDlg::Open()->IsBusy() || SpellDlg::Open()->IsActive());
}

void TargetChanged(const SpellTarget* target)
{
    if (IsChecking(target) && !SpellDlg::Open()->IsSuspended())
        SpellDlg::Open()->Suspend();
}

// The target is forgotten before the finish is posted, so the handler, running later, has no
// pointer to a dead object on which to call EndCheck.
void TargetDestroyed(const SpellTarget* target)
{
    if (!IsChecking(target))
        return;
    SpellDlg::Open()->ForgetTarget();
    SpellDlg::Open()->PostFinish(false);
}

// Calls the handler directly instead of queuing, so g_open is free on return. The event carries no
// client data, which the handler accepts for whichever dialog is open.
void CancelCheck()
{
    if (!SpellDlg::Open())
        return;
    wxCommandEvent event(EVT_DESTROY_SPELL_DLG);
    event.SetInt(0);
    SpellDir::Get().OnDestroySpellDlg(event);
}

} // namespace Speller
