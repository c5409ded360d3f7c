// A message being composed moves to another folder or takes another persona: which
// hand-made changes the question lists, what each answer replaces, what Cancel
// leaves alone, and the fields a new message gets from its folder and persona.
#include "base/UiStrings.h"
#include "settings/Params.h"
#include "store/OutgoingFormat.h"
#include "tests/content/MsgPropsFixture.h"

#include <sstream>

namespace msgpropstest {

// The question's window: records what was asked and answers as scripted.
struct QueryLog {
    // One question as it reached the window. The kind and the text are kept together so that a
    // test can check both for the same call.
    struct Asked {
        MessageProps::UpdateQuery query;
        std::string text;
    };
    // In the order asked. The table tests clear it before each case, so its size is the number of
    // questions that single case raised.
    std::vector<Asked> asked;
    // Cancel is the default, so a question that a test did not expect makes the move or change
    // fail instead of passing unnoticed.
    MessageProps::UpdateAnswer answer = MessageProps::UPDATE_CANCEL;
};
// The window is a plain function pointer and can't carry the fixture, so this global leads the
// callback to the current test's log. It is null outside a running test, and RecordQuery uses it
// unchecked.
QueryLog* g_queries = nullptr;

// Stands in for the real window: it logs the question and gives back the scripted answer at once.
// It may be installed only while g_queries points to a log.
MessageProps::UpdateAnswer RecordQuery(MessageProps::UpdateQuery query, const std::string& text)
{
    g_queries->asked.push_back({query, text});
    return g_queries->answer;
}

// Bits of what the user changed by hand before the move.
enum Hand : unsigned {
    H_PERSONA = 1,
    H_SIGNATURE = 2,
    H_FILING = 4,
    H_SERVER = 8,
    // NewArticle does not act on this bit or on H_FORMAT. Locale and format are passed to
    // OnFolderChanged as separate arguments, so the folder test applies both bits to its own
    // variables.
    H_LOCALE = 16,
    H_FORMAT = 32,
    H_FIELD = 64,  // typed "X-Folder", which both folders define
    // The sum of the seven bits above, 1 + 2 + 4 + 8 + 16 + 32 + 64. H_PERSONA_FIELD stays outside
    // it, so H_ALL rows do not put "X-Persona" into the expected question.
    H_ALL = 127,
    H_PERSONA_FIELD = 128,  // typed "X-Persona", which both personas write
};

// Sets up two folders that differ in persona, locale, fields and filing, so that after a move each
// value shows which folder it came from. It also installs the recording window and puts back the
// settings the tests change.
class MsgPropsUpdateTest : public MsgPropsTest {
protected:
    void SetUp() override
    {
        // The base comes first here and last in TearDown, so its lists are there for as long as
        // this class works with them.
        MsgPropsTest::SetUp();
        g_queries = &m_queries;
        m_previousWindow = SetUpdateQueryWindow(&RecordQuery);
        m_savedAction = GetParamInt(PRM_Message_UpdateFieldsAction);
        m_savedMapi = IsMapiMailEnabled();
        // 0x10: persona 5, locale 9, "X-Folder: ten" for every kind.
        GroupPropsBase ten = Record(5, 9);
        // The kinds mask gives kind k the bit k + 2, as the mail-only field below shows. 0x7C sets
        // bits 2 to 6, which are the bits of kinds 0 to 4.
        ten.AddHeaderField(Field("X-Folder", "ten", 0x7C));
        m_lists.records[0x10] = ten;
        // 0x11: persona 6, locale 7, "X-Folder: eleven", a mail-only field, articles
        // filed into 0x12 and marked "X-No-Archive: yes".
        GroupPropsBase eleven = Record(6, 7);
        eleven.AddHeaderField(Field("X-Folder", "eleven", 0x7C));
        eleven.AddHeaderField(Field("X-Mail-Only", "m", 1u << (MSGKIND_MAIL + 2)));
        // Overrides the mode 1 that Record wrote. A move to this folder is therefore visible as
        // filingMode 2 with filingFolder 0x12, where a hand change leaves mode 0 with folder 0.
        eleven.Set8(60, 2);
        eleven.Set32(62, 0x12);
        eleven.Set8(501, 1);
        m_lists.records[0x11] = eleven;
    }
    void TearDown() override
    {
        SetParamInt(PRM_Message_UpdateFieldsAction, m_savedAction);
        SetMapiMailEnabled(m_savedMapi);
        // The window goes back before g_queries is cleared. In the other order a question could
        // still reach RecordQuery with a null log.
        SetUpdateQueryWindow(m_previousWindow);
        g_queries = nullptr;
        MsgPropsTest::TearDown();
    }

    // Builds a folder record with the same persona in every identity slot, so the persona does not
    // depend on which slot a message kind reads. The remaining settings get fixed values that a
    // test overrides where it needs to.
    static GroupPropsBase Record(uint32_t persona, uint32_t locale)
    {
        GroupPropsBase record(true);
        for (int slot = 0; slot < GROUPPROPS_IDENTITY_COUNT; ++slot) {
            // Flags are 16-bit and references 32-bit, hence the steps of 2 and 4 bytes per slot.
            record.Set16(GP_IDENTITY_FLAGS + 2 * slot, 0);
            record.Set32(GP_IDENTITY_REFS + 4 * slot, persona);
        }
        for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
            record.SetGroupFlag(g, 0);
        record.Set8(60, 1);
        record.Set8(70, 1);
        // With 501 and 503 both 0 a message gets no "X-No-Archive": the first asks for "yes", the
        // second lets a follow-up take over the original's value.
        record.Set8(501, 0);
        record.Set8(503, 0);
        record.Set32(GP_LOCALE, locale);
        return record;
    }
    static HeaderFieldEntry Field(const std::string& name, const std::string& value, uint16_t kinds)
    {
        HeaderFieldEntry entry;
        entry.name = name;
        entry.value = value;
        entry.flags = kinds;
        return entry;
    }
    // Reads the mail or the news send format straight out of the record's image and makes it the
    // folder default, which gives the format a composition in that folder starts with.
    static OutgoingFormat FormatOf(const GroupPropsBase& record, bool mail)
    {
        OutgoingFormat format;
        format.SetFolderDefaults(SendFormat::From(record.Image() + (mail ? GP_SEND_FORMAT_MAIL : GP_SEND_FORMAT_NEWS)));
        return format;
    }
    // Writes the whole message out as text, so one comparison before and after shows whether a
    // cancelled change touched any field.
    static std::string AllFields(const MsgFields& fields)
    {
        std::ostringstream out;
        fields.WriteAll(out);
        return out.str();
    }
    // A new article in 0x10, stored and read back as the composition reads it, then
    // changed by hand as the bits say.
    MsgFields NewArticle(unsigned hand)
    {
        MsgFields fields;
        fields.Set(MsgField::Subject, "s", 0);
        EXPECT_EQ(PrepareMessage(fields, MSGKIND_ARTICLE, 0x10, 0x10, 0, 0), 9u);
        // A props object works on the caller's fields and does not keep a copy: the tests below
        // read the results of a move from the same MsgFields they passed in.
        MessageProps props(fields, true, true);
        MsgPropsLine& line = props.GetLine();
        // The hand values differ from those of both folders, so each result has one possible
        // source: persona 7 against 5 and 6, signature 32 against 31 and 33, server 43 against 41
        // and 42.
        if (hand & H_PERSONA)
            line.personaId = 7;
        if (hand & H_SIGNATURE)
            line.signatureId = 32;
        if (hand & H_FILING)
            line.filingMode = 0;
        if (hand & H_SERVER)
            line.mailServer = 43;
        if (hand & H_FIELD)
            fields.SetByName("X-Folder", "mine", 2);
        if (hand & H_PERSONA_FIELD)
            fields.SetByName("X-Persona", "typed", 2);
        // The changes above were made to the parsed line only. Writing it back puts them into the
        // fields, from which the next MessageProps reads them; without this they would end with
        // props.
        props.WriteLine();
        return fields;
    }

    // Each entry of the question its own text, so that the order shows.
    testsupport::ScopedStrings m_strings{{{12481, "persona"}, {12473, "signature"}, {12482, "filing"},
                                          {12483, "server"},  {12484, "locale"},    {12485, "format"},
                                          {12474, " typed"}}};
    QueryLog m_queries;
    UpdateQueryFn m_previousWindow = nullptr;
    int32_t m_savedAction = 0;
    bool m_savedMapi = false;
};

TEST_F(MsgPropsUpdateTest, ANewMessageGetsTheFieldsOfItsFolderAndPersona)
{
    MsgFields fields;
    fields.Set(MsgField::Subject, "s", 0);
    // The result is the locale to compose with. The two zeros leave persona and locale to the
    // folder, so 0x10 yields its 9; the mail below passes locale 4 and gets 4 back.
    EXPECT_EQ(PrepareMessage(fields, MSGKIND_ARTICLE, 0x10, 0x10, 0, 0), 9u);
    EXPECT_EQ(fields.GetByName("X-Folder"), "ten");
    EXPECT_EQ(fields.Get(MsgField::From), "five@example.com");
    EXPECT_EQ(fields.GetByName("X-Persona"), "five");
    EXPECT_FALSE(fields.HasByName("X-No-Archive"));
    // What the folder and persona wrote is marked as their default, so that a later
    // move can tell it from what the user typed.
    EXPECT_EQ(fields.GetByName("X-Pelbo-Defaults"), "From:d- Subject:f- X-Folder:d- X-Persona:d-");
    MsgPropsLine line;
    line.Parse(fields, true);
    EXPECT_EQ(line.folder, 0x10u);
    EXPECT_EQ(line.personaId, 5u);
    // The record names only persona 5. Signature 31 and mail server 41 follow from that persona.
    EXPECT_EQ(line.signatureId, 31u);
    EXPECT_EQ(line.mailServer, 41u);

    // A mail from 0x11 with a persona of its own and a locale given: the mail-only
    // field applies, "X-No-Archive" does not.
    MsgFields mail;
    EXPECT_EQ(PrepareMessage(mail, MSGKIND_MAIL, 0x11, 0x10, 7, 4), 4u);
    EXPECT_EQ(mail.GetByName("X-Mail-Only"), "m");
    EXPECT_EQ(mail.Get(MsgField::From), "seven@example.com");
    EXPECT_FALSE(mail.HasByName("X-No-Archive"));
    // Persona 7 writes no "X-Persona" field, unlike 5 and 6. The folder test relies on this to see
    // that the old persona's default was removed.
    EXPECT_FALSE(mail.HasByName("X-Persona"));

    // The short forms: an article and a mail from one folder.
    MsgFields article, other;
    EXPECT_EQ(PrepareUsenetMessage(0x11, article), 7u);
    EXPECT_EQ(article.GetByName("X-No-Archive"), "yes");
    EXPECT_EQ(article.GetByName("X-Six"), "6");
    EXPECT_EQ(PrepareMailMessage(0x11, other), 7u);
    line.Parse(other, true);
    EXPECT_EQ(line.kind, MSGKIND_MAIL);
    EXPECT_EQ(line.homeFolder, 0x11u);
    // Preparing a new message takes defaults without asking, since there is nothing changed by
    // hand yet.
    EXPECT_EQ(m_queries.asked.size(), 0u);
}

TEST_F(MsgPropsUpdateTest, NewsgroupsAndNoArchiveFollowTheRecord)
{
    GroupPropsBase group = Record(0, 0);
    group.InitNewFolder("g", 0, true, "de.test");
    group.Set8(503, 1);  // follow-ups keep the original's "X-No-Archive"
    m_lists.records[0x12] = group;
    struct Case {
        const char* name;
        int32_t kind;
        const char* original;  // "X-Original-X-No-Archive", null: none
        const char* newsgroups;
        const char* noArchive;  // null: absent
    };
    // The last two rows both carry an original "no" and differ in kind: the follow-up takes it
    // over through setting 503, the mail drops it.
    const Case cases[] = {
        {"a new article names the folder's group", MSGKIND_ARTICLE, nullptr, "de.test", nullptr},
        {"a follow-up keeps its groups", MSGKIND_FOLLOWUP, nullptr, "", nullptr},
        {"a follow-up takes the original's value", MSGKIND_FOLLOWUP, "no", "", "no"},
        {"a mail has neither", MSGKIND_MAIL_TO_ARTICLE, "no", "", nullptr},
    };
    for (const Case& c : cases) {
        MsgFields fields;
        if (c.original)
            fields.SetByName("X-Original-X-No-Archive", c.original, 4);
        PrepareMessage(fields, c.kind, 0x12, 0x12, 0, 0);
        EXPECT_EQ(fields.Get(MsgField::Newsgroups), c.newsgroups) << c.name;
        EXPECT_EQ(fields.HasByName("X-No-Archive"), c.noArchive != nullptr) << c.name;
        if (c.noArchive) {
            EXPECT_EQ(fields.GetByName("X-No-Archive"), c.noArchive) << c.name;
        }
    }
    // Asked for by the record, "yes" wins over the original's value.
    m_lists.records[0x12].Set8(501, 1);
    MsgFields followup;
    followup.SetByName("X-Original-X-No-Archive", "no", 4);
    PrepareMessage(followup, MSGKIND_FOLLOWUP, 0x12, 0x12, 0, 0);
    EXPECT_EQ(followup.GetByName("X-No-Archive"), "yes");
}

TEST_F(MsgPropsUpdateTest, AFolderMoveListsHandChangesAndTheAnswerDecidesWhatIsReplaced)
{
    // The expected text has one line per entry, in the fixed order persona, signature, filing,
    // server, locale, format, typed fields. A typed field is listed by its name, so "X-Folder"
    // gives "X-Folder typed".
    const std::string p = Resources::GetString(12481) + "\n", s = Resources::GetString(12473) + "\n", f = Resources::GetString(12482) + "\n",
                      m = Resources::GetString(12483) + "\n", l = Resources::GetString(12484) + "\n", o = Resources::GetString(12485) + "\n",
                      x = "X-Folder" + Resources::GetString(12474) + "\n";
    using A = MessageProps::UpdateAnswer;
    struct Case {
        const char* name;
        unsigned hand;
        int action;  // parameter 353
        A answer;    // of the question, when it is asked
        // False leaves persona and filing out of the question, and they are then replaced whatever
        // the answer. In that row the answer is No, yet only the signature survives: persona
        // becomes 6 and filing mode 2.
        bool ask;
        bool mapi;
        std::string asked;  // the question's text; empty: not asked
        bool moved;
        unsigned kept;  // the hand changes that survived
    };
    // Rows that expect no question still script Cancel. If one were asked after all, the move
    // would return false and the row would fail.
    const Case cases[] = {
        {"Yes replaces all", H_ALL, 0, A::UPDATE_YES, true, false, p + s + f + m + l + o + x, true, 0},
        {"No keeps all", H_ALL, 0, A::UPDATE_NO, true, false, p + s + f + m + l + o + x, true, H_ALL},
        {"Cancel changes nothing", H_ALL, 0, A::UPDATE_CANCEL, true, false, p + s + f + m + l + o + x, false, H_ALL},
        {"353 = 1 answers No unasked", H_ALL, 1, A::UPDATE_CANCEL, true, false, "", true, H_ALL},
        {"353 = 2 answers Yes unasked", H_ALL, 2, A::UPDATE_CANCEL, true, false, "", true, 0},
        {"nothing by hand asks nothing", 0, 0, A::UPDATE_CANCEL, true, false, "", true, 0},
        {"without ask persona and filing are not listed", H_PERSONA | H_FILING | H_SIGNATURE, 0, A::UPDATE_NO, false,
         false, s, true, H_SIGNATURE},
        {"the server is not listed with the system's mail", H_SERVER | H_FIELD, 0, A::UPDATE_NO, true, true, x, true,
         H_FIELD},
        {"a typed field alone", H_FIELD, 0, A::UPDATE_NO, true, false, x, true, H_FIELD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_queries.asked.clear();
        m_queries.answer = c.answer;
        SetParamInt(PRM_Message_UpdateFieldsAction, c.action);
        SetMapiMailEnabled(c.mapi);
        MsgFields fields = NewArticle(c.hand);
        MessageProps props(fields, true, true);
        // Locale, format and the changed flag belong to the caller and are updated in place by the
        // move. 3 is the user's choice, 9 is what folder 0x10 gives.
        uint32_t locale = (c.hand & H_LOCALE) ? 3 : 9;
        bool localeChanged = (c.hand & H_LOCALE) != 0;
        OutgoingFormat format = FormatOf(m_lists.records[0x10], false);
        if (c.hand & H_FORMAT)
            format.splitSize += 1000;
        // Taken after the hand changes, so that Cancel is measured against what the user had and
        // not against the folder's defaults.
        const OutgoingFormat formatBefore = format;
        const std::string fieldsBefore = AllFields(fields), lineBefore = props.GetLine().ToText();

        EXPECT_EQ(props.OnFolderChanged(0x11, locale, format, localeChanged, c.ask), c.moved);
        if (c.asked.empty()) {
            EXPECT_EQ(m_queries.asked.size(), 0u);
        } else {
            ASSERT_EQ(m_queries.asked.size(), 1u);
            EXPECT_EQ(m_queries.asked[0].query, MessageProps::QUERY_FOLDER);
            EXPECT_EQ(m_queries.asked[0].text, c.asked);
        }
        const MsgPropsLine& line = props.GetLine();
        if (!c.moved) {
            EXPECT_EQ(AllFields(fields), fieldsBefore);
            EXPECT_EQ(line.ToText(), lineBefore);
            // Fixed values are enough here: the one row that does not move has H_ALL and so starts
            // with locale 3 and the flag set.
            EXPECT_EQ(locale, 3u);
            EXPECT_TRUE(localeChanged);
            EXPECT_EQ(FormatOutgoingFormat(format), FormatOutgoingFormat(formatBefore));
            continue;
        }
        EXPECT_EQ(line.folder, 0x11u);
        // Each value is the user's when kept, else the new folder's.
        auto kept = [&](unsigned bit) { return (c.hand & bit) && (c.kept & bit); };
        EXPECT_EQ(line.personaId, kept(H_PERSONA) ? 7u : 6u);
        EXPECT_EQ(line.signatureId, kept(H_SIGNATURE) ? 32u : kept(H_PERSONA) ? 0u : 33u);
        // With the system's mail on, a server set by hand is not listed and is not kept either: 43
        // becomes persona 6's 42 even though the answer is No.
        EXPECT_EQ(line.mailServer, kept(H_SERVER) ? 43u : kept(H_PERSONA) ? 0u : 42u);
        EXPECT_EQ(line.filingMode, kept(H_FILING) ? 0 : 2);
        // The hand change set only the mode, so a kept filing still has the folder 0 it started
        // with.
        EXPECT_EQ(line.filingFolder, kept(H_FILING) ? 0u : 0x12u);
        EXPECT_EQ(locale, kept(H_LOCALE) ? 3u : 7u);
        // A locale chosen by hand lives in the caller's variable, not in the line. When it is
        // kept, the line goes on holding 0x10's 9 while the variable says 3.
        EXPECT_EQ(line.locale, kept(H_LOCALE) ? 9u : 7u);
        EXPECT_EQ(localeChanged, kept(H_LOCALE));
        // Both folders have the same split size, so only the 1000 added by hand can disappear. It
        // goes when the format was changed and not kept; otherwise the size stays as it was.
        EXPECT_EQ(format.splitSize, formatBefore.splitSize - (kept(H_FORMAT) || !(c.hand & H_FORMAT) ? 0 : 1000));
        EXPECT_EQ(fields.GetByName("X-Folder"), kept(H_FIELD) ? "mine" : "eleven");
        // The new folder's own fields arrive whatever the answer, as the user had typed nothing
        // under this name. The mail-only field stays out because the message is an article.
        EXPECT_EQ(fields.GetByName("X-No-Archive"), "yes");
        EXPECT_FALSE(fields.HasByName("X-Mail-Only"));
        EXPECT_EQ(fields.Get(MsgField::From), kept(H_PERSONA) ? "seven@example.com" : "six@example.com");
        // The old persona's default is gone; the line in the message is the object's.
        EXPECT_EQ(fields.HasByName("X-Persona"), !kept(H_PERSONA));
        EXPECT_EQ(fields.Get(MsgField::Properties), line.ToText());
        // The next move starts from what this one derived: nothing left to ask but
        // what the user kept.
        MessageProps again(fields, true, true);
        // A kept persona 7 still stands beside 5, the default from before the move, and so remains
        // recognisable as the user's choice. A replaced one has 6 in both places.
        EXPECT_EQ(again.GetLine().origPersonaId, line.personaId == 7 ? 5u : 6u);
    }
}

TEST_F(MsgPropsUpdateTest, APersonaChangeNeverListsPersonaLocaleOrFormatAndKeepsTheFiling)
{
    const std::string s = Resources::GetString(12473) + "\n", f = Resources::GetString(12482) + "\n", m = Resources::GetString(12483) + "\n",
                      x = "X-Persona" + Resources::GetString(12474) + "\n";
    using A = MessageProps::UpdateAnswer;
    struct Case {
        const char* name;
        A answer;
        bool typedPersonaField;
        std::string asked;
        bool changed;
    };
    // Persona 7 was set by hand in every row but is missing from the text, because the change
    // itself replaces it. The Cancel row types no "X-Persona", so its text ends with the server.
    const Case cases[] = {
        {"Yes", A::UPDATE_YES, true, s + f + m + x, true},
        {"No", A::UPDATE_NO, true, s + f + m + x, true},
        {"Cancel", A::UPDATE_CANCEL, false, s + f + m, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_queries.asked.clear();
        m_queries.answer = c.answer;
        MsgFields fields =
            NewArticle(H_PERSONA | H_SIGNATURE | H_FILING | H_SERVER | (c.typedPersonaField ? unsigned(H_PERSONA_FIELD) : 0u));
        MessageProps props(fields, true, true);
        const std::string before = AllFields(fields);
        EXPECT_EQ(props.OnPersonaChanged(6, true), c.changed);
        ASSERT_EQ(m_queries.asked.size(), 1u);
        EXPECT_EQ(m_queries.asked[0].query, MessageProps::QUERY_PERSONA);
        EXPECT_EQ(m_queries.asked[0].text, c.asked);
        const MsgPropsLine& line = props.GetLine();
        if (!c.changed) {
            EXPECT_EQ(AllFields(fields), before);
            EXPECT_EQ(line.personaId, 7u);
            continue;
        }
        const bool keep = c.answer == A::UPDATE_NO;
        EXPECT_EQ(line.personaId, 6u);  // always: the user chose it
        EXPECT_EQ(line.folder, 0x10u);
        EXPECT_EQ(line.filingMode, 0);  // listed, yet never changed by a persona
        EXPECT_EQ(line.signatureId, keep ? 32u : 33u);
        EXPECT_EQ(line.mailServer, keep ? 43u : 42u);
        EXPECT_EQ(fields.GetByName("X-Persona"), keep ? "typed" : "six");
        // Persona 6 brings this field even when the answer is No: that answer protects only what
        // was changed by hand. "X-Folder" stays "ten" because the folder is the same.
        EXPECT_EQ(fields.GetByName("X-Six"), "6");
        EXPECT_EQ(fields.GetByName("X-Folder"), "ten");
    }
}

TEST_F(MsgPropsUpdateTest, TheFilingFolderAsksOnlyWhenTheFilingWasChangedByHand)
{
    using A = MessageProps::UpdateAnswer;
    struct Case {
        const char* name;
        bool changedByHand, ask;
        A answer;
        bool asked, replaced;
    };
    // Only an actual question can keep the old filing folder. With ask off, a filing changed by
    // hand is replaced just like an untouched one.
    const Case cases[] = {
        {"unchanged", false, true, A::UPDATE_CANCEL, false, true},
        {"changed, Yes", true, true, A::UPDATE_YES, true, true},
        {"changed, No", true, true, A::UPDATE_NO, true, false},
        {"changed, Cancel", true, true, A::UPDATE_CANCEL, true, false},
        {"changed, not asking", true, false, A::UPDATE_CANCEL, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_queries.asked.clear();
        m_queries.answer = c.answer;
        MsgFields fields = NewArticle(c.changedByHand ? unsigned(H_FILING) : 0u);
        MessageProps props(fields, true, true);
        // Read before the call, since a new filing folder must leave the mode alone, be it the
        // user's 0 or the folder's own.
        const int32_t mode = props.FilingMode();
        EXPECT_EQ(props.OnFilingFolderChanged(0x12, c.ask), c.replaced);
        // Has to stop the test on a mismatch, because the checks below index the first entry.
        ASSERT_EQ(m_queries.asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(m_queries.asked[0].query, MessageProps::QUERY_FILING);
            EXPECT_EQ(m_queries.asked[0].text, Resources::GetString(12482) + "\n");
        }
        EXPECT_EQ(props.FilingFolder(), c.replaced ? 0x12u : 0u);
        EXPECT_EQ(props.FilingMode(), mode);
    }
}

TEST_F(MsgPropsUpdateTest, WithoutItsWindowTheQuestionChangesNothing)
{
    SetUpdateQueryWindow(nullptr);
    SetParamInt(PRM_Message_UpdateFieldsAction, 0);
    // An empty text means nothing made by hand would be lost, so the answer is Yes without a
    // window. With something listed and nobody to ask, the answer is Cancel, which keeps the
    // user's changes.
    EXPECT_EQ(MessageProps::AskUpdate(MessageProps::QUERY_FOLDER, ""), MessageProps::UPDATE_YES);
    EXPECT_EQ(MessageProps::AskUpdate(MessageProps::QUERY_FOLDER, "x\n"), MessageProps::UPDATE_CANCEL);
    SetParamInt(PRM_Message_UpdateFieldsAction, 7);  // out of range: asks
    EXPECT_EQ(MessageProps::AskUpdate(MessageProps::QUERY_PERSONA, "x\n"), MessageProps::UPDATE_CANCEL);
}

TEST_F(MsgPropsUpdateTest, RevalidateDropsWhatVanishedAndReloadsTheRecord)
{
    MsgFields fields = NewArticle(0);
    MessageProps props(fields, true, true);
    // Removed after props has read the message, so its line still names persona 5 and server 41
    // until Revalidate sets both to 0. Signature 31 was not removed and has to survive.
    m_personas.personas.erase(5);
    m_personas.servers.erase(41);
    // Edits the stored record behind the object's back. Finding 12 in GetProps afterwards shows
    // that the record was read anew and not served from the earlier load with 9.
    m_lists.records[0x10].Set32(GP_LOCALE, 12);
    props.Revalidate();
    EXPECT_EQ(props.GetLine().personaId, 0u);
    EXPECT_EQ(props.GetLine().mailServer, 0u);
    EXPECT_EQ(props.GetLine().signatureId, 31u);
    EXPECT_EQ(props.GetProps().Get32(GP_LOCALE), 12u);
}

} // namespace msgpropstest
