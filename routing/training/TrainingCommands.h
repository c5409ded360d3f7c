// The training commands: marking selected mail as legitimate, the article training
// wizard's move, training on sent mail, the tip about the Junk folder, and the two
// filters' settings dialogs of the main window. MessageRouting for the article
// lists' moves is ZoneMessageRouting over MoveTrainer.
#pragma once

#include "articles/folder/MessageRouting.h"
#include "base/BitSet.h"
#include "store/FolderServices.h"

#include <string>

class ArticleList;
class BayesFilterCfg;
class Message;
class ProgressDlg;
class XmlDocNodeObj;
class wxWindow;

// The text the filters read of a stored message: from its first part to the end, or
// only the first part when that is longer than [Rbi] MaxAnalyzeLength.
std::string ReadFilterText(const Message& message);

// Trains the junk filter with the received mail among the positions as the category
// (dictionaryWord::Mail or Junk), each up to ten rounds, and takes back what the router
// trained the other way ("X-Pelbo-Train-Junk" for legitimate mail,
// "X-Pelbo-Train-Legitimate" for junk). News articles and sent mail are passed over,
// but every position counts in the progress text. Without a progress window one is
// shown meanwhile. The dictionary is written when it changed. Always true; learned
// gets the number of messages learned. The caller holds the list's lock.
bool TrainSelectedMessages(ArticleList& list, const BitSet& positions, ProgressDlg* progress, int category,
                           int* learned = nullptr);
// The message list's "mark as legitimate": the above under the list's lock, then the
// list's views refreshed and the status bar told what was learned.
void TrainSelectionLegitimate(ArticleList& list, const BitSet& positions, wxWindow* owner);
// The article training wizard on the positions (or their whole folder, as the user
// chooses), then the move or routing the choices ask for, and the choices kept.
void TrainSelectedWithWizard(ArticleList& list, const BitSet& positions, wxWindow* owner);
// A message the user sent that the junk filter would take for junk is learnt once as
// legitimate mail.
void TrainOutgoingMessage(const Message& message);
// Moving into the Junk folder: a tip (which the user may silence) on what Junk is.
void ShowJunkFolderTip(FolderId destination);

// The settings dialog on a copy of the filter's live settings element; OK copies it
// back over the live one and commits the filter's parameter group from it.
void ShowJunkFilterConfig();
void ShowContentFilterConfig();
// The same for a live element, the window settings document the dialog keeps its
// placement in, and the writer of the element's values into the parameters. True
// when the user chose OK.
bool EditFilterConfig(BayesFilterCfg& live, XmlDocNodeObj& layouts, void (*pullParams)(), wxWindow* parent);

// The article lists' routing: training on move through MoveTrainer over the zone
// module's filters, the program's address book and folders.
class ZoneMessageRouting : public MessageRouting {
public:
    int ZoneMessageCommand(ArticleList& source, const ArticleRec& record, int32_t row, ArticleList& target, int mode,
                           bool singleMessage, MoveRoutingState& state) override;
    void NoteMoveToJunk(FolderId target) override { ShowJunkFolderTip(target); }
};
ZoneMessageRouting& GetZoneMessageRouting();

// Registers the routing of moves and installs the training commands of the message
// list and the composition window (the zone module's start-up).
void InstallTrainingCommands();
