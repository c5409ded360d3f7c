#include "routing/ZoneModule.h"

#include "articles/folder/Refilter.h"
#include "settings/Params.h"
#include "settings/RoutingServices.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The names in the folder that begin with the prefix.
std::vector<std::string> Named(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

class ZoneModuleTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = testsupport::MakeTempDir("zonemodule"); }
    void TearDown() override
    {
        ShutdownZoneModule();
        SetZoneFilter(nullptr);
        SetJunkAnalysis(nullptr);
    }
    std::string m_dir;
};

TEST_F(ZoneModuleTest, AFreshDataFolderStartsQuietlyAndRegistersRouting)
{
    const int32_t sigWords = GetParamInt(PRM_JunkFilter_SigWords);
    const int32_t content = GetParamInt(PRM_Rbi_AnalyzeContent);
    SetParamInt(PRM_JunkFilter_SigWords, 23);
    SetParamInt(PRM_Rbi_AnalyzeContent, 1);
    testsupport::ScriptedBoxes boxes; // any box fails the test

    EXPECT_TRUE(InitZoneModule(m_dir));
    ZonePelboStatics& module = GetZonePelboStatics();
    EXPECT_EQ(23, module.junkFilter.cfg.SigWords());
    EXPECT_TRUE(module.routerCfg.IsZoneContentAnalysis());
    EXPECT_TRUE(module.routerCfg.IsZoneRouting());
    EXPECT_EQ(&module.router, GetZoneRouter());
    EXPECT_NE(nullptr, NewZoneMsgRouter());
    EXPECT_EQ(&module.contentView, GetZoneFilter());
    EXPECT_TRUE(boxes.AskedIds().empty());
    EXPECT_FALSE(Exists(m_dir + "/junk.zf"));
    EXPECT_FALSE(Exists(m_dir + "/content.zf")); // nothing to carry over, nothing made

    // At shut-down no further retrieval routes.
    ShutdownZoneModule();
    EXPECT_EQ(nullptr, NewZoneMsgRouter());

    SetParamInt(PRM_JunkFilter_SigWords, sigWords);
    SetParamInt(PRM_Rbi_AnalyzeContent, content);
}

TEST_F(ZoneModuleTest, ADamagedClassifierFileIsKeptAsideReportedOnceAndGone)
{
    const struct {
        const char* file;
        uint32_t message;
    } cases[] = {{"junk.zf", 13841}, {"content.zf", 13842}};
    testsupport::ArchiveStrings strings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string dir = testsupport::MakeTempDir("zonedamaged");
        const std::string path = dir + "/" + c.file;
        const std::string bytes = std::string("<?xml version=\"1.0\"?><not-a-classifier/>\x01\xff", 43);
        testsupport::WriteFileText(path, bytes);
        {
            testsupport::ScriptedBoxes boxes;
            boxes.Answer(c.message, ID_RESULT_OK);
            InitZoneModule(dir);
            ASSERT_EQ(std::vector<uint32_t>{c.message}, boxes.AskedIds());
            EXPECT_NE(std::string::npos, boxes.seen[0].text.find(path)) << "[" << boxes.seen[0].text << "]";
        }
        EXPECT_FALSE(Exists(path));
        const std::vector<std::string> copies = Named(dir, std::string(c.file) + ".damaged-");
        ASSERT_EQ(1u, copies.size());
        EXPECT_EQ(bytes, testsupport::ReadFileText(dir + "/" + copies[0]));

        // The next start finds no file and says nothing.
        testsupport::ScriptedBoxes again;
        InitZoneModule(dir);
        EXPECT_TRUE(again.AskedIds().empty());
        EXPECT_EQ(1u, Named(dir, std::string(c.file) + ".damaged-").size());
    }
}

TEST_F(ZoneModuleTest, TheOlderContentFileIsCopiedOnlyWhenThereIsNoNewOne)
{
    ZoneFilter trained;
    std::istringstream message("Subject: budget\n\nquarterly budget figures attached\n");
    trained.Train(message, "0000000A", false);
    ASSERT_TRUE(trained.SaveAs(m_dir + "/zone.zf"));
    const std::string old = testsupport::ReadFileText(m_dir + "/zone.zf");

    const struct {
        const char* name;
        bool newFileThere;
    } cases[] = {{"no content.zf", false}, {"content.zf present", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = testsupport::MakeTempDir("zonecopy");
        testsupport::WriteFileText(dir + "/zone.zf", old);
        ZoneFilter empty;
        empty.Train(message, "0000000B", false);
        if (c.newFileThere)
            ASSERT_TRUE(empty.SaveAs(dir + "/content.zf"));
        const std::string before = c.newFileThere ? testsupport::ReadFileText(dir + "/content.zf") : old;

        testsupport::ScriptedBoxes boxes;
        InitZoneModule(dir);
        EXPECT_EQ(before, testsupport::ReadFileText(dir + "/content.zf"));
        EXPECT_EQ(old, testsupport::ReadFileText(dir + "/zone.zf")); // the older file stays
        ZoneFilter& loaded = GetZonePelboStatics().contentFilter;
        EXPECT_EQ(c.newFileThere ? 1 : 0, loaded.FindCategory("0000000B") >= 0 ? 1 : 0);
        EXPECT_EQ(c.newFileThere ? 0 : 1, loaded.FindCategory("0000000A") >= 0 ? 1 : 0);
    }
}

TEST_F(ZoneModuleTest, ShutDownSavesWhatWasTrained)
{
    testsupport::ScriptedBoxes boxes;
    InitZoneModule(m_dir);
    ZonePelboStatics& module = GetZonePelboStatics();
    std::istringstream junk("Subject: win\n\ncasino jackpot winner claim now\n");
    module.junkFilter.Train(junk, dictionaryWord::Junk, AnnoyFilter::Add);
    std::istringstream mail("Subject: minutes\n\nthe minutes of the meeting\n");
    module.contentFilter.Train(mail, "0000000C", false);

    ShutdownZoneModule();
    AnnoyFilter junkRead;
    ASSERT_TRUE(junkRead.LoadDictionary(m_dir + "/junk.zf"));
    EXPECT_NE(junkRead.GetDictionary().words.end(), junkRead.GetDictionary().words.find("jackpot"));
    ZoneFilter contentRead;
    ASSERT_TRUE(contentRead.Load(m_dir + "/content.zf", nullptr));
    EXPECT_GE(contentRead.FindCategory("0000000C"), 0);
}

} // namespace
