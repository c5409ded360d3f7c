/*
 * Keeps one process-wide pointer to the installed dial-up service and answers with a built-in,
 * always-online object while that pointer is null.
 */
#include "tasks/net/RasMgr.h"

#include <atomic>

namespace rasmgr {

class AlwaysOnline : public RasService {
public:
    int EnsureConnection(RasEventHandler*, const ServerProps&, std::string& text) override
    {
        text.clear();
        return RAS_ONLINE;
    }
};

AlwaysOnline g_online;
std::atomic<RasService*> g_service{nullptr};

} // namespace rasmgr

RasService* GetRasService()
{
    RasService* service = rasmgr::g_service.load();
    return service ? service : &rasmgr::g_online;
}

RasService* SetRasService(RasService* service)
{
    // A single atomic exchange, so two concurrent installers cannot both receive the same
    // predecessor.
    RasService* previous = rasmgr::g_service.exchange(service);
    return previous ? previous : &rasmgr::g_online;
}
