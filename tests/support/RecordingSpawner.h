// A program spawner that records each command instead of starting it, installed for
// the object's lifetime: tests see exactly which words a launch would hand the system.
#pragma once

#include "platform/ProgramLaunch.h"

#include <mutex>
#include <vector>

namespace testsupport {

class RecordingSpawner {
public:
    // result: what each start answers (0 started, else an errno value).
    explicit RecordingSpawner(int result = 0)
        : m_result(result), m_previous(platform::SetProgramSpawner([this](const platform::CommandArgs& command) {
              std::lock_guard<std::mutex> lock(m_lock);
              m_commands.push_back(command);
              return m_result;
          }))
    {
    }
    ~RecordingSpawner() { platform::SetProgramSpawner(std::move(m_previous)); }
    RecordingSpawner(const RecordingSpawner&) = delete;
    RecordingSpawner& operator=(const RecordingSpawner&) = delete;

    void SetResult(int result)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_result = result;
    }
    std::vector<platform::CommandArgs> Commands() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_commands;
    }

private:
    mutable std::mutex m_lock;
    std::vector<platform::CommandArgs> m_commands;
    int m_result;
    platform::ProgramSpawner m_previous;
};

} // namespace testsupport
