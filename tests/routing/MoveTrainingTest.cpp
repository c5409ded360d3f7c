// Training on move over a real address book (the routing fixture's, plus a contact
// with one address only), a fresh junk dictionary and content classifier, folders the
// test names, and questions answered through the modal hook by help id: what each
// kind of move trains, what the user's answers change in the address book, the
// statistics of the junk decision's errors, a cancelled question, and the undo of a
// whole move's address-book changes.
#include "routing/training/MoveTraining.h"

#include "addressbook/store/ZabMgr.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "junk/AnnoyFilter.h"
#include "junk/Dictionary.h"
#include "routing/FilterAnalysisInfo.h"
#include "routing/ZoneFilter.h"
#include "routing/training/ZabUndoableAction.h"
#include "routing/ui/RbiTrainingResults.h"
#include "routing/ui/TrainArticleOptions.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "tests/routing/RoutingTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/SingleChoiceDialog.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <wx/radiobut.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace movetrainingtest {

// The values matter where folders appear as eight hex digits: kWork is stored in a contact as
// "00000010", kFamily as "00000011", and a header naming "00000099" means kJunk.
constexpr FolderId kInbox = 0x20, kWork = 0x10, kFamily = 0x11, kJunk = 0x99, kTrash = 0x98;

// Stands in for the real folder tree. The training marks live in a public set, so a test can
// preset them and see afterwards whether the trainer added one through SetTrainingFolder.
class FakeTrainingFolders : public TrainingFolders {
public:
    FolderId JunkFolder() override { return kJunk; }
    FolderId TrashFolder() override { return kTrash; }
    std::string FolderName(FolderId folder) override
    {
        static const std::map<FolderId, std::string> names = {
            {kInbox, "Inbox"}, {kWork, "Work"}, {kFamily, "Family"}, {kJunk, "Junk"}, {kTrash, "Trash"}};
        auto it = names.find(folder);
        // An id outside the table gives an empty name instead of an entry made up on the spot.
        return it == names.end() ? std::string() : it->second;
    }
    FolderId ParseFolderRef(const std::string& ref) override
    {
        // Just references of eight characters are read, as hexadecimal: "00000099" gives 0x99,
        // while "99" gives 0, as does text that does not start with a hex digit.
        return ref.size() == 8 ? FolderId(strtoul(ref.c_str(), nullptr, 16)) : 0;
    }
    bool IsTrainingFolder(FolderId folder) override { return training.count(folder) != 0; }
    bool SetTrainingFolder(FolderId folder, bool on) override
    {
        if (on)
            training.insert(folder);
        else
            training.erase(folder);
        return true;
    }
    // The Inbox is left out on purpose for the tests: a move there is one to a folder without the
    // training mark until a tip is accepted.
    std::set<FolderId> training{kWork, kFamily};
};

// Dumps without indentation (level and format are both 0), so two dumps of an unchanged contact
// compare equal as strings. The node must not be null, since its document is read from it.
std::string XmlNodeToString(xmlNodePtr node)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    // The text is copied into the string before the buffer that owns it is freed.
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return text;
}

// Builds one received mail. The extra text must be whole header lines, each with its own line end,
// because the blank line that closes the headers follows it directly. The received date, 15 Dec
// 2026, lies between the two statistics start dates the tests use, 2000 and 2027, so a test
// chooses by the start date whether the mail counts.
std::string MailFrom(const std::string& from, const std::string& extra = "")
{
    return "Message-ID: <m@example.com>\r\nFrom: " + from +
           "\r\nTo: me@example.net\r\nSubject: the offer\r\n"
           "X-Pelbo-Received: from pop (host); Tue, 15 Dec 2026 08:00:00 +0000\r\n" +
           extra + "\r\nCheap watches and a casino jackpot for you today.\r\n";
}

// Holds what the trainer works on and answers its questions. Reset renews the book, the move
// state, the error counts and the asked list, but not the two filters, the training folders, the
// answers or the windows callback. Tests that loop over cases therefore compare counts before and
// after a move, and set the answers again in each round.
class MoveTrainingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        // The hook captures this fixture, so TearDown has to put the previous one back before the
        // object goes away.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) { return Answer(request); });
    }
    void TearDown() override { SetMessageBoxHook(m_previousHook); }

    // A fresh address book, move, statistics and record of questions (the junk
    // dictionary goes on).
    void Reset()
    {
        m_dir = testsupport::MakeTempDir("movetraining");
        std::string text = routingtest::Book();
        // Adds a contact with a single address just before the closing tag, for the cases where
        // removing an address leaves nothing. The file has to be written before Load reads the
        // directory.
        text.insert(text.find("</addressbook>"),
                    "<contact id=\"solo\"><email>solo@example.com</email></contact>");
        testsupport::WriteFileText(m_dir + "/contact.xml", text);
        m_book = std::make_unique<ZabMgr>();
        m_book->Load(m_dir, &zones, &personas);
        // Well before the mail's received date, so a wrong junk verdict counts unless a test moves
        // the start date.
        SetParamString(PRM_JunkStats_StartDate, "2000-01-01T00:00:00.0");
        stats.SetJunkFalsePos(0);
        stats.SetJunkFalseNeg(0);
        state = MoveRoutingState();
        asked.clear();
    }

    // Single-choice questions are answered by help id (-1: Cancel); anything else OK.
    int Answer(const MessageBoxRequest& request)
    {
        // Noted before the answer is worked out, so cancelled questions are listed too. A modal
        // window is listed by its help id and a plain box by its text id, both in the same list.
        asked.push_back(request.IsModalRun() ? request.helpId : int(request.textId));
        auto* dialog = dynamic_cast<SingleChoiceDialog*>(request.parent);
        // The callback sees just the requests that are not single-choice questions; those are
        // answered from the map even while a callback is set.
        if (!dialog && windows)
            return windows(request);
        if (!dialog)
            return ID_RESULT_OK;
        // A help id without an entry counts as Cancel. An empty map in a case table thus means
        // that any single-choice question would be cancelled, which also exposes a question that
        // should not have been asked.
        auto it = answers.find(request.helpId);
        const int choice = it == answers.end() ? -1 : it->second;
        if (choice < 0)
            return wxID_CANCEL;
        // Choices are numbered from zero, so answer 1 is the control ID_FIRST_CHOICE + 1. An index
        // beyond the dialog's choices ends in Cancel instead of a null access.
        auto* radio = dynamic_cast<wxRadioButton*>(dialog->FindWindow(SingleChoiceDialog::ID_FIRST_CHOICE + choice));
        if (!radio)
            return wxID_CANCEL;
        // The return value says only OK; which choice was taken reaches the caller through the
        // radio button, so it must be set first.
        radio->SetValue(true);
        return wxID_OK;
    }

    TrainingMessage Message(FolderId source, FolderId destination, const std::string& text)
    {
        TrainingMessage message;
        message.source = source;
        message.destination = destination;
        message.text = text;
        // Reads the fields out of the text, so the text has to be in place. Tests that need other
        // values for mail or sent overwrite them after this.
        message.ReadFields();
        return message;
    }
    // Each call makes a new trainer but passes the same state, so the undo actions of several
    // moves gather in one place until Reset. The case tables expect 0 when the move may go on and
    // 1 when the user cancelled.
    int Move(const TrainingMessage& message, int operation = 1, bool tips = false)
    {
        MoveTrainer trainer(junk, &content, Book(), folders, &stats);
        trainer.SetTipsAllowed(tips);
        return trainer.Train(message, operation, true, state);
    }
    // The contact as stored, or empty.
    std::string Contact(const std::string& id)
    {
        xmlNodePtr node = Book().FindContactById(id);
        if (!node)
            return std::string();
        // The caller owns the node that FindContactById returns, hence the free once its text is
        // taken.
        std::string text = XmlNodeToString(node);
        xmlFreeNode(node);
        return text;
    }
    bool JunkDetect(const std::string& id)
    {
        xmlNodePtr node = Book().FindContactById(id);
        // A missing contact reads as false, like one without the attribute, so a false result
        // alone does not prove that the contact exists. Freeing a null node is harmless in
        // libxml2.
        const bool on = node && XmlGetAttrString(node, "junkdetect") == "true";
        xmlFreeNode(node);
        return on;
    }
    uint32_t Category(FolderId folder)
    {
        const int index = content.FindCategory(FolderToZone(folder));
        // A folder never trained has no category yet and counts as 0, so the first message trained
        // for it shows as a step from 0 to 1.
        return index < 0 ? 0 : content.GetDictionary().messageCounts.at(size_t(index));
    }
    uint32_t JunkCount() { return junk.GetDictionary().nJunkMessages; }
    uint32_t MailCount() { return junk.GetDictionary().nMailMessages; }

    routingtest::TestZones zones;
    routingtest::TestPersonas personas;
    std::unique_ptr<ZabMgr> m_book;
    // The reference is good until the next Reset, which replaces the manager.
    ZabMgr& Book() { return *m_book; }
    AnnoyFilter junk;
    ZoneFilter content;
    FakeTrainingFolders folders;
    FilterAnalysisInfo stats;
    MoveRoutingState state;
    // Maps a question's help id to the zero-based choice to take.
    std::map<int, int> answers;
    std::vector<int> asked;
    // Answers the boxes and windows that are no single-choice question, when set.
    std::function<int(const MessageBoxRequest&)> windows;

private:
    std::string m_dir;
    MessageBoxHook m_previousHook;
};

TEST_F(MoveTrainingTest, OnlyAMoveOfReceivedMailToAFolderOtherThanTheTrashTrains)
{
    struct Case {
        const char* name;
        bool mail, sent;
        FolderId destination;
        int operation;
    };
    // The first four rows are received mail that fails by its operation or by the Trash as
    // destination; the last two are moves into Junk with operation 1 that fail by the kind of
    // message alone.
    const Case cases[] = {
        {"copy", true, false, kWork, 0},         {"delete", true, false, kWork, 2},
        {"move back", true, false, kWork, 4},    {"to the Trash", true, false, kTrash, 1},
        {"sent mail", true, true, kJunk, 1},     {"news article", false, false, kJunk, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrainingMessage message = Message(kInbox, c.destination, MailFrom("alice@work.example"));
        // Set after Message has read the fields, so these values win over what the text says.
        message.mail = c.mail;
        message.sent = c.sent;
        EXPECT_EQ(Move(message, c.operation), 0);
        // Absolute zeros work here although the filters are shared by the rows, because no row may
        // train anything.
        EXPECT_EQ(JunkCount() + MailCount(), 0u);
        EXPECT_TRUE(asked.empty());
        EXPECT_TRUE(state.undo.IsEmpty());
    }
}

TEST_F(MoveTrainingTest, OutOfJunkTheVerdictIsTakenBackAndAFalsePositiveCounted)
{
    const std::string text =
        MailFrom("stranger@nowhere.example", "X-Pelbo-Folder: 00000099\r\nX-Pelbo-Junk-Probability: 99\r\n");
    std::istringstream routed(text);
    // Gives the dictionary the junk message that the move has to take back; without it the drop
    // from 1 to 0 below would prove nothing.
    junk.Train(routed, dictionaryWord::Junk, AnnoyFilter::Add);  // as the router did
    ASSERT_EQ(JunkCount(), 1u);
    folders.training.clear();
    EXPECT_EQ(Move(Message(kJunk, kInbox, text)), 0);
    EXPECT_EQ(JunkCount(), 0u);
    EXPECT_GE(MailCount(), 1u);
    EXPECT_EQ(stats.GetJunkFalsePos(), 1);
    EXPECT_EQ(stats.GetJunkFalseNeg(), 0);
    // Received before the statistics started: not counted.
    SetParamString(PRM_JunkStats_StartDate, "2027-01-01T00:00:00.0");
    // The mail of 15 Dec 2026 is now older than the start date of 1 Jan 2027, so the count must
    // stay at the 1 from the first move.
    Move(Message(kJunk, kInbox, text));
    EXPECT_EQ(stats.GetJunkFalsePos(), 1);
}

// Into Junk: each answer about the sender's entry, by its kind.
TEST_F(MoveTrainingTest, IntoJunkTheAnswersAboutTheSendersEntry)
{
    struct Case {
        const char* name;
        const char* from;
        int helpId;
        int answer;
        const char* contact;
        // What became of the contact: junk detection on, changed without the
        // address, gone, unchanged.
        enum { JunkDetect, AddressGone, Deleted, Unchanged } outcome;
        int result;
    };
    // For help id 13285, choice 0 turns junk detection on, 1 removes the address and 2 leaves the
    // contact alone. The same choice 1 changes "alice" but deletes "solo", which has no other
    // address. A domain entry gets its own question, 13283.
    const Case cases[] = {
        {"contact, detect junk", "Alice <alice@work.example>", 13285, 0, "alice", Case::JunkDetect, 0},
        {"contact, remove the address", "alice@work.example", 13285, 1, "alice", Case::AddressGone, 0},
        {"its only address", "solo@example.com", 13285, 1, "solo", Case::Deleted, 0},
        {"domain entry, delete it", "someone@corp.example", 13283, 1, "corp", Case::Deleted, 0},
        {"leave it", "alice@work.example", 13285, 2, "alice", Case::Unchanged, 0},
        {"cancel", "alice@work.example", 13285, -1, "alice", Case::Unchanged, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings back contacts that an earlier row changed or deleted. The junk dictionary goes on
        // growing, which is why its count is taken anew for each row.
        Reset();
        answers = {{c.helpId, c.answer}};
        const std::string before = Contact(c.contact);
        ASSERT_FALSE(before.empty());
        const uint32_t junkBefore = JunkCount();
        // The low probability in the header says the filter had not taken the mail for junk, so
        // moving it to Junk makes it a missed verdict.
        EXPECT_EQ(Move(Message(kInbox, kJunk, MailFrom(c.from, "X-Pelbo-Junk-Probability: 10\r\n"))), c.result);
        EXPECT_GT(JunkCount(), junkBefore) << "trained as junk whatever the answer";
        EXPECT_NE(std::find(asked.begin(), asked.end(), c.helpId), asked.end());
        switch (c.outcome) {
        case Case::JunkDetect:
            EXPECT_TRUE(JunkDetect(c.contact));
            break;
        case Case::AddressGone:
            EXPECT_EQ(Contact(c.contact).find("alice@work.example"), std::string::npos);
            // The name must survive: it shows that the contact is still there and lost just its
            // address. The search is case-sensitive, so the id "alice" cannot satisfy it.
            EXPECT_NE(Contact(c.contact).find("Alice"), std::string::npos);
            break;
        case Case::Deleted:
            EXPECT_TRUE(Contact(c.contact).empty());
            break;
        case Case::Unchanged:
            EXPECT_EQ(Contact(c.contact), before);
            break;
        }
        // An undo action is expected exactly when the address book changed, so leaving the entry
        // alone and cancelling both record nothing.
        EXPECT_EQ(state.undo.IsEmpty(), c.outcome == Case::Unchanged);
        // A missed junk verdict is counted unless the user cancelled.
        EXPECT_EQ(stats.GetJunkFalseNeg(), c.result == 0 ? 1 : 0);
    }
}

TEST_F(MoveTrainingTest, UndoOfTheMoveBringsTheAddressBookBack)
{
    const std::string alice = Contact("alice");
    answers = {{13285, 1}};
    Move(Message(kInbox, kJunk, MailFrom("solo@example.com")));
    answers = {{13285, 0}};
    Move(Message(kInbox, kJunk, MailFrom("alice@work.example")));
    ASSERT_TRUE(Contact("solo").empty());
    ASSERT_TRUE(JunkDetect("alice"));
    // One action for the deleted contact and one for the changed one, from two moves sharing the
    // same state.
    ASSERT_EQ(state.undo.GetCount(), 2u);

    // A single call takes back both moves, since their actions sit in the same undo collection.
    state.undo.Undo();
    // The deleted contact comes back with its address (under a new id).
    EXPECT_EQ(Book().FindContactIdForAddress("solo@example.com").empty(), false);
    EXPECT_FALSE(JunkDetect("alice"));
    // Only the modification date moved on.
    xmlNodePtr restored = Book().FindContactById("alice");
    ASSERT_NE(restored, nullptr);
    // The attribute must be gone altogether, as it was before the move, and not merely set to
    // "false".
    EXPECT_EQ(XmlNodeToString(restored).find("junkdetect"), std::string::npos);
    xmlFreeNode(restored);
    // Saved: a second manager reading the file sees it.
    ZabMgr reread;
    // Load takes the directory, so the file name is cut off at the last slash.
    reread.Load(Book().GetFileName().substr(0, Book().GetFileName().rfind('/')), &zones, &personas);
    EXPECT_FALSE(reread.FindContactIdForAddress("solo@example.com").empty());
    (void)alice;
}

TEST_F(MoveTrainingTest, RoutingTrainingRecordsTheSenderForTheTrainingFolder)
{
    // Marks the options as filled in, with routing training on. Reset replaces the state that
    // holds them, so this has to run after each Reset and before the move.
    auto fillOptions = [this] {
        state.optionsFilled = true;
        state.options = RoutingTrainingOptionsOfFolder(nullptr);
        state.options.Set(RoutingTrainingOptions::TrainRouting, true);
    };
    struct Case {
        const char* name;
        const char* from;
        FolderId destination;
        std::map<int, int> answers;
        int result;
        // The address's contact's folders afterwards (empty: none found).
        const char* folders;
    };
    // For a new sender (13287), choice 0 routes the address, 1 its domain, and 2 skips. For a
    // contact routed elsewhere (13281), 0 replaces the folders and 1 adds to them: alice starts
    // with 00000010, so adding Family gives both. The last row has no answers yet expects 0, so a
    // question there would be cancelled and fail the row.
    const Case cases[] = {
        {"new sender, route it", "New One <new@fresh.example>", kWork, {{13287, 0}}, 0, "00000010"},
        {"new sender, its domain", "new@fresh.example", kWork, {{13287, 1}}, 0, "00000010"},  // by the domain
        {"new sender, skip", "new@fresh.example", kWork, {{13287, 2}}, 0, ""},
        {"new sender, cancel", "new@fresh.example", kWork, {}, 1, ""},
        {"contact of another folder, add", "alice@work.example", kFamily, {{13281, 1}}, 0, "00000010, 00000011"},
        {"contact of another folder, replace", "alice@work.example", kFamily, {{13281, 0}}, 0, "00000011"},
        {"already routed there", "alice@work.example", kWork, {}, 0, "00000010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        fillOptions();
        answers = c.answers;
        const uint32_t mailBefore = MailCount();
        const uint32_t categoryBefore = Category(c.destination);
        EXPECT_EQ(Move(Message(kInbox, c.destination, MailFrom(c.from))), c.result);
        // The lookup by full address also finds an entry for its domain, which is how the domain
        // row gets its folder. Where no entry was made the id is empty and the stored text stays
        // empty.
        const std::string id = Book().FindContactIdForAddress(ExtractAddress(c.from));
        std::string stored;
        if (!id.empty()) {
            xmlNodePtr node = Book().FindContactById(id);
            stored = FormatFolderValues(node, false);
            xmlFreeNode(node);
        }
        EXPECT_EQ(stored, c.folders);
        // Skipping the address-book question still trains both filters, with exactly one message
        // more in the folder's category; cancelling leaves both untouched.
        if (c.result == 0) {
            EXPECT_GT(MailCount(), mailBefore);
            EXPECT_EQ(Category(c.destination), categoryBefore + 1);
        } else {
            EXPECT_EQ(MailCount(), mailBefore);
            EXPECT_EQ(Category(c.destination), categoryBefore);
        }
    }
    // The domain answer made a domain entry, which the undo takes away.
    Reset();
    fillOptions();
    answers = {{13287, 1}};
    Move(Message(kInbox, kWork, MailFrom("new@fresh.example")));
    EXPECT_FALSE(Book().FindContactIdForAddress("fresh.example").empty());
    state.undo.Undo();
    EXPECT_TRUE(Book().FindContactIdForAddress("fresh.example").empty());
}

// The routing tip accepted during the move: the results window tells what was routed,
// or a notice that the sender goes there already; declined or cancelled, neither.
TEST_F(MoveTrainingTest, AnAcceptedTipEndsWithTheResultsOfTheRouting)
{
    struct Case {
        const char* name;
        const char* from;
        FolderId destination;
        int tipAnswer;
        std::map<int, int> answers;
        int result;
        // The results window's kind (0: none), entry, address and kind of entry.
        uint32_t kind;
        const char* entry;  // "*": the new entry of the address
        const char* address;
        const char* type;
        bool alreadyNotice;
    };
    uitest::UseBuiltArchive();  // the tip and the results window are layouts
    const Case cases[] = {
        {"a new sender routed", "New One <new@fresh.example>", kWork, ID_RESULT_YES, {{13287, 0}}, 0,
         RBI_RESULT_NEW_ENTRY, "*", "new@fresh.example", "Routing address", false},
        {"a new sender's domain routed", "new@fresh.example", kWork, ID_RESULT_YES, {{13287, 1}}, 0,
         RBI_RESULT_NEW_ENTRY, "*", "fresh.example", "Routing address", false},
        {"a contact's folders changed", "alice@work.example", kFamily, ID_RESULT_YES, {{13281, 1}}, 0,
         RBI_RESULT_CHANGED_ENTRY, "alice", "alice@work.example", "\"Contact\"", false},  // named as what it is
        {"a contact routed there already", "alice@work.example", kWork, ID_RESULT_YES, {}, 0, 0, "", "", "", true},
        {"the question cancelled", "new@fresh.example", kInbox, ID_RESULT_YES, {}, 1, 0, "", "", "", false},
        {"the tip declined", "new@fresh.example", kInbox, ID_RESULT_NO, {}, 0, 0, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // An accepted tip adds its destination to this set and Reset does not restore it, so
        // without this line the Inbox would still be a training folder in the row after.
        folders.training = {kWork, kFamily};
        answers = c.answers;
        std::vector<RbiTrainingResult> shown;
        int notices = 0;
        // Captures the row's local variables by reference, so it is cleared right after the move,
        // before they go out of scope.
        windows = [&](const MessageBoxRequest& request) {
            if (request.helpId == 20827)
                return c.tipAnswer;
            if (auto* results = dynamic_cast<RbiTrainingResultsDlg*>(request.parent)) {
                RbiTrainingResultsPanel* panel = results->GetPanel();
                RbiTrainingResult seen = panel->GetResult();
                EXPECT_EQ(panel->GetName(), RbiTrainingResultsPanel::LayoutName(seen.kind));
                // The address, folder and type are overwritten with the text in the controls, so
                // the checks below compare what the user would read. The kind and entry id stay as
                // the panel holds them.
                seen.address = panel->GetControlText(RbiTrainingResultsPanel::ID_ADDRESS);
                seen.folderName = panel->GetControlText(RbiTrainingResultsPanel::ID_FOLDER);
                seen.typeText = panel->GetControlText(RbiTrainingResultsPanel::ID_RESULT_TEXT);
                shown.push_back(seen);
                return int(ID_RESULT_CANCEL);
            }
            if (request.textId == 13333)
                ++notices;
            return int(ID_RESULT_OK);
        };
        EXPECT_EQ(Move(Message(kInbox, c.destination, MailFrom(c.from)), 1, true), c.result);
        windows = nullptr;
        EXPECT_EQ(notices, c.alreadyNotice ? 1 : 0);
        if (c.kind == 0) {
            EXPECT_TRUE(shown.empty());
            // The checks below need a results window, so rows without one end here.
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, c.kind);
        EXPECT_EQ(shown[0].address, c.address);
        // A new entry's id cannot be known beforehand, so "*" looks it up by the address shown.
        // The next check is needed because a failed lookup would equal an empty entry id.
        EXPECT_EQ(shown[0].entryId,
                  std::string(c.entry) == "*" ? Book().FindContactIdForAddress(c.address) : std::string(c.entry));
        EXPECT_FALSE(shown[0].entryId.empty());
        EXPECT_EQ(shown[0].folderName, folders.FolderName(c.destination));
        EXPECT_NE(shown[0].typeText.find(c.type), std::string::npos) << shown[0].typeText;
        // Accepting the tip made the destination a training folder.
        EXPECT_TRUE(folders.IsTrainingFolder(c.destination));
    }
}

TEST_F(MoveTrainingTest, TheTrainingWizardsJunkChoiceRunsTheJunkBranchForAnyDestination)
{
    TrainArticleOptions options;
    options.SetTrainOption(TrainAsJunk);
    options.SetSwitch("ConfirmJunkContact", false);
    // The state keeps a pointer to these options, so they must outlive the move.
    state.training = &options;
    const uint32_t mailBefore = MailCount();
    // Work is a training folder, not Junk, yet the message must count as junk and not as mail: the
    // choice in the options overrides the destination.
    EXPECT_EQ(Move(Message(kInbox, kWork, MailFrom("alice@work.example"))), 0);
    EXPECT_GT(JunkCount(), 0u);
    EXPECT_EQ(MailCount(), mailBefore);
    // Not asked: the contact was left alone, and nothing is counted while training.
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(JunkDetect("alice"));
    EXPECT_EQ(stats.GetJunkFalseNeg(), 0);
}

TEST_F(MoveTrainingTest, TheMailingListAddressComesFromListIdOrASingleRecipientWithReplyTo)
{
    struct Case {
        const char* fields;
        const char* list;
    };
    // List-Id wins and keeps its angle brackets. The other rows each miss one condition of the
    // Reply-To rule: two recipients, a recipient who is a persona, or no Reply-To at all; just the
    // second row meets them all.
    const Case cases[] = {
        {"List-Id: <dev.lists.example>\r\nTo: me@example.net\r\n", "<dev.lists.example>"},
        {"Reply-To: list@lists.example\r\nTo: list@lists.example\r\n", "list@lists.example"},
        {"Reply-To: x@lists.example\r\nTo: a@example.net, b@example.net\r\n", ""},
        {"Reply-To: x@lists.example\r\nTo: me@mine.example\r\n", ""},  // a persona
        {"To: list@lists.example\r\n", ""},
    };
    // Makes the fourth row's recipient one of the user's own addresses; that row otherwise looks
    // like the second, with one recipient and a Reply-To.
    personas.Add("me@mine.example", {});
    for (const Case& c : cases) {
        TrainingMessage message;
        message.text = std::string("From: a@example.com\r\n") + c.fields + "\r\nbody\r\n";
        message.ReadFields();
        EXPECT_EQ(GetMailingListAddress(message, Book()), c.list) << c.fields;
    }
}

// The questions' and notices' texts take what the training passes them.
TEST(MoveTrainingStrings, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    // The letters give the conversions in order: "dds" stands for two integers and then a string,
    // and an empty string for a text without arguments. A text with another order or number would
    // not fit the arguments passed to it.
    const struct {
        uint32_t id;
        const char* conversions;
    } cases[] = {
        {13136, "dds"}, {13143, "s"},  {13191, ""},   {13192, ""},  {13193, ""},  {13312, ""},
        {13238, "s"},   {13239, "ss"}, {13241, "ss"}, {13242, "ss"}, {13243, "sss"}, {13244, "s"},
        {13245, "ss"},  {13246, "ss"}, {13247, "s"},  {13248, "s"},  {13249, ""},  {13250, ""},
        {13251, "s"},   {13252, "ss"}, {13253, "ss"}, {13254, "s"},  {13255, "ss"}, {13293, "s"},
        {13319, "s"},   {13331, ""},   {13332, ""},  {13333, "s"},
    };
    for (const auto& c : cases) {
        const std::string text = Resources::GetString(c.id);
        // Checked on its own because an empty text has no conversions and would pass the rows that
        // expect none.
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

// ---- the undo action on its own ------------------------------------------------------------

TEST_F(MoveTrainingTest, UndoActionsOfEachKindAndTheirQuietFailures)
{
    xmlNodePtr alice = Book().FindContactById("alice");
    ASSERT_NE(alice, nullptr);
    // The clone becomes the new version while the first node keeps the old one; the action needs
    // both, the new for Redo and the old for Undo.
    xmlNodePtr changed = XmlCloneNode(alice);
    XmlSetAttrString(changed, "junkdetect", "true");
    ASSERT_TRUE(Book().UpdateContact(changed));

    ZabUndoableAction change(ZabUndoableAction::Changed, changed, alice, &Book());
    change.Undo();
    EXPECT_FALSE(JunkDetect("alice"));
    change.Undo();  // twice: harmless
    EXPECT_FALSE(JunkDetect("alice"));
    change.Redo();
    EXPECT_TRUE(JunkDetect("alice"));

    // Deleted: back with a new id and fresh dates.
    xmlNodePtr solo = Book().FindContactById("solo");
    // Made from a node read while the contact still existed, since after the deletion there is
    // nothing left to read.
    ZabUndoableAction deleted(ZabUndoableAction::Deleted, solo, nullptr, &Book());
    Book().DeleteContact("solo");
    deleted.Undo();
    const std::string id = Book().FindContactIdForAddress("solo@example.com");
    ASSERT_FALSE(id.empty());
    EXPECT_NE(id, "solo");
    xmlNodePtr back = Book().FindContactById(id);
    EXPECT_FALSE(XmlGetAttrString(back, "createdate").empty());
    xmlFreeNode(back);

    // Added: removed again; a vanished contact or an empty id changes nothing.
    ZabUndoableAction added(ZabUndoableAction::Added, solo, nullptr, &Book());
    added.Undo();  // "solo" is gone already: quietly nothing
    xmlNodePtr anonymous = XmlCloneNode(solo);
    XmlSetAttrString(anonymous, "id", "");
    ZabUndoableAction noId(ZabUndoableAction::Added, anonymous, nullptr, &Book());
    noId.Undo();
    // Its node still carries the id "solo", but the restored contact has a new one, so there is no
    // contact to change.
    ZabUndoableAction vanished(ZabUndoableAction::Changed, solo, solo, &Book());
    vanished.Undo();
    // The same id as before shows that none of the three undos removed, replaced or doubled the
    // restored contact.
    EXPECT_EQ(Book().FindContactIdForAddress("solo@example.com"), id);
    // The test owns the nodes it looked up or cloned and frees each one once; no Undo or Redo may
    // follow.
    xmlFreeNode(anonymous);
    xmlFreeNode(solo);
    xmlFreeNode(alice);
    xmlFreeNode(changed);
}

} // namespace movetrainingtest
