// Numbered UI texts as seen from below the UI framework. The resource archive
// (ui/Resources) installs the provider when it opens its string tables; before
// that, and in tests that install none, every id has an empty text.
#pragma once

#include <cstdint>
#include <string>

class CharBuf;

namespace Resources {

// The text of a message id in the UI language; empty when the id has none.
std::string GetString(uint32_t msgId);
// The same from the base (untranslated) archive.
std::string GetBaseString(uint32_t msgId);
// The same from the archive the flag chooses.
std::string GetStringFrom(uint32_t msgId, bool base);

class StringProvider {
public:
    virtual ~StringProvider() = default;
    virtual std::string GetStringFrom(uint32_t msgId, bool base) const = 0;
};

// Installs the provider (not owned; it must live until it is replaced) and returns
// the previous one.
const StringProvider* SetStringProvider(const StringProvider* provider);

// The resource archives themselves, as the start-up path below the UI reaches them.
// The UI installs the implementation (ui/Resources); without one, Init does nothing
// and ReadFile finds nothing.
class ArchiveAccess {
public:
    virtual ~ArchiveAccess() = default;
    virtual void Init(const std::string& language) = 0;
    virtual bool ReadFile(bool base, const std::string& member, CharBuf& buffer) = 0;
};
// Installs the implementation (not owned) and returns the previous one.
ArchiveAccess* SetArchiveAccess(ArchiveAccess* access);

// Finds and opens the archives for the UI language (empty: the default language);
// throws the fatal XError when there is no base archive.
void Init(const std::string& language);
// Reads a member of the base (true) or UI-language archive whole into the buffer,
// with a terminating NUL; false when it is missing or unreadable.
bool ReadFile(bool base, const std::string& member, CharBuf& buffer);

} // namespace Resources
