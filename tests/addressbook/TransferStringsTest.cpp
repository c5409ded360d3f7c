// The texts of the address import and export: each is there and, where it is a
// format, takes exactly the arguments its callers pass.
#include "base/Format.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(AddressTransferStrings, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    const struct {
        uint32_t id;
        const char* conversions;
    } cases[] = {
        {10422, ""}, {10423, ""},  // the file dialogs' titles
        {10597, "d"},              // the progress window's title when minimised: the percentage
        {11048, ""},               // the progress window's text
        {11117, "ss"},             // the export's file and the system's reason
        {11286, "s"},              // the import's file
        {13456, ""}, {13457, ""}, {13525, ""}, {13526, ""}, {13733, ""}, {13734, ""},
        {13729, "sddd"},           // the file, added, merged, the third count
        {13639, ""}, {13732, ""},  // file types
    };
    for (const auto& c : cases) {
        const std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}
