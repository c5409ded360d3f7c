// The property line of a composed message checked against the real personas,
// signatures and SMTP servers: what exists survives, what was removed becomes 0.
#include "tests/compose/IdentityTest.h"

#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "store/PropsServices.h"

namespace {

using identitytest::IdentityTest;

// Each case gives Parsed header fields and reads back ids already checked against the personas and
// signatures of the loaded file and the one server that SetUp puts in.
class IdentityPropsLineTest : public IdentityTest {
protected:
    void SetUp() override
    {
        // Must come first: the base makes m_dir, which Fixture and StartWithFile use, and unloads
        // lists left by an earlier test.
        IdentityTest::SetUp();
        StartWithFile(Fixture("PELBO.INI"));
        SmtpServers servers;
        servers.CreateServer("Out", "smtp.example.com", 0, "", false, "", false, 0);
        // Follows the load of the parameters. This is the server the cases below expect under the
        // number 1.
        SmtpServerMgrX::ReplaceServers(servers);
    }
    static MsgPropsLine Parsed(const std::vector<std::pair<std::string, std::string>>& lines)
    {
        MsgFields fields;
        for (const auto& [name, value] : lines)
            fields.Add(name, value);
        MsgPropsLine line;
        line.Parse(fields, true);
        return line;
    }
};

TEST_F(IdentityPropsLineTest, ExistingPersonaSignatureAndServerSurvive)
{
    struct Case {
        const char* name;
        const char* line;
        uint32_t persona, signature, server;
    };
    // The first and third rows differ in their ids: 7, 3 and 1 come through as they are, while 5,
    // 2 and 9 each end as 0.
    const Case cases[] = {
        {"all exist", "1 00000000 00000000 3 7 3 1 00000000 00000000 1 7 3 1 00000000 1 1 0 0 0", 7, 3, 1},
        {"persona 1, signature 1", "1 00000000 00000000 4 1 1 1 00000000 00000000 1 1 1 1 00000000 1 1 0 0 0", 1, 1,
         1},
        {"none exists", "1 00000000 00000000 3 5 2 1 00000000 00000000 9 5 2 1 00000000 9 1 0 0 0", 0, 0, 0},
        {"zeros stay zeros", "1 00000000 00000000 3 0 0 1 00000000 00000000 0 0 0 1 00000000 0 1 0 0 0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        MsgPropsLine line = Parsed({{"X-Pelbo-Properties", c.line}});
        EXPECT_EQ(line.personaId, c.persona) << c.name;
        EXPECT_EQ(line.signatureId, c.signature) << c.name;
        EXPECT_EQ(line.mailServer, c.server) << c.name;
    }
    // Without a line the signature is found by its name, without case.
    EXPECT_EQ(Parsed({{"To", "b@example.com"}, {"X-Signature", "from FILE"}}).signatureId, 3u);
    // An unknown name gives the same 0 as a removed id.
    EXPECT_EQ(Parsed({{"To", "b@example.com"}, {"X-Signature", "Gone"}}).signatureId, 0u);

    // The persona's defaults as the folder properties ask for them.
    PersonaServices* services = GetPersonaServices();
    ASSERT_NE(services, nullptr);
    // Both start at 0, so a call that fills in nothing fails the checks for 3 and 1.
    uint32_t signature = 0, server = 0;
    services->GetSignatureAndServer(1, true, signature, server);
    EXPECT_EQ(signature, 3u);
    EXPECT_EQ(server, 1u);
    EXPECT_EQ(services->FindPersonaByName("work"), 1u);
    // 0 is what a vanished server became above, so it must not count as an existing one.
    EXPECT_FALSE(services->MailServerExists(0));
}

} // namespace
