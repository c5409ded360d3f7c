// Every message box, question and modal run of the program goes through this one
// hook, so that a test can answer by message id and see which questions were asked.
// The UI registers the real implementation at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class wxWindow;

// Button ids that close the program's dialogs and message boxes.
enum DialogResult : int {
    ID_RESULT_OK = 5100,
    ID_RESULT_CANCEL = 5101,
    ID_RESULT_APPLY = 5102,
    ID_RESULT_YES = 5103,
    ID_RESULT_NO = 5104,
};

// One message box, or one modal run of a dialog. A modal run carries the dialog's
// layout name and the function that shows it and returns the id that ended it: the
// program's hook calls it, a test's hook may answer in its place.
struct MessageBoxRequest {
    wxWindow* parent = nullptr;
    long style = 0;          // wx message-box style bits
    std::string title;       // final caption
    std::string text;        // final text
    uint32_t textId = 0;     // the UI string the text came from; 0 for a literal format
    int helpId = 0;          // the help topic of the box or dialog; 0 for none
    std::string dialogName;  // a modal run: the dialog's layout name
    std::function<int()> runDialog;
    // Where the box asks to appear and its size; -1 leaves a value to the box.
    int left = -1, top = -1, width = -1, height = -1;
    // A box with a check box under its text: the box's label and its state, which
    // the answer leaves in *checkState. A required confirmation answers OK or Yes
    // only with the box ticked.
    std::string checkLabel;
    bool* checkState = nullptr;
    bool confirmRequired = false;

    bool IsModalRun() const { return bool(runDialog); }
    // The text id of a box, or the help id of a modal run: what a test answers by.
    long MessageId() const { return IsModalRun() ? long(helpId) : long(textId); }
};

using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;

// Installs the hook and returns the previous one (tests restore it).
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Runs the installed hook. Without one the box is not shown and the safe answer is
// returned, so that unattended runs never block.
int RunMessageBox(const MessageBoxRequest& request);
// A modal run of a dialog through the hook; without a hook the dialog runs.
int RunModalThroughHook(wxWindow* dialog, const std::string& name, int helpId, std::function<int()> run);
// The same for a modal run described in full (its runDialog set): dialogs built in
// code name themselves and give their caption and text, by which tests answer them.
int RunModalThroughHook(MessageBoxRequest request);
// Boxes whose style asks for Cancel alone with a warning ("an error notice") are
// shown as OK with the error icon; every other style is kept.
long MapMessageBoxStyle(long style);
// The safe answer of a box of that style: Cancel when it has Cancel, else No when it
// asks Yes/No, else OK.
int DefaultMessageBoxAnswer(long style);

// Titles for boxes that have neither a title nor a parent, and for those with a
// parent, come from the application shell; these hooks default to empty texts.
using AppTitleHook = std::function<std::string()>;
using WindowLabelHook = std::function<std::string(wxWindow*)>;
void SetAppTitleHook(AppTitleHook hook);
void SetWindowLabelHook(WindowLabelHook hook);
std::string GetAppTitleText();
std::string GetWindowLabelText(wxWindow* window);
