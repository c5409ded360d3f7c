/*
 * Keeps the address book as one live XML tree and changes it under a re-entrant lock, with notices
 * and replaced trees held back until the outermost lock is released. Load must come first; after
 * it, Get checks the disk on each call and swaps in a fresh tree when the file has changed. The
 * e-mail index, name index and completion data hold raw pointers into that tree or data drawn from
 * it, so they are tied to it by counters. SaveDocument and reloads raise m_docStamp, Queue raises
 * m_edits, and a look-up that finds its own stamp behind rebuilds first. Removals follow one
 * pattern: unlink the element, mark the indexes stale, and free the memory last.
 */
#include "addressbook/store/ZabMgr.h"

#include "addressbook/store/AddressBookFile.h"
#include "addressbook/store/ZabDateTime.h"
#include "articles/views/ProgramUndoList.h"
#include "base/AddressText.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/Uuid.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlError.h"
#include "store/FolderMgr.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <wx/app.h>
#include <wx/defs.h>
#include <wx/thread.h>

// What a notice delivered later through the event queue needs: the manager may be
// gone by then.
struct ZabMgr::Shared {
    // Set to null by the destructor; a delivery already in the event queue tests it before calling
    // DeliverNow.
    ZabMgr* manager = nullptr;
};

namespace zabmgr {

// A function-local static is built on first use, so a chooser can be registered however early in
// the start-up. SelectZone and SetZoneChooser share this one object.
ZabMgr::ZoneChooser& Chooser()
{
    static ZabMgr::ZoneChooser chooser;
    return chooser;
}

} // namespace zabmgr

// Copies the node pointers out so that the XPath result can be freed here. The pointers still
// refer to the live tree: they hold only until the element is freed, so the caller keeps the
// manager's lock while using them. A failed query gives an empty list, as xmlXPathFreeObject
// accepts null.
ZabNodeList SelectNodes(xmlNodePtr node, const std::string& expression)
{
    std::vector<xmlNodePtr> nodes;
    if (!node)
        return nodes;
    xmlXPathObjectPtr result = EvalXPathOnNode(node, Latin1ToUtf8(expression));
    if (result)
        nodes.assign(result->nodesetval->nodeTab, result->nodesetval->nodeTab + result->nodesetval->nodeNr);
    xmlXPathFreeObject(result);
    return nodes;
}

namespace zabmgr {

// Only detaches the element. Its memory, and that of its children, stays valid until FreeNode,
// which lets a removal be saved before anything that points at it is destroyed.
void UnlinkNode(xmlNodePtr node)
{
    CritSectLock lock(GetXmlGlobalLock());
    xmlUnlinkNode(node);
}

void FreeNode(xmlNodePtr node)
{
    CritSectLock lock(GetXmlGlobalLock());
    xmlFreeNode(node);
}

// Most stored addresses are bare already (one '@' between address characters): the
// address parser would give them back unchanged, and it is most of a rebuild's time.
bool IsBareAddress(const std::string& text)
{
    // Rejects an '@' at either end and a second '@': "ann@" has its '@' at 3, and 3 + 1 reaches
    // the size 4, so it fails, as do "@site" and "a@b@c". A false result costs only time, because
    // IndexEmail then runs the full parser.
    size_t at = text.find('@');
    if (at == 0 || at == std::string::npos || at + 1 >= text.size() || text.find('@', at + 1) != std::string::npos)
        return false;
    for (char c : text)
        if (c != '@' && !IsAddressWordChar(c))
            return false;
    return text.front() != '.' && text.back() != '.';
}

// A new standalone element of the node's name made a copy of it.
xmlNodePtr CopyElement(xmlNodePtr node) { return XmlCloneNode(node); }

} // namespace zabmgr


// ---- the program's manager ---------------------------------------------------------

ZabMgr& ZabMgr::Program()
{
    // Never destroyed: worker threads may still ask it while the program exits.
    static ZabMgr* manager = new ZabMgr;
    return *manager;
}

// A reload here replaces the whole tree. Live elements obtained before the call belong to the old
// one, which stays allocated only while an outer Lock is held or until its notice has been
// delivered.
ZabMgr* ZabMgr::Get()
{
    ZabMgr& manager = Program();
    manager.ReloadIfChanged();
    return &manager;
}

void LoadProgramAddressBook() { LoadProgramAddressBook(HomePath("")); }

void LoadProgramAddressBook(const std::string& directory)
{
    ZabMgr& manager = ZabMgr::Program();
    IZoneMgr* zones = GetZoneMgr();
    // Loading comes before SetZabMgr, so the lower layers cannot reach the book through that
    // registration while it is still empty.
    manager.Load(directory, zones, GetPersonaMgr());
    SetZabMgr(&manager);
    InstallBookRecipientExpander();
}

// ---- construction and the lock -----------------------------------------------------

ZabMgr::ZabMgr() : m_shared(std::make_shared<Shared>()) { m_shared->manager = this; }

ZabMgr::~ZabMgr()
{
    // Takes m_lock directly and not through Lock, whose release would run Leave and deliver
    // notices from a manager that is being destroyed.
    CritSectLock lock(m_lock);
    m_shared->manager = nullptr;
    if (GetZabMgr() == this)
        SetZabMgr(nullptr);
    m_index.clear();
    m_names.Clear();
    FreeRetired(m_retired);
    // Undoing a deletion made in this book would add to a book that is gone.
    ProgramUndoList::Get().DropOwnedBy(this);
}

void ZabMgr::Enter()
{
    // m_depth is touched only while m_lock is held, so it needs no protection of its own and
    // counts the nesting of the owning thread.
    m_lock.Enter();
    ++m_depth;
}

void ZabMgr::Leave()
{
    std::vector<Notice> notices;
    std::vector<xmlDocPtr> retired;
    // Nested operations leave the queues alone: DeleteContact calling FindContactNode takes the
    // depth 1, 2, 1, 0, and only the step to 0 empties them. The swap must happen before m_lock is
    // released, since another thread may queue again straight after.
    if (--m_depth == 0) {
        notices.swap(m_pending);
        retired.swap(m_retired);
    }
    m_lock.Leave();
    // Delivery runs after this thread has given up the lock, so subscribers can call back into the
    // manager and other threads are not held up by them.
    if (!notices.empty() || !retired.empty())
        Deliver(std::move(notices), std::move(retired));
}

// Every element of these trees is invalid afterwards, so no index may still point into them.
// Clearing the list keeps a second call from freeing a tree twice.
void ZabMgr::FreeRetired(std::vector<xmlDocPtr>& docs)
{
    if (docs.empty())
        return;
    CritSectLock global(GetXmlGlobalLock());
    for (xmlDocPtr doc : docs)
        xmlFreeDoc(doc);
    docs.clear();
}

ZabMgr::Lock::Lock(ZabMgr& manager) : m_manager(manager) { m_manager.Enter(); }
ZabMgr::Lock::~Lock() { m_manager.Leave(); }

// The flag is read under the lock by every change that queues a notice.
ZabMgr::SuspendNotices::SuspendNotices(ZabMgr& manager) : m_manager(manager)
{
    Lock lock(m_manager);
    m_manager.Suspend();
}

ZabMgr::SuspendNotices::~SuspendNotices()
{
    Lock lock(m_manager);
    m_manager.Resume();
}

// Must run after the SuspendNotices object is gone: while notices are suspended, Queue drops this
// one too.
void ZabMgr::NotifyReplaced()
{
    Lock lock(*this);
    Queue(ZabReplaced);
}

void ZabMgr::Queue(int code, xmlNodePtr contact)
{
    // Counted before the suspension test, so the name index goes stale even when the notice itself
    // is dropped.
    ++m_edits;
    // A batch change that suspended the notices is announced by its caller as a whole.
    if (IsSuspended())
        return;
    // The notice keeps the contact's id and not its pointer, because the element may be freed
    // before the notice is delivered. The id attribute must therefore be set before Queue is
    // called.
    Notice notice{code, std::string()};
    if (contact)
        notice.contactId = XmlGetAttrString(contact, "id");
    m_pending.push_back(std::move(notice));
}

void ZabMgr::Deliver(std::vector<Notice> notices, std::vector<xmlDocPtr> retired)
{
    if (wxThread::IsMain()) {
        DeliverNow(notices);
        FreeRetired(retired);
        return;
    }
    wxAppConsole* app = wxAppConsole::GetInstance();
    // Without an application object there is no event queue: the notices are dropped, and the
    // replaced trees are freed at once because no subscriber will read them.
    if (!app) {
        FreeRetired(retired);
        return;
    }
    // A weak reference lets the queued call outlive the manager. The trees travel with the notices
    // and are freed in either case, after the subscribers have run.
    std::weak_ptr<Shared> shared = m_shared;
    app->CallAfter([shared, notices, retired]() mutable {
        if (std::shared_ptr<Shared> alive = shared.lock())
            if (alive->manager)
                alive->manager->DeliverNow(notices);
        FreeRetired(retired);
    });
}

void ZabMgr::DeliverNow(const std::vector<Notice>& notices)
{
    for (const Notice& notice : notices) {
        // The new contact as it stands now (null when it went meanwhile).
        xmlNodePtr data = nullptr;
        if (!notice.contactId.empty()) {
            Lock lock(*this);
            data = FindContactNode(notice.contactId);
        }
        Publisher<ZabMgr>::Notify(notice.code, data);
        // A callback may subscribe or unsubscribe, which would invalidate iterators into
        // m_functions, so the loop runs over a copy. Such a change takes effect from the next
        // notice.
        auto functions = m_functions;
        for (const auto& [key, function] : functions)
            if (function)
                function(notice.code);
    }
}

// Keeps one function per subscriber: a second call replaces the first and keeps its place in the
// order. An empty function leaves the entry in place, and DeliverNow skips it.
void ZabMgr::SubscribeChanges(const void* subscriber, std::function<void(int code)> onChange)
{
    for (auto& entry : m_functions)
        if (entry.first == subscriber) {
            entry.second = std::move(onChange);
            return;
        }
    m_functions.emplace_back(subscriber, std::move(onChange));
}

void ZabMgr::Unsubscribe(const void* subscriber)
{
    // Stopping at the first match is enough, since SubscribeChanges keeps the keys unique.
    for (auto it = m_functions.begin(); it != m_functions.end(); ++it)
        if (it->first == subscriber) {
            m_functions.erase(it);
            return;
        }
}

// ---- loading ------------------------------------------------------------------------

void ZabMgr::Load(const std::string& directory, IZoneMgr* zones, IPersonaMgr* personas)
{
    Lock lock(*this);
    m_zones = zones ? zones : &m_nullZones;
    m_personas = personas ? personas : &m_nullPersonas;
    // An empty directory sets the two managers only; file name and document stay as they were.
    if (directory.empty())
        return;
    std::string path = directory;
    if (path.back() != '/')
        path += '/';
    path += kAddressBookFileName;
    m_fileName = path;
    m_savesRefused = false;
    m_brokenOnDisk = false;
    // A save killed before its rename left its temporary file: the book on disk is
    // whole either way.
    RemoveStaleSaveFile(path);

    struct stat info;
    // Only ENOENT counts as no file. Any other failure of stat, such as a directory that may not
    // be searched, goes to the other branch, so a new book is never created where one may exist.
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        if (!CreateAddressBookFile(m_doc, path))
            XmlReportError("Unable to write %s\n", path.c_str());
    } else {
        // An existing file that cannot be read (no permission, not a file) is the
        // user's to mend: it is left as it is, and nothing overwrites it this run.
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Taken at once, because the fstat and close that follow can overwrite errno before the
        // message is built.
        int cause = errno;
        bool isFile = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        if (fd >= 0)
            close(fd);
        if (!isFile) {
            MakeNewAddressBook(m_doc);
            m_savesRefused = true;
            MessageBoxRequest request;
            request.style = wxOK | wxICON_ERROR;
            request.title = "Load Error";
            request.text = FormatStr("Failed to load %s\n\n%s\n\nThe address book starts empty this time; "
                                     "changes are not saved over the file.",
                                     path.c_str(), fd < 0 ? strerror(cause) : "It is not a file.");
            RunMessageBox(request);
        } else {
            XmlErrorHandler errors;
            bool loaded = m_doc.LoadFile(path, &errors);
            SetXmlErrorFunc(nullptr);
            if (!loaded || !m_doc.GetNode()) {
                // The load can fail without a parser message, for example when there is no root
                // element; this gives the report a text.
                if (errors.GetText().empty())
                    errors.OnError(FormatStr("%s holds no XML document.\n", path.c_str()).c_str());
                errors.Report("XML Processing Error");
                ReportBrokenFile(path, FormatStr("Failed to load %s", path.c_str()));
                if (!CreateAddressBookFile(m_doc, path))
                    XmlReportError("Unable to write %s\n", path.c_str());
            } else if (AddMissingBookParts(m_doc.GetNode())) {
                // A book that already has all its parts is not written at start-up.
                SaveDocument();
            }
        }
    }
    // The document object drops the path as well, so it no longer names the file that must not be
    // overwritten.
    if (m_savesRefused)
        m_doc.SetDocFileName(std::string());
    // The stamp has to rise before the two rebuilds, which copy it. A plain first load goes from 1
    // to 2 and both record 2; in the reverse order they would record 1 and be stale at once.
    DocumentChanged();
    RebuildEmailIndex();
    RefreshAutoComplete();
}

bool ZabMgr::ReloadIfChanged()
{
    Lock lock(*this);
    // With saves refused, the book in memory did not come from the file, so a change on disk is
    // not taken up in this run.
    bool fileChanged = !m_savesRefused && !m_fileName.empty() && m_doc.GetNode() && m_doc.IsFileChanged();
    bool zonesChanged = m_zones->IsModified();
    if (!fileChanged && !zonesChanged)
        return false;
    bool reloaded = false;
    if (fileChanged) {
        std::string errors;
        xmlNodePtr oldRoot = m_doc.ReloadKeepingOnError(errors);
        if (oldRoot) {
            // Both indexes point into the tree being replaced and are emptied before it is
            // retired. The e-mail index is rebuilt just below; the name index waits for
            // RefreshNamesIfStale, which sees the raised stamp.
            m_index.clear();
            m_names.Clear();
            m_retired.push_back(oldRoot->doc);
            m_brokenOnDisk = false;
            reloaded = true;
            DocumentChanged();
            RebuildEmailIndex();
            RefreshAutoComplete();
        } else {
            // The stamp of the broken file is recorded: it is not read again until it
            // changes once more. The book stays as it was, and the broken file is
            // copied aside now for the user to mend (a copy that could not be made is
            // tried again before a save replaces the file).
            m_brokenOnDisk = CopyAsideBrokenFile(m_fileName).empty();
            MessageBoxRequest request;
            request.style = wxOK;
            request.title = "XML Processing Error";
            request.text = Format("%s was modified by another program.\n\nWhile reloading the following error "
                                  "occured:\n\n%s\nThe reload has been canceled and the currently loaded contact "
                                  "data will be used.",
                                  m_fileName.c_str(),
                                  errors.empty() ? Format("Unable to load %s", m_fileName.c_str()).c_str()
                                                 : errors.c_str());
            // A worker thread hands the message to the event queue, so the box opens on the UI
            // thread; the request is captured by value because this call has returned by then.
            if (wxThread::IsMain())
                RunMessageBox(request);
            else if (wxAppConsole* app = wxAppConsole::GetInstance())
                app->CallAfter([request] { RunMessageBox(request); });
        }
    }
    // Asked even when only the book file changed. A refresh of the zone data alone also counts as
    // a reload, and when both happen a single ZabReplaced is queued.
    if (m_zones->Refresh())
        reloaded = true;
    if (reloaded)
        Queue(ZabReplaced);
    return reloaded;
}

// Each save attempt comes through here, so even one that alters nothing makes the e-mail index and
// the completion data stale.
void ZabMgr::DocumentChanged() { ++m_docStamp; }

void ZabMgr::RebuildEmailIndex()
{
    Lock lock(*this);
    m_index.clear();
    for (xmlNodePtr email : SelectNodes(GetRoot(), "//*/email"))
        IndexEmail(email);
    m_indexStamp = m_docStamp;
    ++m_indexBuilds;
}

void ZabMgr::IndexEmail(xmlNodePtr email)
{
    std::string value = XmlGetNodeValue(email);
    if (value.empty())
        return;
    // Two contacts with the same address share one list, in document order. A value from which no
    // address can be extracted is filed under its whole text, so it does not vanish from the
    // index.
    std::string key = zabmgr::IsBareAddress(value) ? value : ExtractAddress(value);
    m_index[key.empty() ? value : key].push_back(email);
}

void ZabMgr::RefreshIndexIfStale()
{
    if (m_docStamp > m_indexStamp)
        RebuildEmailIndex();
}

void ZabMgr::RefreshNamesIfStale()
{
    // Two counters are needed: AddContact changes the tree without saving, which leaves m_docStamp
    // alone and raises only m_edits.
    if (m_namesStamp == m_docStamp && m_namesEdits == m_edits)
        return;
    m_names.Build(GetRoot());
    m_namesStamp = m_docStamp;
    m_namesEdits = m_edits;
}

std::string ZabMgr::SelectZone(wxWindow* parent, const std::string& current)
{
    Lock lock(*this);
    std::string chosen;
    // With no chooser registered the result stays empty and nothing is queued.
    if (zabmgr::Chooser())
        chosen = zabmgr::Chooser()(parent, current);
    FolderMgrX* folders = GetFolderMgr();
    if (!chosen.empty() && folders && folders->FindFolder(chosen) != 0)
        Queue(ZabAdded);
    return chosen;
}

std::string ZabMgr::CreateFolder(wxWindow* parent, const std::string& name)
{
    IZoneMgr* zones = GetZoneMgr();
    const std::string id = zones->NewNamedZone(parent, name);
    FolderMgrX* folders = GetFolderMgr();
    // A cancelled dialog can still return a non-empty id, so the folder manager decides whether
    // there is a folder to announce.
    if (!id.empty() && folders && folders->FindFolder(id) != 0) {
        Lock lock(*this);
        Queue(ZabAdded);
    }
    return id;
}

ZabMgr::ZoneChooser ZabMgr::SetZoneChooser(ZoneChooser chooser)
{
    ZoneChooser previous = std::move(zabmgr::Chooser());
    zabmgr::Chooser() = std::move(chooser);
    return previous;
}

// ---- document access ------------------------------------------------------------------

XmlDocNodeObj* ZabMgr::GetDocument()
{
    Lock lock(*this);
    return m_doc.GetNode() ? &m_doc : nullptr;
}

// Takes no lock. The pointer refers to the live tree and is null when there is no document; a
// reload makes it outdated, so hold a Lock around its use.
xmlNodePtr ZabMgr::GetRoot() { return m_doc.GetNode(); }

bool ZabMgr::IsChangedOnDisk()
{
    if (!m_savesRefused && !m_fileName.empty() && m_doc.IsFileChanged())
        return true;
    return m_zones->IsModified();
}

void ZabMgr::IgnoreDiskChange()
{
    m_doc.RecordFileTime();
    m_indexStamp = m_docStamp;
}

// The caller holds the lock. False means only that the file was not written: the change remains in
// memory, and m_saves counts successful writes alone.
bool ZabMgr::SaveDocument()
{
    // The document changed whether or not it can be written: the indexes go stale.
    DocumentChanged();
    if (m_savesRefused || m_fileName.empty() || !m_doc.GetNode())
        return false;
    // A file that another process left unreadable is kept for the user to mend.
    if (m_brokenOnDisk) {
        // The flag is set only when ReloadIfChanged could not make this copy. The attempt has to
        // come before SaveAs, which replaces the file.
        CopyAsideBrokenFile(m_fileName);
        m_brokenOnDisk = false;
    }
    if (!m_doc.SaveAs(m_fileName)) {
        XmlReportError("Unable to save %s\n", m_fileName.c_str());
        return false;
    }
    ++m_saves;
    return true;
}

bool ZabMgr::Save()
{
    Lock lock(*this);
    bool saved = SaveDocument();
    // The zone manager is told even when the book could not be written; the result speaks for the
    // book only. Internal changes that call SaveDocument skip this step.
    m_zones->Save();
    return saved;
}

Ptr<ContactMetaData> ZabMgr::GetMetaData()
{
    Lock lock(*this);
    xmlNodePtr metadata = XmlFindChild(GetRoot(), "metadata");
    // Hands out a copy, so edits made to it reach the book only through SetMetaData.
    return Ptr<ContactMetaData>(new ContactMetaData(metadata ? zabmgr::CopyElement(metadata) : nullptr));
}

void ZabMgr::SetMetaData(ContactMetaData& metadata)
{
    Lock lock(*this);
    xmlNodePtr root = GetRoot();
    if (!root || !metadata.GetNode())
        return;
    xmlNodePtr stored = XmlFindOrCreateChild(root, "metadata");
    XmlCopyNodeInto(metadata.GetNode(), stored);
    Save();
}

xmlNodePtr ZabMgr::GetLayout()
{
    Lock lock(*this);
    xmlNodePtr layout = XmlFindChild(XmlFindChild(GetRoot(), "metadata"), "layout");
    if (layout)
        return zabmgr::CopyElement(layout);
    ContactLayout defaults;
    // Detach takes the element out of the local object, which ends here, so that the caller can
    // own it.
    return defaults.Detach();
}

void ZabMgr::SetLayout(ContactLayout& layout)
{
    Lock lock(*this);
    xmlNodePtr root = GetRoot();
    if (!root || !layout.GetNode())
        return;
    xmlNodePtr stored = XmlFindOrCreateChild(XmlFindOrCreateChild(root, "metadata"), "layout");
    XmlCopyNodeInto(layout.GetNode(), stored);
    Save();
}

// ---- contacts -------------------------------------------------------------------------

xmlNodePtr ZabMgr::FindContactNode(const std::string& id)
{
    Lock lock(*this);
    // XPathLiteral quotes the id, so a quote character inside it cannot end the string early. When
    // several contacts carry the same id, the first in document order is returned.
    std::vector<xmlNodePtr> found = SelectNodes(GetRoot(), "//*/contact[@id=" + XPathLiteral(id) + "]");
    return found.empty() ? nullptr : found.front();
}

xmlNodePtr ZabMgr::FindContactById(const std::string& id)
{
    if (id.empty())
        return nullptr;
    Lock lock(*this);
    xmlNodePtr contact = FindContactNode(id);
    return contact ? zabmgr::CopyElement(contact) : nullptr;
}

// The element must not belong to another tree, and any id it brings is overwritten. Until
// something saves the book, the contact exists in memory only.
void ZabMgr::AddContact(xmlNodePtr contact)
{
    Lock lock(*this);
    xmlNodePtr root = GetRoot();
    if (!contact || !root)
        return;
    XmlSetAttrString(contact, "id", NewUuidString());
    SystemTime now = UtcSystemTimeNow();
    XmlSetDateTime(contact, "createdate", now);
    XmlSetDateTime(contact, "moddate", now);
    // A name index that was up to date takes the new contact in, the last in document
    // order: a batch of additions (an import) finds each earlier one by its name
    // without a rebuild per contact. (The address index follows the saved document.)
    const bool namesCurrent = m_namesStamp == m_docStamp && m_namesEdits == m_edits;
    {
        CritSectLock global(GetXmlGlobalLock());
        xmlAddChild(root, contact);
    }
    Queue(ZabAdded, contact);
    // Queue has just raised m_edits, which is why namesCurrent was worked out before it. With both
    // counters at 5, Queue makes m_edits 6, the names are added and m_namesEdits becomes 6, so the
    // next contact finds the index current again.
    if (namesCurrent) {
        m_names.Add(contact);
        m_namesEdits = m_edits;
    }
}

void ZabMgr::DeleteContact(const std::string& id)
{
    if (id.empty())
        return;
    Lock lock(*this);
    xmlNodePtr contact = FindContactNode(id);
    if (!contact)
        return;
    // The order matters: the contact is unlinked so that the saved file lacks it, SaveDocument
    // raises the stamp so that the index entries for its addresses are rebuilt before use, and
    // only then is the memory freed.
    zabmgr::UnlinkNode(contact);
    SaveDocument();
    Queue(ZabRemoved);
    zabmgr::FreeNode(contact);
}

void ZabMgr::DeleteContacts(const std::vector<std::string>& ids)
{
    Lock lock(*this);
    // One pass over the contacts for all the ids (a look-up per id reads the whole
    // book each time); the first contact of each id goes, as FindContactNode finds it.
    std::unordered_set<std::string> wanted;
    for (const std::string& id : ids)
        if (!id.empty())
            wanted.insert(id);
    std::vector<xmlNodePtr> removed;
    // Erasing an id as it is matched makes later contacts with the same id stay. For the ids a, a,
    // b and contacts a, b, a, the set holds a and b, and the first two contacts go. The loop can
    // also run out of wanted ids without harm, as erase then returns 0.
    if (!wanted.empty())
        for (xmlNodePtr contact : SelectNodes(GetRoot(), "//*/contact[@id]"))
            if (wanted.erase(XmlGetAttrString(contact, "id")) != 0)
                removed.push_back(contact);
    for (xmlNodePtr contact : removed)
        zabmgr::UnlinkNode(contact);
    SaveDocument();
    Queue(ZabRemoved);
    for (xmlNodePtr contact : removed)
        zabmgr::FreeNode(contact);
}

void ZabMgr::RemoveFolderReferences(const std::string& zoneId)
{
    Lock lock(*this);
    std::vector<xmlNodePtr> folders = SelectNodes(GetRoot(), "//*/contact/folder[.=" + XPathLiteral(zoneId) + "]");
    if (folders.empty())
        return;
    for (xmlNodePtr folder : folders) {
        // The date is set first because unlinking clears folder->parent, after which the contact
        // can no longer be reached from here.
        TouchModDate(folder->parent);
        zabmgr::UnlinkNode(folder);
    }
    Queue(ZabRemoved);
    for (xmlNodePtr folder : folders)
        zabmgr::FreeNode(folder);
    SaveDocument();
}

void ZabMgr::ForEachContact(ContactVisitor& visitor)
{
    Lock lock(*this);
    bool changed = false;
    // The |= keeps calling Visit after an earlier contact reported a change. The list is collected
    // beforehand, so a visitor must not free a contact that is still to come.
    for (xmlNodePtr contact : SelectNodes(GetRoot(), "//*/contact"))
        changed |= visitor.Visit(contact);
    // One save covers the whole run and no notice is queued; a caller whose subscribers must hear
    // of it announces the change itself.
    if (changed)
        Save();
}

bool ZabMgr::IsZoneName(const std::string& name) { return !m_zones->GetZoneId(name).empty(); }

// ---- completion -----------------------------------------------------------------------

void ZabMgr::RefreshAutoComplete()
{
    Lock lock(*this);
    m_addressCompletion.Attach(this);
    m_completionStamp = m_docStamp;
}

ZabAutoCompleteHelper* ZabMgr::GetAutoCompleteHelper()
{
    Lock lock(*this);
    // Compares the document stamp only, so a contact added but not yet saved does not cause a
    // rebuild here. The returned pointer is to a member and lives as long as the manager.
    if (m_docStamp > m_completionStamp)
        RefreshAutoComplete();
    return &m_addressCompletion;
}

ZabZoneAutoCompleteHelper* ZabMgr::GetZoneAutoCompleteHelper()
{
    Lock lock(*this);
    m_zoneCompletion.Attach(this);
    return &m_zoneCompletion;
}

// ---- helpers --------------------------------------------------------------------------

void SetContactTypeAttr(xmlNodePtr node, const char* name, int type)
{
    XmlSetAttrString(node, name, ContactTypeWord(type));
}

// The 0 flag has no effect without a width: 7 is stored as "7".
void SetIntAttr(xmlNodePtr node, const char* name, int value) { XmlSetAttrString(node, name, Format("%0d", value)); }

void TouchModDate(xmlNodePtr node)
{
    // Null is ignored, so a caller can pass a parent pointer unchecked.
    if (node)
        XmlSetDateTime(node, "moddate", UtcSystemTimeNow());
}

// A '/' wins even when a '\' stands before it, and only the first one splits: "ann/work/x" gives
// "ann" and "work/x", and "ann/" gives an empty context. The text must not be the same string as
// name, because name is assigned before the context is cut from the text.
bool SplitContext(const std::string& text, std::string& name, std::string& context)
{
    size_t at = text.find('/');
    if (at == std::string::npos)
        at = text.find('\\');
    if (at == std::string::npos)
        return false;
    name = text.substr(0, at);
    context = text.substr(at + 1);
    return true;
}

// Empty items keep their separators: "a", "" and "b" give "a, , b". An empty list gives an empty
// text.
std::string JoinStringList(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            text += ", ";
        text += items[i];
    }
    return text;
}

void AppendXPathResult(XPathObj& target, XPathObj& source)
{
    for (unsigned i = 0; i < source.GetCount(); ++i)
        target.AddNode(source.GetNodeAt(i));
}

int32_t SumChars(const std::string& text)
{
    int32_t sum = 0;
    // The explicit signed char gives the same sum on platforms where plain char is unsigned: byte
    // 0xE9 counts as -23, not 233. "ab" gives 97 + 98 = 195, and so does "ba", since order plays
    // no part.
    for (char c : text)
        sum += int32_t(static_cast<signed char>(c));
    return sum;
}
