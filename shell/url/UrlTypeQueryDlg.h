// The question for a bare address (a text with '@' and no scheme): is it a mail
// address or a message's id? The choice under the buttons becomes [URL]
// AmbigiousAction, so the question need not come again.
#pragma once

#include "ui/resources/Dialog.h"

#include <string>

class UrlTypeQueryDlg : public FDialog {
public:
    enum {
        ID_MAIL = 8178,
        ID_NEWS = 8179,
        ID_FUTURE = 8180,
        ID_ASK = 8181,
        ID_ALWAYS_MAIL = 8182,
        ID_ALWAYS_NEWS = 8183,
        ID_GUESS = 8184,
        ID_TEXT = 8185,
    };
    static constexpr int kHelpId = 20297;

    // messageId: the text looks like a message's id (News is the default button).
    UrlTypeQueryDlg(wxWindow* parent, const std::string& text, bool messageId);

    // 1 Mail, 2 News, 0 closed.
    int GetResult() const { return m_result; }

private:
    void OnAnswer(wxCommandEvent& event);

    int m_result = 0;
};
