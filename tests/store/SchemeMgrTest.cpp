// Property schemes over a real data directory and settings image: loading and
// repairing the two lists against the scheme files, the built-in schemes, numbering,
// the newsgroup rules, applying a working copy to the files, and how the default
// record reaches schemes, their display values and the folder list.
#include "tests/store/PropsTest.h"

#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/SchemeMgr.h"
#include "tests/store/FolderDoubles.h"

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace storetest {
namespace {

// Drives the scheme manager held in g_schemeMgr: a test plants .ffs files, the two XML blocks and
// the number parameters, then calls Get(), which loads the lists and, where needed, repairs and
// saves them. Destroy() followed by Get() stands for a restart, so whatever a load should see must
// be planted before that pair. Results are read back as one line of text from the loaded manager,
// as sorted file names and as the raw settings text. The numbering test works on a bare SchemeSet
// instead.
constexpr uint32_t kCurrentBuild = 2000;

class SchemeMgrTest : public PropsTest {
protected:
    void SetUp() override
    {
        ResetParams();
        PropsTest::SetUp();
        m_savedBuild = GetIniBuildNumber();
        // A build of 2000 keeps the old-build step out of the way; the cases that want the NZB
        // scheme added set 1093 themselves.
        SetIniBuildNumber(kCurrentBuild);
        SetParamString(PRM_Browser_MessageViews, "");
        // Drops a manager left by an earlier test; Get() would otherwise hand back lists loaded
        // from that test's files.
        g_schemeMgr.Destroy();
    }
    void TearDown() override
    {
        UninstallSchemeServices();
        g_schemeMgr.Destroy();
        SetIniBuildNumber(m_savedBuild);
        PropsTest::TearDown();
        ResetParams();
    }

    // A scheme file holding a record with its own icon.
    void WriteScheme(const std::string& name, uint32_t icon = 4)
    {
        GroupPropsBase props(true);
        // With this flag at 0 the icon is the scheme's own; at 1 the record would resolve to the
        // default icon and the value set next would not show.
        props.SetGroupFlag(IconGroup(), 0);
        props.Set32(GP_ICON, icon);
        props.SaveToFile(PathOf(name + ".ffs"));
    }
    // Finds the group by trial: clears one flag at a time on a fresh record, whose marks are all
    // 1, and takes the first group that turns offset 646 to 0. Gives -1 when no flag does.
    static int IconGroup()
    {
        // The group whose flag decides the icon: the one that changes with offset 646.
        GroupPropsBase probe(true);
        for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g) {
            probe.SetGroupFlag(g, 0);
            if (probe.Get16(646) == 0)
                return g;
            // Set back before the next try, so that just one flag is clear whenever 646 is read.
            probe.SetGroupFlag(g, 1);
        }
        return -1;
    }
    // The exact text the manager saves for one scheme, tabs included, because tests compare it
    // whole. The name goes in as given, so a caller must pass it already escaped.
    static std::string SchemeXml(const std::string& uid, const std::string& name)
    {
        return "\t<Scheme>\n\t\t<UID>" + uid + "</UID>\n\t\t<Name>" + name + "</Name>\n\t</Scheme>\n";
    }
    // The stored form of another writer (no indentation): any save changes the text.
    static std::string Compact(const std::string& uid, const std::string& name)
    {
        // Name before UID and an extra element: loading has to go by element name, not by
        // position.
        return "<Scheme><Name>" + name + "</Name><UID>" + uid + "</UID><Other>1</Other></Scheme>";
    }
    static std::string CompactRule(const std::string& pattern, const std::string& uid)
    {
        return "<NewsScheme><UID>" + uid + "</UID><Name>" + pattern + "</Name></NewsScheme>";
    }
    static std::string RuleXml(const std::string& pattern, const std::string& uid)
    {
        return "\t<NewsScheme>\n\t\t<Name>" + pattern + "</Name>\n\t\t<UID>" + uid + "</UID>\n\t</NewsScheme>\n";
    }
    // "uid:name ..." and " | pattern:uid ..." of the loaded manager.
    static std::string Describe(const SchemeSet& set)
    {
        // Each scheme ends in a space, so one scheme without rules reads "3:A |". Rules keep their
        // list order, which matters because the first match wins.
        std::ostringstream out;
        for (const auto& [uid, scheme] : set.schemes)
            out << uid << ':' << scheme.name << ' ';
        out << '|';
        for (const NewsScheme& rule : set.newsSchemes)
            out << ' ' << rule.pattern << ':' << rule.uid;
        return out.str();
    }
    // Goes by the extension alone, so a symbolic link named like a scheme file is listed too; the
    // apply test relies on this to see that Link.ffs stays.
    std::vector<std::string> SchemeFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            if (e.path().extension() == ".ffs")
                names.push_back(e.path().filename().string());
        // Directory order is unspecified; the expected lists are in byte order, capitals before
        // small letters.
        std::sort(names.begin(), names.end());
        return names;
    }

    uint32_t m_savedBuild = 0;
};

TEST_F(SchemeMgrTest, FirstStartMakesTheBuiltInSchemesAndSavesTheListsAtOnce)
{
    SetParamInt(PRM_Uids_NextSchemeUid, 0);  // a counter stored as 0 starts at 1
    SchemeMgrX* mgr = g_schemeMgr.Get();

    EXPECT_EQ(Describe(*mgr), "1:General 2:E-mail 3:NZB downloads 4:Newsgroups 5:Binary newsgroups | alt.binaries:5");
    EXPECT_EQ(SchemeFiles(), (std::vector<std::string>{"Binary newsgroups.ffs", "E-mail.ffs", "General.ffs",
                                                       "NZB downloads.ffs", "Newsgroups.ffs"}));
    for (int row = 0; row < BUILTIN_ROW_COUNT; ++row)
        EXPECT_EQ(SchemeMgrX::GetBuiltinSchemeUid(row), uint32_t(row + 1)) << row;
    // Five schemes took 1 to 5, so the next free number is 6.
    EXPECT_EQ(GetParamInt(PRM_Uids_NextSchemeUid), 6);
    EXPECT_EQ(GetIniXmlBlock("Schemes").value_or(""),
              SchemeXml("1", "General") + SchemeXml("2", "E-mail") + SchemeXml("3", "NZB downloads") +
                  SchemeXml("4", "Newsgroups") + SchemeXml("5", "Binary newsgroups"));
    EXPECT_EQ(GetIniXmlBlock("NewsSchemes").value_or(""), RuleXml("alt.binaries", "5"));

    // The stored records: own icon, and the binary rows' attachment settings.
    const uint32_t icons[] = {1, 3, 9, 2, 9};
    for (SchemeUid uid = 1; uid <= 5; ++uid) {
        GroupPropsBase stored(true);
        stored.LoadFromFile(PathOf(mgr->GetSchemeName(uid) + ".ffs"), false);
        // 0 at offset 646 means the icon belongs to the scheme and is not inherited.
        EXPECT_EQ(stored.Get16(646), 0) << uid;
        EXPECT_EQ(stored.Get32(GP_ICON), icons[uid - 1]) << uid;
        // The rows "NZB downloads" and "Binary newsgroups", which got numbers 3 and 5 above.
        const bool binary = uid == 3 || uid == 5;
        EXPECT_EQ(SchemeMgrX::IsBinaryScheme(uid), binary) << uid;
        EXPECT_EQ(stored.Get16(650), binary ? 0 : 1) << uid;
        EXPECT_EQ(stored.Get16(GP_AUTOSAVE_MODE), binary ? 2 : 0) << uid;
        EXPECT_EQ(stored.Get8(594), binary ? 1 : 0) << uid;
        EXPECT_EQ(stored.Get8(597), binary ? 1 : 0) << uid;
        EXPECT_EQ(mgr->GetSchemeDisplayInfo(uid).icon, icons[uid - 1]) << uid;
    }
    // 0 stands for no scheme, so it must not count as a binary one.
    EXPECT_FALSE(SchemeMgrX::IsBinaryScheme(0));

    // Newsgroup rules: in list order, ignoring case; no match gives row 3's scheme.
    EXPECT_EQ(mgr->FindNewsScheme("alt.binaries.pictures"), 5u);
    EXPECT_EQ(mgr->FindNewsScheme("ALT.Binaries.Sounds"), 5u);
    EXPECT_EQ(mgr->FindNewsScheme("comp.lang.c"), 4u);
    SchemeSet rules;
    rules.newsSchemes = {{"BIN", 7}, {"alt", 8}, {"", 9}};
    // "alt.binaries" fits both "BIN" and "alt". The earlier rule wins, and "BIN" matches in the
    // middle of the name, so a pattern is not tied to the start. The 1 passed in is no rule's
    // number, so each result here must come from a rule.
    EXPECT_EQ(rules.FindNewsScheme("alt.binaries", 1), 7u);
    EXPECT_EQ(rules.FindNewsScheme("alt.test", 1), 8u);
    EXPECT_EQ(rules.FindNewsScheme("comp.test", 1), 9u);  // the empty pattern matches all
}

TEST_F(SchemeMgrTest, LoadingRepairsTheListsAgainstTheFiles)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string schemes, rules;
        uint32_t build;
        // May be shorter than five; the loop fills the rest with 0, meaning no scheme for that
        // row.
        std::vector<int32_t> builtins;  // params 16 to 20 before loading
        std::string expected;
        std::vector<int32_t> builtinsAfter;
        // Whether loading changed the text of either block. Changed parameters do not count: the
        // reuse case sets the third one to 6 and still expects false.
        bool rewritten;
    };
    // The counter starts at 10 in each case, so a new number is 10 or higher: an orphan gets 10,
    // and of two schemes numbered 3 the first keeps it while the second moves to 10. 0, "x" and
    // 2147483647 are no usable numbers either and become 11, 12 and 13. Not every difference
    // causes a save: "mail" is loaded as "Mail", and a nameless entry is dropped, with the stored
    // text left alone.
    const std::vector<Case> cases = {
        {"consistent", {"A", "B"}, Compact("3", "A") + Compact("9", "B"), CompactRule("bin", "9"), kCurrentBuild,
         {3, 0, 0, 9, 0}, "3:A 9:B | bin:9", {3, 0, 0, 9, 0}, false},
        {"orphan file adopted, missing file dropped", {"A", "Orphan"},
         Compact("3", "A") + Compact("4", "Gone"), "", kCurrentBuild, {}, "3:A 10:Orphan |", {0, 0, 0, 0, 0}, true},
        {"names match the files ignoring case", {"Mail"}, Compact("3", "mail"), "", kCurrentBuild, {},
         "3:Mail |", {0, 0, 0, 0, 0}, false},
        {"duplicate, zero, text and reserved numbers renumbered", {"A", "B", "C", "D", "E"},
         Compact("3", "A") + Compact("3", "B") + Compact("0", "C") + Compact("x", "D") +
             Compact("2147483647", "E"),
         "", kCurrentBuild, {}, "3:A 10:B 11:C 12:D 13:E |", {0, 0, 0, 0, 0}, true},
        {"entry without a name dropped", {"A"}, Compact("3", "A") + Compact("5", ""), "", kCurrentBuild, {},
         "3:A |", {0, 0, 0, 0, 0}, false},
        {"rules: deleted scheme and empty pattern dropped, number 0 kept", {"A"}, Compact("3", "A"),
         CompactRule("x", "4") + CompactRule("", "3") + CompactRule("y", "0") + CompactRule("z", "3"), kCurrentBuild, {},
         "3:A | y:0 z:3", {0, 0, 0, 0, 0}, true},
        {"built-in numbers naming no scheme cleared", {"A"}, Compact("3", "A"), "", kCurrentBuild,
         {3, 4, 0, 5, 0}, "3:A |", {3, 0, 0, 0, 0}, true},
        {"old build gets the NZB scheme", {"A"}, Compact("3", "A"), "", 1093, {}, "3:A 10:NZB downloads |",
         {0, 0, 10, 0, 0}, true},
        {"old build reuses a scheme of that name", {"A", "nzb DOWNLOADS"},
         Compact("3", "A") + Compact("6", "nzb DOWNLOADS"), "", 1093, {}, "3:A 6:nzb DOWNLOADS |",
         {0, 0, 6, 0, 0}, false},
    };
    // Same order as the built-in rows, so index 2 is the NZB row that the two 1093 cases check.
    const ParamId builtinParams[] = {PRM_Schemes_NewGeneral, PRM_Schemes_NewEmail, PRM_Schemes_NewNzb,
                                     PRM_Schemes_NewNews, PRM_Schemes_BaseBinary};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the previous case would be adopted as orphans and spoil the expected list.
        for (const std::string& f : SchemeFiles())
            std::filesystem::remove(PathOf(f));
        for (const std::string& f : c.files)
            WriteScheme(f);
        SetIniXmlBlock("Schemes", c.schemes);
        SetIniXmlBlock("NewsSchemes", c.rules);
        SetIniBuildNumber(c.build);
        // Set again each time because the previous case may have used numbers up.
        SetParamInt(PRM_Uids_NextSchemeUid, 10);
        for (size_t i = 0; i < 5; ++i)
            SetParamInt(builtinParams[i], i < c.builtins.size() ? c.builtins[i] : 0);

        // Only now, with files, lists, build and parameters in place, may the manager be created.
        g_schemeMgr.Destroy();
        SchemeMgrX* mgr = g_schemeMgr.Get();
        EXPECT_EQ(Describe(*mgr), c.expected);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(GetParamInt(builtinParams[i]), c.builtinsAfter[i]) << i;
        const std::string schemesAfter = GetIniXmlBlock("Schemes").value_or("");
        const std::string rulesAfter = GetIniXmlBlock("NewsSchemes").value_or("");
        EXPECT_EQ(schemesAfter != c.schemes || rulesAfter != c.rules, c.rewritten);
        // For the 1093 case this also shows that a second load does not add another NZB scheme.
        if (c.rewritten) {
            // What was written loads back as it is, without another repair.
            g_schemeMgr.Destroy();
            EXPECT_EQ(Describe(*g_schemeMgr.Get()), c.expected);
            EXPECT_EQ(GetIniXmlBlock("Schemes").value_or(""), schemesAfter);
        }
    }
    // The reused scheme kept its file; no file of the translated name was added.
    EXPECT_EQ(SchemeFiles(), (std::vector<std::string>{"A.ffs", "nzb DOWNLOADS.ffs"}));
}

TEST_F(SchemeMgrTest, NewNumbersSkipUsedOnesAndWrapBeforeTheReservedNumber)
{
    struct Case {
        uint32_t counter;
        std::vector<SchemeUid> used;
        std::vector<SchemeUid> expected;  // three numbers in a row
    };
    // With counter 1 and 1, 2, 4 in use, the numbers are 3, then 5 (4 is skipped), then 6.
    // 0x7FFFFFFE is the last one given out; after it counting restarts at 1. A counter of 0, or
    // one at 0x7FFFFFFF or above, starts at 1 as well, and with 1 taken the result is 2.
    const Case cases[] = {
        {0, {}, {1, 2, 3}},
        {1, {1, 2, 4}, {3, 5, 6}},
        {0x7FFFFFFE, {}, {0x7FFFFFFE, 1, 2}},
        {0x7FFFFFFE, {0x7FFFFFFE, 1}, {2, 3, 4}},
        {0x7FFFFFFF, {}, {1, 2, 3}},
        {0xFFFFFFFF, {1}, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SchemeSet set;
        set.nextUid = c.counter;
        // Only the key matters here: it marks the number as used.
        for (SchemeUid uid : c.used)
            set.schemes[uid].name = "s" + std::to_string(uid);
        std::vector<SchemeUid> got;
        // AddScheme also stores the scheme, so each round sees the numbers of the rounds before it
        // as used.
        for (int i = 0; i < 3; ++i)
            got.push_back(set.AddScheme(Scheme{"n" + std::to_string(i), GroupPropsBase(true)}));
        EXPECT_EQ(got, c.expected) << c.counter;
    }
}

TEST_F(SchemeMgrTest, ApplyingACopyRenamesWritesAndDeletesOnlyItsOwnFiles)
{
    // Different icons tell the records apart, so a later read shows which one ended up in a file.
    WriteScheme("Mail", 4);
    WriteScheme("Old", 5);
    WriteScheme("Keep", 6);
    SetIniXmlBlock("Schemes", SchemeXml("3", "Mail") + SchemeXml("4", "Old") + SchemeXml("5", "Keep"));
    SetParamInt(PRM_Uids_NextSchemeUid, 10);
    // A link named like a scheme file is not a scheme file: never read or deleted.
    const std::string outside = testsupport::MakeTempDir("outside") + "/target.bin";
    WriteAll(outside, {1, 2, 3});
    ASSERT_EQ(symlink(outside.c_str(), PathOf("Link.ffs").c_str()), 0);
    SchemeMgrX* mgr = g_schemeMgr.Get();
    // Link.ffs is missing from the list: a link is not adopted as an orphan, unlike a regular
    // file.
    EXPECT_EQ(Describe(*mgr), "3:Mail 4:Old 5:Keep |");

    // Edits stay in the copy until ApplySchemeCopy; the manager, files and settings are untouched
    // before that.
    SchemeSet copy;
    mgr->GetSchemeCopy(copy);
    copy.schemes[3].name = "mail";                // case only: renamed
    copy.schemes[4].name = "Post";                // another name: new file, old deleted
    copy.schemes.erase(5);                        // gone: its file deleted
    // Added before the rule list is filled, because the rule needs the number this returns.
    const SchemeUid added = copy.AddScheme(Scheme{"R&D", GroupPropsBase(true)});
    copy.newsSchemes = {{"rnd", added}};
    mgr->ApplySchemeCopy(copy);

    EXPECT_EQ(SchemeFiles(), (std::vector<std::string>{"Link.ffs", "Post.ffs", "R&D.ffs", "mail.ffs"}));
    EXPECT_EQ(ReadAll(outside), (std::vector<uint8_t>{1, 2, 3}));
    // Icon 4 shows that the record survived the rename, although the two names differ only in
    // case.
    GroupPropsBase mail(true);
    mail.LoadFromFile(PathOf("mail.ffs"), false);
    EXPECT_EQ(mail.Get32(GP_ICON), 4u);
    // The ampersand is escaped in the settings text but stands as it is in the file name.
    EXPECT_EQ(GetIniXmlBlock("Schemes").value_or(""),
              SchemeXml("3", "mail") + SchemeXml("4", "Post") + SchemeXml(std::to_string(added), "R&amp;D"));
    EXPECT_EQ(GetIniXmlBlock("NewsSchemes").value_or(""), RuleXml("rnd", std::to_string(added)));
    EXPECT_EQ(GetParamInt(PRM_Uids_NextSchemeUid), int32_t(added + 1));

    // What was applied is what the next start loads.
    g_schemeMgr.Destroy();
    EXPECT_EQ(Describe(*g_schemeMgr.Get()), "3:mail 4:Post " + std::to_string(added) + ":R&D | rnd:" + std::to_string(added));
}

TEST_F(SchemeMgrTest, ACopyWithANameThatCannotBeAFileChangesNothing)
{
    WriteScheme("Mail");
    SetIniXmlBlock("Schemes", SchemeXml("3", "Mail"));
    SchemeMgrX* mgr = g_schemeMgr.Get();
    const std::string before = GetIniXmlBlock("Schemes").value_or("");
    // A slash, a directory name, an empty name, one too long and one already taken when case is
    // ignored. 252 characters plus ".ffs" make 256, one more than the usual limit of 255 bytes for
    // a file name; 251 just fits.
    for (const std::string& bad : {std::string("a/b"), std::string(".."), std::string(""), std::string(252, 'x'),
                                   std::string("MAIL")}) {
        // A fresh copy each round, so that one bad name alone is the cause of the error.
        SchemeSet copy;
        mgr->GetSchemeCopy(copy);
        copy.AddScheme(Scheme{bad, GroupPropsBase(true)});
        // The names must be checked before the first change: after the throw the loaded list, the
        // files and the stored text are all as before.
        EXPECT_THROW(mgr->ApplySchemeCopy(copy), XError) << bad;
        EXPECT_EQ(Describe(*mgr), "3:Mail |");
        EXPECT_EQ(SchemeFiles(), std::vector<std::string>{"Mail.ffs"});
        EXPECT_EQ(GetIniXmlBlock("Schemes").value_or(""), before);
    }
    EXPECT_TRUE(IsValidSchemeName(std::string(251, 'x')));
    // The second argument is the scheme to leave out of the comparison. 0 leaves out none, so
    // scheme 3 blocks the name; with 3 left out, a scheme may change the case of its own name.
    EXPECT_FALSE(mgr->IsNameFree("mAIL", 0));
    EXPECT_TRUE(mgr->IsNameFree("mAIL", 3));
}

TEST_F(SchemeMgrTest, ATranslatedBuiltInNameThatCannotBeAFileBecomesNumbered)
{
    // Must be in place before Get(), which names the built-in schemes from these strings. The
    // first and fourth cannot be file names, so those schemes fall back to their own numbers, 1
    // and 4.
    testsupport::ScopedStrings strings({{13462, "a/b"},
                                        {13463, "E-mail"},
                                        {13735, "NZB"},
                                        {13464, std::string(260, 'n')},
                                        {13465, "Binary"},
                                        {12410, "(none)"}});
    SchemeMgrX* mgr = g_schemeMgr.Get();
    EXPECT_EQ(Describe(*mgr), "1:Scheme 1 2:E-mail 3:NZB 4:Scheme 4 5:Binary | alt.binaries:5");
    EXPECT_EQ(SchemeFiles(), (std::vector<std::string>{"Binary.ffs", "E-mail.ffs", "NZB.ffs", "Scheme 1.ffs",
                                                       "Scheme 4.ffs"}));
    EXPECT_EQ(mgr->GetSchemeNameOrNone(1), "Scheme 1");
    EXPECT_EQ(mgr->GetSchemeNameOrNone(77), "(none)");
    size_t selected = 0;
    std::vector<SchemeChoiceItem> items = SchemeChoiceItems(*mgr, 3, selected);
    // Five schemes plus the "(none)" entry, which stands last at index 5.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(selected, 2u);
    EXPECT_EQ(items[2].uid, 3u);
    EXPECT_TRUE(items[5].isNone);
    // Number 0 selects the "(none)" entry.
    SchemeChoiceItems(*mgr, 0, selected);
    EXPECT_EQ(selected, 5u);
}

TEST_F(SchemeMgrTest, TheDefaultRecordReachesSchemesTheirDisplayAndTheFolderList)
{
    WriteScheme("Own", 4);                         // own icon 4
    GroupPropsBase inheriting(true);               // every mark 1
    inheriting.SaveToFile(PathOf("Inherit.ffs"));
    SetIniXmlBlock("Schemes", SchemeXml("3", "Own") + SchemeXml("4", "Inherit"));
    InstallSchemeServices();
    SchemeMgrX* mgr = g_schemeMgr.Get();

    // No scheme, a deleted one and one that sets nothing all give the defaults.
    GroupPropsBase defaults = Defaults();
    // 0 is no scheme, 99 names none that exists, and 4 is the record whose marks are all 1.
    for (SchemeUid uid : {0u, 99u, 4u}) {
        GroupPropsBase resolved;
        mgr->GetSchemeFolderProps(resolved, uid);
        EXPECT_EQ(Stored(resolved), Stored(defaults)) << uid;
    }

    FolderMgrX* folders = GetFolderMgr();
    for (auto [id, scheme] : {std::pair<FolderId, SchemeUid>{1, 3}, {2, 4}, {3, 0}}) {
        FolderRec rec = MakeRec(id, "F" + std::to_string(id));
        rec.scheme = scheme;
        // Held while the record is inserted and released at the end of each round.
        CritSectLock lock(folders->GetLock());
        folders->InsertRecord(rec);
    }
    const uint32_t oldIcon = defaults.Get32(GP_ICON);
    // Compares addresses, so it relies on the pool giving the same object for the same icon
    // number.
    EXPECT_EQ(folders->GetFolderDisplayInfo(2).icon, &FolderIconPool::Get(oldIcon));

    defaults.Set32(GP_ICON, 6);
    defaults.Set16(GP_TRAINING_VALUE, 1);
    // The one step between the old and the new values: manager and folder list are not rebuilt, so
    // this call has to make both show the new defaults.
    SetDefaultGroupProps(defaults);

    EXPECT_EQ(mgr->GetSchemeDisplayInfo(3).icon, 4u);   // its own
    EXPECT_EQ(mgr->GetSchemeDisplayInfo(4).icon, 6u);   // inherited
    EXPECT_EQ(mgr->GetSchemeDisplayInfo(4).trainingValue, 1);
    EXPECT_EQ(mgr->GetSchemeDisplayInfo(0).icon, 6u);   // no scheme
    EXPECT_EQ(mgr->GetSchemeDisplayInfo(99).icon, 6u);  // unknown
    EXPECT_EQ(folders->GetFolderDisplayInfo(1).icon, &FolderIconPool::Get(4));
    EXPECT_EQ(folders->GetFolderDisplayInfo(2).icon, &FolderIconPool::Get(6));
    EXPECT_EQ(folders->GetFolderDisplayInfo(2).trainingValue, 1);
    EXPECT_EQ(folders->GetFolderDisplayInfo(3).icon, &FolderIconPool::Get(6));

    // The records resolve through the registered schemes: a folder of the inheriting
    // scheme takes the new default, one of the other keeps the scheme's own icon.
    GroupPropsBase folderRecord(true);
    folderRecord.Set32(GP_SCHEME, 4);
    folderRecord.ResolveInherited();
    EXPECT_EQ(folderRecord.Get32(GP_ICON), 6u);
    // The same record is resolved twice. Its marks stay at 1, so the 6 filled in before does not
    // stick and scheme 3's icon replaces it.
    folderRecord.Set32(GP_SCHEME, 3);
    folderRecord.ResolveInherited();
    EXPECT_EQ(folderRecord.Get32(GP_ICON), 4u);
    GroupPropsBase ofFolder;
    // The 1 is a folder number; folder 1 was inserted with scheme 3, hence icon 4.
    GetSchemeServices()->GetFolderSchemeProps(ofFolder, 1);
    EXPECT_EQ(ofFolder.Get32(GP_ICON), 4u);
    // New folders take the built-in rows' schemes (none here).
    EXPECT_EQ(GetSchemeMgr()->GetDefaultScheme(1), 0u);
}

} // namespace
} // namespace storetest
