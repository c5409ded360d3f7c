// A stored HTML mail with pictures, and a message document around it, for the picture
// and attachment box tests. The document is a kind of the tests' own that answers what
// the pictures ask of their message document; the message is stored in a block file
// of the test and read back as the article lists read it.
#pragma once

#include "content/Message.h"
#include "display/article/ArticlePictures.h"
#include "store/BlkFile.h"
#include "store/Document.h"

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

} // namespace picturetest
