// What deleting folders and loading the folder list use of the subsystems above the
// store, beside the article lists (store/ArticleListServices.h), the address book
// and the folder classifier (settings/AddressBookServices.h,
// settings/RoutingServices.h): the message filters, the group directory, the old
// out-box and the windows that ask the user. Each registers its implementation at
// start-up; until then the folder manager does without (no filters to remove, no
// group directory to fill, no out-box to convert, and questions get their safe
// answer: the upgrade is declined, a deletion that would ask is stopped).
#pragma once

#include "base/AbsDate.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The message filters of both kinds (news and mail).
class MsgFiltersInterface {
public:
    virtual ~MsgFiltersInterface() = default;
    // Deletes the filters that refer to the folder and saves the filters when there
    // were any.
    virtual void RemoveFolderFilters(FolderId id) = 0;
};

MsgFiltersInterface* GetMsgFilters();
MsgFiltersInterface* SetMsgFilters(MsgFiltersInterface* filters);

// The group directory, as the conversion of an old store fills it.
class GroupDirInterface {
public:
    virtual ~GroupDirInterface() = default;
    // Adds the newsgroup (no description) for the server, with the time it was
    // listed (seconds since 1970).
    virtual void AddGroup(uint32_t server, const std::string& group, int64_t listedAt) = 0;
    // Finishes the server's update, announces it and saves the group directory.
    virtual void EndGroups(uint32_t server) = 0;
};

GroupDirInterface* GetGroupDir();
GroupDirInterface* SetGroupDir(GroupDirInterface* groupDir);

// Moves the messages of an old out-box into the folders of the special roles; run
// once after an old store was converted.
using OldOutboxConverter = std::function<void()>;
void SetOldOutboxConverter(OldOutboxConverter converter);
void ConvertOldOutbox();

// RFC 822 date texts as the message-text helpers read them: an old store kept the
// time of its last group-list update so. Without a parser, the current time.
using Rfc822DateParser = std::function<AbsDate(const std::string&)>;
void SetRfc822DateParser(Rfc822DateParser parser);
AbsDate ParseRfc822Date(const std::string& text);

// ---- Questions and windows ---------------------------------------------------------

// The choice made in the attachment-directory question.
struct AttachDirAnswer {
    int button = 0;          // the closing button (5101 Cancel)
    bool deleteDir = false;  // "delete the directory" was selected
    bool askAgain = true;    // not (more folders follow and the choice is to be kept)
};

struct AttachDirQuestion {
    std::string folderName;
    std::string directory;
    uint32_t fileCount = 0;
    bool moreFollow = false;
};

using AttachDirQueryHook = std::function<AttachDirAnswer(const AttachDirQuestion&)>;
AttachDirQueryHook SetAttachDirQueryHook(AttachDirQueryHook hook);
// Without a hook: Cancel, which stops the deletion.
AttachDirAnswer AskDeleteAttachDir(const AttachDirQuestion& question);

// The upgrade dialog of an old store: the closing button.
using UpgradeIntroHook = std::function<int()>;
UpgradeIntroHook SetUpgradeIntroHook(UpgradeIntroHook hook);
// Closes the splash screen first. Without a hook: 5101 (declined).
int RunUpgradeIntro();

// Closes the application's splash screen (registered by the application).
void SetSplashCloser(std::function<void()> closer);
