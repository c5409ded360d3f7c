// Operations on folder property records: inheritance, merging, applying edits,
// comparing, effective values, attachments and the outgoing format.
#include "tests/store/PropsTest.h"

#include "base/Path.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/OutgoingFormat.h"

#include <functional>

namespace storetest {
namespace {

using PropsOps = PropsTest;

// A default record whose values differ from the built-in ones in every group the
// accessors read.
GroupPropsBase DistinctDefaults()
{
    // Flags stay at 1 here and just the values change. A test that needs a group of the defaults
    // to count as set must clear that flag itself, as the flattening test does for group 2.
    GroupPropsBase d(true);
    d.Set16(2, 1);
    d.Set16(4, 2);
    d.Set16(83, 1);
    // The built-in count is 500, so a test that reads 900 knows the number came from these
    // defaults.
    d.Set16(87, 900);
    d.Set16(89, 1);
    d.Set32(538, 4321);
    d.Set16(468, 1);
    d.Set16(692, 0);
    d.Set32(GP_ICON, 3);
    d.Set32(GP_LOCALE, 7);
    return d;
}

// Snapshot of what the accessors return after inheritance, as opposed to the raw values Get16 and
// Get32 read. Two records can then be compared in one assertion.
struct Effective {
    uint16_t markRead, markReadSetting, count;
    bool a, b, enabled, posting, display;
    uint32_t limit, icon;

    static Effective Of(const GroupPropsBase& r)
    {
        // Zeroed first, so that the comparison reads defined values even for outputs passed by
        // reference.
        Effective e{};
        e.markRead = r.GetMarkReadMode();
        e.markReadSetting = r.GetMarkReadSetting();
        r.GetRetrieveSettings(e.a, e.b, e.count);
        r.GetRetrieveLimit(e.enabled, e.limit);
        e.posting = r.GetPostingSwitch();
        e.display = r.GetDisplaySwitch();
        e.icon = r.GetIconNumber();
        return e;
    }
    // The defaulted comparison takes in a new member by itself, but that member says nothing until
    // Of also fills it.
    bool operator==(const Effective&) const = default;
};

// With flags at 1 the accessors look past the record's own values to the defaults. Clearing the
// flags changes no value, yet the same accessors then return what the record itself holds: the
// count goes from 900 to 500.
TEST_F(PropsOps, InheritedGroupsGiveTheInheritedValues)
{
    SetDefaults(DistinctDefaults());
    GroupPropsBase own(true);  // every flag 1, built-in values of its own
    // This record has its flags at 1 too, so its accessors also go through the defaults. The fixed
    // numbers 900 and 3 below are needed because both sides of the comparison could otherwise be
    // wrong in the same way.
    const Effective inherited = Effective::Of(DistinctDefaults());
    EXPECT_EQ(Effective::Of(own), inherited);
    EXPECT_EQ(inherited.count, 900);
    EXPECT_EQ(inherited.icon, 3u);

    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        own.SetGroupFlag(g, 0);
    const Effective mine = Effective::Of(own);
    EXPECT_EQ(mine.markRead, 0);
    EXPECT_EQ(mine.count, 500);
    EXPECT_EQ(mine.limit, 500u);
    EXPECT_TRUE(mine.display);
    EXPECT_EQ(mine.icon, 0u);
}

// Lookup runs folder, then scheme, then defaults, and moves on wherever the group flag is 1. The
// scheme owns group 0 alone, so the mark-read mode stops there with 2, while the icon passes
// through it and ends at the defaults' 3.
TEST_F(PropsOps, SchemesSitBetweenTheFolderAndTheDefaults)
{
    SetDefaults(DistinctDefaults());
    FakeSchemes schemes;
    GroupPropsBase scheme(true);
    scheme.SetGroupFlag(0, 0);
    scheme.Set16(2, 2);
    schemes.schemes[5] = scheme;
    // Folder 42 is tied to scheme 5 here. The first half of the test does not use this entry,
    // because the folder record names its scheme directly.
    schemes.folderSchemes[42] = 5;

    GroupPropsBase folder(true);
    folder.Set32(GP_SCHEME, 5);
    EXPECT_EQ(folder.GetMarkReadMode(), 2);   // the scheme's own value
    EXPECT_EQ(folder.GetIconNumber(), 3u);    // the scheme inherits it from the defaults

    // Without a scheme number in the record, ResolveForFolder has to find it from the folder: 42
    // leads to scheme 5. The checks read raw values on purpose, since the call writes the resolved
    // values into the record: 2 from the scheme, 900 from the defaults behind it.
    folder.Set32(GP_SCHEME, SCHEME_NOT_FIXED);
    folder.ResolveForFolder(42);
    EXPECT_EQ(folder.Get16(2), 2);
    EXPECT_EQ(folder.Get16(87), 900);
}

// ApplyInherited copies values for whatever the record flags as inherited and leaves its own items
// alone. Header fields have no group flag; they are merged by name, and their state tells own from
// inherited.
TEST_F(PropsOps, ApplyInheritedFillsInheritedValuesAndMergesHeaderFields)
{
    GroupPropsBase source = DistinctDefaults();
    source.Set32(GP_IDENTITY_REFS, 11);
    source.introStrings[1] = "source intro";
    source.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-B", "source b"});
    source.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-C", "source c"});

    GroupPropsBase r(true);
    r.SetGroupFlag(2, 0);           // retrieval stays own
    // Intro flags are 16-bit values in a row, so intro n has its flag at GP_INTRO_FLAGS + 2 * n.
    // Clearing the first leaves intro 1 inherited, which is why it receives the source's text.
    r.Set16(GP_INTRO_FLAGS, 0);     // the first intro stays own
    r.introStrings[0] = "mine";
    // Spelled differently from the source's X-B to show that names match without regard to case.
    // The own spelling and value survive the merge and no second entry appears.
    r.AddHeaderField({HeaderFieldEntry::OWN_AND_INHERITED, 0x7C, "x-b", "own b"});
    r.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-A", "own a"});
    r.ApplyInherited(source);

    EXPECT_EQ(r.Get16(2), 1);       // group 0 inherited
    EXPECT_EQ(r.Get16(87), 500);    // group 2 own
    EXPECT_EQ(r.Get32(GP_ICON), 3u);
    EXPECT_EQ(r.Get32(GP_IDENTITY_REFS), 11u);
    EXPECT_EQ(r.introStrings[0], "mine");
    EXPECT_EQ(r.introStrings[1], "source intro");
    std::vector<std::tuple<std::string, std::string, uint32_t>> fields;
    for (const HeaderFieldEntry& e : r.headerFields)
        fields.emplace_back(e.name, e.value, e.state);
    // The third item is the state: 1 own, 2 own and inherited, 0 inherited. The order is by name
    // ignoring case, although x-b was added before X-A.
    const std::vector<std::tuple<std::string, std::string, uint32_t>> expected = {
        {"X-A", "own a", 1}, {"x-b", "own b", 2}, {"X-C", "source c", 0}};
    EXPECT_EQ(fields, expected);

    // Applied again, the inherited copy follows the source and stays inherited.
    source.headerFields.back().value = "changed c";
    r.ApplyInherited(source);
    EXPECT_EQ(r.FindHeaderField("X-C")->value, "changed c");
    EXPECT_EQ(r.FindHeaderField("X-C")->state, 0u);
}

// One difference per row in the other record: the listed group becomes mixed (2),
// every other flag stays; differences that the group's compare step ignores change
// nothing.
TEST_F(PropsOps, MergingMarksTheGroupsThatDiffer)
{
    // The change is made to the other record alone, while the optional second function prepares
    // both records first. It serves rows whose starting value must differ from the built-in one,
    // such as a switch at 1 compared with 2.
    struct Case {
        const char* what;
        int group;  // -1: no group becomes mixed
        std::function<void(GroupPropsBase&)> change;
        std::function<void(GroupPropsBase&)> both = [](GroupPropsBase&) {};
    };
    // Rows with -1 fix what does not count as a difference: 1 against 2 in a switch, the case of a
    // directory name, or patterns whose mode is not active. The last row shows the opposite: equal
    // values, but one flag is 0 and the other 1, so the group still becomes mixed.
    const Case cases[] = {
        {"mark-read mode", 0, [](GroupPropsBase& r) { r.Set16(2, 1); }},
        {"purge switch", 1, [](GroupPropsBase& r) { r.Set8(552, 1); }},
        {"retrieval count", 2, [](GroupPropsBase& r) { r.Set16(87, 10); }},
        {"retrieval switch as boolean", -1, [](GroupPropsBase& r) { r.Set16(83, 2); },
         [](GroupPropsBase& r) { r.Set16(83, 1); }},
        {"posting", 3, [](GroupPropsBase& r) { r.Set8(503, 1); }},
        {"filing folder", 4, [](GroupPropsBase& r) { r.Set32(GP_FILING1 + 6, 9); }},
        {"filing switch 1 and 2", -1, [](GroupPropsBase& r) { r.Set8(GP_FILING2 + 1, 2); }},
        {"filing switch of group 5", 5, [](GroupPropsBase& r) { r.Set16(636, 0); }},
        {"attachment directory case", -1, [](GroupPropsBase& r) { r.SetText(GP_ATTACH_DIR, 256, "PELBO ATTACHMENTS"); }},
        {"attachment directory", 6, [](GroupPropsBase& r) { r.SetText(GP_ATTACH_DIR, 256, "elsewhere"); }},
        {"subfolder switch 1 and 2", -1, [](GroupPropsBase& r) { r.Set16(GP_ATTACH_SUBDIR, 2); },
         [](GroupPropsBase& r) { r.Set16(GP_ATTACH_SUBDIR, 1); }},
        {"filter threshold", 7, [](GroupPropsBase& r) { r.Set16(520, 1); }},
        {"locale", 8, [](GroupPropsBase& r) { r.Set32(GP_LOCALE, 9); }},
        {"receive switch", 9, [](GroupPropsBase& r) { r.Set8(611, 0); }},
        {"save types without mode 2", -1, [](GroupPropsBase& r) { r.saveTypes = "zip"; }},
        {"save mode", 10, [](GroupPropsBase& r) { r.Set16(GP_AUTOSAVE_MODE, 2); }},
        {"news split size", 11, [](GroupPropsBase& r) { r.Set32(GP_SEND_FORMAT_NEWS + 10, 7); }},
        {"news second setting as boolean", -1, [](GroupPropsBase& r) { r.Set16(GP_SEND_FORMAT_NEWS + 2, 5); }},
        {"mail text switch", 12, [](GroupPropsBase& r) { r.Set8(GP_SEND_FORMAT_MAIL + 8, 1); }},
        {"cross-post count", 13, [](GroupPropsBase& r) { r.Set16(666, 9); }},
        {"view mode", 14, [](GroupPropsBase& r) { r.Set8(GP_VIEW_MODE, 1); }},
        {"identity switch", 15, [](GroupPropsBase& r) { r.Set16(634, 0); }},
        {"training value", 16, [](GroupPropsBase& r) { r.Set16(GP_TRAINING_VALUE, 1); }},
        {"training switch", 17, [](GroupPropsBase& r) { r.Set16(626, 0); }},
        {"mark-read switch", 18, [](GroupPropsBase& r) { r.Set16(632, 1); }},
        {"html mode", 19, [](GroupPropsBase& r) { r.Set16(640, 0); }},
        {"second html mode", 20, [](GroupPropsBase& r) { r.Set16(656, 1); }},
        {"icon", 21, [](GroupPropsBase& r) { r.Set32(GP_ICON, 4); }},
        {"training page flag", 22, [](GroupPropsBase& r) { r.SetGroupFlag(22, 0); }},
        {"nzb setting", 23, [](GroupPropsBase& r) { r.Set16(682, 1); }},
        {"nzb patterns while off", -1, [](GroupPropsBase& r) { r.nzbTypes = "x"; }},
        {"display", 24, [](GroupPropsBase& r) { r.Set16(GP_DISPLAY_SWITCH, 0); }},
        {"second display", 25, [](GroupPropsBase& r) { r.Set16(692, 0); }},
        {"own flag", 0, [](GroupPropsBase& r) { r.SetGroupFlag(0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupPropsBase mine(true), other(true);
        for (GroupPropsBase* r : {&mine, &other}) {
            // Group 3 is own in both records, so the test also sees that an agreed 0 survives the
            // merge and is not reset to 1.
            r->SetGroupFlag(3, 0);
            c.both(*r);
        }
        c.change(other);
        mine.MergeSelection(other);
        // The row's group is tested before group 3, because the posting row changes group 3 itself
        // and must expect 2 there, not 0.
        for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
            EXPECT_EQ(mine.GetGroupFlag(g), g == c.group ? 2 : g == 3 ? 0 : 1) << "group " << g;
    }
}

// Order, repeats and the choice of separator do not matter: "zip rar" and "rar,\tzip zip" both
// give the set {rar, zip}, so group 10 stays 1. The extra par2 makes the nzb sets differ, so group
// 23 becomes 2.
TEST_F(PropsOps, MergingPatternsComparesThemAsSets)
{
    GroupPropsBase mine(true), other(true);
    for (GroupPropsBase* r : {&mine, &other}) {
        // Patterns are compared only while their feature uses them. Without mode 2 the save types
        // would be skipped and group 10 would stay 1 whatever the lists held; 682 and 684 bring
        // the nzb patterns into play.
        r->Set16(GP_AUTOSAVE_MODE, 2);
        r->Set16(682, 1);
        r->Set16(684, 1);
    }
    mine.saveTypes = "zip rar";
    other.saveTypes = "rar,\tzip zip";
    mine.nzbTypes = "nzb";
    other.nzbTypes = "nzb par2";
    mine.MergeSelection(other);
    EXPECT_EQ(mine.GetGroupFlag(10), 1);
    EXPECT_EQ(mine.GetGroupFlag(23), 2);
}

TEST_F(PropsOps, MergingItemsOutsideTheGroups)
{
    GroupPropsBase mine(true), other(true);
    // References are four bytes apart and their flags two bytes apart, so the second reference at
    // +4 belongs to the flag at +2. The first flag must stay 1.
    other.Set32(GP_IDENTITY_REFS + 4, 3);
    other.introStrings[7] = "other";
    // A header field survives the merge if both records have it with the same value; name case is
    // ignored and this record's spelling is kept. X-Value is dropped for its differing values,
    // X-Mine because the other record lacks it.
    mine.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Same", "v"});
    other.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "x-same", "v"});
    mine.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Value", "1"});
    other.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Value", "2"});
    mine.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Mine", "1"});
    other.Set16(GP_FILTERS_FLAG, 0);
    // Two different scheme numbers cannot be shown as one, so the merged record gets
    // SCHEME_NOT_FIXED, which ApplyEdits later takes as "leave the scheme alone".
    other.Set32(GP_SCHEME, 4);
    mine.MergeSelection(other);
    EXPECT_EQ(mine.Get16(GP_IDENTITY_FLAGS), 1);
    EXPECT_EQ(mine.Get16(GP_IDENTITY_FLAGS + 2), 2);
    EXPECT_EQ(mine.Get16(GP_INTRO_FLAGS + 14), 2);
    ASSERT_EQ(mine.headerFields.size(), 1u);
    EXPECT_EQ(mine.headerFields[0].name, "X-Same");
    EXPECT_EQ(mine.Get16(GP_FILTERS_FLAG), 2);
    EXPECT_EQ(mine.Get32(GP_SCHEME), SCHEME_NOT_FIXED);
}

// ApplyEdits reads the edited record's flags as instructions: 1 returns a group to inheritance, 0
// takes the edited value, 2 leaves the target as it is. Together with MergeSelection this lets
// several records be edited at once without flattening their differences.
TEST_F(PropsOps, ApplyingEditsByFlag)
{
    SetDefaults(DistinctDefaults());
    GroupPropsBase r(true);
    r.SetGroupFlag(0, 0);
    // Differs from the defaults' 1, so that the check on value 2 shows the inherited value being
    // written back, not just the flag changing.
    r.Set16(2, 2);
    r.SetGroupFlag(2, 0);
    r.Set16(87, 11);
    r.Set16(468, 0);
    r.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Keep", "k"});
    r.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Drop", "d"});
    r.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Change", "old"});

    GroupPropsBase edited(true);
    edited.SetGroupFlag(0, 1);   // back to inherited: the defaults' value
    edited.SetGroupFlag(2, 2);   // mixed: left alone
    edited.SetGroupFlag(3, 0);   // own: the edited value
    edited.Set16(468, 1);
    edited.Set16(GP_INTRO_FLAGS, 0);
    edited.introStrings[0] = "edited intro";
    // Mixed, so the record keeps its own filter flag of 1.
    edited.Set16(GP_FILTERS_FLAG, 2);
    edited.Set32(GP_SCHEME, SCHEME_NOT_FIXED);
    // Header field edits work by state: REMOVED deletes the field, OWN adds it or replaces both
    // value and flags, and INHERITED is ignored. X-Keep is not mentioned in the edits and so
    // stays.
    edited.AddHeaderField({HeaderFieldEntry::REMOVED, 0x7C, "X-Drop", ""});
    edited.AddHeaderField({HeaderFieldEntry::OWN, 0x0C, "X-Change", "new"});
    edited.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-New", "n"});
    edited.AddHeaderField({HeaderFieldEntry::INHERITED, 0x7C, "X-Inherited", "i"});
    r.Set32(GP_SCHEME, 0);
    r.ApplyEdits(edited);

    EXPECT_EQ(r.GetGroupFlag(0), 1);
    EXPECT_EQ(r.Get16(2), 1);
    EXPECT_EQ(r.GetGroupFlag(2), 0);
    EXPECT_EQ(r.Get16(87), 11);
    EXPECT_EQ(r.GetGroupFlag(3), 0);
    EXPECT_EQ(r.Get16(468), 1);
    EXPECT_EQ(r.introStrings[0], "edited intro");
    EXPECT_EQ(r.Get16(GP_FILTERS_FLAG), 1);
    EXPECT_EQ(r.Get32(GP_SCHEME), 0u);
    std::vector<std::string> names;
    for (const HeaderFieldEntry& e : r.headerFields)
        names.push_back(e.name + "=" + e.value);
    EXPECT_EQ(names, (std::vector<std::string>{"X-Change=new", "X-Keep=k", "X-New=n"}));
    EXPECT_EQ(r.FindHeaderField("X-Change")->flags, 0x0C);
}

// The two results are independent findings about the record's own items: differ means one has
// another value than the inherited one, equal means one merely repeats it. A record that owns
// nothing gives false for both.
TEST_F(PropsOps, ComparingWithTheInheritedRecord)
{
    struct Case {
        const char* what;
        std::function<void(GroupPropsBase&)> change;
        bool differ, equal;
    };
    // Some own groups count only under a condition: 13 while cross-posting is enabled, 16 while
    // group 22 is own. Where the condition fails, the group gives neither result. Group 22 by
    // itself does not report equal either, as the last training row shows.
    const Case cases[] = {
        {"nothing own", [](GroupPropsBase&) {}, false, false},
        {"own equal group", [](GroupPropsBase& r) { r.SetGroupFlag(0, 0); }, false, true},
        {"own different group", [](GroupPropsBase& r) {
             r.SetGroupFlag(0, 0);
             r.Set16(2, 2);
         }, true, false},
        {"cross-posting while switched off", [](GroupPropsBase& r) {
             r.SetGroupFlag(13, 0);
             r.Set16(666, 9);
         }, false, false},
        {"training without its switch", [](GroupPropsBase& r) {
             r.SetGroupFlag(16, 0);
             r.Set16(GP_TRAINING_VALUE, 1);
         }, false, false},
        {"training with its switch", [](GroupPropsBase& r) {
             r.SetGroupFlag(22, 0);
             r.SetGroupFlag(16, 0);
             r.Set16(GP_TRAINING_VALUE, 1);
         }, true, false},
        {"own intro", [](GroupPropsBase& r) {
             r.Set16(GP_INTRO_FLAGS + 2, 0);
             r.introStrings[1] = "x";
         }, true, false},
        {"own identity", [](GroupPropsBase& r) { r.Set16(GP_IDENTITY_FLAGS, 0); }, false, true},
        {"header field like the inherited one", [](GroupPropsBase& r) {
             r.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "organization", "Org"});
         }, false, true},
        {"header field of its own", [](GroupPropsBase& r) {
             r.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Other", "Org"});
         }, true, false},
    };
    GroupPropsBase d(true);
    d.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "Organization", "Org"});
    SetDefaults(d);
    // Set explicitly because the cross-posting row depends on it; that row's value 9 must be
    // ignored while the parameter is off.
    SetParamBool(PRM_Xpost_Enable, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupPropsBase r(true);
        c.change(r);
        bool differ = false, equal = false;
        r.CompareWithInherited(differ, equal);
        EXPECT_EQ(differ, c.differ);
        EXPECT_EQ(equal, c.equal);
    }
}

TEST_F(PropsOps, RedundantOverridesAreDropped)
{
    GroupPropsBase d(true);
    d.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "Organization", "Org"});
    SetDefaults(d);
    // A copy of the defaults, so whatever is made own below repeats the inherited value and can be
    // dropped without changing an effective value.
    GroupPropsBase r = d;
    // Every group the record can own by itself (the training pages count only with
    // their switch, group 22, which is never redundant).
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        if (g != 16 && g != 17 && g != 22)
            r.SetGroupFlag(g, 0);
    // Identities, intros and the news plan lie outside the groups and keep their own state, so the
    // loop above does not reach them.
    r.Set16(GP_IDENTITY_FLAGS, 0);
    r.Set16(GP_INTRO_FLAGS, 0);
    r.newsPlan.GetPlan().state = 0;
    // Group 13 was made own above and is compared only while cross-posting is enabled, so the
    // parameter must be on before redundant overrides are dropped.
    SetParamBool(PRM_Xpost_Enable, true);
    EXPECT_TRUE(r.HasOverrides());
    r.DropRedundantOverrides();
    EXPECT_FALSE(r.HasOverrides());

    // The built-in value at 636 is not 0, so this override changes something and must survive.
    // InheritAll below is stronger: it discards real differences and the header fields as well.
    r.SetGroupFlag(5, 0);
    r.Set16(636, 0);
    r.DropRedundantOverrides();
    EXPECT_EQ(r.GetGroupFlag(5), 0);
    r.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Own", "1"});
    r.InheritAll();
    EXPECT_FALSE(r.HasOverrides());
    EXPECT_TRUE(r.headerFields.empty());
}

// Flatten builds one record from two layers: first the groups the defaults set, then the folder's
// own items on top. Group 2 comes from the first layer with 900, group 0 from the second with 2,
// and both end up flagged 0.
TEST_F(PropsOps, FlatteningOverlaysInheritedThenOwnValues)
{
    GroupPropsBase d = DistinctDefaults();
    d.SetGroupFlag(2, 0);  // the defaults' retrieval settings count as set
    SetDefaults(d);
    GroupPropsBase r(true);
    r.SetGroupFlag(0, 0);
    r.Set16(2, 2);
    r.Set16(GP_INTRO_FLAGS + 4, 0);
    r.introStrings[2] = "own intro";
    r.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "X-Own", "1"});
    // Must not reach the result: of the folder's two fields, just the own one is carried over.
    r.AddHeaderField({HeaderFieldEntry::INHERITED, 0x7C, "X-Inherited", "1"});
    GroupPropsBase flat;
    r.Flatten(flat);
    EXPECT_EQ(flat.Get16(2), 2);
    EXPECT_EQ(flat.GetGroupFlag(0), 0);
    EXPECT_EQ(flat.Get16(87), 900);
    EXPECT_EQ(flat.GetGroupFlag(2), 0);
    // The defaults hold 1 here, but their flag for group 3 is still 1, so that value is not
    // carried over.
    EXPECT_EQ(flat.Get16(468), 0);  // the defaults' own value of a group they do not set
    EXPECT_EQ(flat.introStrings[2], "own intro");
    ASSERT_EQ(flat.headerFields.size(), 1u);
    EXPECT_EQ(flat.headerFields[0].name, "X-Own");
}

// FiltersOwn follows inheritance: a flag of 0 in the defaults gives true even though the record's
// own flag is 1. Once the defaults are back to 1, the record must clear its own flag to get true.
TEST_F(PropsOps, FiltersOwnAndHeaderFieldValue)
{
    GroupPropsBase d(true);
    d.Set16(GP_FILTERS_FLAG, 0);
    SetDefaults(d);
    GroupPropsBase r(true);
    EXPECT_TRUE(r.FiltersOwn());
    SetDefaults(GroupPropsBase(true));
    EXPECT_FALSE(r.FiltersOwn());
    r.Set16(GP_FILTERS_FLAG, 0);
    EXPECT_TRUE(r.FiltersOwn());

    r.AddHeaderField({HeaderFieldEntry::OWN, 0x7C, "reply-to", "me@example.org"});
    // Fields are asked for by number, and 17 finds the entry stored as "reply-to". A number whose
    // field is absent gives an empty string.
    EXPECT_EQ(r.GetHeaderFieldValue(17), "me@example.org");
    EXPECT_EQ(r.GetHeaderFieldValue(16), "");
}

// In mode 2 a pattern must match the whole last extension, ignoring case: R01 fits r[0-9]+, but
// a.zip.txt is judged by txt, and a file called just zip has no extension to match. Mode 1 saves
// without looking at the list, and mode 0 saves nothing even if a pattern fits.
TEST_F(PropsOps, AttachmentTypesToSave)
{
    struct Case {
        uint16_t mode;
        const char* types;
        const char* file;
        bool saved;
    };
    const Case cases[] = {
        {2, "zip r[0-9]+", "PART.R01", true},  {2, "zip r[0-9]+", "notes.txt", false},
        {2, "zip r[0-9]+", "a.zip.txt", false}, {2, "zip,r[0-9]+", "archive.ZIP", true},
        {2, "zip", "zip", false},               {1, "", "notes.txt", true},
        {0, "zip", "a.zip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GroupPropsBase r(true);
        // The group must be own, or the mode would be taken from the defaults and the rows would
        // have no effect.
        r.SetGroupFlag(10, 0);
        r.Set16(GP_AUTOSAVE_MODE, c.mode);
        r.saveTypes = c.types;
        EXPECT_EQ(r.ShouldSaveAttachment(c.file), c.saved);
    }
}

// The mode chooses the base: 0 puts the name below the documents folder, 1 below the program's
// home path, and 2 takes the text as a full path. The result ends in a slash in each case,
// although none is given here.
TEST_F(PropsOps, AttachmentDirectoryByMode)
{
    const std::string root = m_dir + "/attach";
    GroupPropsBase r(true);
    r.SetGroupFlag(6, 0);
    std::string path;
    r.Set16(GP_ATTACH_DIR_MODE, 0);
    r.SetText(GP_ATTACH_DIR, 256, "Saved");
    r.GetAttachmentDir(path, false, false, false);
    EXPECT_EQ(path, MyDocumentsPath() + "Saved/");
    r.Set16(GP_ATTACH_DIR_MODE, 1);
    r.GetAttachmentDir(path, false, false, false);
    EXPECT_EQ(path, HomePath("Saved/"));
    r.Set16(GP_ATTACH_DIR_MODE, 2);
    r.SetText(GP_ATTACH_DIR, 256, root);
    // The first switch asks for the directory to be created, which the check for 2, a directory,
    // confirms.
    r.GetAttachmentDir(path, true, false, false);
    EXPECT_EQ(path, root + "/");
    EXPECT_EQ(Path::Exists(root.c_str()), 2);
}

// The folder's own subdirectory is one component below the root, whatever the
// folder's name says.
TEST_F(PropsOps, FolderSubdirectoryStaysBelowTheRoot)
{
    const std::string root = m_dir + "/attach/";
    // Both kinds of slash become underscores, so "../up" turns into the single component ".._up".
    // An empty name, "." and ".." would mean the root or its parent and are replaced as a whole by
    // "_". Leading blanks are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"Binaries", "Binaries"}, {"", "_"},   {".", "_"},           {"..", "_"},
        {"../up", ".._up"},       {"a/b", "a_b"}, {"..\\..\\x", ".._.._x"}, {"  lead", "  lead"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        GroupPropsBase r(true);
        r.SetGroupFlag(6, 0);
        r.Set16(GP_ATTACH_DIR_MODE, 2);
        r.SetText(GP_ATTACH_DIR, 256, root);
        r.Set16(GP_ATTACH_SUBDIR, 1);
        r.folderName = name;
        std::string path;
        r.GetAttachmentDir(path, true, true, false);
        EXPECT_EQ(path, root + expected + "/");
        EXPECT_EQ(Path::Exists(path.c_str()), 2);
        // Asked for an existing one only, a missing subdirectory gives the root.
        r.folderName = std::string(name) + "-missing";
        // The suffix makes a name that none of the rows has created, even for the empty name,
        // which becomes "-missing". The lookup therefore finds nothing, whatever directories
        // earlier rows left behind.
        r.GetAttachmentDir(path, false, true, true);
        EXPECT_EQ(path, root);
    }
}

// The numbers sit where a wrong type would show: 65535 is the largest 16-bit value, and 4000000000
// fits in 32 bits unsigned but not signed.
TEST_F(PropsOps, OutgoingFormatFieldRoundTrips)
{
    OutgoingFormat f;
    f.binaryEncoding = 65535;
    f.fileNameInSubject = 1;
    f.attachmentDisposition = 3;
    f.split = 1;
    f.separateText = 1;
    f.digestMessages = 1;
    f.splitSize = 4000000000u;
    f.explicitEncoding = 1;
    f.textEncoding = 3;
    f.mimeHeaders = 1;
    f.charset = m_content.FindCharset("utf-8");
    f.autoCharset = 1;
    const std::string text = FormatOutgoingFormat(f);
    EXPECT_EQ(text, "65535 1 3 1 1 4000000000 1 1 3 1 \"utf-8\" 1");
    OutgoingFormat back;
    // Moved away from the default of 1, so that the 3 in the output must have come from the text.
    back.textEncoding = 0;
    ParseOutgoingFormat(text, back);
    EXPECT_EQ(FormatOutgoingFormat(back), text);
    EXPECT_EQ(back.charset, f.charset);

    // No character set is written as "*", which keeps the item count the same and reads back as
    // none.
    f.charset = nullptr;
    EXPECT_EQ(FormatOutgoingFormat(f), "65535 1 3 1 1 4000000000 1 1 3 1 \"*\" 1");
    // separateText is written before splitSize, digestMessages after it.
    OutgoingFormat order;
    order.separateText = 1;
    order.splitSize = 1024;
    order.autoCharset = 1;
    EXPECT_EQ(FormatOutgoingFormat(order), "0 0 0 0 1 1024 0 0 1 0 \"*\" 1");
}

// Parsing goes left to right and stops at the first item that fails; what was read before it stays
// applied. In "1 2 3 4 1 99 0 x 7" the split size becomes 99, but the encoding after the x keeps
// its 9. An unknown character set name is not a failure, so the last item is still read, whereas
// an empty name stops the parsing.
TEST_F(PropsOps, OutgoingFormatItemsThatDoNotParseKeepTheirValues)
{
    struct Case {
        const char* text;
        uint32_t splitSize;
        uint32_t encoding;
        bool charset;  // the character set changed
        uint8_t last;
    };
    const Case cases[] = {
        {"1 2 3 4 1 99 0 1 7 0 \"utf-8\" 1", 99, 7, true, 1},
        {"1 2 3 4 1 99 0 1 7 0 \"utf-8\"", 99, 7, true, 5},
        {"1 2 3 4 1 4294967296 0 1 7", 11, 9, false, 5},   // beyond 32 bits
        {"1 2 3 4 1 99 0 x 7", 99, 9, false, 5},
        {"1 2 3 70000 1 99", 11, 9, false, 5},             // beyond 16 bits
        {"1 2 3 4 1 99 0 1 7 0 \"no-such\" 1", 99, 7, true, 1},     // unknown: none
        {"1 2 3 4 1 99 0 1 7 0 \"*\" 1", 99, 7, true, 1},
        {"1 2 3 4 1 99 0 1 7 0 \"\" 1", 99, 7, false, 5},
        // 41 characters: the first 40 are read, the closing quote then fails.
        {"1 2 3 4 1 99 0 1 7 0 \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" 1", 99, 7, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OutgoingFormat f;
        // Starting values that no row supplies, so an 11, 9 or 5 afterwards proves that the item
        // was left alone.
        f.splitSize = 11;
        f.textEncoding = 9;
        f.charset = m_content.FindCharset("iso-8859-1");
        f.autoCharset = 5;
        ParseOutgoingFormat(c.text, f);
        EXPECT_EQ(f.splitSize, c.splitSize);
        EXPECT_EQ(f.textEncoding, c.encoding);
        EXPECT_EQ(f.charset != m_content.FindCharset("iso-8859-1"), c.charset);
        EXPECT_EQ(f.autoCharset, c.last);
    }
}

TEST_F(PropsOps, MessageWithoutFormatFieldReceivesOne)
{
    FakeLocales locales;
    GroupPropsBase r(true);
    FakeMessage message;
    // The first argument selects the mail block (true) or the news block (false), the second is
    // the message's locale. A message without the format field has it written from that block.
    OutgoingFormat f = r.GetOutgoingFormat(true, 7, message);
    // Written before the locale chose the encoding: the mail block and the defaults.
    EXPECT_EQ(message.fields[FIELD_PELBO_FORMAT], "0 0 0 0 0 500000 0 0 1 0 \"*\" 0");
    // The stored text still says encoding 1 and no MIME headers, while the returned structure has
    // 2 and 1: the locale's choice goes to the caller and not into the field.
    EXPECT_EQ(f.textEncoding, 2u);
    EXPECT_EQ(f.mimeHeaders, 1u);
    // The message's locale decides, with its own encoding (not narrowed for 7-bit text).
    EXPECT_EQ(locales.encodingAskedFor, 7u);
    EXPECT_FALSE(locales.sevenBitAsked);

    // The news block of a new record.
    FakeMessage news;
    f = r.GetOutgoingFormat(false, 0, news);
    EXPECT_EQ(news.fields[FIELD_PELBO_FORMAT], "1 1 0 0 1 500000 0 0 1 0 \"*\" 0");
    EXPECT_EQ(f.binaryEncoding, 1u);
    EXPECT_EQ(f.textEncoding, 0u);

    // An explicit encoding is kept although the locale would choose another.
    message.fields[FIELD_PELBO_FORMAT] = "1 1 0 0 1 1000 0 1 3 0 \"utf-8\" 0";
    // The eighth number, 1, marks the encoding as explicit, so the 3 after it outranks the locale.
    // Although the news block is asked for, the message's own field supplies the values, such as
    // 1000 in place of 500000.
    f = r.GetOutgoingFormat(false, 0, message);
    EXPECT_EQ(f.splitSize, 1000u);
    EXPECT_EQ(f.textEncoding, 3u);
    EXPECT_EQ(f.charset, m_content.FindCharset("utf-8"));
    EXPECT_EQ(message.fields[FIELD_PELBO_FORMAT], "1 1 0 0 1 1000 0 1 3 0 \"utf-8\" 0");
}

// A shorter value is accepted: parsing ends after the split size, and the remaining items keep
// their initial values. As explicitEncoding is then 0, the locale may still choose the encoding.
TEST_F(PropsOps, OutgoingFormatValueWithTheFirstSixNumbersOnly)
{
    FakeLocales locales;
    GroupPropsBase r(true);
    FakeMessage message;
    message.fields[FIELD_PELBO_FORMAT] = "2 1 0 1 1 500000";
    OutgoingFormat f = r.GetOutgoingFormat(true, 0, message);
    EXPECT_EQ(f.binaryEncoding, 2u);
    EXPECT_EQ(f.fileNameInSubject, 1u);
    EXPECT_EQ(f.split, 1u);
    EXPECT_EQ(f.separateText, 1u);
    EXPECT_EQ(f.splitSize, 500000u);
    EXPECT_EQ(f.digestMessages, 0u);
    EXPECT_EQ(f.explicitEncoding, 0u);
    EXPECT_EQ(f.textEncoding, 2u);  // not explicit: the locale's
    EXPECT_EQ(f.charset, nullptr);
    EXPECT_EQ(f.autoCharset, 0u);
    // The field the message had is left as it was.
    EXPECT_EQ(message.fields[FIELD_PELBO_FORMAT], "2 1 0 1 1 500000");
}

TEST_F(PropsOps, NewFolderGetsNameIconAndGroup)
{
    GroupPropsBase r(true);
    // Blanks and tabs in the name each become an underscore, at the ends as well, so nothing is
    // trimmed. A nonzero icon number also makes group 21 own; without that flag the accessors
    // would return the inherited icon.
    r.InitNewFolder(" \tnews ", 2, true, "comp.lang.c");
    EXPECT_EQ(r.folderName, "__news_");
    EXPECT_EQ(r.GetGroupFlag(21), 0);
    EXPECT_EQ(r.Get32(GP_ICON), 2u);
    EXPECT_TRUE(r.HasNamedNewsPlan());
    GroupPropsBase plain(true);
    // Icon 0 leaves group 21 inherited, and with the switch false the group name passed in is not
    // used.
    plain.InitNewFolder("mail", 0, false, "ignored");
    EXPECT_EQ(plain.GetGroupFlag(21), 1);
    EXPECT_FALSE(plain.HasNamedNewsPlan());
}

// An argument of 0 means the record's effective locale, another number is looked up directly.
// While group 8 is inherited, the record's own 7 has no effect and the defaults' 1 gives "enu".
TEST_F(PropsOps, LocalesThroughTheTable)
{
    FakeLocales locales;
    GroupPropsBase d(true);
    d.Set32(GP_LOCALE, 1);
    SetDefaults(d);
    GroupPropsBase r(true);
    r.Set32(GP_LOCALE, 7);
    EXPECT_EQ(r.GetLocaleText(0), "enu");  // group 8 inherited: the defaults' locale
    r.SetGroupFlag(8, 0);
    EXPECT_EQ(r.GetLocaleText(0), "deu");
    EXPECT_EQ(r.GetLocaleText(9), "fra");
    // 55 is not in the table, so the lookup falls back to the defaults' locale 1 even though group
    // 8 is own here.
    r.Set32(GP_LOCALE, 55);
    EXPECT_EQ(r.GetLocaleText(0), "enu");  // unknown: the default record's locale
    EXPECT_EQ(r.GetLocale(), r.ResolveLocale(1));
}

} // namespace
} // namespace storetest
