// The property line of composed messages: its stored text, reading old and damaged
// lines, the filing and kind conversions, the checks against folders, personas,
// signatures and servers that exist, the trust rule for messages from outside, the
// folder taken from the headers, and the line of a new message derived from its
// folder.
#include "tests/content/MsgPropsFixture.h"

namespace msgpropstest {

// The text is 19 numbers in a fixed order, with the flags and the four folder ids as eight hex
// digits and the rest in decimal. The version is the 16th number, which is why a line that ends
// earlier reads as version 0.
TEST_F(MsgPropsTest, TheLineIsWrittenByteExactAndReadBack)
{
    MsgPropsLine line;
    line.version = 0;  // always written as 1
    line.kind = MSGKIND_MAIL_REPLY;
    line.flags = 0xABC;
    line.folder = 0x10;
    line.personaId = 5;
    line.signatureId = 31;
    line.filingMode = 2;
    line.filingFolder = 0x12;
    line.homeFolder = 0x11;
    line.mailServer = 41;
    line.origPersonaId = 6;
    line.origSignatureId = 32;
    line.origFilingMode = 1;
    line.origFilingFolder = 0;
    line.origMailServer = 41;
    line.locale = 7;
    line.extra1 = -3;
    line.extra2 = 9;
    const std::string golden = "1 00000abc 00000010 4 5 31 2 00000012 00000011 41 6 32 1 00000000 41 1 7 -3 9";
    EXPECT_EQ(line.ToText(), golden);

    MsgFields fields = Fields({{"X-Signature", "Work"}, {"X-Sent-Folder", "2 12"}, {"Subject", "s"}});
    // Format stores the line and takes out the two separate fields for signature and filing, whose
    // content the line now carries. Unrelated fields such as Subject stay.
    line.Format(fields);
    EXPECT_EQ(fields.Get(MsgField::Properties), golden);
    EXPECT_FALSE(fields.HasByName("X-Signature"));
    EXPECT_FALSE(fields.HasByName("X-Sent-Folder"));
    EXPECT_TRUE(fields.Has(MsgField::Subject));

    MsgPropsLine back = Parsed(fields);
    EXPECT_EQ(back.ToText(), golden);
    EXPECT_EQ(back.version, 1u);
    EXPECT_FALSE(back.filingUnknown);

    // Field 1 tells mail from news: 1 for kinds 3 and 4 (and negative ones).
    for (int32_t kind : {-1, 0, 1, 2, 3, 4}) {
        MsgPropsLine k;
        k.kind = kind;
        EXPECT_EQ(k.ToText()[0], kind < 0 || kind >= 3 ? '1' : '0') << kind;
    }
}

// Numbers are read from the left until one is missing or unreadable; what was read before stays,
// and the rest keeps its defaults, such as filing mode 1. In 0 0 10 1 x 5, folder 0x10 and kind 1
// are kept, but the 5 behind the x does not become the persona.
TEST_F(MsgPropsTest, OldShortAndDamagedLinesKeepTheirDefaults)
{
    struct Case {
        const char* name;
        std::string line;
        bool newsgroups;
        int32_t kind;
        uint32_t version, folder, persona;
        int32_t filingMode;
        uint32_t locale;
    };
    // Without a usable kind the first number decides: 1 gives kind 3, and 7 leaves it to the
    // headers, where Newsgroups gives 0. In hex, -10 wraps to 0xFFFFFFF0; reading goes on, and the
    // check against existing folders turns it into 0. In the last row folder 0x99 and persona 77
    // do not exist, while filing mode 2 stays because folder 0x10 does.
    const Case cases[] = {
        {"15 numbers: no version", "0 0 10 1 5 0 0 0 0 0 5 0 0 0 0", false, 1, 0, 0x10, 5, 0, 0},
        {"kind 9 is an article", "1 0 10 9 0 0 1 0 0 0 0 0 1 0 0 1 7 0 0", false, 0, 1, 0x10, 0, 1, 7},
        {"legacy kind 1 is mail", "1 0 11", true, 3, 0, 0x11, 0, 1, 0},
        {"legacy kind 7 asks the headers", "7", true, 0, 0, 0, 0, 1, 0},
        {"negative kind is missing", "0 0 10 -2", false, 0, 0, 0x10, 0, 1, 0},
        {"filing mode 3 is 2, 7 is 1", "0 0 0 0 0 0 7", false, 0, 0, 0, 0, 1, 0},
        {"nine hex digits stop the reading", "0 0 123456789 1 5", false, 0, 0, 0, 0, 1, 0},
        {"negative hex wraps to a folder that does not exist", "0 0 -10 1 5", false, 1, 0, 0, 5, 1, 0},
        {"a word stops the reading", "0 0 10 1 x 5", false, 1, 0, 0x10, 0, 1, 0},
        {"an overflowing decimal stops", "0 0 10 99999999999 5", false, 0, 0, 0x10, 0, 1, 0},
        {"a vanished persona and folder are dropped", "0 0 99 1 77 0 2 10", false, 1, 0, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        MsgFields fields = Fields({{"X-Pelbo-Properties", c.line}});
        if (c.newsgroups)
            fields.Add("Newsgroups", "nothing.here");
        MsgPropsLine line = Parsed(fields);
        EXPECT_EQ(line.kind, c.kind) << c.name;
        EXPECT_EQ(line.version, c.version) << c.name;
        EXPECT_EQ(line.folder, c.folder) << c.name;
        EXPECT_EQ(line.personaId, c.persona) << c.name;
        EXPECT_EQ(line.filingMode, c.filingMode) << c.name;
        EXPECT_EQ(line.locale, c.locale) << c.name;
        EXPECT_EQ(line.extra1, 0) << c.name;
        // First-derived values not in the line take the current ones.
        EXPECT_EQ(line.origPersonaId, line.personaId) << c.name;
    }
    // A line cut in the middle of its 32-bit fields, as a fuzzer would.
    EXPECT_EQ(Parsed(Fields({{"X-Pelbo-Properties", "1 fffffffff"}})).flags, 0u);
    // Eight hex digits fill 32 bits exactly; a ninth makes the number unreadable instead of
    // cutting it down.
    EXPECT_EQ(Parsed(Fields({{"X-Pelbo-Properties", "1 ffffffff"}})).flags, 0xFFFFFFFFu);
}

// The field holds a mode and a folder id in hex. Mode 3 becomes 2, the other values outside 0 to 2
// become 1, and mode 2 with a folder that does not exist (0x99) falls back to 1 without a folder.
// With no field the mode is also 1, but filingUnknown tells this from a stated choice.
TEST_F(MsgPropsTest, WithoutALineTheFilingComesFromTheSentFolderField)
{
    struct Case {
        const char* sentFolder;  // null: no field
        int32_t mode;
        uint32_t folder;
        bool unknown;
    };
    const Case cases[] = {
        {"2 12", 2, 0x12, false}, {"2 99", 1, 0, false}, {"3 12", 2, 0x12, false},
        {"7 12", 1, 0x12, false}, {"0", 0, 0, false},   {"-4 12", 1, 0x12, false},
        {nullptr, 1, 0, true},
    };
    for (const Case& c : cases) {
        MsgFields fields = Fields({{"Newsgroups", "alt.test"}, {"X-Signature", "Work"}});
        if (c.sentFolder)
            fields.Add("X-Sent-Folder", c.sentFolder);
        MsgPropsLine line = Parsed(fields);
        const char* name = c.sentFolder ? c.sentFolder : "(none)";
        EXPECT_EQ(line.filingMode, c.mode) << name;
        EXPECT_EQ(line.filingFolder, c.folder) << name;
        EXPECT_EQ(line.filingUnknown, c.unknown) << name;
        EXPECT_EQ(line.folder, 0x10u) << name;  // from the newsgroups
        EXPECT_EQ(line.signatureId, 31u) << name;
    }
}

// The same fields are parsed twice. With the second argument true the line counts; with false it
// is passed over as a whole, so even the version stays 0 although the line has 1 in that place.
TEST_F(MsgPropsTest, AMessageFromOutsideCannotChooseFolderPersonaOrDefaults)
{
    MsgFields forged = Fields({{"X-Pelbo-Properties", "1 0 11 3 5 31 2 12 11 41 5 31 2 12 41 1 0 0 0"},
                               {"X-Pelbo-Group", "comp.test"},
                               {"X-Pelbo-Defaults", "Subject:d*"},
                               {"Subject", "hello"}});
    MsgPropsLine trusted = Parsed(forged, true);
    EXPECT_EQ(trusted.folder, 0x11u);
    EXPECT_EQ(trusted.personaId, 5u);
    EXPECT_EQ(trusted.mailServer, 41u);

    MsgPropsLine retrieved = Parsed(forged, false);
    EXPECT_EQ(retrieved.folder, 0u);
    EXPECT_EQ(retrieved.personaId, 0u);
    EXPECT_EQ(retrieved.mailServer, 0u);
    EXPECT_EQ(retrieved.filingFolder, 0u);
    EXPECT_EQ(retrieved.version, 0u);
    std::string group;
    // The fourth argument says whether the group field may be used: false finds no folder and
    // leaves the name empty, true finds comp.test, 0x11.
    EXPECT_EQ(FolderFromHeaders(forged, true, false, false, group), 0u);
    EXPECT_EQ(group, "");
    EXPECT_EQ(FolderFromHeaders(forged, true, false, true, group), 0x11u);

    // Which stored messages are the program's own.
    PartHeaderInfo head;
    // A stored message counts as the program's own when its head is indexed and its sourceId is
    // 0xFFFFFFFF, or when the first argument marks an out-box row, even with sourceId 0.
    head.indexed = true;
    head.sourceId = 0xFFFFFFFF;
    EXPECT_TRUE(IsTrustedPropsSource(false, head));
    head.sourceId = 0;  // retrieved
    EXPECT_FALSE(IsTrustedPropsSource(false, head));
    EXPECT_TRUE(IsTrustedPropsSource(true, head));  // an out-box row
    head.sourceId = 0xFFFFFFFF;
    head.indexed = false;  // a plain message has no head to say so
    EXPECT_FALSE(IsTrustedPropsSource(false, head));

    const std::string before = forged.FormatStates();
    MessageProps props(forged, false, true);
    EXPECT_EQ(props.GetLine().folder, 0u);
    EXPECT_EQ(forged.FormatStates(), before);
}

TEST_F(MsgPropsTest, TheFolderComesFromTheHeaders)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> fields;
        bool isEmail, useFollowups;
        FolderId folder;
        std::string group;
    };
    const std::vector<Case> cases = {
        {"newsgroups", {{"Newsgroups", "nothing,comp.test,alt.test"}}, false, false, 0x11, "comp.test"},
        {"poster only is ignored", {{"Followup-To", "Poster"}, {"Newsgroups", "alt.test"}}, true, true, 0, ""},
        {"poster ignored for news", {{"Followup-To", "poster"}, {"Newsgroups", "alt.test"}}, false, true, 0x10,
         "alt.test"},
        {"follow-ups first", {{"Followup-To", "a@b.c comp.test"}, {"Newsgroups", "alt.test"}}, false, true, 0x11,
         "comp.test"},
        {"follow-ups before newsgroups", {{"Followup-To", "me@x.y, comp.test"}, {"Newsgroups", "alt.test"}}, false,
         false, 0x11, "comp.test"},
        {"group field", {{"X-Pelbo-Group", "Sent"}, {"Newsgroups", "alt.test"}}, true, false, 0x12, "Sent"},
        {"nothing known", {{"Newsgroups", "x.y, z"}}, false, false, 0, "x.y"},
    };
    for (const Case& c : cases) {
        std::string group = "stale";
        EXPECT_EQ(FolderFromHeaders(Fields(c.fields), c.isEmail, c.useFollowups, true, group), c.folder) << c.name;
        EXPECT_EQ(group, c.group) << c.name;
    }
    // A folder whose record names a newsgroup stands in when nothing else does.
    GroupPropsBase props(true);
    props.InitNewFolder("g", 0, true, "de.test");
    std::string group;
    // With no fields to go by, the folder passed in is returned and the name comes from its
    // record.
    EXPECT_EQ(FolderFromHeadersOrGroup(props, 0x12, Fields({}), true, false, true, group), 0x12u);
    EXPECT_EQ(group, "de.test");
}

TEST_F(MsgPropsTest, ANewMessageTakesPersonaFilingAndLocaleFromItsFolder)
{
    // The record is filled by raw offsets: the persona slots are 32 bits wide, slot 0 for e-mail
    // and slot 1 for Usenet, and the filing mode and folder for articles stand at 60 and 62.
    GroupPropsBase record(true);
    record.Set32(GP_IDENTITY_REFS + 4 * 1, 5);  // the Usenet persona
    record.Set32(GP_IDENTITY_REFS + 4 * 0, 6);  // the e-mail persona
    record.Set8(60, 2);                         // articles filed into 0x12
    record.Set32(62, 0x12);
    record.Set8(70, 3);                         // mail filed into the home folder
    record.Set8(71, 0);
    record.Set32(GP_LOCALE, 9);
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        record.SetGroupFlag(g, 0);
    record.Set16(GP_IDENTITY_FLAGS + 2, 0);
    record.Set16(GP_IDENTITY_FLAGS, 0);
    m_lists.records[0x10] = record;

    MsgFields fields;
    // Persona 0 and locale 0 mean that nothing was chosen, so both come from the folder's record:
    // persona 5 and locale 9. Signature 31 and server 41 then follow from persona 5 in a message
    // that is no reply.
    MessageProps article(MSGKIND_ARTICLE, 0, 0x10, 0x11, 0, 0, fields);
    EXPECT_EQ(article.GetLine().personaId, 5u);
    EXPECT_EQ(article.GetLine().signatureId, 31u);
    EXPECT_EQ(article.GetLine().mailServer, 41u);
    EXPECT_EQ(article.FilingMode(), 2);
    EXPECT_EQ(article.FilingFolder(), 0x12u);
    EXPECT_EQ(article.Locale(), 9u);
    EXPECT_EQ(article.GetLine().origFilingFolder, 0x12u);

    // Explicit values win over the record: persona 5 over the e-mail persona 6, locale 4 over 9.
    // The record's filing mode 3 arrives as mode 2 with the home folder 0x11 filled in.
    MessageProps reply(MSGKIND_MAIL_REPLY, 0, 0x10, 0x11, 5, 4, fields);
    EXPECT_EQ(reply.GetLine().personaId, 5u);
    EXPECT_EQ(reply.GetLine().signatureId, 32u);  // the reply signature
    EXPECT_EQ(reply.FilingMode(), 2);
    EXPECT_EQ(reply.FilingFolder(), 0x11u);  // mode 3: the home folder
    EXPECT_EQ(reply.Locale(), 4u);

    // Written and read back, it is the same line.
    reply.GetLine().Format(fields);
    MessageProps stored(fields, true, false);
    EXPECT_EQ(stored.GetLine().ToText(), reply.GetLine().ToText());

    // A copy works on its own field set.
    MsgFields other;
    MessageProps copy(stored, other);
    EXPECT_EQ(other.Get(MsgField::Properties), fields.Get(MsgField::Properties));
}

// The first two lines end after seven numbers and so have version 0, which triggers the
// conversion. The article gets X-No-Archive: yes from the default at 501; the follow-up, kind 1,
// has its value no moved to the X-Original field. The third line has 1 as its 16th number.
TEST_F(MsgPropsTest, OldLinesConvertTheNoArchiveHandling)
{
    GroupPropsBase defaults(true);
    defaults.Set8(501, 1);  // articles carry X-No-Archive
    defaults.Set8(503, 0);  // follow-ups drop the original's
    g_defGroupProps->Set(defaults);

    MsgFields article = Fields({{"X-Pelbo-Properties", "0 0 0 0 0 0 1"}});
    MessageProps a(article, true, false);
    EXPECT_EQ(article.GetByName("X-No-Archive"), "yes");

    MsgFields followup = Fields({{"X-Pelbo-Properties", "0 0 0 1 0 0 1"}, {"X-No-Archive", "no"}});
    MessageProps f(followup, true, false);
    EXPECT_FALSE(followup.HasByName("X-No-Archive"));
    EXPECT_EQ(followup.GetByName("X-Original-X-No-Archive"), "no");

    // A current line (version 1) is left as it is.
    MsgFields current = Fields({{"X-Pelbo-Properties", "0 0 0 1 0 0 1 0 0 0 0 0 1 0 0 1 0 0 0"},
                                {"X-No-Archive", "no"}});
    MessageProps c(current, true, false);
    EXPECT_EQ(current.GetByName("X-No-Archive"), "no");
    EXPECT_FALSE(current.HasByName("X-Original-X-No-Archive"));
}

// Ensure and Derive find the same folder, and use it as home folder too, but differ in two points:
// Ensure raises the tip once when it has a folder, and mail with a folder becomes kind 3 there but
// kind 2 in Derive. Mail without a folder is kind 3 in both, with no tip.
TEST_F(MsgPropsTest, MessagesWithoutALineGetOne)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        bool isEmail, ensure;
        int32_t kind;
        FolderId folder;
        int tips;
    };
    const std::vector<Case> cases = {
        {{{"To", "a@b.c"}}, true, true, 3, 0, 0},
        {{{"To", "a@b.c"}, {"X-Pelbo-Group", "comp.test"}}, true, true, 3, 0x11, 1},
        {{{"Newsgroups", "alt.test"}}, false, true, 0, 0x10, 1},
        {{{"To", "a@b.c"}}, true, false, 3, 0, 0},
        {{{"To", "a@b.c"}, {"X-Pelbo-Group", "comp.test"}}, true, false, 2, 0x11, 0},
        {{{"Newsgroups", "alt.test"}}, false, false, 0, 0x10, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        g_tips = 0;
        MsgFields fields = Fields(c.fields);
        if (c.ensure)
            EnsureMsgPropsLine(fields, c.isEmail);
        else
            DeriveMsgPropsLine(fields, c.isEmail);
        MsgPropsLine line = Parsed(fields);
        EXPECT_EQ(line.kind, c.kind) << i;
        EXPECT_EQ(line.folder, c.folder) << i;
        EXPECT_EQ(line.homeFolder, c.folder) << i;
        EXPECT_EQ(line.version, 1u) << i;
        EXPECT_EQ(g_tips, c.tips) << i;
    }
    // A message that has a line keeps it.
    MsgFields has = Fields({{"X-Pelbo-Properties", "1 0 0 4"}});
    EnsureMsgPropsLine(has, true);
    EXPECT_EQ(has.Get(MsgField::Properties), "1 0 0 4");
}

} // namespace msgpropstest
