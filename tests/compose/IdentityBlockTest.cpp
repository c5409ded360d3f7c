// Damaged persona and signature blocks: what could not be read is kept in a copy of
// the settings file before the first save, and the user is told once.
#include "tests/compose/IdentityTest.h"

#include "base/Format.h"
#include "compose/identity/IdentityBlock.h"
#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "base/XError.h"
#include "platform/SystemError.h"
#include "settings/DataDirectory.h"
#include "settings/ParamsStatics.h"
#include "tests/support/ScriptedBoxes.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace {

using identitytest::Crlf;
using identitytest::IdentityTest;

class IdentityBlockTest : public IdentityTest {
protected:
    std::vector<std::string> Copies() const
    {
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            std::string name = entry.path().filename().string();
            // Searching with rfind at position 0 is a prefix test, so PELBO.INI itself and other
            // files in the directory are not taken for copies.
            if (name.rfind("PELBO.INI.damaged-", 0) == 0)
                copies.push_back(entry.path().string());
        }
        return copies;
    }
};

TEST(IsXmlBlockDamagedTest, OpenOrCrossedElementsAreDamage)
{
    struct Case {
        const char* text;
        bool damaged;
    };
    // Damage is a matter of nesting: an element left open at the end, closed under another name,
    // closed without having been opened, or lacking a name. Empty text, an entity and a
    // self-closing element are in order.
    const Case cases[] = {
        {"", false},
        {"\t<Persona>\n\t\t<Uid>1</Uid>\n\t\t<Name>a &amp; b</Name>\n\t</Persona>\n", false},
        {"<Persona><Fields/></Persona>", false},
        {"<Persona>\n\t<Uid>1</Uid>\n\t<Name>Wo", true},
        {"<Persona><Uid>1</Name></Persona>", true},
        {"</Persona>", true},
        {"<Persona><></Persona>", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsXmlBlockDamaged(c.text), c.damaged) << c.text;
}

TEST_F(IdentityBlockTest, ADamagedBlockIsKeptInACopyBeforeTheFirstSave)
{
    for (const char* tag : {"Personas", "Signatures"}) {
        // Each round starts from an empty directory with both managers unloaded; otherwise the
        // second round would also count the copy made in the first.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        PersonaMgrX::Unload();
        SignatureMgrX::Unload();
        const std::string item = tag == std::string("Personas") ? "Persona" : "Signature";
        // The first item is complete, while the second lacks the end tags of its Name and of
        // itself. The same converted text is written to the file and searched for later, so the
        // searches compare equal bytes.
        const std::string damaged =
            Crlf("<" + std::string(tag) + ">\n\t<" + item + ">\n\t\t<Uid>1</Uid>\n\t\t<Name>One</Name>\n\t</" +
                 item + ">\n\t<" + item + ">\n\t\t<Uid>2</Uid>\n\t\t<Name>Tw\n</" + tag + ">\n");
        StartWithFile(Crlf("[Profile]\nBuild=32.1218\n") + damaged);
        testsupport::ScriptedBoxes boxes;
        boxes.Answer(11296, 5100);

        // Reading and an equal list keep everything as it is.
        Personas personas;
        Signatures signatures;
        PersonaMgrX::GetPersonas(personas);
        SignatureMgrX::GetSignatures(signatures);
        // Setting a list equal to the loaded one writes nothing, so the damaged text is still in
        // the file and no copy is needed yet.
        PersonaMgrX::SetPersonas(personas);
        SignatureMgrX::SetSignatures(signatures);
        EXPECT_TRUE(Copies().empty()) << tag;
        EXPECT_NE(IniText().find(damaged), std::string::npos) << tag;

        // The first save keeps the file as it was, once.
        for (int round = 0; round < 2; ++round) {
            // Each round adds an item under a new name, so neither save is skipped as equal, yet
            // only the first may make a copy and show notice 11296.
            if (item == "Persona") {
                personas.AddItem().SetName(round ? "Four" : "Three");
                PersonaMgrX::SetPersonas(personas);
            } else {
                signatures.AddSignature(round ? "Four" : "Three", "text", "");
                SignatureMgrX::SetSignatures(signatures);
            }
        }
        std::vector<std::string> copies = Copies();
        ASSERT_EQ(copies.size(), 1u) << tag;
        EXPECT_NE(testsupport::ReadFileText(copies[0]).find(damaged), std::string::npos) << tag;
        EXPECT_EQ(IniText().find(damaged), std::string::npos) << tag;
        EXPECT_EQ(boxes.AskedIds(), std::vector<uint32_t>{11296}) << tag;
        EXPECT_NE(IniText().find("<Name>Four</Name>"), std::string::npos) << tag;
    }
}

TEST_F(IdentityBlockTest, WithoutACopyNothingIsSaved)
{
    const std::string damaged = Crlf("<Personas>\n\t<Persona>\n\t\t<Uid>1</Uid>\n\t\t<Name>On\n</Personas>\n");
    const std::string program = m_program;
    // The result tells what went wrong: 1 for a save that raised nothing, 2 for another message or
    // reason, 3 for a changed file. An ordinary user is needed because root can write to a
    // directory in spite of mode 0500.
    int failed = testsupport::RunAsUser([&](const std::string& dir) {
        const std::string ini = dir + "/PELBO.INI";
        testsupport::WriteFileText(ini, Crlf("[Profile]\nBuild=32.1218\n") + damaged);
        ResetParams();
        InitProgramPaths(program, dir.c_str());
        PersonaMgrX::Unload();
        Personas personas;
        PersonaMgrX::GetPersonas(personas);
        personas.AddItem().SetName("New");
        // Taken after the list is loaded, so the comparison covers the refused save alone.
        const std::string before = testsupport::ReadFileText(ini);
        chmod(dir.c_str(), 0500);  // no copy can be made beside the file
        try {
            PersonaMgrX::SetPersonas(personas);
            return 1;
        } catch (const XError& e) {
            if (e.GetMsgId() != 11297 || e.GetText().find(FormatSystemError(EACCES)) == std::string::npos)
                return 2;
        }
        chmod(dir.c_str(), 0700);
        return testsupport::ReadFileText(ini) == before ? 0 : 3;
    });
    EXPECT_EQ(failed, 0);
}

TEST_F(IdentityBlockTest, TheNoticesTakeTheirCallersArguments)
{
    // Each notice is formatted with three strings, so a text with another number or type of
    // conversions would not fit the arguments its caller passes.
    EXPECT_EQ(FormatConversions(Resources::GetString(11296)), "sss");  // the block, the file, the copy
    EXPECT_EQ(FormatConversions(Resources::GetString(11297)), "sss");  // the block, the file, the reason
}

} // namespace
