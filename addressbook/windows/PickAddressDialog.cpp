/*
 * Keeps one replaceable factory for the pick-address dialog, so that callers can open it without
 * depending on its class.
 */
#include "addressbook/windows/PickAddressDialog.h"

#include <utility>

namespace pickaddressdialog {
PickAddressDialogMaker& Maker()
{
    static PickAddressDialogMaker maker;
    return maker;
}
} // namespace pickaddressdialog

PickAddressDialogMaker SetPickAddressDialogMaker(PickAddressDialogMaker maker)
{
    // The previous maker is returned, so a caller can put it back later.
    return std::exchange(pickaddressdialog::Maker(), std::move(maker));
}

bool HasPickAddressDialog() { return bool(pickaddressdialog::Maker()); }

std::unique_ptr<IPickAddressDialog> MakePickAddressDialog(const PickAddressRequest& request)
{
    const PickAddressDialogMaker& maker = pickaddressdialog::Maker();
    return maker ? maker(request) : nullptr;
}
