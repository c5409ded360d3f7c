// The desk manager's start-up step: right after the folder manager has loaded, the
// application touches the desk manager once, which builds the folder tree, registers
// it with the folder manager and loads the desks before any window needs them.
#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "articles/bodies/BodyTask.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "browser/framework/BrowserServices.h"
#include "browser/DeskMgr.h"
#include "browser/DeskTable.h"
#include "browser/framework/Navigation.h"

#include "shell/app/AppSteps.h"

#include <wx/defs.h>

namespace deskstartup {

// The folders whose rows in the desk table report messages marked for retrieval (the
// third count), each once.
class DeskMarkedFolders : public MarkedFolderSource {
public:
    std::vector<uint32_t> GetFoldersWithMarked() override
    {
        std::vector<uint32_t> folders;
        DeskTableDocView view;
        DeskTable* table = view.GetDeskTable();
        if (!table)
            return folders;
        BitSet rows = table->GetFolderRows(false);
        BitSetIterator it(rows);
        for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
            DeskRowInfo info = table->GetRowInfo(row);
            if (info.kind == 1 && info.folder.counters[2] != 0)
                folders.push_back(info.folder.id);
        }
        return folders;
    }
};

DeskMarkedFolders g_markedFolders;

// A bookmark's message text is looked for in its folder's list.
class ListMessageLookup : public DeskTargetMessageLookup {
public:
    DocKey FindMessage(const DocKey& folderKey, const std::string& messageText, bool) override
    {
        return FindRowInFolder(folderKey[2], messageText);
    }
};

ListMessageLookup g_messageLookup;

// A message by its Message-ID: the folder, the other folders, the server; what is
// not found anywhere is told.
DocKey FindMessageById(const std::string& messageId, FolderId scope, bool mailOnly)
{
    try {
        return FindMessageByReference(ArticleList::MakeKey(scope), messageId, mailOnly);
    } catch (const XError& error) {
        MessageBoxRequest box;
        box.style = wxOK | wxICON_EXCLAMATION;
        box.text = error.GetText();
        box.textId = error.GetMsgId() > 0 ? uint32_t(error.GetMsgId()) : 0;
        RunMessageBox(box);
        return DocKey();
    }
}

} // namespace deskstartup

void RegisterDeskStartup()
{
    SetStartupHook(StartupStep::Desks, [] {
        GetDeskMgr();
        // Message positions posted to the application go to the browse windows.
        InstallBrowseNavigation();
        // Retrieving the marked bodies of every folder walks the desk table.
        SetMarkedFolderSource(&deskstartup::g_markedFolders);
        // Messages named by text (bookmarks, Message-ID links) are found in the lists.
        SetDeskTargetMessageLookup(&deskstartup::g_messageLookup);
        GetBrowserServices().findMessageById = &deskstartup::FindMessageById;
        return 0;
    });
}

namespace deskstartup {

// The program links the browser folder whole, so this registers the step in every
// program that has the desks.
const bool g_registered = (RegisterDeskStartup(), true);

} // namespace deskstartup
