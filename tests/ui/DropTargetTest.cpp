// The drop target: the guard that keeps a handler out of drags it did not accept
// (driven through the toolkit's notifications), the timed scroll bands, and the
// reading of a dropped file list from another program.
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dnd/DragParams.h"
#include "ui/dnd/DropTarget.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>
#include <wx/frame.h>
#include <wx/panel.h>

namespace droptargettest {

// Formats and bytes as a drag of another program would offer them.
class FakeSession : public FDropTarget::Session {
public:
    // Text is the one format on offer, so the cases that use this session never depend on a file
    // list.
    void ReadFormats(OfferedData& data) override { data.AddFormat(DragParams::Get().text); }
    // The bytes go under the same format that ReadFormats announced, so GetText in the handler's
    // OnDrop finds "dropped".
    void ReadBytes(OfferedData& data) override { data.SetBytes(DragParams::Get().text, "dropped"); }
    int KeyState() override { return DRAGKEY_LBUTTON; }
};

// Writes down each call: "E" enter, "O" over, "L" leave, "D" drop; what it does is set
// per case.
class RecordingHandler : public DropTargetHandler {
public:
    // The letter is logged before the throw, so a failing enter still counts as heard: "a throwing
    // enter" expects the log "E" together with the answer "n".
    bool OnEnter(const DropData&, int, wxPoint, int& effect) override
    {
        log += "E";
        if (throwOnEnter)
            throw std::runtime_error("enter failed");
        // Set even when accept is false. The refused drag expects "n" from its enter, so the
        // target has to discard this effect when the handler returns false.
        effect = DROPEFFECT_COPY;
        return accept;
    }
    void OnOver(int, wxPoint, int& effect) override
    {
        log += "O";
        // Differs from the copy of OnEnter, so an "m" in the answers shows that the effect came
        // from this call and is not the one remembered from the enter.
        effect = DROPEFFECT_MOVE;
    }
    void OnLeave() override { log += "L"; }
    bool OnDrop(const DropData& data, int, wxPoint, int& effect) override
    {
        log += "D";
        data.GetText(text);
        if (throwOnDrop == 1)
            throw std::runtime_error("the folder is full");
        // An int is no std::exception, so the reporter, which takes one by reference, cannot be
        // given it. The case expects no report but the same "n" answer.
        if (throwOnDrop == 2)
            throw 42;
        effect = DROPEFFECT_COPY;
        return true;
    }
    std::string log;
    std::string text;
    bool accept = true;
    bool throwOnEnter = false;
    int throwOnDrop = 0;
};

// Gives each test a shown window, a list that collects drop errors and a clock that stands still
// until the test moves it. The targets run on this window without a real drag.
class DropTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "drop", wxDefaultPosition, wxSize(300, 200));
        // As the single child of the frame the panel is resized to fill it, so tests read its real
        // size instead of relying on 200 by 100.
        window = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 100));
        frame->Show();
        uitest::Pump(10);
        // Both setters hand back what was installed before. It is kept because the new functions
        // capture this fixture and must not stay installed after it is gone.
        previousReporter = SetDropErrorReporter([this](const std::exception& e) { reported.push_back(e.what()); });
        // Time is read from the member now, so a test sets the tick itself and never has to sleep.
        previousClock = SetDragTickSource([this] { return now; });
    }
    void TearDown() override
    {
        SetDropErrorReporter(previousReporter);
        SetDragTickSource(previousClock);
        // Destroy on a frame only queues its deletion, and the panel goes with it. Pumping
        // afterwards lets the deletion happen inside this test.
        frame->Destroy();
        uitest::Pump(10);
    }
    // A fresh target of the window with the handler.
    FDropTarget* Target(RecordingHandler& handler)
    {
        // Nothing here deletes the target: the tests end it with SetDropTarget(nullptr) on the
        // window. They do so while the handler, a local of the test, still exists, because the
        // target was given a plain pointer to it.
        auto* target = new FDropTarget(window, &handler);
        target->SetSession(std::make_unique<FakeSession>());
        return target;
    }

    wxFrame* frame = nullptr;
    wxPanel* window = nullptr;
    std::vector<std::string> reported;
    uint32_t now = 0;
    DropErrorReporter previousReporter;
    DragTickSource previousClock;
};

TEST_F(DropTargetTest, TheHandlerHearsOnlyTheDragsItAccepted)
{
    // Steps: E enter, O over, L leave followed by pending events, l a leave the
    // toolkit sends just before the drop, D the drop and its data. Results: what each
    // step answered ("n" none, "c" copy, "m" move, "t"/"f" for the drop's answer).
    struct Case {
        const char* what;
        const char* steps;
        bool accept, throwOnEnter;
        int throwOnDrop;
        // The handler's log. It can be shorter than steps, since a step the target answers by
        // itself leaves no letter.
        const char* heard;
        // E and O give one letter each, L and l give a dot, and D gives two: the answer of OnDrop,
        // then that of OnData. "EOOlD" thus gives c, m, m, a dot, t and c, which is "cmm.tc".
        const char* answers;
        const char* reported;
    } cases[] = {
        {"a whole drag", "EOOlD", true, false, 0, "EOOD", "cmm.tc", ""},
        {"a drag that leaves", "EOL", true, false, 0, "EOL", "cm.", ""},
        {"a second enter while accepted", "EEOD", true, false, 0, "EOD", "cnmtc", ""},
        {"a drop without an enter", "D", true, false, 0, "", "fn", ""},
        {"a drop after the drag left", "ELD", true, false, 0, "EL", "c.fn", ""},
        {"a refused drag", "EOLD", false, false, 0, "E", "nn.fn", ""},
        {"a throwing enter", "EOD", true, true, 0, "E", "nnfn", ""},
        {"a drop that throws a standard exception", "ED", true, false, 1, "ED", "ctn", "the folder is full"},
        {"a drop that throws something else", "ED", true, false, 2, "ED", "ctn", ""},
        {"after a failed drop the next drag is taken", "EDED", true, false, 1, "EDED", "ctnctn",
         "the folder is full"},
    };
    // Any result other than copy or move reads as "n", an error or a cancel included.
    auto letter = [](wxDragResult r) { return r == wxDragCopy ? 'c' : r == wxDragMove ? 'm' : 'n'; };
    for (const Case& c : cases) {
        // A fresh handler and target for each row, so no log or accepted state carries over from
        // the row before.
        RecordingHandler handler;
        handler.accept = c.accept;
        handler.throwOnEnter = c.throwOnEnter;
        handler.throwOnDrop = c.throwOnDrop;
        reported.clear();
        FDropTarget* target = Target(handler);
        std::string answers;
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
            case 'E':
                // The toolkit suggests a move while the handler answers copy, so a "c" proves that
                // the handler's effect was returned.
                answers += letter(target->OnEnter(10, 50, wxDragMove));
                break;
            case 'O':
                answers += letter(target->OnDragOver(12, 50, wxDragMove));
                break;
            case 'L':
                target->OnLeave();
                // Runs the pending events, and with them the leave the target has put off. The
                // step "l" leaves this out, so the drop comes first and the handler hears "EOOD"
                // without an "L".
                uitest::Pump(10);
                answers += '.';
                break;
            case 'l':
                target->OnLeave();
                answers += '.';
                break;
            case 'D':
                answers += target->OnDrop(12, 50) ? 't' : 'f';
                // Called even after OnDrop answered false, to show that the data step guards
                // itself: without an accepted drag it answers "n" and the handler hears nothing. A
                // throwing handler shows here too, as "n" after a "t".
                answers += letter(target->OnData(12, 50, wxDragCopy));
                break;
            }
        }
        // A leave still pending would run now and add an "L" to the log. The row with "l" passes
        // only if the drop has cancelled it.
        uitest::Pump(10);
        EXPECT_EQ(c.heard, handler.log) << c.what;
        EXPECT_EQ(c.answers, answers) << c.what;
        // Compares the first report only. In "EDED" both drops throw the same text, and the second
        // is not checked here.
        EXPECT_EQ(c.reported, reported.empty() ? std::string() : reported.front()) << c.what;
        // Holds for every row, the throwing ones included: a failed enter or drop must not leave
        // the target accepting.
        EXPECT_FALSE(target->IsAccepting()) << c.what;
        if (c.throwOnDrop == 0 && std::string(c.heard).find('D') != std::string::npos) {
            EXPECT_EQ("dropped", handler.text) << c.what;
        }
        // Removes the target before the handler it points to goes out of scope at the end of the
        // loop body.
        window->SetDropTarget(nullptr);
    }
}

TEST_F(DropTargetTest, ARevokedTargetCallsNoHandlerAndADestroyedWindowEndsTheRegistration)
{
    RecordingHandler handler;
    {
        FDropTargetRegistration registration(window, &handler);
        ASSERT_EQ(window->GetDropTarget(), registration.GetTarget());
        registration.GetTarget()->SetSession(std::make_unique<FakeSession>());
        // The drag is accepted first, so the refusals that follow come from Revoke and not from a
        // missing enter.
        EXPECT_EQ(wxDragCopy, registration.GetTarget()->OnEnter(5, 50, wxDragCopy));
        registration.GetTarget()->Revoke();
        EXPECT_EQ(wxDragNone, registration.GetTarget()->OnDragOver(5, 50, wxDragCopy));
        EXPECT_FALSE(registration.GetTarget()->OnDrop(5, 50));
    }
    // The end of the scope destroyed the registration, which must have taken its target off the
    // window.
    EXPECT_EQ(nullptr, window->GetDropTarget());
    // After the enter nothing more was heard: neither the revoke nor the end of the registration
    // sends a leave to the handler.
    EXPECT_EQ("E", handler.log);

    // The window may go first: the registration then has nothing left to revoke.
    auto* other = new wxPanel(frame);
    auto registration = RegisterDropTarget(other, &handler);
    ASSERT_NE(nullptr, registration);
    // A panel is deleted at once, unlike a frame, so the registration now outlives its window. The
    // reset below must not touch the freed panel.
    other->Destroy();
    registration.reset();
}

TEST_F(DropTargetTest, ScrollBandsAnswerAfterTheirWait)
{
    RecordingHandler handler;
    FDropTarget* target = Target(handler);
    const wxSize size = window->GetClientSize();
    // Keeps the points apart: two pixels from an edge must lie in a band and the middle outside
    // all of them, which a tiny window could not offer.
    ASSERT_GT(size.x, 40);
    ASSERT_GT(size.y, 40);
    const wxPoint middle(size.x / 2, size.y / 2);
    const wxPoint corner(2, 2);
    const wxPoint bottomRight(size.x - 3, size.y - 3);
    struct Step {
        uint32_t time;
        wxPoint point;
        bool vertical, horizontal;
        int answer;
    };
    // The steps share one target, so each answer depends on those before it. Both runs begin in
    // the middle, which ends any wait left over.
    auto run = [&](const char* what, std::initializer_list<Step> steps) {
        int n = 0;
        for (const Step& s : steps) {
            now = s.time;
            EXPECT_EQ(s.answer, target->GetScrollDirection(s.point, s.vertical, s.horizontal))
                << what << ", step " << n;
            ++n;
        }
    };
    // The wait is 50 ticks: started at 1000, it still holds at 1049 and ends at 1050. The next one
    // counts from that answer, not from the change of band, so LEFT comes at 1100 although its
    // band was first asked for at 1051.
    run("a corner is up; without the vertical bands left", {
        {1000, middle, true, true, DROPZONE_NONE},
        {1000, corner, true, true, DROPZONE_WAITING},
        {1049, corner, true, true, DROPZONE_WAITING},
        {1050, corner, true, true, DROPZONE_TOP},
        {1051, corner, false, true, DROPZONE_WAITING},
        {1100, corner, false, true, DROPZONE_LEFT},
        {1100, bottomRight, true, false, DROPZONE_WAITING},
        {1150, bottomRight, true, false, DROPZONE_BOTTOM},
        {1200, bottomRight, false, true, DROPZONE_RIGHT},
        {1200, middle, true, true, DROPZONE_NONE},
        {1200, bottomRight, false, false, DROPZONE_NONE},
    });
    // From 0xFFFFFFF0 to 0x21 is 49 ticks in unsigned 32-bit arithmetic, and 0x22 makes it 50.
    // Comparing against a computed end time would fail here, as the counter passes zero on the
    // way. The second wait runs from 0x22 to 0x54.
    run("a wait across the wrap of the counter lasts its full length", {
        {0xFFFFFFF0u, middle, true, true, DROPZONE_NONE},
        {0xFFFFFFF0u, corner, true, true, DROPZONE_WAITING},
        {0xFFFFFFFFu, corner, true, true, DROPZONE_WAITING},
        {0x00000010u, corner, true, true, DROPZONE_WAITING},
        {0x00000021u, corner, true, true, DROPZONE_WAITING},
        {0x00000022u, corner, true, true, DROPZONE_TOP},
        {0x00000053u, corner, true, true, DROPZONE_WAITING},
        {0x00000054u, corner, true, true, DROPZONE_TOP},
    });
    window->SetDropTarget(nullptr);
}

TEST(DropFileListTest, ADroppedListCountsOnlyExistingLocalFiles)
{
    const std::string dir = testsupport::MakeTempDir("drop");
    testsupport::WriteFileText(dir + "/\xC3\xA4 b.txt", "x");
    testsupport::WriteFileText(dir + "/plain.txt", "x");
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/folder"));
    const std::string file = "file://" + dir + "/plain.txt";
    const std::string folder = "file://" + dir + "/folder";
    struct Case {
        const char* what;
        std::string list;
        // True when the list names at least one existing file that is no folder. A folder is still
        // listed in names, so the two columns can differ.
        bool hasFiles;
        std::vector<std::string> names;
    } cases[] = {
        {"a folder only", folder + "\r\n", false, {dir + "/folder"}},
        {"a folder and a file", folder + "\r\n" + file + "\r\n", true, {dir + "/folder", dir + "/plain.txt"}},
        {"another host", "file://otherhost" + dir + "/plain.txt\r\n", false, {}},
        {"localhost, no final line end", "file://localhost" + dir + "/plain.txt", true, {dir + "/plain.txt"}},
        {"the short form", "file:" + dir + "/plain.txt\n", true, {dir + "/plain.txt"}},
        {"a comment and another scheme", "# " + file + "\r\nhttp://example.com/a\r\n", false, {}},
        {"a line of a megabyte before a file", "file:///" + std::string(1 << 20, 'a') + "\r\n" + file + "\r\n", true,
         {dir + "/plain.txt"}},
        {"a percent-encoded UTF-8 name", "file://" + dir + "/%C3%a4%20b.txt\r\n", true, {dir + "/" + platform::Utf8ToAnsi("\xC3\xA4") + " b.txt"}},
        {"a NUL or a broken escape", "file://" + dir + "/plain.txt%00x\r\nfile://" + dir + "/%4\r\n", false, {}},
    };
    // The same format is used to announce the list and to store its bytes, so the checks before
    // and after SetBytes speak of one entry.
    const wxDataFormat& list = DragParams::Get().fileList;
    for (const Case& c : cases) {
        DropFileList files;
        // Attach answers whether any name was kept. Lines it cannot use are skipped without
        // failing the rest: the megabyte line yields no name, yet the file after it does.
        EXPECT_EQ(!c.names.empty(), files.Attach(c.list)) << c.what;
        EXPECT_EQ(c.names, files.Names()) << c.what;
        OfferedData data;
        data.AddFormat(list);
        EXPECT_TRUE(data.HasFiles()) << c.what << ": before the drop only the format is known";
        data.SetBytes(list, c.list);
        // Once the bytes are there the content decides, so a list with only a folder or a foreign
        // host no longer counts as files.
        EXPECT_EQ(c.hasFiles, DataObjectHasFormat(data, list)) << c.what;
        EXPECT_EQ(c.hasFiles, data.HasFiles()) << c.what;
    }
    OfferedData text;
    // The length of 6 keeps the closing NUL, as some programs send it: three letters, two bytes
    // for the accented one, and the NUL. GetText must cut the NUL and convert the rest from UTF-8.
    text.SetBytes(DragParams::Get().text, std::string("caf\xC3\xA9\0", 6));
    std::string ansi;
    EXPECT_TRUE(DataObjectHasFormat(text, DragParams::Get().text));
    EXPECT_FALSE(DataObjectHasFormat(text, list));
    ASSERT_TRUE(text.GetText(ansi));
    EXPECT_EQ(platform::Utf8ToAnsi("caf\xC3\xA9"), ansi);
}

} // namespace droptargettest
