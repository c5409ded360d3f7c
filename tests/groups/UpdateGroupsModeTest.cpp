#include "groups/UpdateGroupsMode.h"

#include "ui/XmlRegistrar.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Layouts name the update dialog's mode radio box by this class, whose control binds
// the two modes to the items 8566 and 8567.
TEST(UpdateGroupsModeTest, RadioBoxClassIsRegisteredForLayouts)
{
    const XmlRegistrarBase* found = nullptr;
    for (const XmlRegistrarBase* r = XmlRegistrarBase::First(); r; r = r->Next())
        if (r->GetClassName() == "EnumRadioBoxUpdateGroupsMode")
            found = r;
    ASSERT_NE(found, nullptr);
    std::unique_ptr<wxObject> control(found->CreateObject());
    EXPECT_NE(dynamic_cast<UpdateGroupsModeRadioBox*>(control.get()), nullptr);
    std::unique_ptr<wxXmlResourceHandler> handler(found->CreateHandler());
    EXPECT_NE(handler, nullptr);
}

} // namespace
