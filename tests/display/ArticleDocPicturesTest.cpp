// The pictures of the program's own message document over a mail folder: the document
// answers through its pictures, and a finished download reaches it through its list.
#include "display/article/Article.h"

#include "display/article/ArticlePictures.h"
#include "display/pane/ArticleAdvisorWin.h"
#include "sessions/GetImages.h"
#include "tasks/DocViewTaskMsg.h"
#include "tasks/TaskMgr.h"
#include "tasks/net/VirtualBuffer.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/display/PictureTestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace articledocpicturestest {

class ArticleDocPicturesTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        m_previousTarget = TaskMgr::Get()->GetUiTarget();
        TaskMgr::Get()->SetUiTarget(wxTheApp);
    }
    void TearDown() override
    {
        // Workers hold their document until their completion notices have run.
        uitest::Pump(100);
        TaskMgr::Get()->SetUiTarget(m_previousTarget);
        MailFolderTest::TearDown();
    }
    wxEvtHandler* m_previousTarget = nullptr;
};

TEST_F(ArticleDocPicturesTest, TheDocumentsPicturesLoadAndKeepWhatItsListDownloaded)
{
    const int32_t row = Receive(picturetest::HtmlMail({{"image/png", "logo.png", "logo@example", picturetest::PngBytes(40, 30)}}));
    picturetest::NoticeView view(List().GetPosition(row));
    auto* article = dynamic_cast<Article*>(view.GetDocument());
    ASSERT_NE(article, nullptr);
    ArticlePictures& pictures = article->GetPictures();
    wxImage image;
    EXPECT_EQ(PICTURE_PENDING, pictures.GetCidImage("logo@example", image));
    ASSERT_TRUE(uitest::PumpUntil([&] { return view.PictureNotices() == 1; }));
    ASSERT_EQ(PICTURE_READY, pictures.GetCidImage("logo@example", image));
    EXPECT_EQ(wxSize(40, 30), image.GetSize());
    EXPECT_EQ((picturetest::NoticeView::Notice{kPicturesNoticeHint, kPicturesNoticeValue, row}), view.notices.back());

    // The download the task hands to the list's views reaches this document only.
    const std::string url = "http://pictures.example/x.png";
    EXPECT_EQ(PICTURE_MISSING, pictures.GetUrlImage(url, image));
    const std::string png = picturetest::PngBytes(7, 5);
    auto buffer = std::make_shared<VirtualBuffer>(nullptr, 4096);
    {
        std::ostream out(buffer.get());
        out.write(png.data(), std::streamsize(png.size()));
        out.flush();
    }
    PostForeground(new ProcessImagesTaskMsg(static_cast<Document&>(List()).GetKey(), uint32_t(article->ArticleListView::GetId()),
                                            {{url, "image/png", int64_t(png.size())}}, buffer, false));
    ASSERT_TRUE(uitest::PumpUntil([&] { return view.PictureNotices() == 2; }));
    ASSERT_EQ(PICTURE_READY, pictures.GetUrlImage(url, image));
    EXPECT_EQ(wxSize(7, 5), image.GetSize());
    EXPECT_EQ(SCAN_DONE, pictures.GetUrlImageState());
}

// The advice line over the pictures of a real document: none before the page asked for
// a web picture, "blocked" while it is missing, and, once a download has put it into
// the message (where the next page finds it, so nothing is missing any more), the
// download's outcome.
TEST_F(ArticleDocPicturesTest, TheAdviceLineFollowsTheWebPicturesToTheirDownload)
{
    struct Case {
        bool cancelled;
        uint32_t finalAdvice;
    };
    for (const Case& c : {Case{false, 13435}, Case{true, 13438}}) {
        SCOPED_TRACE(c.cancelled);
        const int32_t row = Receive(picturetest::HtmlMail({}));
        picturetest::NoticeView view(List().GetPosition(row));
        auto* article = dynamic_cast<Article*>(view.GetDocument());
        ASSERT_NE(article, nullptr);
        ArticlePictures& pictures = article->GetPictures();
        auto advice = [&](bool& allowed) {
            AdviceFacts facts;
            facts.shownAsHtml = true;
            ReadPictureFacts(pictures, facts);
            uint32_t text = 0;
            return DecideAdvice(facts, allowed, text) ? text : 0u;
        };
        bool allowed = false;
        EXPECT_EQ(0u, advice(allowed));

        const std::string url = "http://pictures.example/advice.png";
        wxImage image;
        EXPECT_EQ(PICTURE_MISSING, pictures.GetUrlImage(url, image));
        EXPECT_EQ(13410u, advice(allowed));
        EXPECT_TRUE(allowed);

        const std::string png = picturetest::PngBytes(3, 2);
        auto buffer = std::make_shared<VirtualBuffer>(nullptr, 4096);
        {
            std::ostream out(buffer.get());
            out.write(png.data(), std::streamsize(png.size()));
            out.flush();
        }
        const int before = view.PictureNotices();
        PostForeground(new ProcessImagesTaskMsg(static_cast<Document&>(List()).GetKey(),
                                                uint32_t(article->ArticleListView::GetId()),
                                                {{url, "image/png", int64_t(png.size())}}, buffer, c.cancelled));
        ASSERT_TRUE(uitest::PumpUntil([&] { return view.PictureNotices() > before; }));
        pictures.ResetPage();
        ASSERT_EQ(PICTURE_READY, pictures.GetUrlImage(url, image));
        EXPECT_FALSE(pictures.HasUrlImages());
        EXPECT_EQ(c.finalAdvice, advice(allowed));
        // Opened afresh with its pictures already there, the message gets no line.
        bool fresh = false;
        EXPECT_EQ(0u, advice(fresh));
    }
}

} // namespace articledocpicturestest
