// The question asked when a message being composed moves to another folder, takes
// another persona or another filing folder, and values the user changed by hand
// would be replaced: Yes replaces them, No keeps them, Cancel changes nothing. The
// choice under the list lets Yes or No become the answer from now on.
#pragma once

#include "content/MsgProps.h"
#include "ui/resources/Dialog.h"

#include <string>

class UpdateMsgFieldsQueryDlg : public FDialog {
public:
    // [Message] UpdateFieldsAction: ask each time, or always answer No or Yes.
    enum ACTION : int { ACTION_ASK = 0, ACTION_NO = 1, ACTION_YES = 2 };
    enum {
        ID_TEXT = 8850,
        ID_ACTION = 8851,
        ID_ASK = 8852,
        ID_ALWAYS_NO = 8853,
        ID_ALWAYS_YES = 8854,
    };
    static constexpr int kHelpId = 20713;

    static const char* LayoutOf(MessageProps::UpdateQuery query);

    // text: the list of what would be replaced, one entry a line.
    UpdateMsgFieldsQueryDlg(wxWindow* parent, MessageProps::UpdateQuery query, const std::string& text);
    // The modal run through the message-box hook (by layout name, with the list as
    // its text): 5103, 5104 or 5101.
    int Run();

private:
    // Yes and No store the choice in [Message] UpdateFieldsAction and close with
    // their own id.
    void OnAnswer(wxCommandEvent& event);

    std::string m_text;
};

// The program's window of the question (what SetUpdateQueryWindow registers).
MessageProps::UpdateAnswer RunUpdateMsgFieldsQuery(MessageProps::UpdateQuery query, const std::string& text);
