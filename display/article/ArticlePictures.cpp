/*
 * Loads, decodes and caches the pictures of one message for the page that shows it. The page asks
 * by part index, content id or URL; the answer is a state, with the image once it is ready.
 * Requests made while formatting are gathered and handed to worker threads by StartPendingLoads. A
 * worker reads bytes under the message lock, decodes without it and stores the result in a table
 * under a second lock, then posts a notice on which its view joins it and tells the document's
 * views. URLs without a stored part go through a download task, whose results are appended to the
 * message and loaded likewise.
 */
#include "display/article/ArticlePictures.h"

#include "display/article/Article.h"
#include "display/article/PageRegistry.h"

#include "base/StringUtil.h"
#include "content/Attachment.h"
#include "content/Message.h"
#include "content/MessageText.h"
#include "content/MimeTypes.h"
#include "sessions/GetImages.h"
#include "settings/Params.h"
#include "store/GroupProps.h"
#include "shell/diagnostics/CrashReport.h"
#include "tasks/DocViewTaskMsg.h"
#include "tasks/TaskMgr.h"
#include "tasks/net/VirtualBuffer.h"

#include <wx/mstream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sstream>

namespace articlepictures {

// The completion notice of a worker, to its own view.
constexpr int32_t kThreadDoneHint = 6;

// The std::thread constructor throws std::system_error when no thread can be made;
// ArticleThread::Start turns that into false.
std::thread StartStdThread(std::function<void()> run) { return std::thread(std::move(run)); }

PictureThreadStarter& Starter()
{
    static PictureThreadStarter starter = StartStdThread;
    return starter;
}

// The decoders the workers use, each named by its type. The handlers are found once on
// the UI thread and called directly: a worker never walks wxImage's handler list
// (which the HTML view's own pseudo handlers join on the UI thread), and never tries
// every handler on data that may be a "http:" source text.
struct Decoder {
    wxBitmapType type;
    // Borrowed: wxImage's handler list owns the object and deletes it. Null until GetDecoders has
    // filled it in.
    wxImageHandler* handler;
};

struct Decoders {
    Decoder png{wxBITMAP_TYPE_PNG, nullptr};
    Decoder jpeg{wxBITMAP_TYPE_JPEG, nullptr};
    Decoder gif{wxBITMAP_TYPE_GIF, nullptr};
    Decoder tiff{wxBITMAP_TYPE_TIFF, nullptr};
    Decoder bmp{wxBITMAP_TYPE_BMP, nullptr};
};

// Reuses a handler that is already registered, so the list gets no second one for the same type. A
// new one passes to wxImage with AddHandler and must not be deleted here.
template <class Handler>
wxImageHandler* EnsureHandler(wxBitmapType type)
{
    wxImageHandler* handler = wxImage::FindHandler(type);
    if (!handler) {
        handler = new Handler;
        wxImage::AddHandler(handler);
    }
    return handler;
}

// UI thread (the first ArticlePictures); read-only afterwards.
const Decoders& GetDecoders()
{
    // The lambda runs once, on the first call. Both ArticlePictures constructors make that call
    // before they can start a worker, so workers find the table filled and only read it.
    static Decoders decoders = [] {
        Decoders d;
        d.png.handler = EnsureHandler<wxPNGHandler>(wxBITMAP_TYPE_PNG);
        d.jpeg.handler = EnsureHandler<wxJPEGHandler>(wxBITMAP_TYPE_JPEG);
        d.gif.handler = EnsureHandler<wxGIFHandler>(wxBITMAP_TYPE_GIF);
        d.tiff.handler = EnsureHandler<wxTIFFHandler>(wxBITMAP_TYPE_TIFF);
        d.bmp.handler = EnsureHandler<wxBMPHandler>(wxBITMAP_TYPE_BMP);
        return d;
    }();
    return decoders;
}

// The decoder for the data's signature; null for anything else.
const Decoder* DecoderFor(const std::string& data)
{
    const Decoders& d = GetDecoders();
    // The length is passed explicitly because the TIFF signatures contain a zero byte, at which a
    // string comparison would stop. The size test comes first so that short data is not read past
    // its end.
    auto starts = [&](const char* magic, size_t n) { return data.size() >= n && std::memcmp(data.data(), magic, n) == 0; };
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return &d.png;
    if (starts("\xFF\xD8\xFF", 3))
        return &d.jpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return &d.gif;
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return &d.tiff;
    if (starts("BM", 2))
        return &d.bmp;
    return nullptr;
}

// Passes three gates before the real decoder runs: a known signature, a readable non-zero size and
// the pixel limit. The limit is checked on the header's numbers because the decoder would allocate
// the whole image first. The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits
// and slip under the limit.
bool Decode(const std::string& data, wxImage& image)
{
    const Decoder* decoder = DecoderFor(data);
    if (!decoder || !decoder->handler)
        return false;
    uint32_t width = 0, height = 0;
    if (!ReadPictureSize(data, width, height) || width == 0 || height == 0 ||
        uint64_t(width) * height > kMaxPicturePixels)
        return false;
    // The stream reads straight from data without a copy, so data must stay alive and unchanged
    // until LoadFile returns.
    wxMemoryInputStream in(data.data(), data.size());
    // Not verbose: a worker reports nothing through the log's windows.
    return decoder->handler->LoadFile(&image, in, false, -1) && image.IsOk();
}

// ---- sizes from the headers

uint32_t Le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
// The bytes 02 80 give 640 here and 32770 with Le16.
uint32_t Be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t Le32(const unsigned char* p) { return Le16(p) | Le16(p + 2) << 16; }
uint32_t Be32(const unsigned char* p) { return Be16(p) << 16 | Be16(p + 2); }

// The signature takes 8 bytes and the chunk length 4, so the name IHDR sits at 12, the width at 16
// and the height at 20; 24 bytes are enough.
bool PngSize(const unsigned char* p, size_t n, uint32_t& width, uint32_t& height)
{
    if (n < 24 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return false;
    width = Be32(p + 16);
    height = Be32(p + 20);
    return true;
}

// The first frame header (SOF0-SOF15 but the DHT, JPG and DAC markers) before the scan.
bool JpegSize(const unsigned char* p, size_t n, uint32_t& width, uint32_t& height)
{
    // Starts behind the two-byte start marker. From here at stands on a marker on each round and
    // grows by at least one, so the loop ends on broken data too.
    size_t at = 2;
    while (at + 4 <= n) {
        if (p[at] != 0xFF)
            return false;
        const unsigned char marker = p[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // These markers stand alone, with no length field behind them; reading one would take the
        // next marker for a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        // The scan or the end of the image came before a frame header, so there is no size to
        // report.
        if (marker == 0xDA || marker == 0xD9)
            return false;
        // The length counts its own two bytes but not the marker. A segment at 2 with length 16
        // puts the next marker at 2 + 2 + 16 = 20.
        const size_t length = Be16(p + at + 2);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Marker (2), length (2), sample precision (1), height (2) and width (2) make 9 bytes.
            // The height comes before the width.
            if (at + 9 > n)
                return false;
            height = Be16(p + at + 5);
            width = Be16(p + at + 7);
            return true;
        }
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

// The screen, then every frame: a frame may be larger than the screen it is on.
bool GifSize(const unsigned char* p, size_t n, uint32_t& width, uint32_t& height)
{
    if (n < 13)
        return false;
    width = Le16(p + 6);
    height = Le16(p + 8);
    // The top bit says that a colour table follows, the low three bits its size, with three bytes
    // to a colour. Flags 0xF7 give 3 << 8 = 768 bytes for 256 colours; flags 0x80 give 3 << 1 = 6.
    auto skipTable = [](unsigned char flags) -> size_t { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0; };
    // Data comes in blocks, each led by its length byte, up to a block of length 0. The result
    // lies behind that zero; on cut-off data it lies past n, which ends the caller's loop.
    auto skipBlocks = [&](size_t at) {
        while (at < n && p[at] != 0)
            at += size_t(p[at]) + 1;
        return at + 1;
    };
    size_t at = 13 + skipTable(p[10]);
    while (at < n) {
        if (p[at] == 0x2C) {
            // A cut-off frame header is no failure: the largest size found so far is returned.
            if (at + 10 > n)
                break;
            // The largest value counts, so that Decode's pixel limit sees the real work: a 1 x 1
            // screen with a 5000 x 5000 frame is reported as 5000 x 5000.
            width = std::max(width, Le16(p + at + 5));
            height = std::max(height, Le16(p + at + 7));
            at += 10 + skipTable(p[at + 9]);
            at = skipBlocks(at + 1);  // past the code size
        } else if (p[at] == 0x21) {
            // An extension is the introducer and a label byte, then blocks like those of a frame.
            at = skipBlocks(at + 2);
        } else {
            break;  // the trailer, or data past what is read
        }
    }
    return true;
}

bool TiffSize(const unsigned char* p, size_t n, uint32_t& width, uint32_t& height)
{
    // Reading the first byte before the length test relies on the caller, which has already
    // matched the four signature bytes. That byte chooses the byte order for all later reads.
    const bool little = p[0] == 'I';
    auto u16 = [&](size_t at) { return little ? Le16(p + at) : Be16(p + at); };
    auto u32 = [&](size_t at) { return little ? Le32(p + at) : Be32(p + at); };
    if (n < 8)
        return false;
    const size_t ifd = u32(4);
    // Written as a subtraction after the first test, so that a huge offset from the file cannot
    // overflow a sum.
    if (ifd > n || n - ifd < 2)
        return false;
    const size_t count = u16(ifd);
    bool hasWidth = false, hasHeight = false;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        // A directory that runs past the data ends the search, yet the size still counts if both
        // tags were found before.
        if (entry + 12 > n)
            break;
        const uint32_t tag = u16(entry);
        const uint32_t type = u16(entry + 2);
        // 256 is the width and 257 the height; type 3 is a 16-bit value and type 4 a 32-bit one.
        if ((tag != 256 && tag != 257) || (type != 3 && type != 4))
            continue;
        // A 16-bit value fills only the first two bytes of the four-byte field. Big-endian 640 is
        // stored as 02 80 00 00, which read as 32 bits would be 41943040.
        const uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        (tag == 256 ? width : height) = value;
        (tag == 256 ? hasWidth : hasHeight) = true;
    }
    return hasWidth && hasHeight;
}

bool BmpSize(const unsigned char* p, size_t n, uint32_t& width, uint32_t& height)
{
    // 26 bytes cover either layout: the 14-byte file header with the 12-byte core header, or the
    // longer header up to the end of its height at 22 + 4.
    if (n < 26)
        return false;
    if (Le32(p + 14) == 12) {  // the old core header: 16-bit sizes
        width = Le16(p + 18);
        height = Le16(p + 20);
        return true;
    }
    // Rows stored top-down give a negative height.
    const int64_t w = int32_t(Le32(p + 18));
    const int64_t h = int32_t(Le32(p + 22));
    // The values were widened to 64 bits because -2147483648 has no positive counterpart in 32
    // bits and could not be negated there.
    width = uint32_t(std::min<int64_t>(UINT32_MAX, w < 0 ? -w : w));
    height = uint32_t(std::min<int64_t>(UINT32_MAX, h < 0 ? -h : h));
    return true;
}

// The list holds the formats that have a decoder here, with their alternative spellings. A format
// added to the decoders must be added here too, or IsShowablePicture will refuse it.
bool IsPictureType(const std::string& type)
{
    static const char* const kTypes[] = {"image/png",  "image/jpeg",  "image/jpg", "image/pjpeg",
                                         "image/gif",  "image/tiff",  "image/bmp", "image/x-ms-bmp",
                                         "image/x-png", "image/x-bmp"};
    for (const char* known : kTypes)
        if (EqualsAsciiNoCase(type, known))
            return true;
    return false;
}

// Collects one part's bytes while the message lock is held; decoding waits until the
// lock is released.
class PartBytes : public ImagePartStore {
public:
    void AddImage(int32_t, std::istream* data, int64_t size) override
    {
        handed = true;
        if (!data || size <= 0)
            return;
        // Copies everything to the end of the stream; size serves only as a test for missing data.
        // The copy lets the message lock go before decoding.
        bytes.assign(std::istreambuf_iterator<char>(*data), std::istreambuf_iterator<char>());
        readable = !bytes.empty();
    }
    bool handed = false;
    // Stays false for a null stream, a size of zero or less, or a stream that yields nothing;
    // LoadParts then passes no stream on and the part is recorded as missing.
    bool readable = false;
    std::string bytes;
};

// The message document as the pictures' host.
class ArticleHost : public PictureHost {
public:
    explicit ArticleHost(Article& article) : m_article(article) {}
    DocKey GetPictureDocKey() const override { return m_article.GetKey(); }
    FCriticalSection& GetMessageLock() override { return m_article.GetMessageLock(); }
    Message& GetLockedMessage() override { return m_article.GetMessage(); }
    int32_t GetPictureRow() const override { return m_article.GetRowNumber(); }
    DocKey GetPictureListKey() const override
    {
        // Without a list the key is a default-made one, which then goes to the download task as it
        // is.
        ArticleList* list = m_article.GetList();
        return list ? static_cast<Document*>(list)->GetKey() : DocKey();
    }
    // OnImagesArrived compares this id with the one in the arriving message to tell whether the
    // results belong to this article.
    int32_t GetPictureListViewId() const override { return m_article.ArticleListView::GetId(); }
    int GetHtmlImageMode() override
    {
        // The e-mail mode at 640, the Usenet one at 656.
        GroupPropsBase props;
        m_article.GetGroupProps(props);
        return props.Get16(m_article.IsMail() ? 640 : 656);
    }
    bool ClassifyPictureSender(int32_t& senderClass) override
    {
        int found = 0;
        std::string name;
        const bool known = m_article.ClassifySender(found, name);
        senderClass = found;
        return known;
    }
    int LaunchSection(int32_t section, bool retrieve) override
    {
        return m_article.LaunchAttachments(false, section, section + 1, false, true, retrieve);
    }

private:
    // Not owned: the article must outlive this host and the workers that reach the message through
    // it.
    Article& m_article;
};

} // namespace articlepictures

using namespace articlepictures;

// Returns the previous starter so that a caller can put it back later. An empty one restores plain
// std::thread.
PictureThreadStarter SetPictureThreadStarter(PictureThreadStarter starter)
{
    PictureThreadStarter previous = Starter();
    Starter() = starter ? std::move(starter) : PictureThreadStarter(StartStdThread);
    return previous;
}

// Looks at headers only and decodes no pixels. After false the sizes must not be used: a TIFF that
// has just the width tag leaves width set and height 0.
bool ReadPictureSize(const std::string& data, uint32_t& width, uint32_t& height)
{
    using namespace articlepictures;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const size_t n = data.size();
    auto starts = [&](const char* magic, size_t k) { return n >= k && std::memcmp(p, magic, k) == 0; };
    width = height = 0;
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return PngSize(p, n, width, height);
    if (starts("\xFF\xD8\xFF", 3))
        return JpegSize(p, n, width, height);
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return GifSize(p, n, width, height);
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return TiffSize(p, n, width, height);
    if (starts("BM", 2))
        return BmpSize(p, n, width, height);
    return false;
}

// Goes by the declared type alone. A part accepted here can still end as PICTURE_NOT_PICTURE when
// its bytes carry no known signature or fail to decode.
bool IsShowablePicture(const Attachment& part)
{
    if (part.GetMainTypeIndex() != 2)
        return false;
    return IsPictureType(part.GetContentType());
}

// ---- the threads ----------------------------------------------------------------------

ArticleThread::ArticleThread(ArticlePictures& pictures)
    : View(pictures.GetHost().GetPictureDocKey()), m_pictures(pictures), m_viewId(GetId())
{
    // The key and the view id are kept as members so that Main can address its notice from the
    // worker without asking the view.
    m_key = GetDocKey();
}

// Destroying a std::thread that is still joinable ends the program. After a failed start there is
// nothing to join.
ArticleThread::~ArticleThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

// A starter that returns an empty thread counts as a failure, and StartThread then deletes this
// object. Such a starter must therefore not have run the function or kept it for later.
bool ArticleThread::Start()
{
    try {
        // Main may already be running before the assignment is finished, so it must not use
        // m_thread.
        m_thread = Starter()([this] { Main(); });
    } catch (const std::system_error&) {
        return false;
    }
    return m_thread.joinable();
}

// Nothing may escape, because an exception that leaves a thread function ends the program. The
// notice is posted after a failure as well, since its arrival is what joins the thread and deletes
// this object.
void ArticleThread::Main()
{
    try {
        Run();
    } catch (const std::exception&) {
        // The entries keep their states; the page shows those pictures as broken.
    } catch (...) {
        GetCurrentExceptionText();
    }
    PostForeground(new DocViewTaskMsg(m_key, m_viewId, kThreadDoneHint, 0, 0));
}

void ArticleThread::OnDocChange(int32_t hint, int32_t value, intptr_t data)
{
    if (hint != kThreadDoneHint) {
        View::OnDocChange(hint, value, data);
        return;
    }
    // The join comes first: afterwards the worker's writes are visible, so m_passRan can be read
    // without a lock, and the object can be deleted.
    if (m_thread.joinable())
        m_thread.join();
    Document* document = GetDocument();
    if (m_passRan && document)
        document->UpdateAllViews(kPicturesNoticeHint, kPicturesNoticeValue,
                                 intptr_t(m_pictures.GetHost().GetPictureRow()));
    // Must stay last. The object was made with new and handed over in StartThread, so nothing else
    // deletes it once it has started.
    delete this;
}

void ArticleThread::LoadPass(const std::vector<int32_t>& indices)
{
    m_pictures.LoadParts(indices);
    // Set after the load, so a pass that throws sends no notice to the document's views. A pass
    // cut short by closing does count as run.
    m_passRan = true;
}

class InitCIDsThread : public ArticleThread {
public:
    using ArticleThread::ArticleThread;

protected:
    void Run() override
    {
        std::vector<int32_t> found;
        bool stored = false;
        m_pictures.ScanContentIds(found, stored);
        if (m_pictures.IsClosing() || !stored)
            return;
        // Set only after the ids are in the table, because GetCidImage searches the table as soon
        // as it sees SCAN_DONE.
        m_pictures.SetCidState(SCAN_DONE);
        if (!found.empty())
            LoadPass(found);
    }
};

// Copies the indices: the set it is given can be m_pending, which the page may change while the
// worker runs.
class LoadImagesThread : public ArticleThread {
public:
    LoadImagesThread(ArticlePictures& pictures, const std::set<int32_t>& indices)
        : ArticleThread(pictures), m_indices(indices.begin(), indices.end())
    {
    }
    const std::vector<int32_t>& Indices() const { return m_indices; }

protected:
    void Run() override { LoadPass(m_indices); }

private:
    std::vector<int32_t> m_indices;
};

// Stores a finished download in the message and then decodes the new parts. The shared pointer
// keeps the downloaded bytes alive after the arriving message is gone.
class SaveImagesThread : public ArticleThread {
public:
    SaveImagesThread(ArticlePictures& pictures, std::vector<PictureDownloadItem> items,
                     std::shared_ptr<VirtualBuffer> buffer, bool failed)
        : ArticleThread(pictures), m_items(std::move(items)), m_buffer(std::move(buffer)), m_failed(failed)
    {
    }

protected:
    void Run() override
    {
        // The task is over, so Close must find no id left to cancel.
        m_pictures.m_taskId.store(0);
        m_pictures.m_failed.store(m_failed);
        std::vector<int32_t> added;
        bool stored = false;
        if (m_buffer) {
            std::istream input(m_buffer.get());
            input.seekg(0);
            m_pictures.StoreDownload(m_items, input, added, stored);
        } else {
            std::istringstream empty;
            m_pictures.StoreDownload(m_items, empty, added, stored);
        }
        if (m_pictures.IsClosing() || !stored)
            return;
        m_pictures.SetUrlState(SCAN_DONE);
        // Runs even when nothing was added, so that the views get their notice and can show the
        // outcome, including the failed flag.
        LoadPass(added);
    }

private:
    std::vector<PictureDownloadItem> m_items;
    std::shared_ptr<VirtualBuffer> m_buffer;
    bool m_failed;
};

// ---- the pictures -------------------------------------------------------------------

ArticlePictures::ArticlePictures(Article& article)
    : m_ownHost(std::make_unique<ArticleHost>(article)), m_host(*m_ownHost)
{
    GetDecoders();
}

// The caller keeps ownership of the host, which must outlive this object.
ArticlePictures::ArticlePictures(PictureHost& host) : m_host(host) { GetDecoders(); }

ArticlePictures::~ArticlePictures()
{
    // A page still shown must not reach a document that is gone.
    PageRegistry::Get().ForgetPictures(this);
}

// The bound for GetSectionImage, which also receives the indices that GetUrlImage finds with
// FindTailByName.
int32_t ArticlePictures::PartTotal()
{
    CritSectLock lock(m_host.GetMessageLock());
    return m_host.GetLockedMessage().GetParts().GetTotal();
}

int32_t ArticlePictures::GetPartCount()
{
    CritSectLock lock(m_host.GetMessageLock());
    return m_host.GetLockedMessage().GetParts().GetCount();
}

// Hands out a copy made under the lock, so the caller can use it after the list has changed. With
// an index out of range part is left as it was.
bool ArticlePictures::GetPart(int32_t index, Attachment& part)
{
    CritSectLock lock(m_host.GetMessageLock());
    const AttachmentList& parts = m_host.GetLockedMessage().GetParts();
    if (index < 0 || index >= parts.GetTotal())
        return false;
    part = parts.GetAtConst(index);
    return true;
}

int32_t ArticlePictures::GetSectionImage(bool queue, int32_t index, wxImage& image, int32_t& size)
{
    // The message lock is taken and released again before the table lock. ScanContentIds takes the
    // table lock inside the message lock, so nesting them the other way round here could deadlock.
    if (index < 0 || index >= PartTotal())
        return PICTURE_MISSING;
    {
        CritSectLock lock(m_tableLock);
        Entry& entry = m_table[index];
        if (entry.state == PICTURE_READY) {
            image = entry.image;
            size = entry.size;
            return PICTURE_READY;
        }
        if (entry.state != PICTURE_NOT_ASKED)
            return entry.state;
        // Marked in the same locked step that found it not asked for, so two requests for one part
        // lead to one load.
        entry.state = PICTURE_PENDING;
    }
    // Queued parts wait for StartPendingLoads and share one worker; otherwise a worker starts now
    // for this part alone. If that start fails, StartLoads resets the entry, but this call still
    // answers PICTURE_PENDING.
    if (queue)
        m_pending.insert(index);
    else
        StartLoads({index});
    return PICTURE_PENDING;
}

int32_t ArticlePictures::GetCidImage(const std::string& contentId, wxImage& image)
{
    switch (GetCidState()) {
    case SCAN_DONE:
        break;
    case SCAN_RUNNING:
        return PICTURE_PENDING;
    default: {
        // Set before the start: a quick worker may set SCAN_DONE before StartThread returns, and a
        // later write of SCAN_RUNNING would cover it up.
        SetCidState(SCAN_RUNNING);
        if (!StartThread(new InitCIDsThread(*this)))
            SetCidState(SCAN_NONE);
        return PICTURE_PENDING;
    }
    }
    int32_t index = -1;
    {
        CritSectLock lock(m_tableLock);
        // Entries made by GetSectionImage may have no content id, so empty ones are passed over.
        // If two parts share an id, the first in the table wins.
        for (const auto& [part, entry] : m_table)
            if (!entry.contentId.empty() && entry.contentId == contentId) {
                index = part;
                break;
            }
    }
    if (index < 0)
        return PICTURE_MISSING;
    int32_t size = 0;
    return GetSectionImage(true, index, image, size);
}

int32_t ArticlePictures::GetUrlImage(const std::string& url, wxImage& image)
{
    int32_t index;
    {
        CritSectLock lock(m_host.GetMessageLock());
        index = m_host.GetLockedMessage().GetParts().FindTailByName(url);
    }
    if (index < 0) {
        // Remembered for StartPendingLoads. The download stores the part under its URL, so the
        // same call finds it when the page is laid out again.
        m_urls.insert(url);
        return PICTURE_MISSING;
    }
    int32_t size = 0;
    return GetSectionImage(true, index, image, size);
}

// Forgets only what the last page asked for. The table and the scan states stay, so pictures
// already decoded are answered at once.
void ArticlePictures::ResetPage()
{
    m_urls.clear();
    m_pending.clear();
}

bool ArticlePictures::ShouldDownload()
{
    if (GetUrlImageState() == SCAN_DONE)
        return false;
    if (GetParamBool(PRM_Online_DownloadImagesWhenOnline) && !IsOnline())
        return false;
    const int mode = m_host.GetHtmlImageMode();
    if (mode == 1)
        return true;
    if (mode != 2 && mode != 3)
        return false;
    int32_t senderClass = 0;
    const bool known = m_host.ClassifyPictureSender(senderClass);
    // Mode 2 needs a known sender; mode 3 also accepts an unknown one whose class is not 0. With
    // known false and class 5, mode 3 downloads and mode 2 does not.
    return known || (mode == 3 && senderClass != 0);
}

void ArticlePictures::StartPendingLoads(bool force)
{
    // The set stays: a page laid out again asks for the same parts, whose entries are
    // no longer 0, so nothing loads twice. The next page's formatting empties it.
    if (!m_pending.empty())
        StartLoads(m_pending);
    // One download at a time: URLs gathered meanwhile stay in m_urls.
    if (m_urls.empty() || GetUrlImageState() == SCAN_RUNNING)
        return;
    // force skips every test in ShouldDownload, including the one for a download already done, so
    // a forced call can fetch again.
    if (!force && !ShouldDownload())
        return;
    SetUrlState(SCAN_RUNNING);
    m_failed.store(false);
    m_taskId.store(GetImagesTask::Start(m_host.GetPictureListKey(), uint32_t(m_host.GetPictureListViewId()), m_urls));
}

bool ArticlePictures::CanDownloadImages() const { return !m_urls.empty() && GetUrlImageState() != SCAN_RUNNING; }

bool ArticlePictures::HasUrlImages() const { return !m_urls.empty(); }

int32_t ArticlePictures::GetUrlImageState() const
{
    CritSectLock lock(m_stateLock);
    return m_urlState;
}

int32_t ArticlePictures::GetCidState() const
{
    CritSectLock lock(m_stateLock);
    return m_cidState;
}

bool ArticlePictures::GetFailedFlag() const { return m_failed.load(); }

void ArticlePictures::SetUrlState(int32_t state)
{
    CritSectLock lock(m_stateLock);
    m_urlState = state;
}

void ArticlePictures::SetCidState(int32_t state)
{
    CritSectLock lock(m_stateLock);
    m_cidState = state;
}

void ArticlePictures::ClearTable()
{
    // The flag goes up before the table is emptied. OnImageData tests it again under the same
    // lock, so a late worker either stores before the clear or sees the flag and stores nothing.
    SetClosing();
    CritSectLock lock(m_tableLock);
    m_table.clear();
}

void ArticlePictures::Close()
{
    // Read and cleared in one step, because a SaveImagesThread may be clearing the same id on its
    // own thread.
    const uint32_t task = m_taskId.exchange(0);
    if (task != 0)
        GetImagesTask::CancelById(task);
    SetClosing();
}

void ArticlePictures::OnImagesArrived(intptr_t data)
{
    if (data == 0)
        return;
    const auto* message = reinterpret_cast<const ProcessImagesTaskMsg*>(data);
    // The notice may belong to another article's view; its results must not be stored here.
    if (int64_t(message->GetMessageNumber()) != int64_t(m_host.GetPictureListViewId()))
        return;
    std::vector<PictureDownloadItem> items;
    for (const ImageResult& result : message->GetResults()) {
        PictureDownloadItem item;
        item.url = result.url;
        item.contentType = result.contentType;
        // Only pictures are kept; whatever else the server sent is skipped, so the
        // following pictures are still read at their offsets.
        const int64_t bytes = result.size < 0 ? -result.size : result.size;
        const bool picture = result.size > 0 && result.contentType.compare(0, 6, "image/") == 0;
        // The sign tells StoreDownload's append whether to keep or skip the bytes. Sizes 100
        // (picture), 50 (text) and 200 (picture) become 100, -50 and 200, so the last one is read
        // at offset 150.
        item.size = picture ? bytes : -bytes;
        items.push_back(std::move(item));
    }
    auto* thread = new SaveImagesThread(*this, std::move(items), message->GetBuffer(), message->IsCancelled());
    if (!StartThread(thread)) {
        // Nothing was stored: a new download may be asked for.
        m_taskId.store(0);
        SetUrlState(SCAN_NONE);
    }
}

// Expects entries already marked as pending by GetSectionImage; a failed start takes that mark
// back. Entries that have reached another state are left alone.
void ArticlePictures::StartLoads(const std::set<int32_t>& indices)
{
    if (indices.empty())
        return;
    if (StartThread(new LoadImagesThread(*this, indices)))
        return;
    // Not started: the parts may be asked for again.
    CritSectLock lock(m_tableLock);
    for (int32_t index : indices) {
        auto it = m_table.find(index);
        if (it != m_table.end() && it->second.state == PICTURE_PENDING)
            it->second.state = PICTURE_NOT_ASKED;
    }
}

// Takes ownership either way: a started thread deletes itself in OnDocChange, a failed one is
// deleted here. The caller must not touch the pointer afterwards.
bool ArticlePictures::StartThread(ArticleThread* thread)
{
    if (thread->Start())
        return true;
    delete thread;
    return false;
}

// ---- worker runs ----------------------------------------------------------------------

void ArticlePictures::ScanContentIds(std::vector<int32_t>& found, bool& stored)
{
    CritSectLock lock(m_host.GetMessageLock());
    Message& message = m_host.GetLockedMessage();
    stored = message.IsStored();
    if (!stored)
        return;
    AttachmentList& parts = message.GetParts();
    // Part 0 is not scanned. The closing flag is tested for each part because the message lock is
    // held for the whole scan.
    for (int32_t i = 1; i < parts.GetCount() && !IsClosing(); ++i) {
        std::string id = parts.GetContentId(message.GetStore(), i);
        if (id.empty())
            continue;
        // Held for one entry at a time, so a page looking up pictures waits only briefly.
        CritSectLock table(m_tableLock);
        m_table[i].contentId = std::move(id);
        found.push_back(i);
    }
}

void ArticlePictures::LoadParts(const std::vector<int32_t>& indices)
{
    // One part at a time under the message lock, so the UI thread never waits for more
    // than one part's read; the decoding runs outside it.
    for (int32_t index : indices) {
        if (IsClosing())
            return;
        if (index < 0)
            continue;
        PartBytes part;
        {
            CritSectLock lock(m_host.GetMessageLock());
            Message& message = m_host.GetLockedMessage();
            if (!message.IsStored())
                return;
            uint32_t locale = message.GetLocaleId();
            message.GetParts().LoadImageParts(message.GetStore(), locale, part, {index}, nullptr);
        }
        if (!part.handed) {
            OnImageData(index, nullptr, 0);
            continue;
        }
        std::istringstream in(std::move(part.bytes));
        OnImageData(index, part.readable ? &in : nullptr, part.readable ? int64_t(in.str().size()) : 0);
    }
}

void ArticlePictures::OnImageData(int32_t index, std::istream* stream, int64_t size)
{
    if (IsClosing())
        return;
    int32_t state = PICTURE_MISSING;
    wxImage image;
    // No data means missing; data that cannot be decoded means not a picture. Decoding happens
    // before the table lock is taken, so the UI thread does not wait for it.
    if (stream && size > 0) {
        std::string data(std::istreambuf_iterator<char>(*stream), {});
        state = Decode(data, image) ? PICTURE_READY : PICTURE_NOT_PICTURE;
    }
    // Declared after image, so the lock would be released before image is destroyed. That is why
    // image is emptied by hand at the end: wxImage's reference count is not atomic, and the
    // worker's reference must go while the lock is held.
    CritSectLock lock(m_tableLock);
    // The row may have gone while the picture was decoded: its table is empty now.
    if (IsClosing())
        return;
    Entry& entry = m_table[index];
    entry.state = state;
    if (state == PICTURE_READY) {
        entry.image = image;
        entry.size = int32_t(std::min<int64_t>(size, INT32_MAX));
    }
    // The table's copy is the only reference from here on.
    image = wxImage();
}

void ArticlePictures::StoreDownload(const std::vector<PictureDownloadItem>& items, std::istream& input,
                                    std::vector<int32_t>& added, bool& stored)
{
    // Items of size 0 take no bytes in the stream and can be dropped without moving the others.
    // Negative ones must stay in the list, since they stand for bytes to pass over.
    std::vector<AttachmentList::TailBlob> blobs;
    for (const PictureDownloadItem& item : items)
        if (item.size != 0)
            blobs.push_back({item.url, item.contentType, item.size});
    CritSectLock lock(m_host.GetMessageLock());
    Message& message = m_host.GetLockedMessage();
    stored = message.IsStored();
    // When closing, stored is still true although nothing was added, so the caller has to test
    // IsClosing itself.
    if (!stored || IsClosing())
        return;
    // Keyed by the index of each new part; only the keys are used, as the list for the load pass
    // that follows.
    std::map<int32_t, size_t> map;
    message.GetParts().AppendTailParts(message.GetStore(), blobs, input, &map, &m_closing);
    for (const auto& [index, blob] : map)
        added.push_back(index);
}
