// Sounds through the desktop's event sound service (libcanberra): a named sound of
// the desktop's theme, or a sound file. Both return at once while the sound plays and
// leave a sound that already plays alone.
#pragma once

#include <string>

namespace platform {

// False when no sound service is available or it refuses the sound.
bool PlaySoundEvent(const std::string& eventId);
bool PlaySoundFile(const std::string& path);

} // namespace platform
