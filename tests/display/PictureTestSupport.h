// A stored HTML mail with pictures, and a message document around it, for the picture
// and attachment box tests. The document is a kind of the tests' own that answers what
// the pictures ask of their message document; the message is stored in a block file
// of the test and read back as the article lists read it.
#pragma once

#include "content/Message.h"
#include "display/article/ArticlePictures.h"
#include "store/BlkFile.h"
#include "store/Document.h"
#include "content/BodyStreams.h"
#include "sessions/BodyLineProcessor.h"
#include "store/StoreStream.h"
#include "tasks/TaskMgr.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace picturetest {

inline constexpr uint32_t kPictureDocKind = 0x7E570001;
inline constexpr uint32_t kPictureListKind = 0x7E570002;

// Picture files made by the image library (PNG, JPEG) or written out (GIF).
std::string PngBytes(int width, int height, unsigned char red = 200);
std::string JpegBytes(int width, int height);
std::string GifBytes();  // 1 x 1

struct MailPart {
    std::string type;
    std::string name;
    std::string contentId;  // without angle brackets
    std::string bytes;
    bool isInline = false;
};
// A multipart/related mail: an HTML text part, then the parts, base64-encoded.
std::string HtmlMail(const std::vector<MailPart>& parts);

class PictureDoc : public Document, public PictureHost {
public:
    PictureDoc();
    ~PictureDoc() override;

    // PictureHost
    DocKey GetPictureDocKey() const override { return GetKey(); }
    FCriticalSection& GetMessageLock() override { return m_messageLock; }
    Message& GetLockedMessage() override { return *m_message; }
    int32_t GetPictureRow() const override { return row; }
    DocKey GetPictureListKey() const override { return DocKey(kPictureListKind, 1); }
    int32_t GetPictureListViewId() const override { return 4711; }
    int GetHtmlImageMode() override { return imageMode; }
    bool ClassifyPictureSender(int32_t& senderClass) override
    {
        senderClass = this->senderClass;
        return senderKnown;
    }
    int LaunchSection(int32_t section, bool retrieve) override
    {
        launches.push_back({section, retrieve});
        return 0;
    }

    // Replaces the message under the message lock (null: an empty one).
    void SetMessage(std::unique_ptr<Message> message);
    // What the document does when its row is deleted.
    void DropRow();
    ArticlePictures& Pictures() { return *m_pictures; }

    int32_t row = 7;
    int imageMode = 0;
    bool senderKnown = false;
    int32_t senderClass = 0;
    std::vector<std::pair<int32_t, bool>> launches;

    // Documents of this kind alive now.
    static std::atomic<int> alive;

private:
    FCriticalSection m_messageLock;
    std::unique_ptr<Message> m_message;
    std::unique_ptr<ArticlePictures> m_pictures;
};

// A view of the document that records the notices it hears.
class NoticeView : public View {
public:
    explicit NoticeView(const DocKey& key) : View(key) {}
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override
    {
        notices.push_back({hint, value, int32_t(data)});
    }
    struct Notice {
        int32_t hint, value, data;
        bool operator==(const Notice&) const = default;
    };
    std::vector<Notice> notices;
    int PictureNotices() const;
};

// A document over a stored mail with a PNG (40 x 30, with a content id), an inline JPEG
// (16 x 8), a GIF (1 x 1) and a "PNG" that is no picture.
class PictureFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousParser = SetBodyParserFactory(nullptr);
        InstallBodyLineParser();
        m_previousTarget = TaskMgr::Get()->GetUiTarget();
        TaskMgr::Get()->SetUiTarget(wxTheApp);
        m_dir = testsupport::MakeTempDir("pictures");
        m_file = std::make_unique<BlkFile>(m_dir + "/MSGS.DAT", 512, true);
        m_view = std::make_unique<NoticeView>(DocKey(kPictureDocKind, 1, 2, 3));
        m_doc = dynamic_cast<PictureDoc*>(m_view->GetDocument());
        ASSERT_NE(m_doc, nullptr);
        m_png = PngBytes(40, 30);
        m_jpeg = JpegBytes(16, 8);
        m_doc->SetMessage(Store(HtmlMail({
            {"image/png", "logo.png", "logo@example", m_png},
            {"image/jpeg", "photo.jpg", "", m_jpeg, true},
            {"image/gif", "dot.gif", "", GifBytes()},
            {"image/png", "broken.png", "", "this is no picture at all"},
        })));
    }
    void TearDown() override
    {
        SetPictureThreadStarter(nullptr);
        m_view.reset();
        // The workers hold the document until their completion notices have run.
        EXPECT_TRUE(uitest::PumpUntil([] { return PictureDoc::alive.load() == 0; }));
        TaskMgr::Get()->SetUiTarget(m_previousTarget);
        m_file.reset();
        SetBodyParserFactory(m_previousParser);
    }

    std::unique_ptr<Message> Store(const std::string& article)
    {
        const std::string bytes = "1\n" + article;
        StoreWriter writer;
        writer.Open(m_file.get());
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.CommitAndSync();
        m_stream = writer.GetFirstBlock();
        return Reload();
    }
    std::unique_ptr<Message> Reload()
    {
        return std::make_unique<Message>(nullptr, m_file.get(), true, false, m_stream, 0, false);
    }
    int32_t Part(const std::string& name)
    {
        CritSectLock lock(m_doc->GetMessageLock());
        const AttachmentList& parts = m_doc->GetLockedMessage().GetParts();
        for (int32_t i = 0; i < parts.GetTotal(); ++i)
            if (parts.GetAtConst(i).name == name)
                return i;
        ADD_FAILURE() << "no part " << name;
        return -1;
    }
    int32_t State(int32_t index)
    {
        wxImage image;
        int32_t size = 0;
        return Pictures().GetSectionImage(true, index, image, size);
    }
    // Asks for the parts, loads them and waits for the views' notice.
    void Load(const std::vector<int32_t>& indices)
    {
        const int before = m_view->PictureNotices();
        for (int32_t index : indices)
            State(index);
        Pictures().StartPendingLoads(false);
        ASSERT_TRUE(uitest::PumpUntil([&] { return m_view->PictureNotices() > before; }));
    }
    ArticlePictures& Pictures() { return m_doc->Pictures(); }

    BodyParserFactory m_previousParser;
    wxEvtHandler* m_previousTarget = nullptr;
    std::string m_dir;
    std::unique_ptr<BlkFile> m_file;
    uint32_t m_stream = 0;
    std::unique_ptr<NoticeView> m_view;
    PictureDoc* m_doc = nullptr;
    std::string m_png, m_jpeg;
};

} // namespace picturetest
