// The address-book manager: the one in-memory document of contact.xml, guarded by
// one re-entrant lock, with the e-mail index, the look-ups, the contact changes and
// the change notices. Every caller reaches the program's manager through
// ZabMgr::Get(), which first takes up a file that another process changed.
//
// Locking: every operation (except those marked otherwise) holds the manager's lock
// for its whole length; a caller that works with live elements (FindContactNode,
// the index lists, the look-ups' node lists) holds ZabMgr::Lock around that work.
// The order is manager lock, object lock, global XML lock.
//
// Notices: a change is announced once, in order, after the document holds it. The
// notices of an operation are collected under the lock and delivered when the
// outermost lock is released: at once on the UI thread, through the application's
// event queue from any other thread. Subscribers (Subscriber<ZabMgr>, or a function
// through ZabMgrInterface::SubscribeChanges) subscribe, unsubscribe and hear on the
// UI thread only.
#pragma once

#include "addressbook/RecipientExpansion.h"
#include "addressbook/store/ContactMetaData.h"
#include "addressbook/store/ContactRouteInfo.h"
#include "addressbook/store/RecipientInfo.h"
#include "addressbook/store/ZabAutoComplete.h"
#include "addressbook/store/ZContact.h"
#include "base/CritSect.h"
#include "base/Ptr.h"
#include "settings/AddressBookServices.h"
#include "settings/RoutingServices.h"
#include "settings/XPathObj.h"
#include "settings/XmlDoc.h"
#include "ui/controls/Publisher.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxWindow;

// The code a change notice carries.
enum ZabChange {
    ZabAdded = 0,    // a contact was added (data: the new "contact" element), or a folder
    ZabUpdated = 1,  // a stored contact was changed
    ZabRemoved = 2,  // contacts or folder references were removed
    ZabReplaced = 4, // the book was reloaded or replaced as a whole
};

// Runs over every contact of the book (ZabMgr::ForEachContact).
class ContactVisitor {
public:
    virtual ~ContactVisitor() = default;
    // True when it changed the contact.
    virtual bool Visit(xmlNodePtr contact) = 0;
};

// The address import and export the address-book window offers.
class IImportExportMgr {
public:
    virtual ~IImportExportMgr() = default;
    virtual void ImportAddresses(wxWindow* parent) = 0;
    virtual void ExportAddressBook(wxWindow* parent) = 0;
};

// The address index: bare address (ignoring case) → the "email" elements that
// carry it, in document order.
typedef std::vector<xmlNodePtr> ZabNodeList;
typedef std::map<std::string, ZabNodeList, NoCaseLess> EmailIndex;
// The name index: the contacts' "fn" (0) and "nickname" (1) elements by their whole
// text (exactly, UTF-8, as a query compares it) and by each of their words (runs of
// ASCII letters and digits, ignoring case), in document order.
struct ZabNameIndex {
    std::map<std::string, ZabNodeList> whole[2];
    std::map<std::string, ZabNodeList, NoCaseLess> words[2];
    void Clear();
    void Build(xmlNodePtr root);
    // The names of one contact, which comes after every indexed one in document order.
    void Add(xmlNodePtr contact);
};
// The entries a name could stand for, by the name (ignoring case): the records of all
// their addresses, for the user to choose from.
typedef std::map<std::string, ContactRouteInfoList, NoCaseLess> AddressAlternatives;

// Results of an import of one contact.
enum ZabImportResult { ZabImportSkipped = 0, ZabImportAdded = 1, ZabImportMerged = 2 };

class ZabMgr : public Publisher<ZabMgr>, public ZabMgrInterface {
public:
    ZabMgr();
    // Destroys the document without saving.
    ~ZabMgr() override;
    ZabMgr(const ZabMgr&) = delete;
    ZabMgr& operator=(const ZabMgr&) = delete;

    // The program's manager after ReloadIfChanged; loaded by the zone module's
    // start-up step (LoadProgramAddressBook).
    static ZabMgr* Get();
    // The program's manager as it stands, without the reload.
    static ZabMgr& Program();

    // Holds the manager's lock; the notices collected meanwhile go out when the
    // outermost one is released.
    class Lock {
    public:
        explicit Lock(ZabMgr& manager);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        ZabMgr& m_manager;
    };

    // ---- loading -----------------------------------------------------------------

    // Opens "<directory>/contact.xml": a missing file becomes a new book (version,
    // default metadata and layout) saved at once; a file that does not parse is
    // reported, copied aside and replaced by a new book; an existing file that
    // cannot be read is reported and left alone, and the run keeps an empty book
    // whose saves are refused. The managers are not owned; null stands for none.
    void Load(const std::string& directory, IZoneMgr* zones, IPersonaMgr* personas);
    // Takes up the file when another process changed it (or the zone data changed):
    // ZabReplaced is told. A changed file that no longer parses is reported once
    // and the book kept; it is copied aside before the next save. True when the
    // book or the zone data was reloaded.
    bool ReloadIfChanged();
    // Brings a book of an older format to the current one, once per start after
    // loading: the file as it was is copied beside itself first ("contact_<local
    // date and time>.xml"), the book is saved. A current book is only indexed again
    // and not saved. True when the book was upgraded.
    bool Upgrade();
    void RebuildEmailIndex();
    // The folder picker: the chosen folder's zone id (ZabAdded when it names a
    // folder the folder manager knows).
    std::string SelectZone(wxWindow* parent, const std::string& current);
    // Makes a mail folder through the zone manager's new-folder dialog with the name
    // proposed: its zone id ("00000000" or empty when the user cancelled). ZabAdded
    // is told when the id names a folder the folder manager knows. The dialog runs
    // without the manager's lock.
    std::string CreateFolder(wxWindow* parent, const std::string& name);
    // Runs the folder picker for SelectZone (the browser registers the folder
    // chooser); returns the previous one.
    typedef std::function<std::string(wxWindow* parent, const std::string& current)> ZoneChooser;
    static ZoneChooser SetZoneChooser(ZoneChooser chooser);

    // ---- document access ---------------------------------------------------------

    XmlDocNodeObj* GetDocument();
    xmlNodePtr GetRoot();
    const std::string& GetFileName() const { return m_fileName; }
    // Never null after Load: a stand-in without destinations or identities when none
    // was given.
    IZoneMgr* GetZoneMgr() const { return m_zones; }
    IPersonaMgr* GetPersonaMgr() const { return m_personas; }
    void SetImportExportMgr(IImportExportMgr* manager) { m_importExport = manager; }
    IImportExportMgr* GetImportExportMgr() const { return m_importExport; }

    // The file was written after the document was read or saved, or the zone data
    // changed; no lock.
    bool IsChangedOnDisk();
    // Takes the file as it is now as seen (the user declined to reload it).
    void IgnoreDiskChange();
    // Writes the whole document, then tells the zone manager. False when nothing was
    // written (saves refused, or the write failed; the document keeps the change).
    bool Save();

    // A copy of the "metadata" with the missing defaults merged in; the caller owns it.
    Ptr<ContactMetaData> GetMetaData();
    void SetMetaData(ContactMetaData& metadata);
    // A standalone copy of the layout (the default when the book has none); the
    // caller owns and frees it.
    xmlNodePtr GetLayout();
    void SetLayout(ContactLayout& layout);

    // ---- contacts ----------------------------------------------------------------

    // The live contact with that id (exact), or null.
    xmlNodePtr FindContactNode(const std::string& id);
    // A standalone copy of the contact, owned by the caller; null for an empty or
    // unknown id.
    xmlNodePtr FindContactById(const std::string& id);
    // Gives the element a new id, one date for "createdate" and "moddate", appends it
    // to the book (which now owns it) and tells ZabAdded. Does not save.
    void AddContact(xmlNodePtr contact);
    // Unlinks, saves, tells ZabRemoved; nothing for an empty or unknown id.
    void DeleteContact(const std::string& id);
    // Removes the contacts found, then saves and tells ZabRemoved once, also when
    // none of the ids was found.
    void DeleteContacts(const std::vector<std::string>& ids);
    void ForEachContact(ContactVisitor& visitor);
    // Whether a destination (mail folder) has that name, trimmed, ignoring case.
    bool IsZoneName(const std::string& name);

    // ---- completion --------------------------------------------------------------

    // The address supplier, its candidates rebuilt first when the book changed since
    // they were built.
    ZabAutoCompleteHelper* GetAutoCompleteHelper();
    // The folder supplier, rebuilt on every call.
    ZabZoneAutoCompleteHelper* GetZoneAutoCompleteHelper();

    // ---- look-ups (live elements: hold the lock while using them) -----------------

    // The index's "email" elements for the text's address; null when none.
    const ZabNodeList* LookupEmailIndex(const std::string& text);
    xmlNodePtr FindEmailNodes(const std::string& text, ZabNodeList& nodes);
    // The address, else its domain and each parent domain.
    xmlNodePtr FindAddress(const std::string& text, ZabNodeList& nodes, bool* foundByDomain = nullptr);
    void FindAddressOfTypes(const std::string& text, const std::vector<int>& types, ZabNodeList& nodes);
    // One record per matching element of each comma-separated item.
    bool LookupAddresses(const std::string& text, ContactRouteInfoList& records);
    // The same, and a contact found directly that has no full name (and is no
    // persona) takes the item's display name; saves once, tells nothing.
    void LookupAddressesLearningNames(const std::string& text, ContactRouteInfoList& records);
    std::string FindContactIdForAddress(const std::string& text);
    // "name", "name/context" or "name/*": the matching "fn"/"nickname" (or, with a
    // context, "email") elements; hadSeparator tells whether the text had a "/".
    Ptr<XPathObj> FindByName(const std::string& text, bool& hadSeparator);
    bool LookupName(const std::string& text, ContactRouteInfoList& records);
    // True when the text names exactly one entry.
    bool ResolveSingle(const std::string& text, ContactRouteInfoList* records);
    bool GetImageDownloadForAddress(const std::string& address, const std::vector<int>& types, int& type,
                                    std::string& foundText);
    // Whether the images of a message from the sender to the addresses may be
    // fetched: the sender's contact or routing address, else an inbound list among
    // the recipients, allows it. type and foundText name the entry that answered.
    bool IsImageDownloadAllowed(const std::string& sender, const std::string& others, int& type,
                                std::string& foundText);
    // The addresses of the personas remembered for the addresses' entries (exact
    // text match), joined with ", ".
    std::string GetMemberPersonaEmails(const std::string& addresses);

    // ---- expansion and validation of address lists ----------------------------------

    // The plain addresses behind a recipient text of addresses, nicknames, full names
    // and distribution lists, joined with ", ". A list stays as its name unless
    // expandLists; a name matching nothing drops out. records gets one routing record
    // per address (a text-only one for an address the book does not hold);
    // alternatives the records of every address a name could mean, when it means
    // more than one.
    std::string ExpandAddressList(const std::string& text, bool expandLists, ContactRouteInfoList* records = nullptr,
                                  AddressAlternatives* alternatives = nullptr);
    // The whole text as one item first; when that gives no address, each comma item.
    void ExpandText(const std::string& text, bool expandLists, std::vector<std::string>& addresses,
                    ContactRouteInfoList* records, AddressAlternatives* alternatives, NoCaseStringSet& visited);
    // One item, once per visited set (which ends lists that name each other).
    void ExpandItem(const std::string& item, bool expandLists, std::vector<std::string>& addresses,
                    ContactRouteInfoList* records, AddressAlternatives* alternatives, NoCaseStringSet& visited);
    // The items that do not name exactly one entry (an address two contacts share
    // included); a list's members are checked too, each item once.
    void ValidateAddresses(const std::string& text, NoCaseStringSet& unresolved,
                           ContactRouteInfoList* records = nullptr);
    void ValidateAddressList(const std::string& text, NoCaseStringSet& unresolved, ContactRouteInfoList* records,
                             NoCaseStringSet& visited);
    // What one recipient item puts into a header: its entries' addresses (a list's
    // members after ", ", other addresses after ","), and for a distribution list
    // named first its field text and whether the field shows that text instead.
    // False, outputs untouched, when the item names nothing in the book.
    bool ExpandRecipientField(const std::string& item, std::string& addresses, std::string& fieldText,
                              bool& useFieldText);
    // The folders the contacts of the address text share, joined with ", "; when they
    // share none, every folder any of them names. records gets the expansion's
    // records, allFolders and sharedFolders the two sets.
    std::string FoldersForAddresses(const std::string& text, ContactRouteInfoList& records,
                                    NoCaseStringSet& allFolders, NoCaseStringSet& sharedFolders);

    // ---- contact changes ---------------------------------------------------------

    // Stores back an edited copy over the contact with its id; saves, ZabUpdated.
    bool UpdateContact(xmlNodePtr contact);
    // No lock, no save, no notice.
    void MergeContactData(xmlNodePtr target, xmlNodePtr source, bool overwrite, bool mergeNotes,
                          bool includeSystemProperties);
    void MergeOrAddContact(const std::string& id, xmlNodePtr contact, bool overwrite);
    int ImportContact(const ContactRouteInfoList& matches, xmlNodePtr contact, bool merge);
    int FindMatchingContacts(xmlNodePtr contact, ContactRouteInfoList& records);
    int ImportContactNode(xmlNodePtr contact, bool merge);
    // The stored contact of the address, or a new detached one (the caller adds or
    // frees it); no save, no notice.
    xmlNodePtr GetOrMakeContactForAddress(const std::string& address, const std::string& folders,
                                          const std::string& source, bool excludeFromPicker, bool imageDownload,
                                          bool* isNew = nullptr, xmlNodePtr* email = nullptr);
    // The same, a new contact added, saved and told (ZabAdded).
    xmlNodePtr AddContactForAddress(const std::string& address, const std::string& folders,
                                    const std::string& source, bool excludeFromPicker, bool imageDownload,
                                    bool& isNew, xmlNodePtr* email = nullptr);
    std::string AddContactForAddressId(const std::string& address, const std::string& folders,
                                       const std::string& source, bool excludeFromPicker, bool imageDownload,
                                       bool& isNew);
    // In memory only, until the next save.
    void SetImageDownload(int type, const std::string& address, bool allowed);

    // ---- recipients of a message ---------------------------------------------------

    // One record per comma-separated item, appended.
    void ResolveRecipients(const std::string& text, bool rememberPersona, const std::string& personaId,
                           bool assignPersonaIfEmpty, bool rememberFolder, const std::string& folder,
                           bool assignFolderIfEmpty, RecipientInfoList& recipients);
    // Stamps the known recipients as used ("mru"), remembers persona and folder where
    // their records say so, and with addNew adds a contact for each new address (one
    // for an address that occurs twice); saves once when anything changed. Each
    // recipient is told (ZabAdded or ZabUpdated).
    void RecordRecipientsUse(const RecipientInfoList& recipients, bool addNew, const std::string& source,
                             bool excludeFromPicker);
    // One recipient; not saved. True when the book changed; contactId (when given)
    // gets the id of the contact stamped.
    bool RecordRecipientUse(const RecipientInfo& info, const std::string& source, bool excludeFromPicker,
                            std::string* contactId = nullptr);

    // ---- ZabMgrInterface ---------------------------------------------------------

    // Dates the contacts, removes their "folder" elements of the zone id, tells
    // ZabRemoved once and saves once; nothing when no contact names it.
    void RemoveFolderReferences(const std::string& zoneId) override;
    std::string GetMemPersonas(const std::string& addresses) override { return GetMemberPersonaEmails(addresses); }
    void SubscribeChanges(const void* subscriber, std::function<void(int code)> onChange) override;
    void Unsubscribe(const void* subscriber) override;
    void RefreshAutoComplete() override;

    // Publisher<ZabMgr>'s subscribers, for the Subscriber<ZabMgr> side.
    using Publisher<ZabMgr>::Subscribe;
    using Publisher<ZabMgr>::Unsubscribe;
    using ZabMgrInterface::Subscribe;

    // Tells ZabReplaced: a batch change that suspended the notices is announced so.
    void NotifyReplaced();
    // Holds the notices while it lives (notices meanwhile are dropped, not told
    // later); the owner announces the batch with NotifyReplaced.
    class SuspendNotices {
    public:
        explicit SuspendNotices(ZabMgr& manager);
        ~SuspendNotices();
        SuspendNotices(const SuspendNotices&) = delete;
        SuspendNotices& operator=(const SuspendNotices&) = delete;

    private:
        ZabMgr& m_manager;
    };

    // Counts the index rebuilds and the document's writes (how often the whole file
    // was written is part of what an operation promises).
    unsigned GetIndexBuildCount() const { return m_indexBuilds; }
    unsigned GetSaveCount() const { return m_saves; }

private:
    struct Notice {
        int code;
        std::string contactId; // ZabAdded: the new contact, looked up again when told
    };
    struct Shared;

    void Enter();
    void Leave();
    void Queue(int code, xmlNodePtr contact = nullptr);
    void Deliver(std::vector<Notice> notices, std::vector<xmlDocPtr> retired);
    static void FreeRetired(std::vector<xmlDocPtr>& docs);
    void DeliverNow(const std::vector<Notice>& notices);
    void RefreshIndexIfStale();
    // The name index is rebuilt after any change the manager made or told (a contact
    // added and not saved yet is found by name, as a query of the document finds it).
    void RefreshNamesIfStale();
    void IndexEmail(xmlNodePtr email);
    void DocumentChanged();
    bool SaveDocument();
    void UpgradeMetaData(xmlNodePtr root);

    FCriticalSection m_lock;
    int m_depth = 0; // lock depth of the owning thread
    std::vector<Notice> m_pending;
    // The trees a reload replaced: freed only after its notice was told, because the
    // lists over the book read their old rows (the selection's ids) as they re-query.
    std::vector<xmlDocPtr> m_retired;
    std::shared_ptr<Shared> m_shared;

    XmlDocNodeObj m_doc;
    std::string m_fileName;
    bool m_savesRefused = false;
    bool m_brokenOnDisk = false;
    NullZoneMgr m_nullZones;
    NullPersonaMgr m_nullPersonas;
    IZoneMgr* m_zones = &m_nullZones;
    IPersonaMgr* m_personas = &m_nullPersonas;
    IImportExportMgr* m_importExport = nullptr;
    ZabAutoCompleteHelper m_addressCompletion;
    ZabZoneAutoCompleteHelper m_zoneCompletion;

    // Stamps: the document's generation (each load, reload and save counts one),
    // and the generation the index and the completion data were built from.
    uint64_t m_docStamp = 1;
    uint64_t m_indexStamp = 0;
    uint64_t m_completionStamp = 0;
    EmailIndex m_index;
    ZabNameIndex m_names;
    uint64_t m_edits = 0;  // changes told (each notice queued counts one)
    uint64_t m_namesStamp = 0, m_namesEdits = 0;  // what the name index was built from
    unsigned m_indexBuilds = 0;
    unsigned m_saves = 0;

    std::vector<std::pair<const void*, std::function<void(int)>>> m_functions;
};

// Loads the program's book from the data directory (or the directory given) with the
// registered zone manager, and registers it for the lower layers (SetZabMgr). The zone
// module's start-up step.
void LoadProgramAddressBook();
void LoadProgramAddressBook(const std::string& directory);
// Message sending's look-up of bare names answered by a book (null: the program's,
// as it stands when asked). A name is ambiguous when it fits several contacts; the
// several addresses of one contact are all sent to.
class BookRecipientExpander : public RecipientExpander {
public:
    explicit BookRecipientExpander(ZabMgr* book);
    bool ExpandRecipientField(const std::string& name, Expansion& out) override;
    void ExpandAddressList(const std::string& name, std::vector<std::string>& ambiguous) override;

private:
    ZabMgr* Book() const;
    ZabMgr* m_book;
};
// Registers the program's book as message sending's look-up.
void InstallBookRecipientExpander();

// ---- helpers ------------------------------------------------------------------------

// The nodes of a query on the node, in document order (none for a null node).
ZabNodeList SelectNodes(xmlNodePtr node, const std::string& expression);

void SetContactTypeAttr(xmlNodePtr node, const char* name, int type);
void SetIntAttr(xmlNodePtr node, const char* name, int value);
// "moddate" := now (UTC).
void TouchModDate(xmlNodePtr node);
// "name/context" (else at the first '\'): false, outputs untouched, without either.
bool SplitContext(const std::string& text, std::string& name, std::string& context);
inline char ContextSeparator() { return '/'; }
std::string JoinStringList(const std::vector<std::string>& items);
void AppendXPathResult(XPathObj& target, XPathObj& source);
// The sum of the text's bytes, each a signed 8-bit value.
int32_t SumChars(const std::string& text);
// Whether the word is one of the text's words (runs of ASCII letters and digits),
// ignoring case; wholeText tells whether the whole text equals it.
bool IsWordOf(const std::string& text, const std::string& word, bool* wholeText = nullptr);
// Keeps the nodes whose value has the word, each replaced by its contact.
void KeepNodesWithWord(XPathObj& result, const std::string& word);
// Keeps the nodes whose contact's first child of that name has the word.
void KeepNodesWithChildWord(XPathObj& result, const char* childName, const std::string& word);
