// The pictures of one displayed message: parts of the message addressed by their index,
// parts addressed by their content id ("cid:" sources) and pictures on the web ("http:",
// "https:"), downloaded and then kept in the stored message as tail parts.
//
// The HTML view asks while it lays its page out; every question is answered at once
// from the image table, and what is not ready starts work on a short-lived thread. When
// a loading pass ends, the document's views hear (0, 8, row) on the UI thread and lay
// the page out again, this time finding the pictures ready.
//
// Threads and locks. Each worker is an ArticleThread: a view of the message document,
// so the document outlives it, started on the UI thread and joined and deleted there
// when its completion notice (hint 6 to its own view) arrives. Workers touch the
// Message only under the owner's message lock, for one part at a time when reading, so
// the UI thread never waits long for it; they decode pictures outside it. The image
// table has its own lock, the two states share the state lock; lock order: message
// lock, then the table lock. A decoded wxImage (whose reference count is not atomic)
// goes into the table under its lock and the worker drops its own reference there;
// the UI thread copies pictures out under the same lock. Workers poll `closing`
// between parts.
#pragma once

#include "base/CritSect.h"
#include "store/Document.h"

#include <wx/image.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

class Article;
class Attachment;
class Message;

// The states of an image entry.
enum PictureState : int32_t {
    PICTURE_NOT_ASKED = 0,
    PICTURE_PENDING = 1,
    PICTURE_READY = 2,
    PICTURE_MISSING = 3,      // no such part, unreadable, or a URL not in the message
    PICTURE_NOT_PICTURE = 4,  // the data is no picture the decoders read
};

// Content-id scan: 0 not scanned, 1 scanning, 2 scanned. Web pictures: 0 nothing
// downloaded, 1 a download runs, 2 downloaded.
enum PictureScanState : int32_t { SCAN_NONE = 0, SCAN_RUNNING = 1, SCAN_DONE = 2 };

// The list hint whose value 8 tells the views that pictures became available.
inline constexpr int32_t kPicturesNoticeHint = 0;
inline constexpr int32_t kPicturesNoticeValue = 8;

// What the pictures need of the message document that owns them.
class PictureHost {
public:
    virtual ~PictureHost() = default;
    // The document's key: the workers attach to it and its views hear the notices.
    virtual DocKey GetPictureDocKey() const = 0;
    // The lock that guards the Message against its replacement (any thread).
    virtual FCriticalSection& GetMessageLock() = 0;
    // The message; the caller holds the message lock (any thread).
    virtual Message& GetLockedMessage() = 0;
    // The message's row (the value of the notice's data).
    virtual int32_t GetPictureRow() const = 0;
    // The folder list's key and the document's own view id on it: a download's result
    // reaches the list's views under that key, addressed by that number.
    virtual DocKey GetPictureListKey() const = 0;
    virtual int32_t GetPictureListViewId() const = 0;
    // The folder's HTML image mode for this message (the e-mail or the Usenet one).
    virtual int GetHtmlImageMode() = 0;
    // Whether the address book knows the sender; the sender class (0 unknown).
    virtual bool ClassifyPictureSender(int32_t& senderClass) = 0;
    // Opens the attachment of one section; Shift asks to retrieve the body first.
    virtual int LaunchSection(int32_t section, bool retrieve) = 0;
};

// How picture threads start; std::thread unless a test puts in one that fails.
using PictureThreadStarter = std::function<std::thread(std::function<void()>)>;
PictureThreadStarter SetPictureThreadStarter(PictureThreadStarter starter);

// Whether the part is a picture the program decodes (PNG, JPEG, GIF, TIFF, BMP), by
// its content type or name.
bool IsShowablePicture(const Attachment& part);

// The largest picture decoded, in pixels. The decoders allocate a whole picture from
// the size its header states, so a file of a few kilobytes could ask for gigabytes.
inline constexpr uint64_t kMaxPicturePixels = 100000000;
// The size a picture's header states: PNG, JPEG, TIFF (its first page), BMP, and GIF
// (the largest width and height of its screen and its frames). False for other data
// and for a header cut short.
bool ReadPictureSize(const std::string& data, uint32_t& width, uint32_t& height);

// One item of a finished download: a picture of `size` bytes of the buffer, or, with a
// negative size, bytes to skip.
struct PictureDownloadItem {
    std::string url;
    std::string contentType;
    int64_t size = 0;
};

class ArticlePictures;

// A worker thread of the pictures: a view of the document while it runs.
class ArticleThread : public View {
public:
    explicit ArticleThread(ArticlePictures& pictures);
    ~ArticleThread() override;

    // Code 6 (its completion notice): joins the thread, tells the document's views
    // when a loading pass ran, and deletes this object. Others go to the base.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;
    // Starts the thread; false (and nothing runs) when it cannot be started.
    bool Start();

protected:
    virtual void Run() = 0;
    // Loads the parts and records that a pass ran (the views are told afterwards).
    void LoadPass(const std::vector<int32_t>& indices);

    ArticlePictures& m_pictures;

private:
    void Main();

    std::thread m_thread;
    DocKey m_key;  // identity words of the document: they stay when the row moves
    int32_t m_viewId;
    bool m_passRan = false;  // written by the worker, read after the join
};

class ArticlePictures {
public:
    // The pictures of the message document.
    explicit ArticlePictures(Article& article);
    // Over another host (the tests' documents).
    explicit ArticlePictures(PictureHost& host);
    ~ArticlePictures();
    ArticlePictures(const ArticlePictures&) = delete;
    ArticlePictures& operator=(const ArticlePictures&) = delete;

    PictureHost& GetHost() { return m_host; }
    // The message's counted parts (downloaded ones not included), and a copy of one
    // part's record (false when there is none); both take the message lock.
    int32_t GetPartCount();
    bool GetPart(int32_t index, Attachment& part);

    // ---- the questions of the HTML view (UI thread); the answer is a PictureState
    // A part by index; queue: the load waits for StartPendingLoads, else starts now.
    // The picture and its byte count are copied out when ready.
    int32_t GetSectionImage(bool queue, int32_t index, wxImage& image, int32_t& size);
    // A part by content id (case-sensitive, without angle brackets).
    int32_t GetCidImage(const std::string& contentId, wxImage& image);
    // A downloaded picture by URL; a URL not in the message joins the URL set.
    int32_t GetUrlImage(const std::string& url, wxImage& image);
    // After a page was laid out: loads what it asked for and downloads its web
    // pictures as the folder's policy allows (force: whatever the policy says).
    void StartPendingLoads(bool force);
    // A new page of the message: only its own pictures are listed.
    void ResetPage();

    bool CanDownloadImages() const;
    bool HasUrlImages() const;
    int32_t GetUrlImageState() const;
    int32_t GetCidState() const;
    bool GetFailedFlag() const;
    std::set<std::string> GetUrlSet() const { return m_urls; }
    std::set<int32_t> GetPendingLoads() const { return m_pending; }
    uint32_t GetImageTaskId() const { return m_taskId.load(); }

    // ---- the document's side (UI thread)
    // The row is gone or the document ends: workers stop between parts.
    void SetClosing() { m_closing.store(true); }
    bool IsClosing() const { return m_closing.load(); }
    // The row was deleted (under the message lock): closing, and every entry goes.
    void ClearTable();
    // The document ends: cancels the running download and sets closing.
    void Close();
    void Shutdown() { Close(); }
    // The list's hint 6: a download has ended; data is its ProcessImagesTaskMsg. Only
    // the one addressed to this document's list view is taken.
    void OnImagesArrived(intptr_t data);

    // ---- the workers' side
    // One part's data (no stream and size 0: it could not be read): decoded into the
    // part's entry unless closing.
    void OnImageData(int32_t index, std::istream* stream, int64_t size);

private:
    friend class ArticleThread;
    friend class InitCIDsThread;
    friend class LoadImagesThread;
    friend class SaveImagesThread;

    struct Entry {
        int32_t state = PICTURE_NOT_ASKED;
        wxImage image;
        int32_t size = 0;
        std::string contentId;
    };

    // Starts the thread, or deletes it and puts back what it was to do.
    void StartLoads(const std::set<int32_t>& indices);
    bool StartThread(ArticleThread* thread);
    // The message's parts, downloaded ones included (message lock taken).
    int32_t PartTotal();
    bool ShouldDownload();
    void SetUrlState(int32_t state);
    void SetCidState(int32_t state);

    // Worker runs.
    void ScanContentIds(std::vector<int32_t>& found, bool& stored);
    void LoadParts(const std::vector<int32_t>& indices);
    void StoreDownload(const std::vector<PictureDownloadItem>& items, std::istream& input,
                       std::vector<int32_t>& added, bool& stored);

    std::unique_ptr<PictureHost> m_ownHost;  // the adapter over an Article
    PictureHost& m_host;

    mutable FCriticalSection m_tableLock;
    std::map<int32_t, Entry> m_table;

    mutable FCriticalSection m_stateLock;
    int32_t m_cidState = SCAN_NONE;
    int32_t m_urlState = SCAN_NONE;

    std::atomic<uint32_t> m_taskId{0};  // the running download
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_closing{false};

    // UI thread only.
    std::set<std::string> m_urls;
    std::set<int32_t> m_pending;
};

