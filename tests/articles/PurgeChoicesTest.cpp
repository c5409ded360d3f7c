// The purge choices of the folder properties as a user meets them: the text a choice
// shows, picked on the real page, stores the value whose purge at the next header
// retrieval does what the text says, for header-only and bodied rows, read and unread,
// older and younger than the age.
#include "tests/articles/MergeFixture.h"

#include "settings/Params.h"
#include "store/PurgeModes.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"
#include "ui/options/PurgeControl.h"

#include <wx/frame.h>

#include <algorithm>
#include <set>

namespace purgechoicestest {

using articlestest::MessageSpec;
using mergefixture::DaysAgo;

// The choices of one settings group on the page: layout ids and record offsets.
struct ChoiceSlot {
    int choiceId, amountId;
    size_t valueAt, amountAt;
};
constexpr ChoiceSlot kReadHeaders{7406, 7407, 460, 462};
constexpr ChoiceSlot kReadBodies{7410, 7411, 464, 466};
constexpr ChoiceSlot kUnreadHeaders{7415, 7416, 8, 10};
constexpr ChoiceSlot kUnreadBodies{7419, 7420, 14, 16};
constexpr int kAgeNote = 7441;

// What a user picks for one group: the texts of the header and the body choice.
struct Pick {
    const char* headers;
    const char* bodies;
};

class PurgeChoicesTest : public mergefixture::MergeTest {
protected:
    void SetUp() override
    {
        MergeTest::SetUp();
        uitest::UseBuiltArchive();
        // The exact check of each header-only row against the server: the rows below
        // do not leave it oldest first, as the quick check assumes.
        SetParamInt(PRM_Purging_QuickAndDirtyMirrorPurge, 0);
        m_frame = new wxFrame(nullptr, wxID_ANY, "purge");
        m_page = new FPanel(m_frame, "DLG_GROUPPROP_PURGE", 0);
    }
    void TearDown() override
    {
        m_frame->Destroy();
        uitest::Pump(0);
        MergeTest::TearDown();
    }

    PurgeControl& Choice(const ChoiceSlot& slot)
    {
        auto* control = m_page->FindControlOf<PurgeControl>(slot.choiceId);
        EXPECT_NE(control, nullptr) << slot.choiceId;
        return *control;
    }
    std::vector<std::string> Texts(const ChoiceSlot& slot)
    {
        std::vector<std::string> texts;
        for (const wxString& text : Choice(slot).GetStrings())
            texts.push_back(WxToAnsi(text));
        return texts;
    }
    // Selects the row showing the text and stores it, with an amount of 30 days, into
    // the record as the page does; the value stored is returned.
    uint16_t Store(const ChoiceSlot& slot, const std::string& text, GroupPropsBase& record)
    {
        PurgeControl& control = Choice(slot);
        const PurgeDescriptor descriptor{0, slot.choiceId, 0, slot.amountId, {}};
        control.BindTo(*m_page, descriptor, record, int(slot.valueAt), int(slot.amountAt));
        const int row = control.FindString(AnsiToWx(text), true);
        EXPECT_NE(row, wxNOT_FOUND) << text;
        control.SetSelection(row);
        if (NumEdit* amount = control.GetAmountField())
            amount->SetNumber(30);
        control.SaveValue();
        return record.Get16(slot.valueAt);
    }

    wxFrame* m_frame = nullptr;
    FPanel* m_page = nullptr;
};

TEST_F(PurgeChoicesTest, EachTextStoresTheValueThatDoesWhatItSays)
{
    const char* kHeadersAtOnce = "Delete at once";
    const char* kHeadersAfter = "Delete after";
    const char* kHeadersWhenGone = "Delete when no longer on the server";
    const char* kHeadersKeep = "Keep";
    const char* kBodiesMessage = "Delete the message";
    const char* kBodiesStrip = "Delete the body, keep the header";
    const char* kBodiesAfter = "Delete after";
    const char* kBodiesKeep = "Keep";

    // Every text the choices show is one of the table's, with the value it stores.
    const std::pair<const char*, uint16_t> headerValues[] = {
        {kHeadersAtOnce, PurgeValue(HeaderPurgeMode::AtOnce)},
        {kHeadersAfter, PurgeValue(HeaderPurgeMode::AfterAge)},
        {kHeadersWhenGone, PurgeValue(HeaderPurgeMode::WhenUnavailable)},
        {kHeadersKeep, PurgeValue(HeaderPurgeMode::Never)}};
    const std::pair<const char*, uint16_t> bodyValues[] = {
        {kBodiesMessage, PurgeValue(BodyPurgeMode::AtOnce)},
        {kBodiesStrip, PurgeValue(BodyPurgeMode::StripBody)},
        {kBodiesAfter, PurgeValue(BodyPurgeMode::AfterAge)},
        {kBodiesKeep, PurgeValue(BodyPurgeMode::Never)}};
    for (const ChoiceSlot& slot : {kReadHeaders, kUnreadHeaders})
        EXPECT_EQ(Texts(slot), (std::vector<std::string>{kHeadersAtOnce, kHeadersAfter, kHeadersWhenGone, kHeadersKeep}));
    for (const ChoiceSlot& slot : {kReadBodies, kUnreadBodies})
        EXPECT_EQ(Texts(slot), (std::vector<std::string>{kBodiesMessage, kBodiesStrip, kBodiesAfter, kBodiesKeep}));
    // The line under the choices says what the ages count from and what "Delete after"
    // removes (wrapped to the page's width); the cases below hold the purge to it.
    std::string note = m_page->GetControlText(kAgeNote);
    std::replace(note.begin(), note.end(), '\n', ' ');
    EXPECT_EQ(note, "Ages count from each message's date, not from when it was fetched. \"Delete after\" removes the "
                    "whole message, header and body.");

    // Header-only rows: the old one is still on the server, the young one is gone
    // from it, so that age and availability part. Each comes read and unread, and so
    // do the bodied rows. A header arrives with the retrieval.
    struct Row {
        const char* id;
        bool body;
        int daysOld;
        bool unread;
        bool onServer;
    };
    const Row rows[] = {{"<head-old-r@t>", false, 40, false, true},  {"<head-new-r@t>", false, 1, false, false},
                        {"<head-old-u@t>", false, 40, true, true},   {"<head-new-u@t>", false, 1, true, false},
                        {"<body-old-r@t>", true, 40, false, true},   {"<body-new-r@t>", true, 1, false, true},
                        {"<body-old-u@t>", true, 40, true, true},    {"<body-new-u@t>", true, 1, true, true}};
    const std::string kArrived = "<arrived@t>";

    struct Case {
        Pick read, unread;
        std::set<std::string> left;      // old rows left after the retrieval
        std::set<std::string> stripped;  // of those, the rows whose body went
    } cases[] = {
        {{kHeadersAtOnce, kBodiesKeep},
         {kHeadersAtOnce, kBodiesKeep},
         {"<body-old-r@t>", "<body-new-r@t>", "<body-old-u@t>", "<body-new-u@t>"},
         {}},
        {{kHeadersAfter, kBodiesAfter},
         {kHeadersAfter, kBodiesAfter},
         {"<head-new-r@t>", "<head-new-u@t>", "<body-new-r@t>", "<body-new-u@t>"},
         {}},
        // Bodies "Delete after": an old bodied message goes whole, its header too, while
        // the headers are kept; its age is its date's, though it was stored today.
        {{kHeadersKeep, kBodiesAfter},
         {kHeadersKeep, kBodiesAfter},
         {"<head-old-r@t>", "<head-new-r@t>", "<head-old-u@t>", "<head-new-u@t>", "<body-new-r@t>", "<body-new-u@t>"},
         {}},
        {{kHeadersWhenGone, kBodiesMessage}, {kHeadersWhenGone, kBodiesMessage}, {"<head-old-r@t>", "<head-old-u@t>"}, {}},
        {{kHeadersKeep, kBodiesStrip},
         {kHeadersKeep, kBodiesStrip},
         {"<head-old-r@t>", "<head-new-r@t>", "<head-old-u@t>", "<head-new-u@t>", "<body-old-r@t>", "<body-new-r@t>",
          "<body-old-u@t>", "<body-new-u@t>"},
         {"<body-old-r@t>", "<body-new-r@t>", "<body-old-u@t>", "<body-new-u@t>"}},
        // The read and the unread messages each follow their own pair of choices.
        {{kHeadersAtOnce, kBodiesMessage},
         {kHeadersKeep, kBodiesKeep},
         {"<head-old-u@t>", "<head-new-u@t>", "<body-old-u@t>", "<body-new-u@t>"},
         {}},
        {{kHeadersKeep, kBodiesKeep},
         {kHeadersAtOnce, kBodiesMessage},
         {"<head-old-r@t>", "<head-new-r@t>", "<body-old-r@t>", "<body-new-r@t>"},
         {}},
    };
    auto valueOf = [](const auto& table, const std::string& text) {
        for (const auto& [shown, value] : table)
            if (text == shown)
                return int(value);
        return -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("read: ") + c.read.headers + " / " + c.read.bodies + "; unread: " + c.unread.headers +
                     " / " + c.unread.bodies);
        std::vector<MessageSpec> specs;
        for (const Row& row : rows) {
            MessageSpec spec;
            spec.msgId = row.id;
            spec.subject = std::string("subject ") + row.id;
            spec.body = row.body;
            spec.date = DaysAgo(row.daysOld);
            specs.push_back(spec);
        }
        OpenFolder(specs);
        m_buffer = {};
        for (int32_t r = 0; r < int32_t(std::size(rows)); ++r) {
            if (rows[r].unread)
                Sets().unread.Add(r);
            if (rows[r].onServer)
                m_buffer.available.insert(rows[r].id);
        }
        MessageSpec arrived;
        arrived.msgId = kArrived;
        arrived.body = false;
        arrived.date = DaysAgo(400);  // older than any age: a new row is never purged
        m_buffer.AddNew(NewRecord(arrived));
        m_buffer.available.insert(kArrived);

        GroupPropsBase props = Props();
        EXPECT_EQ(Store(kReadHeaders, c.read.headers, props), valueOf(headerValues, c.read.headers));
        EXPECT_EQ(Store(kReadBodies, c.read.bodies, props), valueOf(bodyValues, c.read.bodies));
        EXPECT_EQ(Store(kUnreadHeaders, c.unread.headers, props), valueOf(headerValues, c.unread.headers));
        EXPECT_EQ(Store(kUnreadBodies, c.unread.bodies, props), valueOf(bodyValues, c.unread.bodies));
        Merge(props);

        std::set<std::string> left, stripped;
        for (const std::string& id : Rows()) {
            if (id == kArrived)
                continue;
            left.insert(id);
            const bool hadBody = std::any_of(std::begin(rows), std::end(rows),
                                             [&](const Row& row) { return row.id == id && row.body; });
            const int32_t row = RowOf(id);
            ArticleListLock lock(List());
            if (hadBody && !List().HasBody(row))
                stripped.insert(id);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(stripped, c.stripped);
        EXPECT_GE(RowOf(kArrived), 0);
    }
}

} // namespace purgechoicestest
