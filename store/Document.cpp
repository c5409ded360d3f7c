/*
 * Delivers change notices to the views on a document's circular list and destroys the document
 * when its use count falls to zero. View::Attach asks DocMgrX for the kind's factory, finds or
 * creates the document under the index lock and raises the count; Detach and EndBroadcast lower it
 * through DropUse. A running broadcast also holds a count and keeps a cursor on its stack, which
 * Detach moves on when the view due next leaves. Factories link themselves into a global list when
 * constructed, so they must exist before the first DocMgrX::Get copies that list into its map.
 */
#include "store/Document.h"

#include "base/ModuleStatics.h"
#include "base/XError.h"

#include <atomic>

namespace document {

constexpr XErrorCode kUnknownKindCode = MakeXErrorCode(2, 88, 160);

// Raised before use, so the first view gets 1 and 0 stays free to mean a broadcast in NotifyView.
std::atomic<int32_t> g_lastViewId{0};

// Initialized as a constant, before any constructor runs, so static entries in other source files
// can link themselves in whatever order they are built.
DocIndexEntry* g_firstEntry = nullptr;

GModuleStatics<DocMgrX> g_docMgr;

// Delivers one notice to one view and is itself never called.
class NotifierView : public View {
public:
    NotifierView() : View(FixedId{-1}) {}
};

} // namespace document

// ---- DocKey ------------------------------------------------------------------------

bool DocKey::operator==(const DocKey& other) const
{
    for (size_t i = 0; i < 4; ++i)
        if (m_words[i] != other.m_words[i])
            return false;
    return true;
}

bool DocKey::IsEmpty() const { return (m_words[0] | m_words[1] | m_words[2] | m_words[3]) == 0; }

void DocKey::Clear()
{
    for (uint32_t& word : m_words)
        word = 0;
}

// ---- View --------------------------------------------------------------------------

View::View() : m_id(++document::g_lastViewId) {}

View::View(const DocKey& key) : m_id(++document::g_lastViewId) { Attach(key); }

View::~View() { Detach(); }

void View::OnDocChange(int32_t, int32_t, intptr_t) {}

Document* View::Attach(const DocKey& key)
{
    if (m_doc && m_doc->GetKey() == key)
        return m_doc;
    // Looked up before the old document is left: an unknown kind throws with the view still
    // attached where it was.
    DocIndexEntry* entry = DocMgrX::Get()->FindIndexEntry(key);
    if (!entry)
        throw XError(document::kUnknownKindCode, -1);
    // Held until the count is raised. A new document is listed with a count of 0, and this lock
    // keeps others from finding or dropping it meanwhile.
    CritSectLock index(entry->GetLock());
    Document* doc = entry->GetDocument(key);
    // When both documents are of one kind this enters the same index lock again, so the lock has
    // to be re-entrant.
    Detach();
    {
        CritSectLock lock(doc->m_lock);
        ++doc->m_useCount;
        View& head = doc->m_views;
        // Linked in directly behind the head, a place that running broadcasts have already passed.
        m_prev = &head;
        m_next = head.m_next;
        head.m_next->m_prev = this;
        head.m_next = this;
    }
    m_doc = doc;
    return doc;
}

void View::Detach()
{
    Document* doc = m_doc;
    if (!doc)
        return;
    CritSectLock index(doc->m_indexLock);
    bool destroy;
    {
        // With views A, B and C and a broadcast inside A, next is B; if that call destroys B, next
        // becomes C. This must precede the unlinking, which points m_next back at the view itself.
        CritSectLock lock(doc->m_lock);
        // A broadcast about to call this view calls the next one instead.
        for (Document::Cursor* cursor = doc->m_cursors; cursor; cursor = cursor->outer)
            if (cursor->next == this)
                cursor->next = m_next;
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        m_prev = m_next = this;
        destroy = doc->DropUse();
    }
    m_doc = nullptr;
    // Deleted after the document lock is left, since that lock is a member of the document; the
    // index lock still held belongs to the factory.
    if (destroy)
        delete doc;
}

DocKey View::GetDocKey() const { return m_doc ? m_doc->GetKey() : DocKey(); }

// ---- Document ----------------------------------------------------------------------

Document::Document() = default;

Document::~Document() = default;

DocKey Document::GetKey() const
{
    CritSectLock lock(m_lock);
    return m_key;
}

// Needs the index lock as well, because FindDocument compares keys under it. GetDocument sets
// m_indexLock after CreateDocument returns, so a document's constructor cannot call this.
void Document::SetKey(const DocKey& key)
{
    CritSectLock index(m_indexLock);
    CritSectLock lock(m_lock);
    m_key = key;
}

// With one view and one broadcast the count is 2: a view destroyed inside its call leaves 1 and
// gives false, then EndBroadcast reaches 0 and gets true.
bool Document::DropUse()
{
    if (--m_useCount > 0)
        return false;
    m_prev->m_next = m_next;
    m_next->m_prev = m_prev;
    m_prev = m_next = this;
    return true;
}

void Document::UpdateAllViews(int32_t hint, int32_t value, intptr_t data)
{
    Cursor cursor;
    DocKey key;
    {
        // The cursor is in place before anything is called, so that whatever the
        // calls detach moves it on.
        CritSectLock lock(m_lock);
        cursor.outer = m_cursors;
        cursor.next = m_views.m_next;
        m_cursors = &cursor;
        key = m_key;
        ++m_useCount;
    }
    // Runs on a normal end and on an exception alike. The document may be gone afterwards, so
    // nothing may touch its members once this object is destroyed.
    struct End {
        Document* doc;
        Cursor* cursor;
        ~End() { doc->EndBroadcast(cursor); }
    } end{this, &cursor};

    GlobalView::NotifyAll(key, hint, value, data);
    for (;;) {
        View* view;
        {
            CritSectLock lock(m_lock);
            view = cursor.next;
            if (view == &m_views)
                break;
            // Moved on before the call, so the view may destroy itself in OnDocChange.
            cursor.next = view->m_next;
        }
        if (view->m_id != -1)
            view->OnDocChange(hint, value, data);
    }
}

// May destroy the document.
void Document::EndBroadcast(Cursor* cursor)
{
    CritSectLock index(m_indexLock);
    bool destroy;
    {
        CritSectLock lock(m_lock);
        for (Cursor** link = &m_cursors; *link; link = &(*link)->outer) {
            if (*link == cursor) {
                *link = cursor->outer;
                break;
            }
        }
        destroy = DropUse();
    }
    if (destroy)
        delete this;
}

bool Document::NotifyView(int32_t viewId, int32_t hint, int32_t value, intptr_t data)
{
    if (viewId == 0) {
        UpdateAllViews(hint, value, data);
        return true;
    }
    View* found = nullptr;
    {
        CritSectLock lock(m_lock);
        for (View* view = m_views.m_next; view != &m_views; view = view->m_next) {
            if (view->m_id == viewId) {
                found = view;
                break;
            }
        }
    }
    if (found)
        found->OnDocChange(hint, value, data);
    return found != nullptr;
}

bool Document::NotifyByKey(const DocKey& key, int32_t viewId, int32_t hint, int32_t value, intptr_t data)
{
    // Checked first because Attach would throw for an unknown kind.
    if (!DocMgrX::Get()->FindIndexEntry(key))
        return false;
    document::NotifierView notifier;
    return notifier.Attach(key)->NotifyView(viewId, hint, value, data);
}

// ---- GlobalView --------------------------------------------------------------------

GlobalView& GlobalView::Head()
{
    // Never destroyed: global views may outlive every static destructor.
    static GlobalView* head = new GlobalView(HeadTag{});
    return *head;
}

GlobalView::GlobalView()
{
    GlobalView& head = Head();
    m_prev = &head;
    m_next = head.m_next;
    head.m_next->m_prev = this;
    head.m_next = this;
}

GlobalView::~GlobalView()
{
    m_prev->m_next = m_next;
    m_next->m_prev = m_prev;
}

void GlobalView::OnDocChange(const DocKey&, int32_t, int32_t, intptr_t) {}

void GlobalView::NotifyAll(const DocKey& key, int32_t hint, int32_t value, intptr_t data)
{
    GlobalView& head = Head();
    for (GlobalView* view = head.m_next; view != &head;) {
        // Read before the call, so a view may unlink itself, but it must not remove the one after
        // it.
        GlobalView* next = view->m_next;
        view->OnDocChange(key, hint, value, data);
        view = next;
    }
}

// ---- DocIndexEntry -----------------------------------------------------------------

DocIndexEntry::DocIndexEntry(uint32_t kind) : m_kind(kind), m_nextEntry(document::g_firstEntry)
{
    document::g_firstEntry = this;
}

DocIndexEntry::~DocIndexEntry() = default;

DocIndexEntry* DocIndexEntry::FirstEntry() { return document::g_firstEntry; }

Document* DocIndexEntry::FindDocument(const DocKey& key)
{
    for (Document* doc = m_open.m_next; doc != &m_open; doc = doc->m_next)
        if (doc->GetKey() == key)
            return doc;
    return nullptr;
}

Document* DocIndexEntry::GetDocument(const DocKey& key)
{
    if (Document* doc = FindDocument(key))
        return doc;
    Document* doc = CreateDocument(key);
    // Set before the document is linked in, as Detach, SetKey and EndBroadcast all lock through
    // this pointer.
    doc->m_indexLock = &m_lock;
    doc->m_key = key;
    doc->m_prev = &m_open;
    doc->m_next = m_open.m_next;
    m_open.m_next->m_prev = doc;
    m_open.m_next = doc;
    return doc;
}

// ---- DocMgrX -----------------------------------------------------------------------

DocMgrX::DocMgrX()
{
    // The list runs from the newest entry to the oldest and emplace keeps the first one it meets,
    // so of two entries with one kind the one constructed last would be used.
    for (DocIndexEntry* entry = DocIndexEntry::FirstEntry(); entry; entry = entry->GetNextEntry())
        m_entries.emplace(entry->GetKind(), entry);
}

DocMgrX* DocMgrX::Get() { return document::g_docMgr.Get(); }

DocIndexEntry* DocMgrX::FindIndexEntry(const DocKey& key) const
{
    auto it = m_entries.find(key.GetKind());
    return it == m_entries.end() ? nullptr : it->second;
}

// Creates nothing. The answer holds for the moment of the lock and may change once it is left.
bool DocMgrX::IsDocumentOpen(const DocKey& key) const
{
    DocIndexEntry* entry = FindIndexEntry(key);
    if (!entry)
        return false;
    CritSectLock index(entry->GetLock());
    return entry->FindDocument(key) != nullptr;
}
