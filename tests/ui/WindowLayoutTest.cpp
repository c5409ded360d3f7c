// Window layouts: the usable screen from the displays and panels, placing a window
// from its stored element, storing it on close, the upgrade of older documents and
// the window keys.
#include "settings/XmlDoc.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/base/ScreenMetrics.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace {

// Tests change the layout field directly. The screen functions see the change at their next call,
// so the fake is installed once and needs no new SetScreenMetrics.
class FakeScreen : public IScreenMetrics {
public:
    ScreenLayout GetLayout() const override { return layout; }
    ScreenLayout layout;
};

// The client rectangle is what the panels leave of the screen: (60, 0, 1220, 1024) on a 1280 x
// 1024 screen means a 60-pixel panel at the left. With one display the whole extent equals the
// primary display.
ScreenLayout OneScreen(int width, int height, const wxRect& client)
{
    ScreenLayout layout;
    layout.primary = wxRect(0, 0, width, height);
    layout.primaryClient = client;
    layout.displayCount = 1;
    layout.allDisplays = layout.primary;
    return layout;
}

// A second 1280 x 1024 display left of a 1920 x 1080 primary one.
ScreenLayout TwoScreens()
{
    ScreenLayout layout;
    layout.primary = wxRect(0, 0, 1920, 1080);
    layout.primaryClient = layout.primary;
    layout.displayCount = 2;
    // The union of both displays starts at x = -1280, is 1280 + 1920 = 3200 wide and as high as
    // the taller one, 1080. Valid positions can therefore be negative.
    layout.allDisplays = wxRect(-1280, 0, 3200, 1080);
    return layout;
}

// The address book's document in memory: saving only counts.
class MemoryDoc : public XmlDocNodeObj {
public:
    explicit MemoryDoc(const char* rootName = "dab") : XmlDocNodeObj(rootName) {}
    explicit MemoryDoc(xmlDocPtr doc) : XmlDocNodeObj(doc) {}
    bool SaveAs(const std::string&) override
    {
        ++saves;
        return true;
    }
    // SetDocument may save as well, so tests compare this count with a value taken after that call
    // rather than with a fixed number.
    int saves = 0;
};

std::unique_ptr<MemoryDoc> ParseDoc(const std::string& xml)
{
    xmlDocPtr doc = xmlReadMemory(xml.data(), int(xml.size()), "layout.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    // Only the non-fatal EXPECT works here, because a fatal assertion needs a function that
    // returns void. The message shows the XML that failed to parse.
    EXPECT_NE(doc, nullptr) << xml;
    return std::make_unique<MemoryDoc>(doc);
}

// The element as one line, without the in-memory file name attribute.
std::string Flat(xmlNodePtr node)
{
    // This removes the attribute from the element itself, not from a copy. An element without it
    // is left as it is.
    xmlUnsetProp(node, BAD_CAST "docfilename");
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    // The text is copied by its length before the buffer that holds it is freed.
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

// A frame whose window manager state the test decides.
class StateFrame : public wxFrame {
public:
    StateFrame() : wxFrame(nullptr, wxID_ANY, "Layout Test", wxPoint(100, 120), wxSize(400, 300)) {}
    bool IsMaximized() const override { return maximised; }
    bool IsIconized() const override { return minimised; }
    bool maximised = false;
    bool minimised = false;
};

// Each test gets its own fake screen, window list and manager. The fake is registered globally by
// address, so it must be taken out again before the fixture goes away.
class WindowLayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        screen.layout = OneScreen(1920, 1080, wxRect(0, 0, 1920, 1080));
        // The metrics in use before are remembered, so that TearDown can put them back instead of
        // assuming there were none.
        previous = SetScreenMetrics(&screen);
    }
    void TearDown() override
    {
        // The fixture's screen dies after this method, and a pointer to it left behind would
        // dangle in the next caller.
        SetScreenMetrics(previous);
        // Only top-level windows are in this list. Child controls go with their parent, so adding
        // one here would destroy it twice.
        for (wxWindow* window : windows)
            window->Destroy();
    }
    // The window comes back with its own type, so a test can create and register it in one
    // expression and still reach members such as StateFrame::maximised.
    template <class W>
    W* Keep(W* window)
    {
        windows.push_back(window);
        return window;
    }

    FakeScreen screen;
    IScreenMetrics* previous = nullptr;
    std::vector<wxWindow*> windows;
    // This instance outlives the documents that tests create locally. Each such test calls
    // SetDocument(nullptr) before its document goes out of scope, or the manager would keep a dead
    // pointer.
    WindowLayoutManager manager;
};

} // namespace

// With one display the panels count: 1280 less 60 gives 1220, and 1024 less 30 gives 994. With two
// displays the full extent of both is expected, 3200 x 1080.
TEST_F(WindowLayoutTest, UsableExtentLeavesOutThePanelsAndSpansEveryDisplay)
{
    struct Case {
        const char* what;
        ScreenLayout layout;
        int width, height;
    } cases[] = {
        {"no panels", OneScreen(1280, 1024, wxRect(0, 0, 1280, 1024)), 1280, 1024},
        {"60-pixel panel at the left", OneScreen(1280, 1024, wxRect(60, 0, 1220, 1024)), 1220, 1024},
        {"panels at the right and the top", OneScreen(1280, 1024, wxRect(0, 30, 1200, 994)), 1200, 994},
        {"two displays", TwoScreens(), 3200, 1080},
    };
    for (const Case& c : cases) {
        screen.layout = c.layout;
        EXPECT_EQ(GetUsableScreenWidth(), c.width) << c.what;
        EXPECT_EQ(GetUsableScreenHeight(), c.height) << c.what;
    }
    // The toolkit's own displays answer when no test has put in its own.
    SetScreenMetrics(nullptr);
    // The real display's size is unknown to the test, so it only checks that there is one and that
    // the two ways of asking agree.
    EXPECT_GT(GetUsableScreenWidth(), 0);
    EXPECT_EQ(GetScreenSize(), GetScreenLayout().primary.GetSize());
}

// A position counts as beyond the screen from the first pixel after it: y = 1080 on a 1080-pixel
// screen is already centred. The panel case compares with the usable width, so x = 1220 is refused
// although the screen itself is 1280 wide. The negative x = -1200 is accepted with a second
// display at the left.
TEST_F(WindowLayoutTest, StoredPlacementIsAppliedUnlessItLiesBeyondTheUsableScreen)
{
    struct Case {
        const char* what;
        ScreenLayout layout;
        const char* position;
        const char* size;
        bool centred;
        // Cases that expect centring leave this empty, since it is read only when centred is
        // false.
        wxRect applied;
    } cases[] = {
        {"on the screen", OneScreen(1920, 1080, wxRect(0, 0, 1920, 1080)), "200,150", "500,320", false,
         wxRect(200, 150, 500, 320)},
        {"right of the screen", OneScreen(1920, 1080, wxRect(0, 0, 1920, 1080)), "2000,100", "500,320", true, {}},
        {"below the screen", OneScreen(1920, 1080, wxRect(0, 0, 1920, 1080)), "100,1080", "500,320", true, {}},
        {"beside a panel's strip", OneScreen(1280, 1024, wxRect(60, 0, 1220, 1024)), "1220,10", "300,200", true, {}},
        {"left display", TwoScreens(), "-1200,100", "500,320", false, wxRect(-1200, 100, 500, 320)},
    };
    for (const Case& c : cases) {
        screen.layout = c.layout;
        // The start position (5, 5) differs from every stored one, so a placement that was not
        // applied shows up in the comparison.
        auto* frame = Keep(new wxFrame(nullptr, wxID_ANY, "Placed", wxPoint(5, 5), wxSize(300, 200)));
        // The element belongs to no document. ApplyLayout takes it directly, without a key lookup,
        // and the test has to free it.
        xmlNodePtr element = xmlNewNode(nullptr, BAD_CAST "wxframe-frame-placed");
        xmlSetProp(element, BAD_CAST "position", BAD_CAST c.position);
        xmlSetProp(element, BAD_CAST "size", BAD_CAST c.size);
        manager.ApplyLayout(element, frame);
        xmlFreeNode(element);
        if (c.centred) {
            // The centred position depends on the machine's display, so it is not written down as
            // numbers. The toolkit centres the same frame once more from (5, 5), and both results
            // must match.
            const wxRect placed = frame->GetRect();
            frame->Move(5, 5);
            frame->Centre(wxBOTH);
            EXPECT_EQ(placed, frame->GetRect()) << c.what;
            EXPECT_EQ(placed.GetSize(), wxSize(300, 200)) << c.what;  // the stored size stays out of use
        } else {
            EXPECT_EQ(frame->GetRect(), c.applied) << c.what;
        }
    }
}

TEST_F(WindowLayoutTest, AMissingSizeTakesTheBestSizeAndAMalformedPositionReadsZero)
{
    auto* frame = Keep(new wxFrame(nullptr, wxID_ANY, "Placed", wxPoint(5, 5), wxSize(300, 200)));
    auto* content = new wxPanel(frame);
    // The fixed minimum makes the sizer yield a best size of its own that is not the 300 x 200 the
    // frame was created with.
    content->SetMinSize(wxSize(222, 111));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(content);
    frame->SetSizer(sizer);
    xmlNodePtr element = xmlNewNode(nullptr, BAD_CAST "wxframe-frame-placed");
    // With only one number the x value is still used and y becomes 0, giving (40, 0). The size
    // attribute is left out altogether, which reads as (-1, -1).
    xmlSetProp(element, BAD_CAST "position", BAD_CAST "40");
    WindowLayout layout(element);
    EXPECT_EQ(layout.GetPosition(), wxPoint(40, 0));
    EXPECT_EQ(layout.GetSize(), wxSize(-1, -1));
    manager.ApplyLayout(element, frame);
    EXPECT_EQ(frame->GetPosition(), wxPoint(40, 0));
    EXPECT_EQ(frame->GetSize(), frame->GetBestSize());
    // Without this check the line above would also pass if the best size happened to be the
    // initial size and nothing had been applied.
    EXPECT_NE(frame->GetSize(), wxSize(300, 200));
    xmlFreeNode(element);
}

TEST_F(WindowLayoutTest, ClosingKeepsTheLastNormalGeometryAndAlwaysSaves)
{
    MemoryDoc doc;
    manager.SetDocument(&doc);
    // Setting an empty document already saves it at least once, so the later counts start from
    // here.
    const int afterSet = doc.saves;
    EXPECT_GE(afterSet, 1);

    auto* frame = Keep(new StateFrame);
    EXPECT_EQ(manager.RestoreLayout(frame), nullptr);  // nothing stored: never created
    EXPECT_EQ(manager.FindWindowLayoutNode(frame, false), nullptr);
    // RestoreLayout has just centred the frame, as nothing was stored. A fixed geometry is needed
    // before the stored text can be compared.
    frame->SetSize(100, 120, 400, 300);  // where the user puts it

    xmlNodePtr element = manager.SaveLayout(frame);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(Flat(element), "<wxframe-frame-layout_test position=\"100,120\" size=\"400,300\"/>");
    EXPECT_EQ(doc.saves, afterSet + 1);

    // The new geometry must not reach the element while one of the flags is set. If it did, the
    // text below would read 300,250 and 640,480.
    frame->SetSize(300, 250, 640, 480);
    // The loop sets one flag at a time through its address, so each state is shown to be enough by
    // itself to keep the old geometry.
    for (bool* state : {&frame->maximised, &frame->minimised}) {
        *state = true;
        EXPECT_EQ(manager.SaveLayout(frame), element);
        *state = false;
    }
    EXPECT_EQ(Flat(element), "<wxframe-frame-layout_test position=\"100,120\" size=\"400,300\"/>");
    EXPECT_EQ(doc.saves, afterSet + 3);  // saved each time all the same

    // The next start places the window where it was left normal.
    EXPECT_EQ(manager.RestoreLayout(frame), element);
    // The frame stood at (300, 250) with 640 x 480 until now, so this rectangle can only come from
    // the stored element.
    EXPECT_EQ(frame->GetRect(), wxRect(100, 120, 400, 300));
    manager.SetDocument(nullptr);
}

TEST_F(WindowLayoutTest, ClonesAreCopiesOfTheirOwnAndOnlyFreeStandingElementsAreFreed)
{
    MemoryDoc doc;
    manager.SetDocument(&doc);
    // With true the element is created when it is missing. The later call with false only looks it
    // up, which proves that it is still in the document.
    xmlNodePtr stored = manager.GetLayoutNode("wxdialog-dialog-source", true);
    ASSERT_NE(stored, nullptr);
    // A child element besides the two attributes shows that cloning copies the whole subtree.
    xmlNewChild(stored, nullptr, BAD_CAST "columns", BAD_CAST "70,217");
    WindowLayout source(stored);
    source.SetPosition(wxPoint(10, 20));
    source.SetSize(wxSize(300, 200));

    // A changed clone leaves its source as it was; its element is a free
    // "windowlayout" with the source's attributes and children.
    std::unique_ptr<WindowLayout> clone = source.Clone();
    ASSERT_NE(clone->GetNode(), nullptr);
    EXPECT_EQ(Flat(clone->GetNode()),
              "<windowlayout position=\"10,20\" size=\"300,200\"><columns>70,217</columns></windowlayout>");
    // Having no parent is what tells a free-standing element from one that belongs to a document.
    EXPECT_EQ(clone->GetNode()->parent, nullptr);
    clone->SetSize(wxSize(640, 480));
    EXPECT_EQ(source.GetSize(), wxSize(300, 200));
    EXPECT_EQ(clone->GetSize(), wxSize(640, 480));

    // Copying back, and onto itself (nothing).
    clone->CopyTo(source);
    EXPECT_EQ(source.GetSize(), wxSize(640, 480));
    clone->CopyTo(*clone);
    EXPECT_EQ(clone->GetSize(), wxSize(640, 480));
    clone.reset();  // its element goes with it (the sanitizer run sees no leak)

    // Releasing a wrapper leaves the element in its document.
    source.ReleaseNode();
    EXPECT_EQ(source.GetNode(), nullptr);
    EXPECT_EQ(manager.GetLayoutNode("wxdialog-dialog-source", false), stored);
    // The temporary wrapper ends with this statement and must not free the element, which is used
    // again below.
    EXPECT_EQ(WindowLayout(stored).GetSize(), wxSize(640, 480));

    // A layout of its own whose element was linked into the document since: the
    // document owns it now, and keeps it.
    xmlNodePtr linked = nullptr;
    {
        // A layout built without an element makes its own. If its destructor freed that element
        // although it was linked by then, the check after the block would read freed memory.
        WindowLayout fresh;
        EXPECT_STREQ(reinterpret_cast<const char*>(fresh.GetNode()->name), "windowlayout");
        fresh.SetSize(wxSize(1, 2));
        linked = xmlAddChild(stored, fresh.GetNode());
    }
    EXPECT_EQ(WindowLayout(linked).GetSize(), wxSize(1, 2));
    manager.SetDocument(nullptr);
}

TEST_F(WindowLayoutTest, WithoutADocumentNothingIsStoredAndWindowsAreCentred)
{
    // This is the program-wide manager, not the fixture's. No document is given to it, so each
    // call must report that there is nothing: null, false or version 0.
    WindowLayoutManager& shared = GetWindowLayoutManager();
    EXPECT_EQ(&shared, &GetWindowLayoutManager());
    EXPECT_EQ(shared.GetDocument(), nullptr);
    auto* frame = Keep(new StateFrame);
    EXPECT_EQ(shared.SaveLayout(frame), nullptr);
    EXPECT_FALSE(shared.SaveAll());
    EXPECT_EQ(shared.GetVersion(), 0);
    EXPECT_FALSE(shared.Migrate());
    EXPECT_EQ(shared.RestoreLayout(frame), nullptr);
    const wxRect placed = frame->GetRect();
    frame->Move(5, 5);
    frame->Centre(wxBOTH);
    EXPECT_EQ(placed, frame->GetRect());
    // The fixture does not own the shared manager, so the test removes it itself.
    DestroyWindowLayoutManager();
}

TEST_F(WindowLayoutTest, OlderDocumentsAreUpgradedToVersionFour)
{
    // Layouts kept below the three address lists' name columns, of which the first
    // two still compute the name themselves (one in capitals).
    const std::string kept =
        "<wxframe-frame-pelbo_address_book position=\"10,20\" size=\"600,400\">"
        "<contactbrowser><xpathlistctrl-contactlistctrl>"
        "<column name=\"Name\" property=\"=?=%FN%?=%FN%:=%EMAIL%?\"/>"
        "<column name=\"Email\" property=\"=?=%fn%?=%fn%:=%email%?\"/>"
        "</xpathlistctrl-contactlistctrl></contactbrowser></wxframe-frame-pelbo_address_book>"
        "<wxdialog-dlg_pick_address-msgwin-pick_addresses>"
        "<contactbrowser><xpathlistctrl-contactlistctrl>"
        "<column name=\"Name\" property=\"=?=%-fn%?=%-fn%:?\"/>"
        "</xpathlistctrl-contactlistctrl></contactbrowser></wxdialog-dlg_pick_address-msgwin-pick_addresses>"
        "<wxdialog-dlg_pick_address-outboundmailinglist-pick_addresses>"
        "<contactbrowser><xpathlistctrl-contactlistctrl>"
        "<column name=\"Name\" property=\"=%fn%\"/>"
        "</xpathlistctrl-contactlistctrl></contactbrowser></wxdialog-dlg_pick_address-outboundmailinglist-pick_addresses>";
    // One name is in capitals, since the elements to remove are matched without regard to case.
    const std::string grids = "<wxdialog-contactgriddialog-contact size=\"1,1\"/>"
                              "<WXDIALOG-CONTACTGRIDDIALOG-DOMAIN/>"
                              "<wxdialog-contactgriddialog-inboundmailinglist/>";
    // Only the Name columns of the first two lists change. The Email column keeps its expression
    // although it is the first Name column's in lower case, and the third list's plain %fn% stays
    // too.
    const std::string upgraded =
        "<wxframe-frame-pelbo_address_book position=\"10,20\" size=\"600,400\">"
        "<contactbrowser><xpathlistctrl-contactlistctrl>"
        "<column name=\"Name\" property=\"=%#ContactDisplayName%\"/>"
        "<column name=\"Email\" property=\"=?=%fn%?=%fn%:=%email%?\"/>"
        "</xpathlistctrl-contactlistctrl></contactbrowser></wxframe-frame-pelbo_address_book>"
        "<wxdialog-dlg_pick_address-msgwin-pick_addresses>"
        "<contactbrowser><xpathlistctrl-contactlistctrl>"
        "<column name=\"Name\" property=\"=%#ContactDisplayName%\"/>"
        "</xpathlistctrl-contactlistctrl></contactbrowser></wxdialog-dlg_pick_address-msgwin-pick_addresses>"
        "<wxdialog-dlg_pick_address-outboundmailinglist-pick_addresses>"
        "<contactbrowser><xpathlistctrl-contactlistctrl>"
        "<column name=\"Name\" property=\"=%fn%\"/>"
        "</xpathlistctrl-contactlistctrl></contactbrowser></wxdialog-dlg_pick_address-outboundmailinglist-pick_addresses>";
    // The recorded size is that of the whole screen, 1280, and not the usable 1220 that the panel
    // in this test leaves.
    const std::string screenInfo =
        "<screeninfo cxscreen=\"1280\" cyscreen=\"1024\" cmonitors=\"1\" cxvirtualscreen=\"1280\" "
        "cyvirtualscreen=\"1024\"/>";
    // Version 2 loses the grids and has its name columns rewritten. Without a version all children
    // and even the extra attribute go. Version 4 keeps its grids, so the upgrade does not run on
    // it again. The empty document shows the order of work: screen information comes first, then
    // the new layout element.
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"version 2 loses the contact grids only",
         "<dab><contacts/><windowlayout version=\"2\">" + grids + kept + "<other/></windowlayout></dab>",
         "<dab><contacts/><windowlayout version=\"4\">" + upgraded + "<other/></windowlayout>" + screenInfo + "</dab>"},
        {"without a version every layout goes",
         "<dab><windowlayout extra=\"1\">" + grids + kept + "</windowlayout></dab>",
         "<dab><windowlayout version=\"4\"/>" + screenInfo + "</dab>"},
        {"no layouts yet", "<dab/>", "<dab><screeninfo cxscreen=\"1280\" cyscreen=\"1024\" cmonitors=\"1\" "
                                     "cxvirtualscreen=\"1280\" cyvirtualscreen=\"1024\"/><windowlayout version=\"4\"/></dab>"},
        {"version 4 stays as it is", "<dab><windowlayout version=\"4\">" + grids + "</windowlayout></dab>",
         "<dab><windowlayout version=\"4\">" + grids + "</windowlayout>" + screenInfo + "</dab>"},
    };
    screen.layout = OneScreen(1280, 1024, wxRect(60, 0, 1220, 1024));
    for (const Case& c : cases) {
        auto doc = ParseDoc(c.before);
        // Setting the document runs the upgrade by itself, which is why the explicit Migrate below
        // has nothing left to do and returns false.
        manager.SetDocument(doc.get());
        EXPECT_EQ(Flat(doc->GetNode()), c.after) << c.what;
        EXPECT_GE(doc->saves, 1) << c.what;
        EXPECT_EQ(manager.GetVersion(), 4) << c.what;
        EXPECT_FALSE(manager.Migrate()) << c.what;
        // The document is destroyed at the end of this round, so the manager has to let go of it
        // first.
        manager.SetDocument(nullptr);
    }
}

// The key is in lower case with hyphens between its parts, and an empty title drops its part
// together with the hyphen. Each character that does not fit becomes one underscore: " & " in
// "Save & Close" gives three. Hyphens within a window name stay.
TEST_F(WindowLayoutTest, WindowKeysJoinClassNameAndTitleAsAnXmlName)
{
    auto* frame = Keep(new wxFrame(nullptr, wxID_ANY, "Pelbo Address Book"));
    auto* msgwin = Keep(new wxDialog(nullptr, wxID_ANY, "Pick Addresses", wxDefaultPosition, wxDefaultSize,
                                     wxDEFAULT_DIALOG_STYLE, "DLG_PICK_ADDRESS-msgwin"));
    auto* untitled = Keep(new wxDialog(nullptr, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                       wxDEFAULT_DIALOG_STYLE, "7up"));
    auto* derived = Keep(new StateFrame);
    // The frame owns this button and destroys it, so it is not passed to Keep.
    auto* button = new wxButton(frame, wxID_ANY, "Save & Close");
    const std::pair<wxWindow*, const char*> cases[] = {
        {frame, "wxframe-frame-pelbo_address_book"},
        {msgwin, "wxdialog-dlg_pick_address-msgwin-pick_addresses"},
        {untitled, "wxdialog-7up"},
        {derived, "wxframe-frame-layout_test"},  // a class without class information of its own
        {button, "wxbutton-button-save___close"},
    };
    for (const auto& [window, key] : cases)
        EXPECT_EQ(WindowLayoutManager::MakeWindowKey(window), key);

    // A changed title is another window.
    frame->SetTitle("Pelbo Address Book (2)");
    // The space and the opening bracket give two underscores, the closing bracket one more.
    EXPECT_EQ(WindowLayoutManager::MakeWindowKey(frame), "wxframe-frame-pelbo_address_book__2_");
}

TEST(RemoveLayoutElements, DropsEveryChildOfTheNameInAnyCase)
{
    xmlNodePtr parent = xmlNewNode(nullptr, BAD_CAST "windowlayout");
    // Matches stand first, in the middle and last among the children, so the walk has to find the
    // next sibling before it frees the current one.
    for (const char* name : {"a", "keep", "A"})
        xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
    // A text node between the elements must be passed over and kept.
    xmlAddChild(parent, xmlNewText(BAD_CAST "t"));
    xmlNewChild(parent, nullptr, BAD_CAST "a", nullptr);
    RemoveLayoutElements(parent, "a");
    EXPECT_EQ(Flat(parent), "<windowlayout><keep/>t</windowlayout>");
    // A null parent is accepted and nothing happens.
    RemoveLayoutElements(nullptr, "a");
    xmlFreeNode(parent);
}
