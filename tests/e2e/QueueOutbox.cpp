// Puts messages into the Outbox of a data directory as waiting to be sent, for the
// end-to-end test while no composition window queues them: the program is not
// running; its folder manager and the out-box's own store write the rows, so the
// files are those the program makes.
//
//     pelbo_queue_outbox <data directory> mail|news <message file> [mail|news <file>]...
//
// A message file holds the header lines, a blank line and the body. Exits 0 when
// every message was stored.
#include "articles/ArticleList.h"
#include "articles/ArticleListAccess.h"
#include "content/Message.h"
#include "settings/DataDirectory.h"
#include "store/FolderMgr.h"
#include "store/SchemeMgr.h"

#include <wx/init.h>

#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr int kWaitingState = 6;

int Run(int argc, char** argv)
{
    if (argc < 4 || argc % 2 != 0) {
        std::cerr << "usage: " << argv[0] << " <data directory> mail|news <message file>...\n";
        return 2;
    }
    InitProgramPaths(argv[0], argv[1]);
    InstallSchemeServices();
    InstallArticleLists();
    FolderLoadResult loaded = GetFolderMgr()->Load();
    if (loaded != FOLDERS_LOADED && loaded != FOLDERS_CONVERTED) {
        std::cerr << "the folders of " << argv[1] << " could not be loaded\n";
        return 1;
    }
    const FolderId outbox = GetFolderMgr()->GetSpecialFolder(SFR_Outbox);
    ArticleListView view(ArticleList::MakeKey(outbox), true, false);
    if (!outbox || !view.HasOpened() || !view.GetArticleList()) {
        std::cerr << "the Outbox of " << argv[1] << " could not be opened\n";
        return 1;
    }
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string kind = argv[i];
        if (kind != "mail" && kind != "news") {
            std::cerr << "not mail or news: " << kind << "\n";
            return 2;
        }
        std::ifstream file(argv[i + 1], std::ios::binary);
        if (!file) {
            std::cerr << "cannot read " << argv[i + 1] << "\n";
            return 1;
        }
        const int32_t row = Message::StoreFromStream(view.GetArticleList(), file, kind == "mail",
                                                     uint32_t(std::time(nullptr)), 0, kWaitingState, 0);
        std::cout << kind << " " << argv[i + 1] << ": row " << row << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx(argc, argv);
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
