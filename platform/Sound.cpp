#include "platform/Sound.h"

#include <canberra.h>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {

namespace sound {

// One context for the program's life: libcanberra keeps its connection to the sound
// server in it, and a sound still playing when a context is destroyed is cut off.
ca_context* Context()
{
    static std::once_flag once;
    static ca_context* context = nullptr;
    std::call_once(once, [] {
        if (ca_context_create(&context) != CA_SUCCESS)
            context = nullptr;
    });
    return context;
}

bool Play(const char* key, const std::string& value)
{
    ca_context* context = Context();
    if (!context)
        return false;
    // Each sound gets an id of its own, so that a new one never cancels one that
    // plays.
    static std::atomic<uint32_t> nextId{1};
    return ca_context_play(context, nextId++, key, value.c_str(), CA_PROP_EVENT_DESCRIPTION, "New mail", nullptr) ==
           CA_SUCCESS;
}

} // namespace sound

bool PlaySoundEvent(const std::string& eventId) { return sound::Play(CA_PROP_EVENT_ID, eventId); }

bool PlaySoundFile(const std::string& path) { return sound::Play(CA_PROP_MEDIA_FILENAME, path); }

} // namespace platform
