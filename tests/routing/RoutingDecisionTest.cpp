// The routing decision over a real address book with contacts, lists, a domain entry
// and switches, a scripted junk filter and a trained content classifier: which folder
// each message gets, by which rule, what the explanation says and which result fields
// it adds.
#include "tests/routing/RoutingTestSupport.h"

#include "junk/AnnoyFilterError.h"
#include "junk/Dictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace decisiontest {

using namespace routingtest;

// Runs scripted messages through the router and checks the chosen folders, the matching rule, the
// explanation text and the recorded result fields. A test first sets up the collaborators it
// shares with the router, such as the junk filter's probability, the personas, the content
// classifier and the switches in cfg, then builds a message, decides on it and reads the returned
// info. The order matters because a decision uses whatever state is set at that moment. Expected
// folders are compared as joined text, so a result with several folders is checked as a whole set,
// and an empty text means no folder was found.
class DecisionTest : public RouterFixture {};

// ---- the folder each message gets and why

TEST_F(DecisionTest, SenderRecipientListAndJunkDecideAsTheirStagesSay)
{
    // Folders and rule are read together: two folder numbers with RR_None mean the tie was left
    // open, while one number comes with the rule that settled it. For example bob2 has folders 10
    // and 11 and stays at both, but with erin, who is filed in Work, as recipient the two sets
    // share only 10 and the rule becomes RR_Recipient. The rows at 0.5 and 0.4 fix the junk
    // comparison as "at or above the minimum".
    const struct {
        const char* what;
        const char* from;
        const char* to;
        double junkprob;
        const char* folder;
        int rule;
        std::vector<const char*> lines;    // each must be in the explanation
        std::vector<const char*> without;  // none may be
    } cases[] = {
        {"unknown sender, probable junk", "x@spam.example", "nobody@else.example", 0.9, "00000099", RR_Junk,
         {"Message is junk"}, {"False positive"}},
        {"a probability equal to the minimum is junk", "x@spam.example", "nobody@else.example", 0.5, "00000099",
         RR_Junk, {"Message is junk"}, {}},
        {"below the minimum", "x@spam.example", "nobody@else.example", 0.4, "", RR_None,
         {"Message is legitimate", "Content analysis skipped. No folders to tie-break"}, {}},
        {"known sender without junk detection is never junk", "Alice <alice@work.example>", "nobody@else.example",
         0.9, "00000010", RR_Sender,
         {"Folder determined by Sender: Work", "Junk analysis skipped because of known sender.",
          "False positive avoided. Message would have been classified as junk. Junk probability=0.9 (minimum junk "
          "probability is 0.5)",
          "Known senders. Junk analysis ignored."},
         {"Message is junk"}},
        {"known sender with junk detection", "carol@example.com", "nobody@else.example", 0.9, "00000099", RR_Junk,
         {"Known sender: carol@example.com has junk analysis enabled", "Message is junk"}, {}},
        {"inbound list without junk detection", "x@spam.example", "list@lists.example", 0.9, "00000012",
         RR_MailingList,
         {"To field exists: list@lists.example", "Mailing list found: list@lists.example Folder: 00000012",
          "False positive avoided."},
         {"Junk analysis\n", "Message is junk"}},
        {"inbound list with junk detection", "x@spam.example", "jlist@lists.example", 0.9, "00000099", RR_Junk,
         {"Mailing list has junk analysis enabled", "Message is junk"}, {}},
        {"two known To addresses are not a list", "x@spam.example", "list@lists.example, erin@example.com", 0.1,
         "00000010, 00000012", RR_None,
         {"list@lists.example, erin@example.com contains 2 email addresses and is not treated as a mailing list.",
          "Recipient folders: Work, Lists", "No common recipient folder."},
         {"Mailing list found"}},
        {"two sender folders, no recipients, the sender's default breaks the tie", "bob@example.com",
         "nobody@else.example", 0.1, "00000011", RR_Sender,
         {"No common sender folder", "No recipient folders.", "Consider default folder: Family",
          "Tie-break by sender default folder: Family"},
         {}},
        {"two sender folders without a default stay two", "bob2@example.com", "nobody@else.example", 0.1,
         "00000010, 00000011", RR_None, {"No recipient folders.", "No common persona folder."}, {}},
        {"a recipient narrows two sender folders", "bob2@example.com", "erin@example.com", 0.1, "00000010",
         RR_Recipient, {"Folder constrained by recipients: Work", "Folder determined by Recipient: Work"}, {}},
        {"a contact disabled for routing gives nothing", "dave@example.com", "nobody@else.example", 0.1, "",
         RR_None, {"Dave <dave@example.com> disabled for routing.", "No senders"}, {"Other"}},
        {"no probability computed is never junk", "x@spam.example", "nobody@else.example", -1, "", RR_None,
         {"Message is legitimate"}, {"Message is junk"}},
        {"no probability computed shows no false positive", "alice@work.example", "nobody@else.example", -1,
         "00000010", RR_Sender, {}, {"False positive"}},
    };
    // The probability must be set before the decision, since the scripted filter hands out
    // whatever it holds at the time. It carries over from row to row, so every row sets its own.
    for (const auto& c : cases) {
        junk->probability = c.junkprob;
        Decision d = Decide(MailText(c.from, c.to));
        EXPECT_EQ(JoinZoneSet(d.info.folder), c.folder) << c.what;
        EXPECT_EQ(d.info.rulematch, c.rule) << c.what;
        // The computed probability is reported even where junk did not decide: the row for alice
        // ends in folder 00000010 by sender and still records 0.9. A filter that computed nothing
        // gives -1.
        EXPECT_EQ(d.info.junkprob, c.junkprob) << c.what;
        // The minimum stays 0.5 also in the rows with probability -1. It becomes -1 itself when
        // there is no active filter, which a later test checks.
        EXPECT_EQ(d.info.junkminprob, 0.5) << c.what;
        // These are plain substring searches, so they show that a sentence is present but say
        // nothing about its order or indentation. The test that compares a whole explanation
        // covers those.
        for (const char* line : c.lines)
            EXPECT_NE(d.info.detail.find(line), std::string::npos) << c.what << ": " << line << "\n" << d.info.detail;
        // The line break inside "Junk analysis\n" matters. It matches the heading of the stage,
        // and not a longer sentence with the same beginning, such as "Junk analysis skipped
        // because of known sender."
        for (const char* line : c.without)
            EXPECT_EQ(d.info.detail.find(line), std::string::npos) << c.what << ": " << line << "\n" << d.info.detail;
    }
}

TEST_F(DecisionTest, HeaderAndIdentityAnalysisAreExplainedLineByLine)
{
    // Just the address book is passed, and the junk filter and the two other collaborators are
    // null. The router has to get through all its stages without them, and the explanation reports
    // the junk and content stages as turned off.
    router.Init(&book, nullptr, nullptr, nullptr);
    // The message carries From and Subject alone, so the searches for the other fields take their
    // "not found" branch and the explanation shows that wording for each.
    Decision d = Decide("From: x@spam.example\r\nSubject: s\r\n\r\nbody\r\n");
    // A message without a Message-ID gets a substitute built from a date and time. Comparing it
    // with a fixed text works as long as the router is given the same time on each run.
    EXPECT_EQ(d.info.messageid, "msg-id-2009-03-07_14-05-09");
    // The whole text is compared, which makes stage order, the three spaces per nesting level and
    // the line breaks part of the expected result. Any sentence added to or moved within a stage
    // that this message passes through has to be changed here too.
    EXPECT_EQ(d.info.detail, "Header analysis\n"
                             "   Find Message-ID field\n"
                             "      not found. Using msg-id-2009-03-07_14-05-09 for logging.\n"
                             "   Find From field\n"
                             "      From: x@spam.example\n"
                             "   Find Sender field\n"
                             "      not found\n"
                             "   Find CC field\n"
                             "      not found\n"
                             "   Find To field\n"
                             "      not found\n"
                             "   Find List-Id field\n"
                             "      not found\n"
                             "   Find Reply-To field\n"
                             "      not found\n"
                             "      From address not found\n"
                             "      Sender address not found\n"
                             "   Find personas in Senders and Recipients\n"
                             "Identity analysis\n"
                             "   Check for mailing list\n"
                             "      Message does not match a mailing list.\n"
                             "   Find sender, recipient, persona folders\n"
                             "      No senders\n"
                             "      No recipients\n"
                             "      No personas\n"
                             "   Sender analysis\n"
                             "      Sender(s) not in address book.\n"
                             "      No common sender folder\n"
                             "   Recipient analysis\n"
                             "      No recipient folders.\n"
                             "      No common recipient folder.\n"
                             "   Persona analysis\n"
                             "      No personas\n"
                             "      Persona found, but no other senders or recipients to use for tie-breaking\n"
                             "      No common persona folder.\n"
                             "Sender analysis\n"
                             "   No known senders\n"
                             "Junk analysis\n"
                             "   Junk filtering turned off.\n"
                             "Content Analysis\n"
                             "   Content analysis skipped. No folders to tie-break\n"
                             "Persona tie-break analysis\n"
                             "   No senders folders\n"
                             "   No persona folders\n"
                             "   No senders or recipients\n"
                             "Train content analysis\n"
                             "   Content analysis turned off.\n");
}

TEST_F(DecisionTest, AddressesAreRecordedByFieldKnownOrNot)
{
    junk->probability = 0.1;
    // The comma inside the quoted name must not split the From address in two. The third argument
    // fills the Cc field, which is where erin's entry comes from.
    Decision d = Decide(MailText("\"Doe, Jo\" <jo@unknown.example>", "alice@work.example, nobody@else.example",
                                "erin@example.com"));
    // Field and type are joined into one text so that a single comparison covers number, order and
    // kind of the entries. The two addresses missing from the address book come out as type 4, the
    // contacts alice and erin as type 0.
    std::vector<std::string> seen;
    for (const ContactRouteInfo& r : d.info.emaddrs)
        seen.push_back(r.foundBy + ":" + std::to_string(r.type));
    EXPECT_EQ(seen, (std::vector<std::string>{"From:4", "To:0", "To:4", "Cc:0"}));
    EXPECT_EQ(d.info.emaddrs[0].actualemail, "\"Doe, Jo\" <jo@unknown.example>");
    EXPECT_EQ(d.info.emaddrs[2].actualemail, "nobody@else.example");
    // Four addresses are recorded, but the recipients hold the two known ones, alice from To and
    // erin from Cc. The size is asserted because the next check reads the first element.
    ASSERT_EQ(d.info.recipients.size(), 2u);
    // In this list foundBy holds the matching address, whereas in emaddrs it holds the name of the
    // header field.
    EXPECT_EQ(d.info.recipients[0].foundBy, "alice@work.example");
    EXPECT_TRUE(d.info.senders.empty());
}

TEST_F(DecisionTest, TheSenderFieldStandsInForAnUnknownFrom)
{
    junk->probability = 0.1;
    Decision d = Decide("Message-ID: <1@x>\r\nFrom: x@spam.example\r\nSender: alice@work.example\r\n"
                        "To: nobody@else.example\r\n\r\nbody\r\n");
    ASSERT_EQ(d.info.senders.size(), 1u);
    EXPECT_EQ(d.info.senders[0].foundBy, "Sender");
    EXPECT_EQ(JoinZoneSet(d.info.folder), "00000010");
    // The searched text spans two lines, so it also proves that the switch to the Sender address
    // comes directly after the failed From lookup.
    EXPECT_NE(d.info.detail.find("From address not found\n      Use sender: alice@work.example\n"), std::string::npos)
        << d.info.detail;
}

// ---- personas

TEST_F(DecisionTest, APersonaMatchedOnlyByItsDomainIsDroppedFromTheSenders)
{
    // This persona has no folders, and the address is known to the address book through its entry
    // for the domain corp.example rather than as a contact of its own.
    personas.Add("me@corp.example", {});
    junk->probability = 0.1;
    Decision d = Decide(MailText("Me <me@corp.example>", "nobody@else.example"));
    EXPECT_TRUE(d.info.senders.empty());
    EXPECT_NE(d.info.detail.find("      Persona matches the domain corp.example, ignore persona: "),
              std::string::npos)
        << d.info.detail;
    // Dropping the persona affects the senders list alone. The address is still recorded among the
    // message's addresses and flagged as a persona there.
    ASSERT_FALSE(d.info.emaddrs.empty());
    EXPECT_TRUE(d.info.emaddrs[0].persona);
    EXPECT_TRUE(d.info.folder.empty());
}

TEST_F(DecisionTest, PersonaFoldersNarrowTheSendersFoldersAndPersonasWithoutFoldersNever)
{
    junk->probability = 0.1;
    // The numbers are hexadecimal, matching the eight-digit folder texts. bob2 brings folders 10
    // and 11 and the persona 11 and 13, so 11 is the one folder in common.
    personas.Add("me@corp.example", {0x11, 0x13});
    Decision d = Decide(MailText("bob2@example.com", "me@corp.example"));
    EXPECT_EQ(JoinZoneSet(d.info.personafolders), "00000011, 00000013");
    EXPECT_EQ(JoinZoneSet(d.info.folder), "00000011");
    EXPECT_EQ(d.info.rulematch, RR_Persona);
    EXPECT_NE(d.info.detail.find("Folders constrained by personas: Family"), std::string::npos) << d.info.detail;

    // The same persona comes back without folders. An empty set has to mean "no restriction": if
    // it were intersected like any other set, bob2's two folders would shrink to nothing instead
    // of staying at 10 and 11.
    personas.list.clear();
    personas.Add("me@corp.example", {});
    Decision plain = Decide(MailText("bob2@example.com", "me@corp.example"));
    EXPECT_TRUE(plain.info.personafolders.empty());
    EXPECT_EQ(JoinZoneSet(plain.info.folder), "00000010, 00000011");
}

TEST_F(DecisionTest, PersonaDisplayTextEscapesNameAndAddress)
{
    TestPersona both("Tom & Jerry", "<tj@example.com>", {});
    TestPersona nameOnly("A<b>", "", {});
    TestPersona mailOnly("", "x&y@example.com", {});
    // The address brings its own angle brackets, which are escaped along with the ampersand in the
    // name. The parentheses appear when both name and address exist; with one of them missing, the
    // other stands alone.
    EXPECT_EQ(PersonaDisplayText(&both), "Tom &amp; Jerry (&lt;tj@example.com&gt;)");
    EXPECT_EQ(PersonaDisplayText(&nameOnly), "A&lt;b&gt;");
    EXPECT_EQ(PersonaDisplayText(&mailOnly), "x&amp;y@example.com");
    EXPECT_EQ(PersonaDisplayText(nullptr), "");
    PersonaInfoList list{Ptr<IPersonaInfo>(new TestPersona("A", "a@x", {})),
                         Ptr<IPersonaInfo>(new TestPersona("B", "b@x", {}))};
    EXPECT_EQ(PersonaEmailsText(list), "a@x, b@x");
}

// ---- switches and absent collaborators

TEST_F(DecisionTest, WithoutTheJunkFilterNothingIsJudgedAndNothingTrained)
{
    for (bool absent : {true, false}) {
        router.Init(&book, absent ? nullptr : junk.get(), nullptr, nullptr);
        // Either condition has to be enough by itself. In the first round the filter is null while
        // the switch is on, in the second the filter exists but the switch is off.
        cfg.SetFilterJunk(absent);  // present but switched off, or absent with the switch on
        // A probability of 0.9 and training set to always would leave traces in the result if the
        // filter were used in spite of the switch.
        junk->probability = 0.9;
        junk->cfg.SetTrainAlways(true);
        Decision d = Decide(MailText("x@spam.example", "nobody@else.example"));
        EXPECT_EQ(d.info.junkprob, -1) << absent;
        EXPECT_EQ(d.info.junkminprob, -1) << absent;
        EXPECT_EQ(d.info.rulematch, RR_None) << absent;
        EXPECT_NE(d.info.detail.find("Junk filtering turned off."), std::string::npos) << absent;
        EXPECT_EQ(d.info.detail.find("Train junk filter"), std::string::npos) << absent;
        // Joining both values lets one comparison show that neither training field was written.
        EXPECT_EQ(Field(d, "X-Pelbo-Train-Junk") + Field(d, "X-Pelbo-Train-Legitimate"), "") << absent;
        EXPECT_EQ(junk->classified, 0) << absent;
        // Both figures stay -1, which must not read as a probability at the minimum.
        Decision known = Decide(MailText("alice@work.example", "nobody@else.example"));
        EXPECT_EQ(known.info.detail.find("False positive"), std::string::npos) << absent;
        EXPECT_EQ(JoinZoneSet(known.info.folder), "00000010") << absent;
    }
}

TEST_F(DecisionTest, JunkTrainingMarksTheMessageWithItsNewProbability)
{
    junk->cfg.SetTrainAlways(true);
    const struct {
        const char* from;
        double junkprob;
        const char* field;
        const char* line;
    } cases[] = {
        {"x@spam.example", 0.9, "X-Pelbo-Train-Junk", "Message trained as junk"},
        {"alice@work.example", 0.9, "X-Pelbo-Train-Legitimate", "Message trained as legitimate"},
    };
    for (const auto& c : cases) {
        junk->probability = c.junkprob;
        // Junk and legitimate counts are added up so that one check fits both rows: a rise of
        // exactly 1 means the message was learned once, whichever way it was judged.
        const int32_t before = junk->GetDictionary().nJunkMessages + junk->GetDictionary().nMailMessages;
        Decision d = Decide(MailText(c.from, "nobody@else.example"));
        EXPECT_EQ(Field(d, c.field), "0.9") << c.from;
        EXPECT_NE(d.info.detail.find(c.line), std::string::npos) << c.from;
        EXPECT_EQ(junk->GetDictionary().nJunkMessages + junk->GetDictionary().nMailMessages, before + 1) << c.from;
    }
    // Analysis only: no training, no field.
    junk->probability = 0.9;
    // Passing false asks for analysis without training. It takes precedence over the train-always
    // setting, which is still on from the start of the test.
    Decision d = Decide(MailText("x@spam.example", "nobody@else.example"), false);
    EXPECT_EQ(Field(d, "X-Pelbo-Train-Junk"), "");
    EXPECT_NE(d.info.detail.find("Analysis only -- training not performed"), std::string::npos);
}

// ---- content analysis and training

TEST_F(DecisionTest, ContentOnlyBreaksTiesBetweenFoldersAlreadyFound)
{
    EnableContent();
    junk->probability = 0.1;
    // bob2 leaves folders 10 and 11 open, and the words about fruit point to 10. Content therefore
    // picks from the sender's folders, and the rule changes from none to RR_Content.
    Decision tie = Decide(MailText("bob2@example.com", "nobody@else.example", "", "apples pears plums apples"));
    EXPECT_EQ(JoinZoneSet(tie.info.folder), "00000010");
    EXPECT_EQ(tie.info.rulematch, RR_Content);
    EXPECT_EQ(Field(tie, "X-Pelbo-Folder-Content"), "00000010");
    EXPECT_NE(tie.info.detail.find("Contact constrained content folders: Work"), std::string::npos)
        << tie.info.detail;
    ASSERT_FALSE(tie.info.contents.empty());
    EXPECT_EQ(tie.info.contents[0].folder, "00000010");
    EXPECT_EQ(tie.info.contentminprob, 0.6);

    // Nobody known: with tie-break only (the default) content picks nothing.
    Decision none = Decide(MailText("x@spam.example", "nobody@else.example", "", "apples pears plums apples"));
    EXPECT_TRUE(none.info.folder.empty());
    EXPECT_NE(none.info.detail.find("Content analysis skipped. No folders to tie-break"), std::string::npos);

    // Without tie-break only, content chooses among all its categories.
    cfg.SetZoneContentContactOnlyAnalysis(false);
    Decision free = Decide(MailText("x@spam.example", "nobody@else.example", "", "bolts nuts screws bolts"));
    EXPECT_EQ(JoinZoneSet(free.info.folder), "00000011");
    EXPECT_EQ(free.info.rulematch, RR_Content);
}

TEST_F(DecisionTest, ContentIsTrainedOnlyForIdentityRules)
{
    EnableContent();
    content.GetConfig().SetTrainAlways(true);
    // Content must be free to choose a folder for unknown senders, otherwise the "by content" row
    // would end without a folder and could not show that a content match is not trained.
    cfg.SetZoneContentContactOnlyAnalysis(false);
    // In the first row the body uses the words that elsewhere lead to folder 11, yet training goes
    // to 10. The folder found through the sender is what the classifier learns, not its own
    // opinion of the text.
    const struct {
        const char* what;
        const char* from;
        const char* to;
        double junkprob;
        const char* body;
        const char* trained;  // X-Pelbo-Train-Folder, empty for none
    } cases[] = {
        {"by sender", "alice@work.example", "nobody@else.example", 0.1, "bolts nuts", "00000010"},
        {"by list", "x@spam.example", "list@lists.example", 0.1, "bolts nuts", "00000012"},
        {"by content", "x@spam.example", "nobody@else.example", 0.1, "apples pears plums apples", ""},
        {"junk", "x@spam.example", "nobody@else.example", 0.9, "apples pears", ""},
    };
    for (const auto& c : cases) {
        Decision d = Decide(MailText(c.from, c.to, "", c.body));
        EXPECT_EQ(Field(d, "X-Pelbo-Train-Folder"), c.trained) << c.what << "\n" << d.info.detail;
    }
    Decision byContent = Decide(MailText("x@spam.example", "nobody@else.example", "", "apples pears plums apples"));
    EXPECT_NE(byContent.info.detail.find("Content training not performed. Matching rule is Content"),
              std::string::npos);
}

// ---- faults

TEST_F(DecisionTest, AThrowingVerboseClassificationLeavesNoSwitchOnAndNoStaleStream)
{
    junk->cfg.SetVerbose(true);
    junk->throws = true;
    // The router is called directly with a local info, because that object has to be inspected
    // after the exception has left the call.
    std::istringstream in(MailText("x@spam.example", "nobody@else.example"));
    ZoneRouteInfo info;
    HeaderFieldList headers;
    EXPECT_THROW(router.Decide(in, true, cfg, true, info, headers), AnnoyFilterError);
    // The verbose switch is read through a free function and not from the filter object, so a
    // value left on would outlast this decision. The diagnostic stream must be detached as well,
    // or the filter would keep a pointer to a stream that may be gone.
    EXPECT_FALSE(IsJunkFilterVerbose());
    EXPECT_EQ(junk->GetDiagnosticStream(), nullptr);
    EXPECT_EQ(info.depth, 0);

    // A verbose classification that succeeds explains what the filter wrote.
    junk->throws = false;
    // The same filter and router are used again, which also shows that the exception did not leave
    // them unusable.
    junk->probability = 0.2;
    Decision d = Decide(MailText("x@spam.example", "nobody@else.example"));
    EXPECT_NE(d.info.detail.find("Junk probability=0.2 (minimum junk probability is 0.5)\n\nscripted diagnostics\n"),
              std::string::npos)
        << d.info.detail;
    EXPECT_FALSE(IsJunkFilterVerbose());
    EXPECT_EQ(junk->GetDiagnosticStream(), nullptr);
}

// Content analysis holds the classifier's lock over its stage: another thread that
// trains and removes a category meanwhile never changes the categories between the
// scores and their names (run under TSan too).
TEST_F(DecisionTest, RoutingWhileAnotherThreadTrainsAndRemovesCategories)
{
    EnableContent();
    junk->probability = 0.1;
    std::atomic<bool> stop{false};
    // The thread captures locals by reference, so it has to be joined before the test function
    // ends.
    std::thread other([&] {
        while (!stop) {
            TrainContent(content, "gears cogs", "00000013");
            // Finding and removing happen under one lock because an index is valid only while the
            // categories stay unchanged. A negative index means that the category does not exist.
            ZoneFilter::Lock lock(content);
            const int index = content.FindCategory("00000013");
            if (index >= 0)
                content.RemoveCategory(uint32_t(index));
        }
    });
    for (int i = 0; i < 40; ++i) {
        Decision d = Decide(MailText("bob2@example.com", "nobody@else.example", "", "apples pears plums apples"));
        // Folder 13 is not one of bob2's folders, so its coming and going must not affect the
        // result. EXPECT is used on purpose over ASSERT's early return, which would destroy a
        // thread that is still joinable and end the process.
        EXPECT_EQ(JoinZoneSet(d.info.folder), "00000010") << i;
    }
    // The flag has to be set before joining, since the other thread's loop ends on nothing else.
    stop = true;
    other.join();
}

} // namespace decisiontest
