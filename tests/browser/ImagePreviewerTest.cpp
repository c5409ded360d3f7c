// The image previewer over a mail folder of the program's own message documents, in a
// browse window: the stored geometry, where a following previewer goes, how a picture
// is fitted, when the previewer shows itself, and a picture whose header asks for more
// memory than any decoder should take.
#include "browser/list/ImagePreviewer.h"

#include "articles/ArticleList.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/Navigation.h"
#include "browser/list/ArticleListPane.h"
#include "content/Base64.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "shell/frame/MainWin.h"
#include "tasks/TaskMgr.h"
#include "tests/browser/BrowseWinSupport.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/display/PictureTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/MDIWinClass.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>

namespace imagepreviewertest {
namespace {

// A PNG of one bit per pixel, all black, whose rows are deflated as they are made: a
// few hundred kilobytes that decode to width × height pixels.
std::string Chunk(const char* type, const std::string& data)
{
    std::string out;
    const uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((length >> shift) & 0xFF);
    const std::string body = type + data;
    out += body;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((crc >> shift) & 0xFF);
    return out;
}

std::string LargePng(uint32_t width, uint32_t height)
{
    std::string header;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((value >> shift) & 0xFF);
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, no interlace
    const std::string row(1 + (width + 7) / 8, '\0');
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    std::string compressed;
    char buffer[65536];
    for (uint32_t y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        int result;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            result = deflate(&z, flush);
            compressed.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }
    deflateEnd(&z);
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", compressed) + Chunk("IEND", "");
}

// A mail with a text part and the given picture parts.
std::string Mail(const std::string& subject, const std::vector<picturetest::MailPart>& parts)
{
    std::string mail = "From: sender@example.com\r\nTo: reader@example.com\r\nSubject: " + subject +
                       "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"BOUND\"\r\n\r\n"
                       "--BOUND\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nSee the picture.\r\n";
    for (const picturetest::MailPart& part : parts) {
        mail += "--BOUND\r\nContent-Type: " + part.type + "; name=\"" + part.name +
                "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" +
                part.name + "\"\r\n\r\n";
        const std::string encoded = EncodeBase64(part.bytes.data(), part.bytes.size());
        for (size_t i = 0; i < encoded.size(); i += 76)
            mail += encoded.substr(i, 76) + "\r\n";
    }
    return mail + "--BOUND--\r\n";
}

std::string PlainMail(const std::string& subject)
{
    return "From: sender@example.com\r\nTo: reader@example.com\r\nSubject: " + subject + "\r\n\r\nNo pictures.\r\n";
}

constexpr ParamId kSavedParams[] = {
    PRM_Preview_Show,         PRM_Preview_AutoShow,     PRM_Preview_TrackFocus,     PRM_Preview_ShowMode,
    PRM_Preview_ShowFolders,  PRM_Preview_ShowMessages, PRM_Preview_ShowBody,       PRM_Preview_Position,
    PRM_Browser_MarkReadPreview, PRM_View_AutoOpenMode, PRM_View_RestoreWindows, PRM_Browser_ArticleListCols,
};

// The geometry alone: what the previewer reads from [Preview] Position when it is made.
class PreviewGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        m_position = GetParamString(PRM_Preview_Position);
    }
    void TearDown() override { SetParamString(PRM_Preview_Position, m_position); }
    std::string m_position;
};

TEST_F(PreviewGeometryTest, APositionOfOtherThanTwelveIntegersIsReplacedByTheDefaultsAndWritten)
{
    auto* previewer = ImagePreviewer::Get(true);
    ASSERT_NE(previewer, nullptr);
    const wxRect area = previewer->WorkArea();
    ASSERT_GT(area.width, 0);
    const PreviewGeometry defaults = PreviewGeometry::Defaults(area);
    EXPECT_EQ(defaults.free, wxRect(area.x + area.width - area.width / 5, area.y, area.width / 5, area.height / 5));
    EXPECT_EQ(defaults.enlarged, area);
    EXPECT_EQ(defaults.following, defaults.free.GetSize());

    const struct {
        const char* stored;
        bool kept;
    } cases[] = {
        {"1,2,3,4,5,6,7,8,9,10,11", false},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13", false},
        {"", false},
        {" 10, 20 ,, 300 \t400,0 0 1280 1024,-5,7 , 150, 120", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SetParamString(PRM_Preview_Position, c.stored);
        previewer->LoadGeometry();
        const PreviewGeometry& geometry = previewer->GetGeometry();
        if (c.kept) {
            EXPECT_EQ(geometry.free, wxRect(10, 20, 300, 400));
            EXPECT_EQ(geometry.enlarged, wxRect(0, 0, 1280, 1024));
            EXPECT_EQ(geometry.offset, wxPoint(-5, 7));
            EXPECT_EQ(geometry.following, wxSize(150, 120));
            EXPECT_EQ(GetParamString(PRM_Preview_Position), c.stored);  // read, not rewritten
        } else {
            EXPECT_EQ(geometry.free, defaults.free);
            EXPECT_EQ(geometry.enlarged, defaults.enlarged);
            EXPECT_EQ(GetParamString(PRM_Preview_Position),
                      Format("%d,%d,%d,%d,%d,%d,%d,%d,0,0,%d,%d", defaults.free.x, defaults.free.y,
                             defaults.free.width, defaults.free.height, area.x, area.y, area.width, area.height,
                             defaults.free.width, defaults.free.height));
        }
    }
    previewer->Destroy();
    wxTheApp->ProcessIdle();
    EXPECT_EQ(ImagePreviewer::Get(false), nullptr);
}

TEST(PreviewPlacementTest, AFollowingPreviewGoesBelowTheRowAndAboveItNearTheBottom)
{
    const wxRect area(0, 0, 1280, 1000);
    const wxSize size(200, 150);
    const struct {
        wxRect row;
        wxPoint offset;
        wxPoint place;
    } cases[] = {
        // Below the row: anchor at a quarter of the row height in, five quarters down.
        {wxRect(100, 300, 600, 20), wxPoint(0, 0), wxPoint(105, 325)},
        {wxRect(100, 300, 600, 20), wxPoint(30, 10), wxPoint(135, 335)},
        // Kept inside the right edge, and never left of the screen.
        {wxRect(1200, 300, 80, 20), wxPoint(0, 0), wxPoint(1080, 325)},
        {wxRect(0, 300, 80, 20), wxPoint(-100, 0), wxPoint(0, 325)},
        // The offset would take it past the bottom: the anchor alone.
        {wxRect(100, 800, 600, 20), wxPoint(0, 40), wxPoint(105, 825)},
        // No room below at all: above the row, a quarter row height clear of it.
        {wxRect(100, 900, 600, 20), wxPoint(0, 0), wxPoint(105, 900 - 5 - 150)},
    };
    for (const auto& c : cases) {
        wxPoint anchor;
        EXPECT_EQ(PreviewFollowingPlace(c.row, c.offset, size, area, anchor), c.place)
            << c.row.x << "," << c.row.y << " offset " << c.offset.x << "," << c.offset.y;
        EXPECT_EQ(anchor, wxPoint(c.row.x + 5, c.row.y + 25));
    }
}

TEST(PreviewPlacementTest, APictureIsScaledDownToItsRoomAndNeverEnlarged)
{
    const struct {
        wxSize picture, room, drawn;
    } cases[] = {
        {{40, 30}, {300, 200}, {40, 30}},       // smaller: its own size
        {{300, 200}, {300, 200}, {300, 200}},   // exactly the room
        {{600, 200}, {300, 200}, {300, 100}},   // too wide
        {{100, 400}, {300, 200}, {50, 200}},    // too tall
        {{30000, 30000}, {300, 200}, {200, 200}},
        {{3000, 1}, {300, 200}, {300, 1}},      // never thinner than a pixel
        {{40, 30}, {0, 200}, {0, 0}},           // no room
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewPictureSize(c.picture, c.room), c.drawn) << c.picture.x << "x" << c.picture.y;
}

// Rows: 0 "with picture" (a 40 x 30 PNG), 1 "plain", 2 "large picture" (30000 x 30000),
// then plain fillers, in a browse window whose list shows a few rows only.
class ImagePreviewerTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        for (ParamId id : kSavedParams)
            m_params.emplace_back(id, GetParamString(id));
        for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        SetIniXmlBlock("Windows", "");
        SetIniXmlBlock("WindowDefaults", "");
        SetParamInt(PRM_View_AutoOpenMode, 0);
        SetParamInt(PRM_View_RestoreWindows, 1);
        SetParamString(PRM_Browser_ArticleListCols, "");
        for (ParamId id : {PRM_Preview_Show, PRM_Preview_AutoShow, PRM_Preview_TrackFocus, PRM_Preview_ShowMode,
                           PRM_Preview_ShowFolders, PRM_Preview_ShowBody, PRM_Browser_MarkReadPreview})
            SetParamBool(id, false);
        SetParamBool(PRM_Preview_ShowMessages, true);
        SetParamString(PRM_Preview_Position, "");
        MDIWinClass::ForgetDefaults();
        m_previousTarget = TaskMgr::Get()->GetUiTarget();
        TaskMgr::Get()->SetUiTarget(wxTheApp);
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            m_boxes.push_back(request.MessageId());
            return int(ID_RESULT_OK);
        });

        BrowsePaneMakers makers = SetBrowsePaneMakers(BrowsePaneMakers());
        m_makers = makers;
        makers.message = [](BrowseWinClient* client, Pane*) -> Pane* { return new StandInPane(client, "Message"); };
        SetBrowsePaneMakers(makers);

        m_png = picturetest::PngBytes(40, 30);
        Receive(Mail("with picture", {{"image/png", "small.png", "", m_png}}));
        Receive(PlainMail("plain"));
        Receive(Mail("large picture", {{"image/png", "large.png", "", LargePng(30000, 30000)}}));
        for (int i = 0; i < 12; ++i)
            Receive(PlainMail("filler " + std::to_string(i)));

        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 1000, 700);
        m_frame->Show();
        m_window = browsetest::OpenLaidOutBrowser(900, 600);
        ASSERT_NE(m_window, nullptr);
        m_pane = browsetest::ShowFolderInListPane(m_window, kFolder);
        ASSERT_NE(m_pane, nullptr);
        m_view = m_pane->GetView();
        ASSERT_EQ(m_view->CountRows(), 15);
        // The list is the active pane, as after a click into it.
        m_pane->ActivateInWindow();
        ASSERT_EQ(m_window->GetBrowseClient()->GetCurrentIndex(), 1);
        uitest::Pump(50);
    }
    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
        // Picture workers hold their documents until their notices have run.
        uitest::Pump(100);
        SetMessageBoxHook(m_previousHook);
        TaskMgr::Get()->SetUiTarget(m_previousTarget);
        SetBrowsePaneMakers(m_makers);
        MDIWinClass::ForgetDefaults();
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        for (auto& [id, value] : m_params)
            SetParamString(id, value);
        MailFolderTest::TearDown();
    }

    // Makes the message of the row current, as a click does.
    void Select(int row)
    {
        m_pane->GetBrowser()->SetCurrentRow(row, true);
        uitest::Pump(20);
    }
    int RowOfSubject(const std::string& subject)
    {
        for (int row = 0; row < m_view->CountRows(); ++row) {
            ArticleRow data = m_view->GetArticleList()->GetRow(m_view->PositionOfRow(row), true);
            if (data.header->GetSubject() == subject)
                return row;
        }
        ADD_FAILURE() << "no row " << subject;
        return 0;
    }
    void Run(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_window->GetBrowseClient()->ProcessWindowEvent(event);
    }
    bool Checked(int id, bool* enabled = nullptr)
    {
        wxUpdateUIEvent event(id);
        m_window->GetBrowseClient()->ProcessWindowEvent(event);
        if (enabled)
            *enabled = event.GetEnabled();
        return event.GetChecked();
    }
    ImagePreviewer* Previewer() { return ImagePreviewer::Get(false); }
    bool Shown() { return Previewer() && Previewer()->IsPreviewShown() && Previewer()->IsShown(); }
    bool WaitForKind(int kind)
    {
        return uitest::PumpUntil([&] { return Previewer() && Previewer()->GetClient()->GetKind() == kind; });
    }

    PelboMainWinX* m_frame = nullptr;
    BrowseWin* m_window = nullptr;
    ArticleListPane* m_pane = nullptr;
    ArticleListWinView* m_view = nullptr;
    std::string m_png;
    BrowsePaneMakers m_makers;
    wxEvtHandler* m_previousTarget = nullptr;
    MessageBoxHook m_previousHook;
    std::vector<long> m_boxes;
    std::vector<std::pair<ParamId, std::string>> m_params;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
};

// View > Image Preview through the browse window: the list of the shown window owns
// the previewer, the switch is stored, the tip comes once, the picture is drawn at its
// own size with its texts, and Enlarge Preview is offered only while it shows.
TEST_F(ImagePreviewerTest, ImagePreviewShowsTheCurrentMessagesPictureAtItsOwnSize)
{
    Select(RowOfSubject("with picture"));
    EXPECT_EQ(ImagePreviewer::GetOwner(), m_pane);
    EXPECT_EQ(Previewer(), nullptr);  // nothing made while the preview is off
    bool enabled = true;
    EXPECT_FALSE(Checked(CM_SHOWIMAGEPREVIEW));
    Checked(CM_MAXIMIZEIMAGEPREVIEW, &enabled);
    EXPECT_FALSE(enabled);

    Run(CM_SHOWIMAGEPREVIEW);
    EXPECT_TRUE(GetParamBool(PRM_Preview_Show));
    EXPECT_TRUE(Checked(CM_SHOWIMAGEPREVIEW));
    EXPECT_EQ(m_boxes, std::vector<long>{13377});
    ASSERT_TRUE(Shown());
    ASSERT_TRUE(WaitForKind(PREVIEW_READY));
    PreviewClient* client = Previewer()->GetClient();
    EXPECT_EQ(client->GetPictureSize(), wxSize(40, 30));
    const std::vector<std::string> lines = client->GetLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "with picture");
    EXPECT_EQ(lines[1], "small.png");
    EXPECT_EQ(lines[4].rfind("40x30 / ", 0), 0u) << lines[4];
    Checked(CM_MAXIMIZEIMAGEPREVIEW, &enabled);
    EXPECT_TRUE(enabled);
    uitest::Screenshot(Previewer(), "ImagePreviewer");

    // The preview's own menu through its update pass: Hide Preview stays a plain
    // command (the toolkit's assertion, which fails this test, once came from checking
    // it), Enlarge Preview shows its state.
    {
        std::unique_ptr<wxMenu> menu(Resources::LoadMenu("SPEEDMENU_PREVIEW"));
        ASSERT_TRUE(menu);
        menu->UpdateUI(Previewer());
        EXPECT_FALSE(menu->FindItem(CM_SHOWIMAGEPREVIEW)->IsCheckable());
        EXPECT_TRUE(menu->FindItem(CM_SHOWIMAGEPREVIEW)->IsEnabled());
        EXPECT_FALSE(menu->FindItem(CM_MAXIMIZEIMAGEPREVIEW)->IsChecked());
    }

    // Enlarged: the whole work area; back to the free place.
    const wxRect freeRect = Previewer()->GetRect();
    Run(CM_MAXIMIZEIMAGEPREVIEW);
    EXPECT_TRUE(Checked(CM_MAXIMIZEIMAGEPREVIEW));
    EXPECT_EQ(Previewer()->GetRect(), Previewer()->GetGeometry().enlarged);
    Run(CM_MAXIMIZEIMAGEPREVIEW);
    EXPECT_EQ(Previewer()->GetRect(), freeRect);

    // Off and on again: hidden, and no second tip.
    Run(CM_SHOWIMAGEPREVIEW);
    EXPECT_FALSE(GetParamBool(PRM_Preview_Show));
    EXPECT_FALSE(Shown());
    Run(CM_SHOWIMAGEPREVIEW);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(m_boxes.size(), 1u);
}

// AutoShow: a message without a picture hides the previewer; one with a picture shows
// it without taking the focus from the list, and marks it read when MarkReadPreview
// asks for it.
TEST_F(ImagePreviewerTest, AutoShowHidesWithoutAPictureAndShowsWithoutTakingTheFocus)
{
    SetParamBool(PRM_Preview_AutoShow, true);
    m_pane->SetShowPreview(true);
    const int plain = RowOfSubject("plain");
    const int picture = RowOfSubject("with picture");
    Select(plain);
    EXPECT_FALSE(Shown());
    SetParamBool(PRM_Browser_MarkReadPreview, true);
    ArticleList& list = *m_view->GetArticleList();
    const int32_t position = m_view->PositionOfRow(picture);
    ASSERT_TRUE(list.IsUnread(position));

    m_pane->GetBrowser()->SetFocus();
    uitest::Pump(50);
    ASSERT_EQ(wxWindow::FindFocus(), m_pane->GetBrowser());
    Select(picture);
    EXPECT_TRUE(Shown());
    uitest::Pump(100);
    EXPECT_EQ(wxWindow::FindFocus(), m_pane->GetBrowser());
    EXPECT_FALSE(list.IsUnread(position));

    Select(plain);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Previewer()->GetClient()->GetKind(), PREVIEW_NOTHING);
    EXPECT_TRUE(list.IsUnread(m_view->PositionOfRow(plain)));
}

// TrackFocus: the previewer sits below the current row and hides when the row is
// scrolled out of view; with the row near the bottom of the screen it goes above it.
TEST_F(ImagePreviewerTest, AFollowingPreviewHidesWhenTheRowLeavesTheView)
{
    SetParamBool(PRM_Preview_TrackFocus, true);
    // A short list: the rows do not all fit.
    m_window->GetBrowseClient()->SetSize(0, 0, 900, 200);
    m_window->GetBrowseClient()->DoLayout();
    uitest::Pump(20);
    m_pane->SetShowPreview(true);
    const int row = RowOfSubject("with picture");
    Select(row);
    ASSERT_TRUE(Shown());
    ListBrowser* browser = m_pane->GetBrowser();
    wxRect rowRect = browser->GetRowRect(row);
    rowRect.SetPosition(browser->ClientToScreen(rowRect.GetPosition()));
    wxPoint anchor;
    const wxPoint expected = PreviewFollowingPlace(rowRect, Previewer()->GetGeometry().offset,
                                                   Previewer()->GetGeometry().following, Previewer()->WorkArea(), anchor);
    EXPECT_EQ(Previewer()->GetPosition(), expected);

    ASSERT_GT(m_view->CountRows(), browser->GetVisibleRows());
    // The scroll bar's thumb dragged to the end, and back.
    browser->HandleScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, m_view->CountRows());
    uitest::Pump(20);
    ASSERT_TRUE(browser->GetRowRect(row).IsEmpty());
    EXPECT_FALSE(Shown());
    browser->HandleScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, 0);
    uitest::Pump(20);
    EXPECT_TRUE(Shown());

    // A row near the bottom of the screen: the frame goes above it.
    const wxRect area = Previewer()->WorkArea();
    const wxRect low(100, area.GetBottom() - 30, 600, 20);
    Previewer()->PositionAt(low);
    EXPECT_EQ(Previewer()->GetRect().GetBottom(), low.y - low.height / 4 - 1);
}

// A picture whose header asks for 30000 × 30000 pixels is not decoded: the previewer
// says so and the program goes on.
TEST_F(ImagePreviewerTest, AHugePictureIsRefusedWithoutACrash)
{
    m_pane->SetShowPreview(true);
    Select(RowOfSubject("large picture"));
    ASSERT_TRUE(Shown());
    ASSERT_TRUE(uitest::PumpUntil([&] { return Previewer()->GetClient()->GetKind() != PREVIEW_PENDING; }));
    EXPECT_NE(Previewer()->GetClient()->GetKind(), PREVIEW_READY);
    EXPECT_EQ(Previewer()->GetClient()->GetPictureSize(), wxSize(0, 0));
    // The next picture still loads.
    Select(RowOfSubject("with picture"));
    EXPECT_TRUE(WaitForKind(PREVIEW_READY));
}

// Closing the frame switches the preview off; a pane that goes leaves no owner.
TEST_F(ImagePreviewerTest, ClosingThePreviewSwitchesItOff)
{
    m_pane->SetShowPreview(true);
    Select(RowOfSubject("with picture"));
    ASSERT_TRUE(Shown());
    Previewer()->Close();
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(GetParamBool(PRM_Preview_Show));
    EXPECT_FALSE(m_pane->IsPreviewShown());
    m_frame->Destroy();
    m_frame = nullptr;
    wxTheApp->ProcessIdle();
    EXPECT_EQ(ImagePreviewer::GetOwner(), nullptr);
    EXPECT_EQ(Previewer(), nullptr);
}

} // namespace
} // namespace imagepreviewertest
