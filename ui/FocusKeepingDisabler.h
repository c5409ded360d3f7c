// Disables every other top-level window while a modeless window works (as
// wxWindowDisabler does) and gives each of them its focused child back afterwards.
// The toolkit takes the keyboard focus out of a window that becomes insensitive and
// forgets which child had it: without this, a window enabled again takes no keys
// until the user clicks into it.
#pragma once

#include <memory>
#include <vector>

class wxWindow;
class wxWindowDisabler;

class FocusKeepingDisabler {
public:
    // Disables every shown, enabled top-level window but skip.
    explicit FocusKeepingDisabler(wxWindow* skip);
    // Enables them again; a window that has no focused child then gets back the one
    // it had, when that child is still there and can take the focus.
    ~FocusKeepingDisabler();

    FocusKeepingDisabler(const FocusKeepingDisabler&) = delete;
    FocusKeepingDisabler& operator=(const FocusKeepingDisabler&) = delete;

private:
    struct Kept;
    std::vector<std::unique_ptr<Kept>> m_kept;
    std::unique_ptr<wxWindowDisabler> m_disabler;
};
