// The UI texts of the task machinery that are formats take the arguments their
// callers pass: the online summary (count, servers, channels), the damaged-log notice
// (two paths) and the texts of secure connections.
#include "base/Format.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(TaskStrings, AuthoredFormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    struct Case {
        uint32_t id;
        const char* conversions;  // at most these, in this order
    } cases[] = {
        {10540, "d"}, {10541, ""}, {10542, ""}, {12386, "ddd"}, {12387, "ddd"}, {11888, ""}, {12391, "ss"},
        // TLS: host; user, host, package; server, step, code; the certificate question's
        // host, reason, subject, issuer, validity and fingerprint; host and reason.
        {11329, "s"}, {11330, "sss"}, {11331, "ssx"}, {12392, "sssssss"}, {12395, "ss"}, {12396, "s"}, {12398, "ss"}, {12406, "s"}, {14995, "s"},
        {12399, "ssx"}, {12400, "ssx"},
        // What is wrong with a certificate: its names and the host; dates; the library's words.
        {21374, "ss"}, {21375, "s"}, {21376, ""}, {21377, ""}, {21378, "s"}, {21379, "s"}, {21380, "s"},
    };
    for (const auto& c : cases) {
        std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        std::string conversions = FormatConversions(text);
        EXPECT_EQ(conversions, std::string(c.conversions).substr(0, conversions.size())) << c.id << ": " << text;
    }
}
