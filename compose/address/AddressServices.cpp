// The composition window's address services: the check of its address fields.
#include "compose/address/AdrsValidator.h"
#include "compose/window/MsgWinClient.h"

void InstallAddressValidation()
{
    GetMsgWinServices().validateAddress = [](MsgWinClient&, int fieldId, std::string& value, int mode,
                                             int cancelLabel, bool& reported) {
        // The dialog has no parent: it stands over the window that has the focus.
        AddressValidation validation(nullptr, uint32_t(cancelLabel));
        const bool accepted = validation.Validate(fieldId, value, uint32_t(mode));
        reported = validation.WasReported();
        return accepted;
    };
}
