/*
 * Passes key-indicator changes to a replaceable hook, which is built on first use.
 */
#include "ui/KeyIndicator.h"

#include <utility>

namespace keyindicator {

KeyIndicatorHook& Hook()
{
    static KeyIndicatorHook hook;
    return hook;
}

} // namespace keyindicator

KeyIndicatorHook SetKeyIndicatorHook(KeyIndicatorHook hook)
{
    return std::exchange(keyindicator::Hook(), std::move(hook));
}

void SetKeyIndicator(int which, bool on)
{
    // An empty std::function throws when called, so without a hook the change is dropped.
    if (keyindicator::Hook())
        keyindicator::Hook()(which, on);
}

bool ToggleKeyIndicator(int which, ParamId parameter, bool current)
{
    const bool now = !current;
    SetKeyIndicator(which, now);
    SetParamBool(parameter, now);
    return now;
}
