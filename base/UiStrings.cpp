/*
 * Forwards text lookups and archive calls to two objects installed at run time and held here as
 * atomic pointers. While a pointer is null, lookups give an empty text, Init does nothing and
 * ReadFile returns false.
 */
#include "base/UiStrings.h"

#include <atomic>

namespace Resources {

namespace {
std::atomic<const StringProvider*> g_provider{nullptr};
std::atomic<ArchiveAccess*> g_archives{nullptr};
} // namespace

const StringProvider* SetStringProvider(const StringProvider* provider)
{
    return g_provider.exchange(provider);
}

std::string GetStringFrom(uint32_t msgId, bool base)
{
    // Loaded once, so the null test and the call use the same provider even when another thread
    // replaces it in between.
    const StringProvider* provider = g_provider.load(std::memory_order_acquire);
    return provider ? provider->GetStringFrom(msgId, base) : std::string();
}

std::string GetString(uint32_t msgId) { return GetStringFrom(msgId, false); }
std::string GetBaseString(uint32_t msgId) { return GetStringFrom(msgId, true); }

ArchiveAccess* SetArchiveAccess(ArchiveAccess* access) { return g_archives.exchange(access); }

void Init(const std::string& language)
{
    if (ArchiveAccess* access = g_archives.load())
        access->Init(language);
}

bool ReadFile(bool base, const std::string& member, CharBuf& buffer)
{
    ArchiveAccess* access = g_archives.load();
    return access && access->ReadFile(base, member, buffer);
}

} // namespace Resources
