// NZB files imported end to end: a folder planned on INN's nnrpd, posts uuenview made
// stored in its spool, an NZB naming them imported with retrieve mode 2 through the
// real body retrieval; the file decodes. PAR files the folder's patterns name are
// added and not fetched, and an nzbfile: link imports as the command does.
#include "tests/articles/BodyRetrievalFixture.h"

#include "articles/FolderEntryPoints.h"
#include "base/ModalHook.h"
#include "browser/nzb/NzbMgr.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "shell/app/AppSteps.h"
#include "display/text/UrlScan.h"
#include "shell/url/UrlMgr.h"
#include "store/GroupProps.h"
#include "tests/support/DamagedYenc.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/TaskTestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

namespace {

using namespace bodyfixture;

class NzbRetrievalTest : public RetrievingFolder {
protected:
    void SetUp() override
    {
        RetrievingFolder::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        for (ParamId id : {PRM_NZB_PromptForOptions, PRM_NZB_UseNewsgroup, PRM_NZB_DefaultFolderUid,
                           PRM_NZB_OverrideProperties})
            params.Set(id, GetParamInt(id));
        params.Set(PRM_NZB_PromptForOptions, 0);
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            asked.push_back(request.MessageId());
            return int(ID_RESULT_OK);
        });
        m_hooked = true;
        PrepareFolder(true);
        // The folder fetches what NZB files name, leaving out the PAR files.
        GroupPropsBase props = GetFolderProps(List().GetDocKey(), false);
        props.Set16(680, 0);
        props.Set16(682, uint16_t(NZB_RETRIEVE));
        props.Set16(684, 1);
        SetFolderProps(List().GetDocKey(), props);
    }
    void TearDown() override
    {
        if (m_hooked)
            SetMessageBoxHook(m_previousHook);
        RetrievingFolder::TearDown();
    }

    // The posts in the spool under Message-IDs of their own, and an NZB file naming
    // them as one entry (and one more entry, a PAR file, naming the first post). The
    // posts whose numbers (from 1) `gone` holds are named and not in the spool.
    std::string SpoolAndWriteNzb(const EncodedFile& file, const std::string& prefix, const std::set<size_t>& gone = {})
    {
        std::vector<std::pair<uint64_t, std::string>> stored;
        std::string segments;
        for (size_t i = 0; i < file.posts.size(); ++i) {
            const std::string id = prefix + std::to_string(i + 1) + "@example.com";
            const uint64_t number = nextNumber++;
            if (!gone.count(i + 1))
                stored.emplace_back(number, AsArticle(file.posts[i], "<" + id + ">", 1700000000));
            segments += "<segment bytes=\"" + std::to_string(file.data.size() / file.posts.size()) + "\" number=\"" +
                        std::to_string(i + 1) + "\">" + id + "</segment>";
        }
        nnrpd.StoreArticles(spoolGroup, stored);
        const std::string total = std::to_string(file.posts.size());
        const std::string text =
            "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
            "<file poster=\"Poster &lt;poster@example.com&gt;\" date=\"1700000000\" subject=\"&quot;" + file.name +
            "&quot; yEnc (1/" + total + ")\"><groups><group>" + kGroup + "</group></groups><segments>" + segments +
            "</segments></file>\n"
            "<file poster=\"p\" date=\"1700000000\" subject=\"&quot;" + file.name + ".vol00+01.par2&quot; (1/1)\">"
            "<groups><group>" + kGroup + "</group></groups><segments><segment bytes=\"5\" number=\"1\">" + prefix +
            "1@example.com</segment></segments></file>\n</nzb>\n";
        const std::string path = dir + "/" + prefix + ".nzb";
        testsupport::WriteFileText(path, text);
        return path;
    }
    int32_t RowNamed(const std::string& part)
    {
        for (int32_t row = 0; row < List().GetRowCount(); ++row)
            if (std::string(List().GetRow(row, true).header->GetSubject()).find(part) != std::string::npos)
                return row;
        return -1;
    }

    std::vector<long> asked;
    uint64_t nextNumber = 1;
    // The group whose spool holds the posts: an NZB may name another.
    std::string spoolGroup = kGroup;

private:
    MessageBoxHook m_previousHook;
    bool m_hooked = false;
};

TEST_F(NzbRetrievalTest, AThreePartYencPostImportsFetchesAndDecodes)
{
    const EncodedFile file = Uuenview(dir, "three.bin", 60000, "-y", 200, "three.bin", kGroup, 7);
    ASSERT_EQ(file.posts.size(), 3u);
    const std::string path = SpoolAndWriteNzb(file, "three");
    QueueNzbImport({path}, kFolder);
    NzbMgrX::Get().OnIdle();
    ASSERT_EQ(List().GetRowCount(), 2);
    const int32_t par = RowNamed(".par2");
    ASSERT_GE(par, 0);
    // The PAR file is added, not fetched.
    EXPECT_EQ(State(par), 0);
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    const int32_t row = RowNamed("three.bin\"");
    EXPECT_EQ(State(row), 1);
    EXPECT_TRUE(Decoded("three.bin") == file.data) << Decoded("three.bin").size();
    EXPECT_EQ(State(par), 0);
    EXPECT_TRUE(asked.empty());
    // The stored message keeps each part's Message-ID: exported again, the row names
    // the three parts.
    std::ostringstream out;
    NzbWriter writer(out, 0, nullptr, 0);
    List().WriteNzbEntry(row, writer);
    for (int part = 1; part <= 3; ++part)
        EXPECT_NE(out.str().find("number=\"" + std::to_string(part) + "\">three" + std::to_string(part) + "@example.com<"),
                  std::string::npos)
            << out.str();
}

// An imported NZB names a many-part yEnc post whose first, a middle and last part the
// server no longer has: the file is fetched and saved at the size its header names,
// every part that came at the offset its =ypart line gives and the missing ones holes
// of zeros; the task names each missing part and counts the articles not available.
TEST_F(NzbRetrievalTest, AnImportedPostWithPartsMissingIsSavedWithHoles)
{
    constexpr size_t kParts = 40, kPartBytes = 3000;
    EncodedFile file;
    file.name = "holes.bin";
    file.data = damagedyenc::FileBytes(31, kParts * kPartBytes);
    for (size_t p = 0; p < kParts; ++p)
        file.posts.push_back("From: Poster <poster@example.com>\nNewsgroups: " + std::string(kGroup) +
                             "\nSubject: \"holes.bin\" yEnc (" + std::to_string(p + 1) + "/" + std::to_string(kParts) +
                             ")\n\n" + damagedyenc::WholePart(file.data, p, kParts, file.name));
    const std::set<size_t> gone = {1, 20, kParts};
    const std::string path = SpoolAndWriteNzb(file, "holes", gone);
    recorder.log.Clear();
    QueueNzbImport({path}, kFolder);
    NzbMgrX::Get().OnIdle();
    EXPECT_EQ(WaitForTask(), TaskBase::TR_FAILED);
    const std::string saved = Decoded(file.name);
    ASSERT_EQ(saved.size(), file.data.size());
    for (size_t p = 1; p <= kParts; ++p) {
        const size_t at = (p - 1) * kPartBytes;
        const std::string expected = gone.count(p) ? std::string(kPartBytes, '\0') : file.data.substr(at, kPartBytes);
        ASSERT_TRUE(saved.compare(at, kPartBytes, expected) == 0) << "part " << p;
    }
    EXPECT_TRUE(HasLine("tasklog ", "Retrieved 0, damaged 1, not available 3, cancelled 0"))
        << ::testing::PrintToString(Lines("tasklog "));
    ASSERT_EQ(CountLines("errorlog ", " is damaged: "), 1u) << ::testing::PrintToString(Lines("errorlog "));
    const std::string told = Lines("errorlog ")[0];
    EXPECT_NE(told.find(" is damaged: bytes 1 to 3000 are missing (part 1); bytes 57001 to 60000 are missing "
                        "(part 20); bytes 117001 to 120000 are missing (part 40). The file is kept."),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("short"), std::string::npos) << told;
    EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
}

// An nzbfile: link reaches the import through the URL manager as the program starts
// it: the entries go to the default folder.
TEST_F(NzbRetrievalTest, AnNzbfileLinkImports)
{
    const EncodedFile file = Uuenview(dir, "linked.bin", 3000, "-y", 0, "linked.bin", "local.test.group1", 9);
    spoolGroup = "local.test.group1";
    const std::string path = SpoolAndWriteNzb(file, "linked");
    params.Set(PRM_NZB_UseNewsgroup, 0);
    params.Set(PRM_NZB_DefaultFolderUid, int32_t(kFolder));
    UrlMgrX::Reset();
    ASSERT_EQ(RunStartupStep(StartupStep::UrlManager), 0);
    UrlMgrX::Get().OpenUrl("nzbfile://" + path, 0, 0, false);
    EXPECT_EQ(NzbMgrX::Get().QueuedRequests(), 1u);
    NzbMgrX::Get().OnIdle();
    EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
    ASSERT_EQ(List().GetRowCount(), 2);
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(Decoded("linked.bin") == file.data);
    RunShutdownStep(ShutdownStep::DdeServer, ExitOptions(true));
    SetUrlActions(nullptr);
    SetUrlRecognizer(nullptr);
    GetUrlServices() = UrlServices();
    UrlMgrX::Reset();
}

} // namespace
