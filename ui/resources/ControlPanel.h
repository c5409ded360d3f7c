// Control access by number. Layouts name their controls with decimal numbers, which
// become the controls' window ids; dialogs, panels and option pages reach their
// controls only through these numbers. Every operation on a control that is missing
// (or not of the class the operation needs) does nothing and answers the empty value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class wxBitmap;
class wxWindow;
class wxXmlResourceHandler;
struct WindowPlacement;

enum ParamId : int32_t;

class ControlPanel {
public:
    ControlPanel(wxWindow* owner, int helpId) : m_owner(owner), m_helpId(helpId) {}
    virtual ~ControlPanel();
    ControlPanel(const ControlPanel&) = delete;
    ControlPanel& operator=(const ControlPanel&) = delete;

    // The topic of ShowHelp; 0 for none.
    virtual int GetHelpId() const { return m_helpId; }
    // Builds a control that the layout leaves to the window being built (class
    // "ParentBuiltControl"). The default raises an error.
    virtual wxWindow* MakeControl(wxXmlResourceHandler* handler, wxWindow* parent, int id);

    // Default-button bookkeeping of the owner: a dialog's own, a panel's enclosing
    // dialog's or, without one, the panel's. The default here asks the owner window
    // when that is a ControlPanel itself, else its top-level window.
    virtual wxWindow* GetDefaultItem() const;
    // Returns the previous default item.
    virtual wxWindow* SetDefaultItem(wxWindow* window);
    virtual wxWindow* SetTmpDefaultItem(wxWindow* window);

    wxWindow* GetOwnerWindow() const { return m_owner; }
    void SetOwnerWindow(wxWindow* owner) { m_owner = owner; }
    void SetHelpId(int helpId) { m_helpId = helpId; }

    wxWindow* FindControl(int id) const;
    template <class T>
    T* FindControlOf(int id) const
    {
        return dynamic_cast<T*>(FindControl(id));
    }
    bool HasControl(int id) const { return FindControl(id) != nullptr; }

    // The label, for a text control its text.
    std::string GetControlText(int id) const;
    // With trim, without blanks, tabs, CR and LF at both ends.
    std::string GetControlTextTrimmed(int id, bool trim) const;
    // False when there is no control with the id.
    bool SetControlText(int id, const std::string& text);
    // Every '&' doubled, so no character becomes a mnemonic.
    void SetControlTextLiteral(int id, const std::string& text);
    void SetControlTextRes(int id, uint32_t msgId);
    // Shortened to the control's client width in its font (FitTextToWidth with the
    // mode), every '&' doubled.
    void SetControlTextFitted(int id, const std::string& text, int mode);
    // For a text control: a positive maximum length is set first.
    void SetEditText(int id, const std::string& text, int maxLength);

    void EnableControl(int id, bool enable);
    // Disabling the focused control moves the focus to the fallback; the default
    // role moves between an OK button and the fallback button.
    void EnableControlKeepFocus(int id, bool enable, int fallbackId);
    void EnableControls(const int* ids, size_t count, bool enable);
    void EnableControlsKeepFocus(const int* ids, size_t count, bool enable, int fallbackId);
    void ShowControl(int id, bool show);
    // Enables and shows, or disables and hides.
    void ShowEnableControl(int id, bool on);
    void ShowEnableControls(const int* ids, size_t count, bool on);
    void FocusControl(int id);
    void FocusWindow(wxWindow* window);
    void SetDefaultButton(int id);
    void SetControlBitmap(int id, const wxBitmap& bitmap);

    // Check boxes and radio buttons.
    void SetCheck(int id, bool value);
    bool GetCheck(int id) const;
    // 0 unchecked, 1 checked, any other value undetermined (unchecked on a two-state
    // box). A state other than 2 also stops user clicks from reaching the third state.
    void SetCheck3State(int id, int state);
    int GetCheck3State(int id) const;
    void SetCheckOrUndetermined(int id, bool value, bool known);
    // True only when checked; known is false only when undetermined.
    bool GetCheckAndKnown(int id, bool& known) const;

    // An enabled control's text must not be empty; else the message and the focus.
    bool CheckNotEmpty(int id, uint32_t msgId, bool trim);
    void ComplainAndFocus(int id, uint32_t msgId);

    void CentreOnScreen();
    // Without a placement the owner is centred; a saved placement never shrinks it
    // below its layout and never opens it minimised.
    void RestorePlacement(bool havePlacement, const WindowPlacement& placement);
    // The same from the placement a parameter keeps; StorePlacementIn keeps the
    // owner's rectangle there as a normal window's.
    void RestorePlacementFrom(ParamId id);
    void StorePlacementIn(ParamId id) const;
    void ShowHelp();

    // Texts that the layout carries for the window's code ("String" objects); the
    // first text of an id is kept.
    void AddStringResource(int id, const std::string& text);
    std::string GetStringResource(int id) const;

    // When the layout's "do not show again" box 8675 is checked, the tip joins the
    // suppressed tips.
    void SaveTipSuppression(int tipId);
    void SaveTipSuppression() { SaveTipSuppression(GetHelpId()); }

private:
    wxWindow* m_owner;
    int m_helpId;
    std::unique_ptr<std::map<int, std::string>> m_strings;
};

// Every '&' doubled.
std::string EscapeAmpersands(const std::string& text);

// Suppressed tips: decimal ids joined by "," in [Misc] DisabledTips.
bool IsTipEnabled(int tipId);
// Appends the id when it is not suppressed yet.
void SuppressTip(int tipId);

// A top-level window keeps its size and moves to the centre of the screen's work
// area (a negative left or top becomes 0); a child window stays where it is.
void CentreTopLevelWindow(wxWindow* window);

// Help topics are the application shell's: it installs the viewer. Without one a
// help request does nothing.
using HelpTopicHook = void (*)(int helpId);
HelpTopicHook SetHelpTopicHook(HelpTopicHook hook);
// Whether a help viewer is installed: the help commands are greyed without one.
bool HasHelpTopicHook();
// Shows the topic through the installed viewer; nothing for 0 or without one.
void ShowHelpTopic(int helpId);
