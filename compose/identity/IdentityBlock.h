// A settings block of personas or signatures that does not read whole (cut short,
// elements left open or closed out of turn): what could not be read must not vanish
// with the first save. Before that save a copy of the settings file as it stands is
// kept beside it (platform/DamagedFile.h); the user hears of it once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Elements that are not closed, or closed out of turn.
bool IsXmlBlockDamaged(std::string_view text);

// A copy kept: the block's tag, the settings file and the copy.
struct DamagedBlockNotice {
    std::string tag, path, copy;
};

class DamagedBlockGuard {
public:
    // The block as the list was loaded from it (none: nothing to keep).
    void Loaded(std::string_view tag, const std::optional<std::string>& block);
    // Before a save: keeps the copy when the loaded block was damaged and no copy was
    // kept yet; an XError (11297) when none can be made, and the save must not go on.
    void BeforeSave();
    // The copy kept and not yet told, once.
    std::optional<DamagedBlockNotice> TakeNotice();

private:
    std::string m_tag;
    bool m_damaged = false;
    std::optional<DamagedBlockNotice> m_notice;
};

// Tells the user of a copy kept (message 11296, on the UI thread; posted there from
// other threads).
void TellDamagedBlock(const std::optional<DamagedBlockNotice>& notice);
