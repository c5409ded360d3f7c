// Numbered UI texts as seen from below the UI framework. The resource archive
// (ui/Resources) installs the provider when it opens its string tables; before
// that, and in tests that install none, every id has an empty text.
#pragma once

#include <cstdint>
#include <string>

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

} // namespace Resources
