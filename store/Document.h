// The document/view framework. Every shared, observable data set of the program is a
// Document, named by a DocKey; windows and workers that follow it are Views attached
// to it. A per-kind factory (DocIndexEntry) creates the document of a key on the first
// attach, and the framework destroys it when the last view has left and the last
// broadcast on it has ended.
//
// Threads: views are attached, detached and destroyed on the UI thread only, and
// broadcasts run there too; another thread reaches the views of a document only by
// posting a DocViewTaskMsg, which runs Document::NotifyByKey on the UI thread. The
// framework's locks keep its lists consistent; no view is ever called under them.
// Lock order: a kind's index lock before any document lock of that kind.
#pragma once

#include "base/CritSect.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// Document kinds (word 0 of a key).
enum DocKind : uint32_t {
    DK_ArticleList = 20363,
    DK_Article = 20364,
    DK_OutBox = 20366,
    DK_AdrsBook = 20367,
    DK_MsgFilters = 20368,
    DK_GroupDir = 20435,
    DK_TaskMgr = 20436,
    DK_ErrorLog = 20456,
    DK_TaskLog = 20457,
    DK_DeskTable = 20464,
    DK_FolderMgr = 20492,
};

// Seven 32-bit words: the kind, three words of identity within the kind, and three
// words of data for the document's creation that are not part of its identity (a
// number or a per-process token, never a pointer).
class DocKey {
public:
    static constexpr size_t kWords = 7;

    DocKey() { Clear(); }
    explicit DocKey(uint32_t kind, uint32_t w1 = 0, uint32_t w2 = 0, uint32_t w3 = 0, uint32_t w4 = 0, uint32_t w5 = 0,
                    uint32_t w6 = 0)
        : m_words{kind, w1, w2, w3, w4, w5, w6}
    {
    }

    // Words 0 to 3 only.
    bool operator==(const DocKey& other) const;
    // No document: words 0 to 3 are zero.
    bool IsEmpty() const;
    void Clear();

    uint32_t GetKind() const { return m_words[0]; }
    uint32_t operator[](size_t i) const { return m_words[i]; }
    uint32_t& operator[](size_t i) { return m_words[i]; }

private:
    uint32_t m_words[kWords];
};

class Document;

class View {
public:
    // A new id and no document.
    View();
    // A new id, attached to the document of the key.
    explicit View(const DocKey& key);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // A change of the document; the meaning of the hint, value and data is the
    // document kind's.
    virtual void OnDocChange(int32_t hint, int32_t value, intptr_t data);

    // Moves the view to the document of the key (created when none is open) and
    // returns it. Raises an internal error for a kind that has no index entry.
    Document* Attach(const DocKey& key);
    Document* GetDocument() const { return m_doc; }
    // The document's key, or a cleared key without a document.
    DocKey GetDocKey() const;
    // Positive for ordinary views, unique in the process; -1 for the temporary views
    // that deliver a notice to one view, which broadcasts never call.
    int32_t GetId() const { return m_id; }

protected:
    // List heads (0) and temporary notifiers (-1).
    struct FixedId {
        int32_t id;
    };
    explicit View(FixedId id) : m_id(id.id) {}

private:
    friend class Document;
    // Leaves the document (which is destroyed when nobody else holds it).
    void Detach();

    int32_t m_id;
    Document* m_doc = nullptr;
    View* m_prev = this;
    View* m_next = this;
};

class DocIndexEntry;

class Document {
public:
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    DocKey GetKey() const;
    // Replaces the whole key; the document keeps its views.
    void SetKey(const DocKey& key);

    // Calls every global view, then every attached view, with the change. A view may
    // attach, detach or broadcast from inside its call: a view detached meanwhile is
    // not called, one attached meanwhile is called by later broadcasts only. An
    // exception from a view ends the broadcast and passes on.
    void UpdateAllViews(int32_t hint, int32_t value, intptr_t data);
    // View id 0: a broadcast, true. Otherwise calls the attached view with that id;
    // false when there is none.
    bool NotifyView(int32_t viewId, int32_t hint, int32_t value, intptr_t data);
    // NotifyView on the document of the key, which is created for the call when none
    // is open (and destroyed again when nobody else holds it). False for a kind that
    // has no index entry.
    static bool NotifyByKey(const DocKey& key, int32_t viewId, int32_t hint, int32_t value, intptr_t data);

protected:
    // Documents are created only by their kind's DocIndexEntry::CreateDocument.
    Document();

private:
    friend class View;
    friend class DocIndexEntry;

    // A broadcast in progress: the view it calls next. Cursors of nested broadcasts
    // form a stack through their outer links.
    struct Cursor {
        Cursor* outer;
        View* next;
    };
    void EndBroadcast(Cursor* cursor);
    // Takes the document out of its kind's list when nobody holds it; the caller
    // holds both locks and destroys it after leaving the document lock.
    bool DropUse();

    DocKey m_key;
    mutable FCriticalSection m_lock;
    FCriticalSection* m_indexLock = nullptr;
    Document* m_prev = this;
    Document* m_next = this;
    View m_views{View::FixedId{0}};  // the head of the circular view list
    int32_t m_useCount = 0;          // attached views and broadcasts in progress
    Cursor* m_cursors = nullptr;
};

// Sees every change of every document. Global views are created and destroyed on the
// UI thread while no broadcast runs (start-up and shut-down).
class GlobalView {
public:
    GlobalView();
    virtual ~GlobalView();
    GlobalView(const GlobalView&) = delete;
    GlobalView& operator=(const GlobalView&) = delete;

    virtual void OnDocChange(const DocKey& key, int32_t hint, int32_t value, intptr_t data);

    // Calls every global view, newest first.
    static void NotifyAll(const DocKey& key, int32_t hint, int32_t value, intptr_t data);

private:
    struct HeadTag {};
    explicit GlobalView(HeadTag) {}
    static GlobalView& Head();

    GlobalView* m_prev = this;
    GlobalView* m_next = this;
};

// The factory of one document kind. Each subclass has exactly one static instance,
// which links itself into the process-wide list of entries when it is constructed.
class DocIndexEntry {
public:
    explicit DocIndexEntry(uint32_t kind);
    virtual ~DocIndexEntry();
    DocIndexEntry(const DocIndexEntry&) = delete;
    DocIndexEntry& operator=(const DocIndexEntry&) = delete;

    // A new document of the kind for the key (created with new).
    virtual Document* CreateDocument(const DocKey& key) = 0;

    uint32_t GetKind() const { return m_kind; }
    FCriticalSection& GetLock() { return m_lock; }
    // The open document with the key, or null. The caller holds the index lock.
    Document* FindDocument(const DocKey& key);
    // The open document with the key, else a new one. The caller holds the index lock
    // and attaches a view before leaving it.
    Document* GetDocument(const DocKey& key);

    DocIndexEntry* GetNextEntry() const { return m_nextEntry; }
    static DocIndexEntry* FirstEntry();

private:
    class OpenList : public Document {};

    uint32_t m_kind;
    DocIndexEntry* m_nextEntry;
    OpenList m_open;  // the head of the circular list of open documents
    FCriticalSection m_lock;
};

// The index entries by kind, collected from the entry list on first use.
class DocMgrX {
public:
    DocMgrX();
    static DocMgrX* Get();

    DocIndexEntry* FindIndexEntry(const DocKey& key) const;
    bool IsDocumentOpen(const DocKey& key) const;

private:
    std::unordered_map<uint32_t, DocIndexEntry*> m_entries;
};
