// Program parameters a test changes, put back as they were when the object goes.
#pragma once

#include "settings/Params.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class SavedParams {
public:
    explicit SavedParams(std::initializer_list<ParamId> ids)
    {
        for (ParamId id : ids)
            m_saved.emplace_back(id, GetParamString(id));
    }
    ~SavedParams()
    {
        for (auto& [id, value] : m_saved)
            SetParamString(id, value);
    }
    SavedParams(const SavedParams&) = delete;
    SavedParams& operator=(const SavedParams&) = delete;

private:
    std::vector<std::pair<ParamId, std::string>> m_saved;
};

} // namespace testsupport
