// The one master list of personas or signatures behind its lock. The list is created
// on first use and lives to the end of the process; every operation runs under the lock, and when it saved the list the
// parameters are committed after the lock is released: the commit's change notice
// reaches listeners that ask for the lists again, and they must find the lock free.
// The same holds for telling the user of a damaged block kept aside (M::damage).
#pragma once

#include "compose/identity/IdentityBlock.h"
#include "settings/Params.h"

#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <wx/app.h>
#include <wx/thread.h>

template <class M>
class IdentityList {
public:
    // fn(master, saved): sets saved when it stored the list into the parameters.
    template <class F>
    auto Run(F&& fn)
    {
        bool saved = false;
        if constexpr (std::is_void_v<decltype(fn(std::declval<M&>(), saved))>) {
            std::optional<DamagedBlockNotice> notice;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                fn(Master(), saved);
                notice = Master().damage.TakeNotice();
            }
            Commit(saved);
            TellDamagedBlock(notice);
        } else {
            std::optional<DamagedBlockNotice> notice;
            auto result = [&] {
                std::lock_guard<std::mutex> guard(m_lock);
                auto value = fn(Master(), saved);
                notice = Master().damage.TakeNotice();
                return value;
            }();
            Commit(saved);
            TellDamagedBlock(notice);
            return result;
        }
    }

    void Unload()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        delete m_master;
        m_master = nullptr;
    }

private:
    M& Master()
    {
        if (!m_master)
            m_master = new M();
        return *m_master;
    }

    // The commit and its notice belong to the UI thread.
    static void Commit(bool saved)
    {
        if (!saved)
            return;
        if (wxThread::IsMain())
            CommitParams();
        else if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->CallAfter([] { CommitParams(); });
    }

    std::mutex m_lock;
    // Never destroyed at exit (a module singleton): threads may still ask then.
    M* m_master = nullptr;
};
