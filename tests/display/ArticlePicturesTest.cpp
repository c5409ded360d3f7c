// The pictures of a stored HTML mail: the image table's states, the content-id scan,
// web pictures kept as tail parts, the download policy, and the worker threads against
// the UI thread (the last two tests are the ones the thread sanitizer run is for).
#include "display/article/ArticlePictures.h"

#include "content/BodyStreams.h"
#include "sessions/BodyLineProcessor.h"
#include "sessions/GetImages.h"
#include "settings/Params.h"
#include "store/StoreStream.h"
#include "tasks/TaskMgr.h"
#include "tasks/net/VirtualBuffer.h"
#include "tests/display/PictureTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <system_error>

using namespace picturetest;

namespace articlepicturestest {

using ArticlePicturesTest = PictureFixture;

TEST_F(ArticlePicturesTest, PartsLoadIntoTheTableOnceAndReachEveryState)
{
    const int32_t png = Part("logo.png"), jpeg = Part("photo.jpg"), gif = Part("dot.gif"), broken = Part("broken.png");
    wxImage image;
    int32_t size = 0;
    // Two requests before the load: one pending entry, queued once.
    EXPECT_EQ(PICTURE_PENDING, Pictures().GetSectionImage(true, png, image, size));
    EXPECT_EQ(PICTURE_PENDING, Pictures().GetSectionImage(true, png, image, size));
    EXPECT_EQ(std::set<int32_t>{png}, Pictures().GetPendingLoads());
    Load({jpeg, gif, broken});
    EXPECT_EQ(1, m_view->PictureNotices()) << "one pass, one notice";
    EXPECT_EQ((NoticeView::Notice{kPicturesNoticeHint, kPicturesNoticeValue, m_doc->row}), m_view->notices.back());

    ASSERT_EQ(PICTURE_READY, Pictures().GetSectionImage(true, png, image, size));
    EXPECT_EQ(wxSize(40, 30), image.GetSize());
    EXPECT_EQ(int32_t(m_png.size()), size);
    ASSERT_EQ(PICTURE_READY, Pictures().GetSectionImage(true, jpeg, image, size));
    EXPECT_EQ(wxSize(16, 8), image.GetSize());
    ASSERT_EQ(PICTURE_READY, Pictures().GetSectionImage(true, gif, image, size));
    EXPECT_EQ(wxSize(1, 1), image.GetSize());
    EXPECT_EQ(PICTURE_NOT_PICTURE, State(broken));

    int32_t total;
    {
        CritSectLock lock(m_doc->GetMessageLock());
        total = m_doc->GetLockedMessage().GetParts().GetTotal();
    }
    EXPECT_EQ(PICTURE_MISSING, State(total));
    EXPECT_EQ(PICTURE_MISSING, State(-1));

    // An unqueued request loads at once; a second one before it ended starts nothing.
    Pictures().ResetPage();
    const int32_t header = 0;
    ThreadGate gate;
    EXPECT_EQ(PICTURE_PENDING, Pictures().GetSectionImage(false, header, image, size));
    EXPECT_EQ(PICTURE_PENDING, Pictures().GetSectionImage(false, header, image, size));
    EXPECT_TRUE(Pictures().GetPendingLoads().empty());
    EXPECT_EQ(1, gate.Started());
    gate.Release();
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_view->PictureNotices() == 2; }));
    uitest::Pump(50);
    EXPECT_EQ(2, m_view->PictureNotices());
    EXPECT_EQ(PICTURE_NOT_PICTURE, State(header)) << "a header part is text, not a picture";
}

TEST_F(ArticlePicturesTest, ContentIdsAreFoundByTheScan)
{
    wxImage image;
    EXPECT_EQ(SCAN_NONE, Pictures().GetCidState());
    ThreadGate gate;
    EXPECT_EQ(PICTURE_PENDING, Pictures().GetCidImage("nobody@example", image));
    EXPECT_EQ(PICTURE_PENDING, Pictures().GetCidImage("logo@example", image)) << "still scanning";
    EXPECT_EQ(SCAN_RUNNING, Pictures().GetCidState());
    EXPECT_EQ(1, gate.Started()) << "one scan";
    gate.Release();
    // The scan loads the parts that have an id and tells the views.
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_view->PictureNotices() == 1; }));
    EXPECT_EQ(SCAN_DONE, Pictures().GetCidState());
    EXPECT_EQ(PICTURE_MISSING, Pictures().GetCidImage("nobody@example", image));
    EXPECT_EQ(PICTURE_MISSING, Pictures().GetCidImage("LOGO@example", image)) << "ids compare with case";
    ASSERT_EQ(PICTURE_READY, Pictures().GetCidImage("logo@example", image));
    EXPECT_EQ(wxSize(40, 30), image.GetSize());
}

// A finished download as the image task hands it over: a buffer of the items' bytes
// one after the other and the list of items.
std::unique_ptr<ProcessImagesTaskMsg> Download(const std::vector<std::pair<ImageResult, std::string>>& items,
                                               bool cancelled = false, uint32_t listViewId = 4711)
{
    auto buffer = std::make_shared<VirtualBuffer>(nullptr, 4096);
    std::ostream out(buffer.get());
    std::vector<ImageResult> results;
    for (const auto& [result, bytes] : items) {
        out.write(bytes.data(), std::streamsize(bytes.size()));
        results.push_back(result);
    }
    out.flush();
    return std::make_unique<ProcessImagesTaskMsg>(DocKey(kPictureListKind, 1), listViewId, results, buffer, cancelled);
}

TEST_F(ArticlePicturesTest, DownloadedPicturesAreKeptInTheMessageAndFoundByUrl)
{
    wxImage image;
    const std::string first = "http://pictures.example/a.png", skipped = "http://pictures.example/page",
                      last = "https://pictures.example/b.jpg";
    for (const std::string& url : {first, skipped, first, last})
        EXPECT_EQ(PICTURE_MISSING, Pictures().GetUrlImage(url, image));
    EXPECT_EQ((std::set<std::string>{first, skipped, last}), Pictures().GetUrlSet());
    EXPECT_TRUE(Pictures().CanDownloadImages());

    // Another document's download is not this one's.
    const std::string html = "<html>not a picture</html>";
    auto other = Download({{{first, "image/png", int64_t(m_png.size())}, m_png}}, false, 4712);
    Pictures().OnImagesArrived(intptr_t(other.get()));
    uitest::Pump(50);
    EXPECT_EQ(0, m_view->PictureNotices());

    // The page between the pictures is skipped, the later picture still lands whole.
    const std::string jpeg = JpegBytes(24, 12);
    auto download = Download({{{first, "image/png", int64_t(m_png.size())}, m_png},
                              {{skipped, "text/html", -int64_t(html.size())}, html},
                              {{last, "image/jpeg", int64_t(jpeg.size())}, jpeg}},
                             true);
    Pictures().OnImagesArrived(intptr_t(download.get()));
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_view->PictureNotices() == 1; }));
    EXPECT_EQ(SCAN_DONE, Pictures().GetUrlImageState());
    EXPECT_TRUE(Pictures().GetFailedFlag());
    ASSERT_EQ(PICTURE_READY, Pictures().GetUrlImage(first, image));
    EXPECT_EQ(wxSize(40, 30), image.GetSize());
    ASSERT_EQ(PICTURE_READY, Pictures().GetUrlImage(last, image));
    EXPECT_EQ(wxSize(24, 12), image.GetSize());
    // The skipped item is remembered without bytes: it is not asked for again, and
    // reads as missing.
    EXPECT_EQ(PICTURE_PENDING, Pictures().GetUrlImage(skipped, image));
    Pictures().StartPendingLoads(false);
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_view->PictureNotices() >= 2; }));
    EXPECT_EQ(PICTURE_MISSING, Pictures().GetUrlImage(skipped, image));

    // Kept in the store: a fresh read finds them at the same parts.
    std::unique_ptr<Message> again = Reload();
    const AttachmentList& parts = again->GetParts();
    EXPECT_EQ(3, parts.tailCount);
    const int32_t lastIndex = parts.FindTailByName(last);
    ASSERT_GE(lastIndex, 0);
    EXPECT_EQ(jpeg.size(), parts.GetAtConst(lastIndex).length);
}

TEST_F(ArticlePicturesTest, TheFolderPolicyDecidesWhetherWebPicturesAreFetched)
{
    const bool previousOnlineRule = GetParamBool(PRM_Online_DownloadImagesWhenOnline);
    const bool previousConnected = TaskMgr::Get()->IsConnected();
    struct Case {
        const char* what;
        int mode;
        bool known;
        int32_t senderClass;
        bool onlyOnline;
        bool connected;
        bool force;
        bool starts;
    } cases[] = {
        {"mode 0", 0, true, 2, false, true, false, false},
        {"mode 0 forced", 0, false, 0, false, true, true, true},
        {"mode 1", 1, false, 0, false, true, false, true},
        {"mode 2, unknown sender", 2, false, 1, false, true, false, false},
        {"mode 2, known sender", 2, true, 2, false, true, false, true},
        {"mode 3, a sender class", 3, false, 1, false, true, false, true},
        {"mode 3, nothing known", 3, false, 0, false, true, false, false},
        {"mode 7 is never", 7, true, 2, false, true, false, false},
        {"offline with the online rule", 1, false, 0, true, false, false, false},
        {"offline with the online rule, forced", 1, false, 0, true, false, true, true},
        {"offline without the rule", 1, false, 0, false, false, false, true},
    };
    for (const Case& c : cases) {
        // A fresh document per case: the download state only moves forward.
        m_view.reset();
        ASSERT_TRUE(uitest::PumpUntil([] { return PictureDoc::alive.load() == 0; }));
        m_view = std::make_unique<NoticeView>(DocKey(kPictureDocKind, 1, 2, 3));
        m_doc = dynamic_cast<PictureDoc*>(m_view->GetDocument());
        m_doc->SetMessage(Reload());
        m_doc->imageMode = c.mode;
        m_doc->senderKnown = c.known;
        m_doc->senderClass = c.senderClass;
        SetParamBool(PRM_Online_DownloadImagesWhenOnline, c.onlyOnline);
        TaskMgr::Get()->SetConnected(c.connected);
        wxImage image;
        Pictures().GetUrlImage("http://pictures.example/a.png", image);
        Pictures().StartPendingLoads(c.force);
        EXPECT_EQ(c.starts ? SCAN_RUNNING : SCAN_NONE, Pictures().GetUrlImageState()) << c.what;
        EXPECT_EQ(c.starts, Pictures().GetImageTaskId() != 0) << c.what;
        if (c.starts) {
            // Forced again while it runs: no second download.
            const uint32_t task = Pictures().GetImageTaskId();
            EXPECT_FALSE(Pictures().CanDownloadImages()) << c.what;
            Pictures().StartPendingLoads(true);
            EXPECT_EQ(task, Pictures().GetImageTaskId()) << c.what;
        }
    }
    SetParamBool(PRM_Online_DownloadImagesWhenOnline, previousOnlineRule);
    TaskMgr::Get()->SetConnected(previousConnected);
}

TEST_F(ArticlePicturesTest, AThreadThatCannotStartLeavesTheRequestToBeAskedAgain)
{
    SetPictureThreadStarter([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const int32_t png = Part("logo.png");
    wxImage image;
    int32_t size = 0;
    EXPECT_EQ(PICTURE_PENDING, Pictures().GetSectionImage(false, png, image, size));
    EXPECT_EQ(PICTURE_PENDING, Pictures().GetCidImage("logo@example", image));
    EXPECT_EQ(SCAN_NONE, Pictures().GetCidState());
    // The entry went back to 0: a queued request queues it again.
    EXPECT_EQ(PICTURE_PENDING, Pictures().GetSectionImage(true, png, image, size));
    EXPECT_EQ(std::set<int32_t>{png}, Pictures().GetPendingLoads());

    SetPictureThreadStarter(nullptr);
    Pictures().StartPendingLoads(false);
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_view->PictureNotices() == 1; }));
    EXPECT_EQ(PICTURE_READY, Pictures().GetSectionImage(true, png, image, size));
}

// The thread sanitizer run's cases: the UI thread reads the message and the table
// while workers store and load.
TEST_F(ArticlePicturesTest, DownloadsAreStoredWhileTheUiThreadFormats)
{
    std::vector<std::pair<ImageResult, std::string>> items;
    for (int i = 0; i < 12; ++i) {
        const std::string bytes = PngBytes(20 + i, 10, static_cast<unsigned char>(i * 20));
        items.push_back({{"http://pictures.example/" + std::to_string(i) + ".png", "image/png", int64_t(bytes.size())},
                         bytes});
    }
    auto download = Download(items);
    const int32_t png = Part("logo.png");
    Pictures().OnImagesArrived(intptr_t(download.get()));
    int rounds = 0;
    wxImage image;
    int32_t size = 0;
    // What a page's layout asks while the store grows under it.
    while (m_view->PictureNotices() == 0 && rounds < 100000) {
        ++rounds;
        Pictures().GetSectionImage(false, png, image, size);
        Pictures().GetUrlImage(items[size_t(rounds % 12)].first.url, image);
        {
            CritSectLock lock(m_doc->GetMessageLock());
            EXPECT_GE(m_doc->GetLockedMessage().GetParts().GetTotal(), 5);
        }
        wxTheApp->ProcessPendingEvents();
    }
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_view->PictureNotices() >= 1; }));
    for (const auto& item : items) {
        ASSERT_TRUE(uitest::PumpUntil([&] {
            Pictures().StartPendingLoads(false);
            return Pictures().GetUrlImage(item.first.url, image) == PICTURE_READY;
        })) << item.first.url;
    }
}

TEST_F(ArticlePicturesTest, TheRowDeletedWhileItsPicturesLoad)
{
    // Large pictures, so that the loading is still under way when the row goes.
    std::vector<MailPart> parts;
    for (int i = 0; i < 6; ++i)
        parts.push_back({"image/png", "big" + std::to_string(i) + ".png", "", PngBytes(900, 700)});
    m_doc->SetMessage(Store(HtmlMail(parts)));
    wxImage image;
    int32_t size = 0;
    std::vector<int32_t> indices;
    for (int i = 0; i < 6; ++i)
        indices.push_back(Part("big" + std::to_string(i) + ".png"));
    for (int32_t index : indices)
        Pictures().GetSectionImage(true, index, image, size);
    Pictures().StartPendingLoads(false);
    Pictures().GetCidImage("logo@example", image);
    m_doc->DropRow();
    EXPECT_TRUE(Pictures().IsClosing());
    EXPECT_EQ(PICTURE_MISSING, State(indices[0])) << "the empty message has no parts";
    // The threads end, their document stays until they have; nothing comes back.
    m_view.reset();
    ASSERT_TRUE(uitest::PumpUntil([] { return PictureDoc::alive.load() == 0; }));
}

// The sizes the headers state, read before any decoder may allocate the picture; a
// header cut short or data of no known kind gives none.
TEST(PictureSizeTest, HeadersOfEveryKindGiveTheirSize)
{
    auto bytes = [](std::initializer_list<int> values) {
        std::string out;
        for (int v : values)
            out += char(v);
        return out;
    };
    // BMP: file header, then an info header (40 bytes) with width and height; a
    // negative height stores the rows top-down.
    const std::string bmp = "BM" + std::string(12, '\0') + bytes({40, 0, 0, 0}) + bytes({0x30, 0x75, 0, 0}) +
                            bytes({0xD0, 0x8A, 0xFF, 0xFF}) + std::string(16, '\0');
    const std::string coreBmp = "BM" + std::string(12, '\0') + bytes({12, 0, 0, 0}) + bytes({7, 0, 9, 0}) +
                                std::string(8, '\0');
    // TIFF: the first directory's width (a SHORT) and length (a LONG), both byte orders.
    const std::string tiffLe = "II*" + bytes({0, 8, 0, 0, 0, 2, 0}) + bytes({0, 1, 3, 0, 1, 0, 0, 0, 0x20, 0x4E, 0, 0}) +
                               bytes({1, 1, 4, 0, 1, 0, 0, 0, 0x30, 0x75, 0, 0});
    const std::string tiffBe = "MM" + bytes({0, 42, 0, 0, 0, 8, 0, 1}) + bytes({1, 0, 0, 3, 0, 0, 0, 1, 0, 5, 0, 0});
    // GIF: a 1 x 1 screen holding a 20000 x 3 frame (after a comment extension).
    const std::string gif = "GIF89a" + bytes({1, 0, 1, 0, 0, 0, 0}) + bytes({0x21, 0xFE, 2, 'h', 'i', 0}) +
                            bytes({0x2C, 0, 0, 0, 0, 0x20, 0x4E, 3, 0, 0, 2, 1, 0, 0, 0x3B});
    // JPEG: an application segment before the frame header.
    const std::string jpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC2, 0, 11, 8, 0x75, 0x30, 0x4E, 0x20,
                                    3, 0, 0, 0});
    const std::string png = PngBytes(40, 30);
    const struct {
        const char* what;
        std::string data;
        bool ok;
        uint32_t width, height;
    } cases[] = {
        {"png", png, true, 40, 30},
        {"png cut short", png.substr(0, 20), false, 0, 0},
        {"jpeg made by the library", JpegBytes(16, 8), true, 16, 8},
        {"progressive jpeg", jpeg, true, 20000, 30000},
        {"jpeg whose scan comes first", bytes({0xFF, 0xD8, 0xFF, 0xDA, 0, 2}), false, 0, 0},
        {"gif", GifBytes(), true, 1, 1},
        {"gif frame beyond its screen", gif, true, 20000, 3},
        {"bmp", bmp, true, 30000, 30000},
        {"bmp core header", coreBmp, true, 7, 9},
        {"tiff little-endian", tiffLe, true, 20000, 30000},
        {"tiff big-endian", tiffBe, false, 0, 0},  // no length entry
        {"text", "this is no picture at all", false, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t width = 0, height = 0;
        EXPECT_EQ(ReadPictureSize(c.data, width, height), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(std::make_pair(width, height), std::make_pair(c.width, c.height)) << c.what;
        }
    }
}

} // namespace articlepicturestest
