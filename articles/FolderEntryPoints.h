// Single operations on one folder's message list for callers that do not keep the
// list open themselves (folder windows, the desk's purge and compact commands, the
// repair wizard, the property code, the NZB import). Each opens a temporary view on
// the folder's list document for the length of the call, so a list that is open
// elsewhere is the one worked on, runs one operation of the list and closes the
// view again.
#pragma once

#include "store/Document.h"
#include "store/FolderServices.h"
#include "store/GroupProps.h"

#include <cstdint>
#include <string>

class ProgressWindow;
class RepairRunContext;

// The number of messages: from the open list, else read from the folder's index
// file without opening the list.
int32_t GetFolderMessageCount(FolderId folder);

// The properties in force for the list (inherited values resolved when resolve).
GroupPropsBase GetFolderProps(const DocKey& listKey, bool resolve);
// Replaces and stores the list's properties; what applying them returns.
bool SetFolderProps(const DocKey& listKey, const GroupPropsBase& props);
// Under the list's lock: the list's own record with every value that props sets
// itself (mark 0) taken over, stored as the list's properties.
bool MergeFolderProps(const DocKey& listKey, const GroupPropsBase& props);

// Whether the list holds an unread row that is not ignored and that its current view
// shows; with newBodiesOnly only rows whose body is stored count.
bool HasUnreadInView(const DocKey& listKey, bool newBodiesOnly);

// Every row read (or unread); the views hear of each changed row. After marking
// read the application clears its new-mail alert.
void MarkFolderRead(const DocKey& listKey, bool read);
// The application's new-mail alert, cleared after a folder was marked read.
using NewMailAlertFn = void (*)();
NewMailAlertFn SetNewMailAlertClearer(NewMailAlertFn clear);
// Clears it (nothing without a clearer): incoming mail was marked read.
void ClearNewMailAlert();

// Purge by the folder's purge properties; true when rows were removed (the views
// then hear that the whole list changed, as after a repair that changed it). Compaction of the data file, and the repair of the folder from
// it. A folder whose data file needs a repair first is refused (XError 11305) by
// purge and compaction.
bool PurgeFolder(const DocKey& listKey, ProgressWindow& progress);
void CompactFolder(FolderId folder, ProgressWindow& progress);
bool RepairFolder(FolderId folder, RepairRunContext& run);

// Bytes of the folder's data file, bytes in use and the size a compacted copy would
// take; the file is opened for the call when the list is not open. All 0 without a
// file.
void GetFolderFileUsage(FolderId folder, uint64_t& total, uint64_t& used, uint64_t& compact);

// The position of the message the reference text names in the folder's list (an
// empty key when none or when the folder cannot be opened).
DocKey FindRowInFolder(FolderId folder, const std::string& text);
// The message the text names: in the folder first (when it has rows), then over the
// folders as [URL] SearchGroup says (mail folders only with mailOnly), then, unless
// mailOnly or cancelled, fetched from the server by its Message-ID when [URL]
// SearchServer is on (after the SearchServerPrompt question); with it off an XError
// (11323). An empty key when not found here.
DocKey FindMessageByReference(const DocKey& folderKey, const std::string& text, bool mailOnly);
// The article with that number in the group on the host's news server, looked for in
// the folders subscribed to the group (an nntp: link); an empty key when none has it.
// messageId, when given, receives the found row's Message-ID.
DocKey FindMessageByLocation(const std::string& host, const std::string& group, uint64_t number,
                             std::string* messageId = nullptr);
