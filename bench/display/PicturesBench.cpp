// The pictures of a displayed message (run under xvfb-run): ten 12-megapixel JPEG parts
// of a stored mail loaded and decoded by the worker threads until the views hear that
// they are ready, and a repaint of ten thumbnail boxes once their scaled copies exist.
// Beside the first, the floor: the same ten JPEGs decoded by wxImage in a plain loop.
#include "content/Base64.h"
#include "content/BodyStreams.h"
#include "content/Message.h"
#include "display/article/ArticlePictures.h"
#include "display/article/AttachmentIconBox.h"
#include "sessions/BodyLineProcessor.h"
#include "store/BlkFile.h"
#include "store/Document.h"
#include "store/StoreStream.h"
#include "tasks/TaskMgr.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/mstream.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

// The display benchmarks share one wx application (BigEditBench.cpp).
namespace bigeditbench {
bool StartGui();
}

namespace picturesbench {

using bigeditbench::StartGui;

constexpr uint32_t kBenchDocKind = 0x7E570101;

// A photograph-like 4000 x 3000 JPEG: a gradient with noise, so that it neither
// compresses to nothing nor decodes faster than a real one.
std::string PhotoJpeg(unsigned seed)
{
    wxImage image(4000, 3000);
    unsigned char* data = image.GetData();
    std::mt19937 random(seed);
    for (int y = 0; y < 3000; ++y)
        for (int x = 0; x < 4000; ++x) {
            unsigned char* p = data + 3 * (size_t(y) * 4000 + size_t(x));
            // The seed is fixed for each picture, so every run gets the same pixels. One noise
            // value, 0 to 23, goes into all three channels. Each gradient tops out at 249, so a
            // sum can reach 272, which the mask wraps to 16.
            const int noise = int(random() % 24);
            p[0] = static_cast<unsigned char>((x / 16 + noise) & 0xFF);
            p[1] = static_cast<unsigned char>((y / 12 + noise) & 0xFF);
            p[2] = static_cast<unsigned char>(((x + y) / 28 + noise) & 0xFF);
        }
    // SaveFile needs a registered JPEG handler, and so does LoadFile in TenPhotosPlainLoadFile,
    // which gets here through StoredMail. The look-up keeps later pictures from adding a second
    // one.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_JPEG);
    std::string bytes(size_t(out.GetLength()), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Builds a multipart mail of one text part and the given number of JPEG parts. Each picture's raw
// bytes are also appended to jpegs, so the plain decoding loop works on the same data as the
// stored mail.
std::string Mail(int pictures, std::vector<std::string>& jpegs)
{
    std::string mail = "From: a@example.com\r\nSubject: photos\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                       "--B\r\nContent-Type: text/plain\r\n\r\nPhotos.\r\n";
    for (int i = 0; i < pictures; ++i) {
        const std::string jpeg = PhotoJpeg(unsigned(i));
        jpegs.push_back(jpeg);
        mail += "--B\r\nContent-Type: image/jpeg; name=\"p" + std::to_string(i) +
                ".jpg\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        const std::string encoded = EncodeBase64(jpeg.data(), jpeg.size());
        // MIME allows at most 76 characters on an encoded line, which carry 57 bytes. substr
        // shortens the last piece by itself.
        for (size_t at = 0; at < encoded.size(); at += 76)
            mail += encoded.substr(at, 76) + "\r\n";
    }
    return mail + "--B--\r\n";
}

// Document and picture host in one: it hands its own message, lock and key to ArticlePictures and
// gives fixed answers to the other questions.
class BenchDoc : public Document, public PictureHost {
public:
    BenchDoc() : pictures(*this) {}
    ~BenchDoc() override { pictures.Close(); }
    DocKey GetPictureDocKey() const override { return GetKey(); }
    FCriticalSection& GetMessageLock() override { return lock; }
    Message& GetLockedMessage() override { return *message; }
    int32_t GetPictureRow() const override { return 0; }
    DocKey GetPictureListKey() const override { return DocKey(); }
    int32_t GetPictureListViewId() const override { return 0; }
    int GetHtmlImageMode() override { return 0; }
    bool ClassifyPictureSender(int32_t& senderClass) override
    {
        senderClass = 0;
        return false;
    }
    int LaunchSection(int32_t, bool) override { return 1; }

    // Members are built in this order and destroyed in reverse, so the lock and the message must
    // stay above pictures, which reaches them through the host. The destructor closes pictures
    // while both still exist.
    FCriticalSection lock;
    std::unique_ptr<Message> message = std::make_unique<Message>();
    ArticlePictures pictures;
};

// Makes a BenchDoc for a key of kind kBenchDocKind. The benchmarks create a view with such a key
// and take the document from it, and their dynamic_cast relies on getting this type.
class BenchIndexEntry : public DocIndexEntry {
public:
    BenchIndexEntry() : DocIndexEntry(kBenchDocKind) {}
    Document* CreateDocument(const DocKey&) override { return new BenchDoc; }
};
BenchIndexEntry g_benchIndexEntry;

class CountingView : public View {
public:
    explicit CountingView(const DocKey& key) : View(key) {}
    void OnDocChange(int32_t hint, int32_t value, intptr_t) override
    {
        // Adds 1 only when hint and value both match, so other changes to the document do not end
        // a wait in Pump.
        notices += hint == kPicturesNoticeHint && value == kPicturesNoticeValue;
    }
    int notices = 0;
};

// The stored mail, once per run.
struct Stored {
    std::string path;
    std::unique_ptr<BlkFile> file;
    uint32_t stream = 0;
    std::vector<int32_t> pictures;
    std::vector<std::string> jpegs;  // the same pictures as plain files' bytes
};

Stored& StoredMail()
{
    // Built by the first call and kept until the program ends. The callers fetch it before their
    // timed loops, so encoding and storing the pictures stay out of the figures.
    static Stored stored = [] {
        Stored s;
        InstallBodyLineParser();
        // mkdtemp replaces the X's in place, so the template must be a writable array.
        char dir[] = "/tmp/pelbo-picturesbench-XXXXXX";
        s.path = mkdtemp(dir);
        s.file = std::make_unique<BlkFile>(s.path + "/MSGS.DAT", 4096, true);
        const std::string bytes = "1\n" + Mail(10, s.jpegs);
        StoreWriter writer;
        writer.Open(s.file.get());
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.CommitAndSync();
        s.stream = writer.GetFirstBlock();
        Message message(nullptr, s.file.get(), true, false, s.stream, 0, false);
        for (int32_t i = 0; i < message.GetParts().GetCount(); ++i)
            if (message.GetParts().GetAtConst(i).contentType == "image/jpeg")
                s.pictures.push_back(i);
        return s;
    }();
    return stored;
}

// Runs the UI thread's events until done; false when a minute passes first.
bool Pump(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The condition is tested before the clock, so one already met returns true at once. Pending
    // events have to run here for the notice to arrive while this thread waits. The sleep can add
    // about a millisecond to a measured wait.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(1);
    }
    return true;
}

// From the page's request to the views' notice that every picture is ready.
void TenPhotosDecodeOffTheUiThread(benchmark::State& state)
{
    if (!StartGui()) {
        state.SkipWithError("no display");
        return;
    }
    Stored& stored = StoredMail();
    TaskMgr::Get()->SetUiTarget(wxTheApp);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<CountingView>(DocKey(kBenchDocKind, 1));
        auto* doc = dynamic_cast<BenchDoc*>(view->GetDocument());
        // Replaces the empty message a BenchDoc starts with; it must be in place before the first
        // GetSectionImage.
        doc->message = std::make_unique<Message>(nullptr, stored.file.get(), true, false, stored.stream, 0, false);
        wxImage image;
        int32_t size = 0;
        state.ResumeTiming();
        for (int32_t index : stored.pictures)
            doc->pictures.GetSectionImage(true, index, image, size);
        doc->pictures.StartPendingLoads(false);
        const bool heard = Pump([&] { return view->notices > 0; });
        state.PauseTiming();
        // One notice ends the wait, so every picture is asked for again, outside the timing, and
        // must be ready at full size. A partial load is then reported as an error and not as a
        // fast run.
        bool ready = heard && stored.pictures.size() == 10;
        for (int32_t index : stored.pictures)
            ready = ready && doc->pictures.GetSectionImage(true, index, image, size) == PICTURE_READY &&
                    image.GetWidth() == 4000 && image.GetHeight() == 3000;
        view.reset();
        // The timer must be running again before the next round's PauseTiming.
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("the ten pictures did not load");
            break;
        }
    }
}
// Real time, because the decoding happens on worker threads while this one mostly sleeps, and its
// own CPU time would miss that work.
BENCHMARK(TenPhotosDecodeOffTheUiThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: the same ten JPEGs decoded one after another by wxImage on this thread.
void TenPhotosPlainLoadFile(benchmark::State& state)
{
    Stored& stored = StoredMail();
    for (auto _ : state) {
        for (const std::string& jpeg : stored.jpegs) {
            wxMemoryInputStream in(jpeg.data(), jpeg.size());
            wxImage image;
            if (!image.LoadFile(in, wxBITMAP_TYPE_JPEG) || image.GetWidth() != 4000) {
                state.SkipWithError("a picture did not decode");
                return;
            }
            benchmark::DoNotOptimize(image.GetData());
        }
    }
}
BENCHMARK(TenPhotosPlainLoadFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Ten thumbnail boxes painted again (their scaled copies made by the first paint).
void RepaintTenThumbnails(benchmark::State& state)
{
    if (!StartGui()) {
        state.SkipWithError("no display");
        return;
    }
    Stored& stored = StoredMail();
    TaskMgr::Get()->SetUiTarget(wxTheApp);
    // Key 2 keeps this document apart from the one under key 1 in the decoding benchmark.
    auto view = std::make_unique<CountingView>(DocKey(kBenchDocKind, 2));
    auto* doc = dynamic_cast<BenchDoc*>(view->GetDocument());
    doc->message = std::make_unique<Message>(nullptr, stored.file.get(), true, false, stored.stream, 0, false);
    wxImage image;
    int32_t size = 0;
    for (int32_t index : stored.pictures)
        doc->pictures.GetSectionImage(true, index, image, size);
    doc->pictures.StartPendingLoads(false);
    if (!Pump([&] { return view->notices > 0; })) {
        state.SkipWithError("the pictures did not load");
        return;
    }

    wxBitmap canvas(1200, 2000);
    wxMemoryDC dc(canvas);
    std::vector<std::unique_ptr<AttachmentIconBox>> boxes;
    for (int32_t index : stored.pictures) {
        boxes.push_back(std::make_unique<AttachmentIconBox>(&doc->pictures, index));
        boxes.back()->Measure(dc, true);
        boxes.back()->Layout(wxSize(300, 300));
        boxes.back()->Paint(dc, 0, 0);
    }
    // Ten framed thumbnails, each scaled once; the repaints must not scale again.
    auto thumbnails = [&] {
        for (auto& box : boxes)
            if (!box->IsThumbnail() || !box->HasPicture() || box->GetScaleCount() != 1)
                return false;
        // Without the size test an empty list would pass, as the loop would have no box to reject.
        // The check runs before and after the timed loop; a scale count above 1 afterwards means
        // that a repaint scaled again.
        return boxes.size() == 10;
    };
    if (!thumbnails()) {
        state.SkipWithError("the boxes are not ten scaled thumbnails");
        return;
    }
    for (auto _ : state) {
        int y = 0;
        for (auto& box : boxes) {
            // y runs on over all the boxes and is folded into columns 300 wide and 2000 high: at y
            // = 2300 the box is painted at x = 300, y = 300.
            box->Paint(dc, (y / 2000) * 300, y % 2000);
            y += box->GetBoxSize().y;
        }
    }
    if (!thumbnails())
        state.SkipWithError("a repaint scaled a picture again");
    dc.SelectObject(wxNullBitmap);
    // The boxes hold a pointer to the document's pictures, so they go before the view. An early
    // return keeps that order, since locals are destroyed in reverse of their declaration.
    boxes.clear();
    view.reset();
}
BENCHMARK(RepaintTenThumbnails)->Unit(benchmark::kMillisecond);

} // namespace picturesbench
