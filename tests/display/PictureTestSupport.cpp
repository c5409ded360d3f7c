/*
 * Encodes small pictures, wraps them as parts of a multipart mail, and supplies the document that
 * holds such a mail for ArticlePictures. A view asks for the document by key, and the index entry
 * for kPictureDocKind creates it empty until SetMessage fills it. The message lock guards the
 * message, which is replaced but never null.
 */
#include "tests/display/PictureTestSupport.h"

#include "content/Base64.h"

#include <wx/mstream.h>

namespace picturetest {

// PictureFixture::TearDown waits for zero before it closes the block file, since workers may still
// hold a document.
std::atomic<int> PictureDoc::alive{0};

namespace support {

std::string Saved(const wxImage& image, wxBitmapType type)
{
    // wxImage keeps the handlers it is given, so one is added only when the type has none yet.
    if (!wxImage::FindHandler(type)) {
        if (type == wxBITMAP_TYPE_PNG)
            wxImage::AddHandler(new wxPNGHandler);
        else
            wxImage::AddHandler(new wxJPEGHandler);
    }
    wxMemoryOutputStream out;
    image.SaveFile(out, type);
    // The string needs its full size first, because CopyTo writes into existing characters.
    std::string bytes(size_t(out.GetLength()), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

class PictureIndexEntry : public DocIndexEntry {
public:
    PictureIndexEntry() : DocIndexEntry(kPictureDocKind) {}
    Document* CreateDocument(const DocKey&) override { return new PictureDoc; }
};
PictureIndexEntry g_pictureIndexEntry;

} // namespace support

using support::Saved;

std::string PngBytes(int width, int height, unsigned char red)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), red, 10, 20);
    return Saved(image, wxBITMAP_TYPE_PNG);
}

// JPEG is lossy, so decoded colours may differ slightly from those set here.
std::string JpegBytes(int width, int height)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 30, 120, 200);
    return Saved(image, wxBITMAP_TYPE_JPEG);
}

std::string GifBytes()
{
    static const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                         0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00,
                                         0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                         0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    // The explicit length matters: the table contains zero bytes, and a plain C string would end
    // after seven.
    return std::string(reinterpret_cast<const char*>(kGif), sizeof kGif);
}

std::string HtmlMail(const std::vector<MailPart>& parts)
{
    // The cid reference resolves only to a part whose contentId is logo@example.
    std::string mail = "From: sender@example.com\r\nTo: reader@example.com\r\nSubject: pictures\r\n"
                       "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"BOUND\"\r\n\r\n"
                       "--BOUND\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n"
                       "<html><body><img src=\"cid:logo@example\"></body></html>\r\n";
    for (const MailPart& part : parts) {
        mail += "--BOUND\r\nContent-Type: " + part.type;
        if (!part.name.empty())
            mail += "; name=\"" + part.name + "\"";
        mail += "\r\nContent-Transfer-Encoding: base64\r\n";
        if (!part.contentId.empty())
            mail += "Content-ID: <" + part.contentId + ">\r\n";
        mail += std::string("Content-Disposition: ") + (part.isInline ? "inline" : "attachment");
        if (!part.name.empty())
            mail += "; filename=\"" + part.name + "\"";
        mail += "\r\n\r\n";
        const std::string encoded = EncodeBase64(part.bytes.data(), part.bytes.size());
        // MIME limits encoded lines to 76 characters: 100 bytes become 136 characters, split into
        // 76 and 60.
        for (size_t i = 0; i < encoded.size(); i += 76)
            mail += encoded.substr(i, 76) + "\r\n";
    }
    return mail + "--BOUND--\r\n";
}

PictureDoc::PictureDoc() : m_message(std::make_unique<Message>())
{
    m_pictures = std::make_unique<ArticlePictures>(*this);
    ++alive;
}

PictureDoc::~PictureDoc()
{
    // The pictures close and go before the count falls, so zero means that they are gone too.
    m_pictures->Close();
    m_pictures.reset();
    --alive;
}

void PictureDoc::SetMessage(std::unique_ptr<Message> message)
{
    CritSectLock lock(m_messageLock);
    // GetLockedMessage dereferences the pointer unchecked, so null becomes an empty message.
    m_message = message ? std::move(message) : std::make_unique<Message>();
}

void PictureDoc::DropRow()
{
    row = -1;
    m_pictures->SetClosing();
    {
        // Message and table change under one lock, so no holder of it sees the new message with
        // the old table.
        CritSectLock lock(m_messageLock);
        m_message = std::make_unique<Message>();
        m_pictures->ClearTable();
    }
    UpdateAllViews(1, 0, 0);
}

int NoticeView::PictureNotices() const
{
    int n = 0;
    // Each match adds one whatever its data; the total only grows, which lets Load wait for an
    // increase.
    for (const Notice& notice : notices)
        n += notice.hint == kPicturesNoticeHint && notice.value == kPicturesNoticeValue;
    return n;
}

} // namespace picturetest
