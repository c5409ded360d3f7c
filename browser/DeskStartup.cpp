// The desk manager's start-up step: right after the folder manager has loaded, the
// application touches the desk manager once, which builds the folder tree, registers
// it with the folder manager and loads the desks before any window needs them.
#include "articles/bodies/BodyTask.h"
#include "browser/DeskMgr.h"
#include "browser/DeskTable.h"
#include "browser/framework/Navigation.h"

#include "shell/app/AppSteps.h"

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

} // namespace deskstartup

void RegisterDeskStartup()
{
    SetStartupHook(StartupStep::Desks, [] {
        GetDeskMgr();
        // Message positions posted to the application go to the browse windows.
        InstallBrowseNavigation();
        // Retrieving the marked bodies of every folder walks the desk table.
        SetMarkedFolderSource(&deskstartup::g_markedFolders);
        return 0;
    });
}

namespace deskstartup {

// The program links the browser folder whole, so this registers the step in every
// program that has the desks.
const bool g_registered = (RegisterDeskStartup(), true);

} // namespace deskstartup
