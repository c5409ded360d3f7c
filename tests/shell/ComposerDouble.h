// A composer that records the messages the shell asks it to open.
#pragma once

#include "shell/app/ComposeService.h"

#include <vector>

namespace shelltest {

class RecordingComposer : public ComposeService {
public:
    bool OpenNewMessage(const NewMessageRequest& request) override
    {
        requests.push_back(request);
        return result;
    }
    std::vector<NewMessageRequest> requests;
    bool result = true;  // what the composer answers: false when it opened nothing
};

} // namespace shelltest
