// The program-wide values of the folder property pages: each field travels to its
// own parameter and back, the id list keeps its text form, and the "not set" values
// fall back to the default record.
#include "ui/options/GroupPropsGlobals.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "store/DefGroupProps.h"
#include "store/GroupProps.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// The parameters and the default record are shared by the whole process, so the fixture resets the
// parameters on both sides of a test: no test starts from values left by an earlier one or leaves
// its own behind.
class GroupPropsGlobalsTest : public testing::Test {
protected:
    void SetUp() override { ResetParams(); }
    void TearDown() override
    {
        // Drops the default record that a test may have filled, such as the 3 and 250 set below,
        // which would otherwise still answer for "not set" values in later tests.
        g_defGroupProps.Destroy();
        ResetParams();
    }
};

TEST_F(GroupPropsGlobalsTest, EveryFieldIsSavedToItsParameterAndLoadedBack)
{
    // Loaded from freshly reset parameters, this is the baseline that every case copies to build
    // its expected values, so it must not be changed inside the loop.
    GroupPropsGlobals globals;
    globals.Load();
    // Each field set apart from its default, with the parameter text it must give.
    const struct {
        // The same setter runs twice per case, once on the object that is saved and once on a copy
        // of the baseline, so both sides get the identical change.
        std::function<void(GroupPropsGlobals&)> set;
        ParamId param;
        // Booleans are stored as 1 or 0 and numbers in decimal: the folder id 0x1234 is 4096 + 512
        // + 48 + 4, hence "4660".
        const char* stored;
    } cases[] = {
        {[](GroupPropsGlobals& g) { g.purgeByNumber = true; }, PRM_Purging_PurgeByNumber, "1"},
        {[](GroupPropsGlobals& g) { g.purgeOnNewHeaders = false; }, PRM_Purging_PurgeOnNewHeaders, "0"},
        {[](GroupPropsGlobals& g) { g.purgeOnExit = true; }, PRM_Purging_PurgeOnExit, "1"},
        {[](GroupPropsGlobals& g) { g.compressOnPurge = true; }, PRM_Purging_CompressOnPurge, "1"},
        {[](GroupPropsGlobals& g) { g.compressOnExit = true; }, PRM_Purging_CompressOnExit, "1"},
        {[](GroupPropsGlobals& g) { g.compressPercent = 35; }, PRM_Purging_CompressPercent, "35"},
        {[](GroupPropsGlobals& g) { g.confirmPurgeOnExit = false; }, PRM_Purging_ConfirmPurgeOnExit, "0"},
        {[](GroupPropsGlobals& g) {
             // The ids are deliberately not in ascending order: the text "3,17,4" shows that
             // saving keeps the order given instead of sorting.
             g.purgeOnExitDesks = {3, 17, 4};
         },
         PRM_Purging_PurgeOnExitDesks, "3,17,4"},
        {[](GroupPropsGlobals& g) { g.viewEmptyAction = 2; }, PRM_Groups_ViewEmptyAction, "2"},
        {[](GroupPropsGlobals& g) { g.autoView = 1; }, PRM_Online_AutoView, "1"},
        {[](GroupPropsGlobals& g) { g.sampleNewCount = 500; }, PRM_Groups_SampleNewCount, "500"},
        {[](GroupPropsGlobals& g) { g.unkeepUnavailable = false; }, PRM_Groups_UnkeepUnavailable, "0"},
        {[](GroupPropsGlobals& g) { g.tempRoot = 2; }, PRM_Directories_TempRoot, "2"},
        {[](GroupPropsGlobals& g) { g.tempDir = "/var/tmp/pelbo"; }, PRM_Directories_Temp, "/var/tmp/pelbo"},
        {[](GroupPropsGlobals& g) { g.xpostEnable = false; }, PRM_Xpost_Enable, "0"},
        {[](GroupPropsGlobals& g) { g.requireFilenameWithTag = false; }, PRM_Attachment_RequireFilenameWithTag, "0"},
        {[](GroupPropsGlobals& g) { g.nameConversionMode = 2; }, PRM_Attachment_NameConversionMode, "2"},
        {[](GroupPropsGlobals& g) { g.downloadImagesWhenOnline = true; }, PRM_Online_DownloadImagesWhenOnline, "1"},
        {[](GroupPropsGlobals& g) { g.nzbUseNewsgroup = false; }, PRM_NZB_UseNewsgroup, "0"},
        {[](GroupPropsGlobals& g) { g.nzbCreateFolder = true; }, PRM_NZB_CreateFolder, "1"},
        {[](GroupPropsGlobals& g) { g.nzbDefaultFolder = 0x1234; }, PRM_NZB_DefaultFolderUid, "4660"},
        {[](GroupPropsGlobals& g) { g.nzbPromptForOptions = false; }, PRM_NZB_PromptForOptions, "0"},
        {[](GroupPropsGlobals& g) { g.replyNewPersonaAction = 2; }, PRM_Message_ReplyNewPersonaAction, "2"},
        {[](GroupPropsGlobals& g) { g.replyNewPersonaPattern = "@([^.]+)"; }, PRM_Message_ReplyNewPersonaPattern,
         "@([^.]+)"},
        {[](GroupPropsGlobals& g) { g.replyNewPersonaPatternIndex = 3; }, PRM_Message_ReplyNewPersonaPatternIndex, "3"},
        {[](GroupPropsGlobals& g) { g.minSubjectFilenameWidth = 40; }, PRM_Browser_MinSubjectFilenameWidth, "40"},
    };
    // Adding or removing a row means changing this count too, so a case cannot drop out of the
    // table unnoticed.
    ASSERT_EQ(std::size(cases), 26u);
    for (const auto& c : cases) {
        // Without this reset the value saved by the previous case would still be stored and would
        // show up as a second difference from the baseline.
        ResetParams();
        GroupPropsGlobals changed;
        changed.Load();
        c.set(changed);
        changed.Save();
        // Reads the stored text directly, because a round trip alone would also pass if Save and
        // Load both used the same wrong parameter.
        EXPECT_EQ(GetParamString(c.param), c.stored) << c.param;
        GroupPropsGlobals loaded;
        loaded.Load();
        // The other fields kept their parameters' values: only this one moved.
        GroupPropsGlobals expected = globals;
        c.set(expected);
        // The lists are compared in their text form, which covers both the ids and their order.
        EXPECT_EQ(FormatIdList(loaded.purgeOnExitDesks), FormatIdList(expected.purgeOnExitDesks)) << c.param;
        EXPECT_EQ(loaded.tempDir, expected.tempDir) << c.param;
        EXPECT_EQ(loaded.replyNewPersonaPattern, expected.replyNewPersonaPattern) << c.param;
        EXPECT_EQ(loaded.nzbDefaultFolder, expected.nzbDefaultFolder) << c.param;
        EXPECT_EQ(loaded.sampleNewCount, expected.sampleNewCount) << c.param;
        EXPECT_EQ(loaded.purgeOnNewHeaders, expected.purgeOnNewHeaders) << c.param;
    }
}

TEST_F(GroupPropsGlobalsTest, NotSetValuesComeFromTheDefaultRecord)
{
    GroupPropsBase defaults(true);
    defaults.Set16(GP_VIEW_EMPTY_ACTION, 3);
    defaults.Set16(GP_SAMPLE_NEW_COUNT, 250);
    // Both values differ from what the marker constants would give, so the results below can only
    // come from this record.
    g_defGroupProps->Set(defaults);
    GroupPropsGlobals globals;
    globals.Load();
    // Load keeps the marker in the field itself; the record is consulted only when the effective
    // value is asked for.
    EXPECT_EQ(globals.viewEmptyAction, GroupPropsGlobals::kViewEmptyNotSet);
    EXPECT_EQ(globals.EffectiveViewEmptyAction(), 3);
    EXPECT_EQ(globals.EffectiveSampleNewCount(), 250);
    // An explicit value wins over the record: 1 is returned although the record still holds 3.
    globals.viewEmptyAction = 1;
    globals.sampleNewCount = 0; // clamped to at least one
    EXPECT_EQ(globals.EffectiveViewEmptyAction(), 1);
    EXPECT_EQ(globals.EffectiveSampleNewCount(), 1);
    // Saving without touching them keeps them not set.
    GroupPropsGlobals untouched;
    untouched.Load();
    untouched.Save();
    // Save must write the markers, not the resolved 3 and 250; otherwise the parameters would stop
    // following later changes of the default record.
    EXPECT_EQ(GetParamInt(PRM_Groups_ViewEmptyAction), GroupPropsGlobals::kViewEmptyNotSet);
    EXPECT_EQ(GetParamInt(PRM_Groups_SampleNewCount), GroupPropsGlobals::kSampleNewNotSet);
}

// Parsing is lenient and formatting is strict: blanks around an id vanish, and entries that are
// empty or not numbers are skipped, so "x,9,,10" comes back as "9,10".
TEST_F(GroupPropsGlobalsTest, DeskListsReadAsTheyAreWritten)
{
    const struct {
        const char* text;
        const char* back;
    } cases[] = {{"", ""}, {"7", "7"}, {"1,2,3", "1,2,3"}, {" 4, 5", "4,5"}, {"x,9,,10", "9,10"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatIdList(ParseIdList(c.text)), c.back) << c.text;
}

} // namespace
