// The address book's window-settings document inside the settings file: loading from
// the block, starting afresh, keeping a damaged block, and the saved form.
#include "routing/ZabHelper.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "settings/DataDirectory.h"
#include "settings/IniFile.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "store/IniSave.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <wx/frame.h>

namespace {

// Each test works in its own temporary directory. StartWith writes PELBO.INI there, a ZabHelper
// loads the AddressBook block from it, and the checks then compare the block, the raw file text
// and the damaged copies left beside it.
class ZabHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("zabhelper");
        ResetParams();
        InstallIniFileWriter();
    }
    // The settings are reached through free functions and outlive the fixture object, so they are
    // reset here as well as in SetUp.
    void TearDown() override { ResetParams(); }

    // Starts the settings over a PELBO.INI holding these lines after the profile.
    void StartWith(const std::string& lines)
    {
        // The file is written before the paths are set, so the settings start over the new text.
        testsupport::WriteFileText(m_dir + "/PELBO.INI",
                                   testsupport::Crlf("[Profile]\nBuild=32.1218\n" + lines));
        ResetParams();
        InitProgramPaths(m_program, m_dir.c_str());
    }
    std::string IniText() const { return testsupport::ReadFileText(m_dir + "/PELBO.INI"); }
    std::vector<std::string> Copies() const
    {
        std::vector<std::string> copies;
        // Matches names that begin with the prefix. Directory order is unspecified, so callers
        // check the count before they use the first entry.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().filename().string().rfind("AddressBook.damaged-", 0) == 0)
                copies.push_back(entry.path().string());
        return copies;
    }

    std::string m_dir;
    // Members are initialised in declaration order, so the program path is taken before m_paths is
    // constructed.
    const std::string m_program = ProgramFilePath();
    testsupport::ScopedProgramPaths m_paths;
    testsupport::ArchiveStrings m_strings;
};

// The root element on one line.
std::string RootXml(ZabHelper& doc)
{
    if (!doc.GetNode())
        return "<null/>";
    xmlBufferPtr buffer = xmlBufferCreate();
    // Format 0 adds no indentation, so whitespace in the result could only come from text nodes in
    // the tree.
    xmlNodeDump(buffer, doc.GetDocument(), doc.GetNode(), 0, 0);
    // The buffer owns its content, so the text is copied out before the buffer is freed.
    std::string xml(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return xml;
}

TEST_F(ZabHelperTest, WithoutABlockTheDocumentStartsEmptyAndTheFirstSaveAddsIt)
{
    StartWith("[General]\nX=1\n");
    testsupport::ScriptedBoxes boxes;  // no box for a missing block
    ZabHelper doc;
    doc.Load();
    ASSERT_NE(doc.GetNode(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc.GetNode()->name)), "dab");
    EXPECT_EQ(doc.GetNode()->children, nullptr);
    // Loading alone leaves the settings without a block; only the save below adds one.
    EXPECT_FALSE(GetIniXmlBlock("AddressBook"));

    // The inner call returns the windowlayout node, which becomes the parent of dlg. Both nodes
    // belong to the document's tree, so the test doesn't free them.
    xmlNodePtr layout = xmlNewChild(xmlNewChild(doc.GetNode(), nullptr, BAD_CAST "windowlayout", nullptr), nullptr,
                                    BAD_CAST "dlg", nullptr);
    xmlSetProp(layout, BAD_CAST "size", BAD_CAST "405,630");
    // Save passes the document's file name, which the block form never stores.
    ASSERT_TRUE(doc.Save());
    // The block is returned with plain newlines, while the file text checked next has CRLF.
    EXPECT_EQ(GetIniXmlBlock("AddressBook").value_or("none"),
              "<dab>\n  <windowlayout>\n    <dlg size=\"405,630\"/>\n  </windowlayout>\n</dab>\n");
    EXPECT_NE(IniText().find("\r\n<AddressBook>\r\n<dab>\r\n  <windowlayout>\r\n    <dlg size=\"405,630\"/>\r\n"
                             "  </windowlayout>\r\n</dab>\r\n</AddressBook>\r\n"),
              std::string::npos)
        << IniText();
    EXPECT_TRUE(boxes.AskedIds().empty());

    // The next start reads it back as it was.
    ResetParams();
    InitProgramPaths(m_program, m_dir.c_str());
    ZabHelper again;
    again.Load();
    // The saved form was indented, so this also shows that the load drops the whitespace between
    // elements.
    EXPECT_EQ(RootXml(again), "<dab><windowlayout><dlg size=\"405,630\"/></windowlayout></dab>");
}

TEST_F(ZabHelperTest, BlankOrDamagedBlocksStartAfreshAndOnlyDamageIsKept)
{
    const struct {
        const char* name;
        std::string block;
        bool damaged;
    } cases[] = {
        {"blank", " \t\n\n  \n", false},
        {"cut short", "<dab>\n  <windowlayout>\n    <dlg size=\"1,", true},
        {"crossed", "<dab><a></dab></a>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's copy, since the checks below expect exactly one.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        StartWith("<AddressBook>\n" + c.block + "\n</AddressBook>\n");
        // Taken before the save replaces the block, to compare with the copy byte for byte.
        const std::string stored = GetIniXmlBlock("AddressBook").value_or("none");
        testsupport::ScriptedBoxes boxes;
        // The answer must be in place before Load, which raises the box while it handles the
        // damage.
        boxes.Answer(13891, ID_RESULT_OK);

        ZabHelper doc;
        doc.Load();
        EXPECT_EQ(RootXml(doc), "<dab/>");
        const std::vector<std::string> copies = Copies();
        if (!c.damaged) {
            EXPECT_TRUE(copies.empty());
            EXPECT_TRUE(boxes.AskedIds().empty());
            continue;
        }
        // Stops here on a wrong count, because copies[0] is read next.
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0], doc.LastDamagedCopy());
        EXPECT_EQ(testsupport::ReadFileText(copies[0]), stored);
        struct stat info {};
        ASSERT_EQ(::stat(copies[0].c_str(), &info), 0);
        // The mask drops the file type bits; 0600 lets only the owner read and write the copy.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_TRUE(std::filesystem::path(copies[0]).filename().string().ends_with(".xml"));
        ASSERT_EQ(boxes.AskedIds(), std::vector<uint32_t>{13891});
        EXPECT_NE(boxes.seen[0].text.find(copies[0]), std::string::npos) << boxes.seen[0].text;

        // Saving replaces the block and is told nothing further.
        ASSERT_TRUE(doc.Save());
        EXPECT_EQ(GetIniXmlBlock("AddressBook").value_or("none"), "<dab/>\n");
        // Still one in total, counting the box from Load.
        EXPECT_EQ(boxes.AskedIds().size(), 1u);
        EXPECT_EQ(Copies().size(), 1u);
    }
    EXPECT_EQ(FormatConversions(Resources::GetString(13891)), "ss");  // the settings file, the copy
}

TEST_F(ZabHelperTest, ADamagedBlockThatCannotBeCopiedIsNeverReplaced)
{
    StartWith("<AddressBook>\n<dab><windowlayout>\n</AddressBook>\n");
    const std::string stored = GetIniXmlBlock("AddressBook").value_or("none");
    // Set after the block has been read, so only the copying fails.
    SetHomeDirectory(m_dir + "/missing");  // no folder to write the copy into
    testsupport::ScriptedBoxes boxes;  // and no box claims a copy
    ZabHelper doc;
    doc.Load();
    EXPECT_EQ(RootXml(doc), "<dab/>");
    EXPECT_TRUE(doc.LastDamagedCopy().empty());
    // With no copy made, the block is the only record of the old text, so Save refuses.
    EXPECT_FALSE(doc.Save());
    EXPECT_EQ(GetIniXmlBlock("AddressBook").value_or("none"), stored);
}

TEST_F(ZabHelperTest, AsTheWindowLayoutDocumentItKeepsLayoutsInTheBlock)
{
    StartWith("");
    ZabHelper doc;
    doc.Load();
    WindowLayoutManager layouts;
    // The manager gets a pointer to doc, which is declared first and so is destroyed after it.
    layouts.SetDocument(&doc);
    // Taking the document records the screen and saves it at once.
    EXPECT_NE(GetIniXmlBlock("AddressBook").value_or("").find("<screeninfo cxscreen="), std::string::npos);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Layout", wxPoint(40, 50), wxSize(320, 240), wxDEFAULT_FRAME_STYLE,
                              "zabhelper");
    layouts.SaveLayout(frame);
    // The key is made from the frame, so it is taken before Destroy.
    const std::string key = WindowLayoutManager::MakeWindowKey(frame);
    frame->Destroy();
    const std::string block = GetIniXmlBlock("AddressBook").value_or("");
    // The key is the element's name; the trailing space keeps a longer name with the same
    // beginning from matching.
    EXPECT_NE(block.find("<" + key + " "), std::string::npos) << block;
    EXPECT_NE(block.find("size=\"320,240\""), std::string::npos) << block;
    EXPECT_EQ(block.find("docfilename"), std::string::npos) << block;
}

} // namespace
