/*
 * Answers no unconditionally, without probing the system or keeping state.
 */
#include "platform/SecuritySupport.h"

bool IsSecuritySupportAvailable()
{
    return false;
}
