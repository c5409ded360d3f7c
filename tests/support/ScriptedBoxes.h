// Answers message boxes by their text id and modal dialogs by their layout name, as
// scripted, and keeps every request in order. A box or dialog that nobody scripted
// fails the running test with its id (or name) and gets the safe answer. The hook
// installed before comes back at the end.
#pragma once

#include "base/ModalHook.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class ScriptedBoxes {
public:
    ScriptedBoxes()
        : m_previous(SetMessageBoxHook([this](const MessageBoxRequest& request) { return Answer(request); }))
    {
    }
    ~ScriptedBoxes() { SetMessageBoxHook(m_previous); }
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    ScriptedBoxes& Answer(uint32_t textId, int answer)
    {
        m_answers[textId] = answer;
        return *this;
    }
    ScriptedBoxes& AnswerDialog(const std::string& layoutName, int answer)
    {
        m_dialogs[layoutName] = answer;
        return *this;
    }
    // The text ids of the boxes asked so far (0 for a literal text).
    std::vector<uint32_t> AskedIds() const
    {
        std::vector<uint32_t> ids;
        for (const auto& request : seen)
            if (!request.IsModalRun())
                ids.push_back(request.textId);
        return ids;
    }

    std::vector<MessageBoxRequest> seen;

private:
    int Answer(const MessageBoxRequest& request)
    {
        seen.push_back(request);
        if (request.IsModalRun()) {
            auto it = m_dialogs.find(request.dialogName);
            if (it != m_dialogs.end())
                return it->second;
            ADD_FAILURE() << "dialog nobody answered: " << request.dialogName << " (help " << request.helpId << ")";
            return int(ID_RESULT_CANCEL);
        }
        auto it = m_answers.find(request.textId);
        if (it != m_answers.end())
            return it->second;
        ADD_FAILURE() << "question nobody answered: message " << request.textId << ": " << request.text;
        return DefaultMessageBoxAnswer(request.style);
    }

    std::map<uint32_t, int> m_answers;
    std::map<std::string, int> m_dialogs;
    MessageBoxHook m_previous;
};

} // namespace testsupport
