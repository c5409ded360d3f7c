// The rules of the composition window that need no window: which optional rows show,
// where focusing a field lands, the shortcuts the labels give, the body's wrap column,
// the Edit menu's labels, the saved "Target" text and the paste mask.
#include "compose/window/MsgWinLayout.h"

#include "content/MsgFields.h"
#include "settings/Params.h"
#include "ui/CommandIds.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace msgwin;

// Every row parameter of both kinds, put back after each test.
class MsgWinLayoutTest : public ::testing::Test {
protected:
    // The parameters are global, so their values are saved first and only then overwritten.
    void SetUp() override
    {
        for (const RowInfo& row : kRows)
            for (ParamId id : row.param)
                m_saved[id] = GetParamInt(id);
        // Every row shown by default unless a test says otherwise.
        for (auto& [id, value] : m_saved)
            SetParamBool(id, true);
        // Has to follow the loop, which has just switched these two on as well. The tests want the
        // general field list hidden at first, because a visible list changes where focusing a
        // field lands.
        SetParamBool(PRM_Message_ShowOtherMail, false);
        SetParamBool(PRM_Message_ShowOtherNews, false);
    }
    void TearDown() override
    {
        // Written back as the integers that were read, so the stored values return unchanged.
        for (auto& [id, value] : m_saved)
            SetParamInt(id, value);
    }

    // Keyed by parameter, so one that occurs in several rows would still be saved just once.
    std::map<ParamId, int32_t> m_saved;
};

// Gives the rows in ascending number, so the expected lists in the cases must be in that order
// too.
std::vector<int> VisibleRows(const RowState& rows)
{
    std::vector<int> visible;
    for (int row = 0; row < ROW_COUNT; ++row)
        if (rows.IsVisible(row))
            visible.push_back(row);
    return visible;
}

// Uses the news layout, which has an optional To row that mail lacks, and compares two things per
// text: the rows that show, and the rows marked as shown for this message only.
TEST_F(MsgWinLayoutTest, DisplayFieldsShowRowsForTheMessage)
{
    // With the news rows switched off, a row can show only because the text asks for it; SetUp has
    // already switched off the general list.
    SetParamBool(PRM_Message_ShowCcNews, false);
    SetParamBool(PRM_Message_ShowBccNews, false);
    SetParamBool(PRM_Message_ShowEmailTo, false);
    SetParamBool(PRM_Message_ShowButtonsNews, false);
    struct Case {
        const char* text;
        bool mapi;
        bool allFields;
        std::vector<int> visible;
        std::vector<int> forMessage;
    } cases[] = {
        {"", false, false, {}, {}},
        // A star shows every field row; the named one is marked for the message.
        {"*,Cc", false, true, {ROW_OTHER, ROW_CC, ROW_BCC, ROW_TO}, {ROW_CC}},
        {"Bcc,+", false, false, {ROW_OTHER, ROW_BCC}, {ROW_OTHER, ROW_BCC}},
        {"  bcc   ", false, false, {ROW_BCC}, {ROW_BCC}},
        {"Nonsense-Field, X-Foo", false, false, {}, {}},
        // The system's mail client carries the mail: no mail rows in news.
        {"To,Cc,Bcc,+", true, false, {ROW_OTHER}, {ROW_OTHER}},
        {"*", true, true, {ROW_OTHER}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.mapi ? " (mapi)" : ""));
        // A new state for each case, so marks left by the previous text cannot count.
        RowState rows(NewsLayout(), c.mapi);
        // Names are separated by commas, and case and surrounding blanks do not matter. A plus
        // stands for the general field list: "Bcc,+" marks ROW_BCC and ROW_OTHER. With "*,Cc" all
        // four field rows show while only ROW_CC is marked, and the buttons row stays hidden
        // because it is not a field row.
        rows.ApplyDisplayFields(c.text);
        EXPECT_EQ(rows.AllFields(), c.allFields);
        EXPECT_EQ(VisibleRows(rows), c.visible);
        std::vector<int> marked;
        for (int row = 0; row < ROW_COUNT; ++row)
            if (rows.IsShownForMessage(row))
                marked.push_back(row);
        EXPECT_EQ(marked, c.forMessage);
    }
}

// Separates two questions: whether a row exists for the kind of window, and whether it shows now.
// The mapi flag takes rows away from news only; mail keeps its Cc row with it.
TEST_F(MsgWinLayoutTest, RowsThatExistPerKind)
{
    RowState mail(MailLayout(), false);
    RowState news(NewsLayout(), false);
    RowState mapiNews(NewsLayout(), true);
    RowState mapiMail(MailLayout(), true);
    // Mail always shows To; news has no advice line.
    EXPECT_FALSE(mail.IsAvailable(ROW_TO));
    EXPECT_TRUE(mail.IsAvailable(ROW_ADVISOR));
    EXPECT_TRUE(news.IsAvailable(ROW_TO));
    EXPECT_FALSE(news.IsAvailable(ROW_ADVISOR));
    for (int row : {ROW_CC, ROW_BCC, ROW_TO})
        EXPECT_FALSE(mapiNews.IsAvailable(row)) << row;
    for (int row : {ROW_OTHER, ROW_BUTTONS})
        EXPECT_TRUE(mapiNews.IsAvailable(row)) << row;
    EXPECT_TRUE(mapiMail.IsAvailable(ROW_CC));
    // The advice line waits for the advisor.
    EXPECT_FALSE(mail.IsVisible(ROW_ADVISOR));
    // The row's parameter is already on from SetUp, so the advisor flag is what makes the
    // difference here.
    mail.SetAdvisorActive(true);
    EXPECT_TRUE(mail.IsVisible(ROW_ADVISOR));
    EXPECT_EQ(mail.FixedNames(), (std::vector<std::string>{"To", "Subject", "Cc", "Bcc", "From"}));
    // Without mail rows, Cc and Bcc drop out of the list of names. The comparison covers the order
    // as well.
    EXPECT_EQ(mapiNews.FixedNames(), (std::vector<std::string>{"Newsgroups", "Subject", "From"}));
}

TEST_F(MsgWinLayoutTest, TogglesStoreTheDefaultAndStopUnderAllFields)
{
    RowState rows(MailLayout(), false);
    rows.ApplyDisplayFields("Cc");
    ASSERT_TRUE(rows.IsShownForMessage(ROW_CC));
    // Cc is both on by default and marked by the text above. Switching it off has to clear the
    // mark along with the stored default, or the row would stay visible for this message.
    EXPECT_TRUE(rows.Toggle(ROW_CC));
    EXPECT_FALSE(rows.IsVisible(ROW_CC));
    EXPECT_FALSE(rows.IsShownForMessage(ROW_CC));
    EXPECT_FALSE(GetParamBool(PRM_Message_ShowCcMail));
    // The next window opens without it.
    EXPECT_FALSE(RowState(MailLayout(), false).IsVisible(ROW_CC));
    EXPECT_TRUE(rows.Toggle(ROW_CC));
    EXPECT_TRUE(GetParamBool(PRM_Message_ShowCcMail));

    // While all fields show, a toggle of a field row is refused: it returns false and must leave
    // the stored parameter alone, which is checked after the loop. The buttons row is not a field
    // row and can still be switched.
    rows.SetAllFields(true);
    for (int row : {ROW_OTHER, ROW_CC, ROW_BCC}) {
        EXPECT_FALSE(rows.CanToggle(row)) << row;
        EXPECT_FALSE(rows.Toggle(row)) << row;
    }
    EXPECT_TRUE(GetParamBool(PRM_Message_ShowCcMail));
    EXPECT_TRUE(rows.CanToggle(ROW_BUTTONS));
    // A row that is not there has no toggle.
    EXPECT_FALSE(rows.CanToggle(ROW_TO));
    EXPECT_FALSE(rows.IsToggleChecked(ROW_TO));

    EXPECT_EQ(RowState::RowOfToggle(CM_SHOWOTHERFIELDS), ROW_OTHER);
    EXPECT_EQ(RowState::RowOfToggle(CM_SHOWADVISOR), ROW_ADVISOR);
    EXPECT_EQ(RowState::RowOfGoTo(CM_GOTOBCC), ROW_BCC);
    EXPECT_EQ(RowState::RowOfGoTo(CM_GOTOOTHERFIELDS), ROW_OTHER);
    // A command that belongs to no row gives -1, which callers must not use as an index.
    EXPECT_EQ(RowState::RowOfGoTo(0), -1);
}

// Cc starts hidden. Without the general list, focusing it brings up its own row, marks that row
// and lands in IDC_CC. With the list visible, the focus goes into the list and nothing is brought
// up. Organization has no row, so it lands in the list, which is brought up and marked if it was
// hidden.
TEST_F(MsgWinLayoutTest, FocusTargetShowsWhatTheFieldNeeds)
{
    SetParamBool(PRM_Message_ShowCcMail, false);
    struct Case {
        const char* name;
        int field;
        bool otherShown;
        bool allFields;
        int control;
        bool rowShown;
        int markedRow; // -1: none
    } cases[] = {
        {"always shown", MsgField::Subject, false, false, IDC_SUBJECT, false, -1},
        {"hidden row", MsgField::Cc, false, false, IDC_CC, true, ROW_CC},
        {"hidden row, list shown", MsgField::Cc, true, false, IDC_OTHER_FIELDS, false, -1},
        {"all fields", MsgField::Cc, false, true, IDC_CC, false, -1},
        {"no row of its own", MsgField::FindId("Organization"), false, false, IDC_OTHER_FIELDS, true, ROW_OTHER},
        {"unknown field, list shown", MsgField::Unknown, true, false, IDC_OTHER_FIELDS, false, -1},
        {"no row, all fields", MsgField::FindId("Organization"), false, true, IDC_OTHER_FIELDS, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParamBool(PRM_Message_ShowOtherMail, c.otherShown);
        RowState rows(MailLayout(), false);
        rows.SetAllFields(c.allFields);
        // Set to true by FocusTarget when it had to bring up a row, so that the caller knows to
        // lay out again.
        bool rowShown = false;
        EXPECT_EQ(rows.FocusTarget(c.field, rowShown), c.control);
        EXPECT_EQ(rowShown, c.rowShown);
        // Checks every row, so a mark on a wrong row fails too; a markedRow of -1 matches no row
        // and demands that none is marked.
        for (int row = 0; row < ROW_COUNT; ++row)
            EXPECT_EQ(rows.IsShownForMessage(row), row == c.markedRow) << row;
    }
}

TEST_F(MsgWinLayoutTest, ShortcutsComeFromTheLabels)
{
    // The letter after the ampersand becomes the key: "Other &fields:" gives F and "T&o:" gives O.
    // "Bcc:" has none and gets no shortcut. Z for picking addresses comes from no label.
    std::map<int, std::string> labels = {
        {IDC_OTHER_LABEL, "Other &fields:"}, {IDC_CC_LABEL, "&Cc:"}, {IDC_BCC_LABEL, "Bcc:"}, {IDC_TO_LABEL, "T&o:"}};
    // An id that is not in the map yields an empty label, and so no shortcut.
    auto text = [&](int id) { return labels[id]; };
    RowState news(NewsLayout(), false);
    EXPECT_EQ(BuildShortcuts(news, text),
              (std::vector<Shortcut>{
                  {'F', CM_GOTOOTHERFIELDS}, {'C', CM_GOTOCC}, {'O', CM_GOTOTO}, {'Z', CM_MSGPICKADDRESSES}}));
    // Mail has no To toggle row: its label gives no go-to shortcut.
    RowState mail(MailLayout(), false);
    EXPECT_EQ(BuildShortcuts(mail, text),
              (std::vector<Shortcut>{{'F', CM_GOTOOTHERFIELDS}, {'C', CM_GOTOCC}, {'Z', CM_MSGPICKADDRESSES}}));
    EXPECT_LE(BuildShortcuts(news, text).size(), kMaxShortcuts);

    // A doubled ampersand is a literal one and is skipped: "A && B" gives 0, while "A && &b" goes
    // on to the single one and gives an upper-case B. An ampersand at the very end has no letter
    // after it and gives 0.
    struct Case {
        const char* label;
        int key;
    } mnemonics[] = {{"&To:", 'T'}, {"T&o:", 'O'}, {"Bcc:", 0}, {"A && B", 0}, {"A && &b", 'B'}, {"end&", 0}, {"", 0}};
    for (const Case& c : mnemonics)
        EXPECT_EQ(MnemonicOf(c.label), c.key) << c.label;
}

// Encodings 0 and 1 keep the given column. Encodings 2 and 3 give 0 unless wrapQP is set: column
// 72 with encoding 2 becomes 0 without it and stays 72 with it.
TEST_F(MsgWinLayoutTest, WrapLengthByEncoding)
{
    struct Case {
        int encoding;
        bool wrapQP;
        int expected;
    } cases[] = {{0, false, 72}, {1, false, 72}, {2, false, 0}, {3, false, 0}, {2, true, 72}, {3, true, 72}};
    for (const Case& c : cases)
        EXPECT_EQ(WrapLength(72, c.encoding, c.wrapQP), c.expected) << c.encoding << " " << c.wrapQP;
}

TEST_F(MsgWinLayoutTest, EditMenuLabelsByStatusCode)
{
    // The position in the table is the status code. The second id is 12 above the first except for
    // code 7, where 10965 goes with 10976, so it cannot be computed from the first.
    const std::pair<uint32_t, uint32_t> expected[] = {{10969, 10981}, {10971, 10983}, {10972, 10984}, {10973, 10985},
                                                      {10970, 10982}, {10975, 10987}, {10974, 10986}, {10965, 10976}};
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ(StatusTextIds(code), expected[code]) << code;
    // Codes just outside 0 to 7 on either side give a pair of zeros and must not read past the
    // table.
    EXPECT_EQ(StatusTextIds(8), (std::pair<uint32_t, uint32_t>{0, 0}));
    EXPECT_EQ(StatusTextIds(-1), (std::pair<uint32_t, uint32_t>{0, 0}));
}

TEST_F(MsgWinLayoutTest, TargetText)
{
    // Golden texts: folder id as an unsigned 32-bit number, message number signed.
    EXPECT_EQ(FormatTarget(17, 3), "17 3");
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so a signed conversion would
    // print it as a negative number.
    EXPECT_EQ(FormatTarget(4000000000u, 2147483647), "4000000000 2147483647");
    EXPECT_EQ(FormatTarget(5, -1), "5 -1");
    struct Case {
        const char* text;
        uint32_t folder;
        int32_t number;
    } cases[] = {{"17 3", 17, 3},  {"4000000000 12", 4000000000u, 12}, {"9", 9, -1}, {"", 0, -1}, {"x 3", 0, -1},
                 {"12 -4", 12, -4}};
    for (const Case& c : cases) {
        // Both start at a value no case expects, which proves that ParseTarget writes them even
        // for unusable text. A missing number becomes -1, as in "9"; a folder that cannot be read
        // gives 0 and -1, so the 3 in "x 3" is not used.
        uint32_t folder = 99;
        int32_t number = 99;
        ParseTarget(c.text, folder, number);
        EXPECT_EQ(folder, c.folder) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST_F(MsgWinLayoutTest, PasteMaskOverTheOriginalFields)
{
    struct Case {
        std::vector<const char*> fields;
        uint32_t mask;
    } cases[] = {
        {{}, 0},
        {{"X-Original-From"}, PASTE_ADDRESSES},
        {{"X-Original-Bcc"}, PASTE_ADDRESSES},
        {{"X-Original-Subject", "X-Original-Date"}, PASTE_TEXT | PASTE_DATE},
        {{"X-Original-Followup-To"}, PASTE_NEWSGROUPS},
        {{"X-Original-X-No-Archive", "X-Original-Newsgroups", "X-Original-Cc"},
         PASTE_TEXT | PASTE_NEWSGROUPS | PASTE_ADDRESSES},
        // Only the copies count, not the fields themselves.
        {{"From", "Subject", "X-Original-Unknown"}, 0},
    };
    for (const Case& c : cases) {
        MsgFields fields;
        std::string names;
        for (const char* name : c.fields) {
            // Every field gets the same value, because the mask depends on which names are
            // present.
            fields.SetByName(name, "value", 0);
            names += std::string(name) + " ";
        }
        // The kinds of all fields present are combined bit by bit: X-No-Archive adds text,
        // Newsgroups adds newsgroups and Cc adds addresses, which gives all three in one mask.
        EXPECT_EQ(ComputePasteMask(fields), c.mask) << names;
    }
    EXPECT_EQ(kPasteFieldInfo.size(), 14u);
    EXPECT_EQ(FieldPasteKinds(MsgField::To), uint32_t(PASTE_ADDRESSES));
    EXPECT_EQ(FieldPasteKinds(MsgField::Newsgroups), uint32_t(PASTE_NEWSGROUPS));
    // What a field accepts is a separate matter from what its copy offers: Followup-To takes
    // newsgroups and addresses, while X-Original-Followup-To above adds newsgroups only.
    EXPECT_EQ(FieldPasteKinds(MsgField::FindId("Followup-To")), uint32_t(PASTE_NEWSGROUPS | PASTE_ADDRESSES));
    EXPECT_EQ(FieldPasteKinds(MsgField::FindId("Reply-To")), uint32_t(PASTE_ADDRESSES));
    EXPECT_EQ(FieldPasteKinds(MsgField::Subject), kPasteAllKinds);
    EXPECT_EQ(FindHeaderFieldInfo(MsgField::Bcc)->pickTarget, 2);
    EXPECT_EQ(FindHeaderFieldInfo(MsgField::FindId("Sender"))->validationMode, 2);
}

} // namespace
