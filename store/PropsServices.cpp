/*
 * Holds one process-wide pointer for each service interface of the property records, with the free
 * functions that read or swap it. A setter exchanges its pointer atomically and hands back the old
 * one, so a caller can put that back later. The helpers at the end fetch the pointer and forward
 * the call, or give a neutral result when it is null. An implementation must outlive its
 * registration and the calls still running through it.
 */
#include "store/PropsServices.h"

#include <atomic>

namespace propsservices {

// Constant-initialized to null, so a registration made while other globals are still being
// constructed is not overwritten afterwards.
std::atomic<LocaleServices*> g_locales{nullptr};
std::atomic<ContentServices*> g_content{nullptr};
std::atomic<PersonaServices*> g_personas{nullptr};
std::atomic<SchemeServices*> g_schemes{nullptr};
std::atomic<NewsPlanServices*> g_plans{nullptr};
std::atomic<NewsServerServices*> g_newsServers{nullptr};

} // namespace propsservices

LocaleServices* GetLocaleServices() { return propsservices::g_locales.load(); }
LocaleServices* SetLocaleServices(LocaleServices* services) { return propsservices::g_locales.exchange(services); }
ContentServices* GetContentServices() { return propsservices::g_content.load(); }
ContentServices* SetContentServices(ContentServices* services) { return propsservices::g_content.exchange(services); }
PersonaServices* GetPersonaServices() { return propsservices::g_personas.load(); }
PersonaServices* SetPersonaServices(PersonaServices* services) { return propsservices::g_personas.exchange(services); }
SchemeServices* GetSchemeServices() { return propsservices::g_schemes.load(); }
SchemeServices* SetSchemeServices(SchemeServices* services) { return propsservices::g_schemes.exchange(services); }
NewsPlanServices* GetNewsPlanServices() { return propsservices::g_plans.load(); }
NewsPlanServices* SetNewsPlanServices(NewsPlanServices* services) { return propsservices::g_plans.exchange(services); }
NewsServerServices* GetNewsServerServices() { return propsservices::g_newsServers.load(); }
NewsServerServices* SetNewsServerServices(NewsServerServices* services)
{
    return propsservices::g_newsServers.exchange(services);
}

void AddServerToDefaultPlan(uint32_t server)
{
    // Loaded once into a local: a setter running between the test and the call cannot turn the
    // tested pointer into null.
    if (NewsPlanServices* plans = GetNewsPlanServices())
        plans->AddServerToDefaultPlan(server);
}

bool IsNewsServerUsable(uint32_t server)
{
    NewsServerServices* servers = GetNewsServerServices();
    return servers && servers->IsNewsServerUsable(server);
}

std::string HeaderFieldName(int id)
{
    ContentServices* content = GetContentServices();
    return content ? content->GetHeaderFieldName(id) : std::string();
}

bool HeaderFieldHasFlags(int id, uint32_t bits)
{
    ContentServices* content = GetContentServices();
    return content && content->HeaderFieldHasFlags(id, bits);
}
