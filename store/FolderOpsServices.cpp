/*
 * Connects the folder code with the parts above it through pointers and hooks that are registered
 * at run time. Interfaces are plain atomic pointers; function hooks share one lock and go through
 * Copy and Swap. A caller runs its own copy of a hook after the lock is released, so a hook may
 * register another one without a deadlock. Where a hook is missing, the asking functions supply a
 * fixed answer.
 */
#include "store/ArticleListServices.h"
#include "store/FolderOpsServices.h"

#include "base/ModalHook.h"

#include <atomic>
#include <mutex>

namespace folderopsservices {

// Not owned: nothing here deletes them, so an implementation must stay alive until it has been
// replaced and its last caller is done.
std::atomic<ArticleListInterface*> g_articleLists{nullptr};
std::atomic<MsgFiltersInterface*> g_msgFilters{nullptr};
std::atomic<GroupDirInterface*> g_groupDir{nullptr};

// The hooks are set at start-up and by tests; the lock covers their replacement.
std::mutex g_hookLock;
// Made on first use: the out-box registers its converter while the statics of the
// folders above start, which may be before this file's.
OldOutboxConverter& OutboxConverter()
{
    static OldOutboxConverter converter;
    return converter;
}
AttachDirQueryHook g_attachDirQuery;
UpgradeIntroHook g_upgradeIntro;
std::function<void()> g_splashCloser;
Rfc822DateParser g_dateParser;

template <class T>
T Copy(const T& hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    return hook;
}

template <class T>
T Swap(T& hook, T replacement)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    // After the swap the parameter holds the old hook, which is returned to the caller.
    std::swap(hook, replacement);
    return replacement;
}

} // namespace folderopsservices

using namespace folderopsservices;

ArticleListInterface* GetArticleLists() { return g_articleLists.load(); }
ArticleListInterface* SetArticleLists(ArticleListInterface* lists) { return g_articleLists.exchange(lists); }
MsgFiltersInterface* GetMsgFilters() { return g_msgFilters.load(); }
MsgFiltersInterface* SetMsgFilters(MsgFiltersInterface* filters) { return g_msgFilters.exchange(filters); }
GroupDirInterface* GetGroupDir() { return g_groupDir.load(); }
GroupDirInterface* SetGroupDir(GroupDirInterface* groupDir) { return g_groupDir.exchange(groupDir); }

void SetOldOutboxConverter(OldOutboxConverter converter) { Swap(OutboxConverter(), std::move(converter)); }

void ConvertOldOutbox()
{
    // Does nothing while no converter is registered. The converter stays registered, so calling
    // this once is up to the caller.
    if (OldOutboxConverter convert = Copy(OutboxConverter()))
        convert();
}

void SetRfc822DateParser(Rfc822DateParser parser) { Swap(g_dateParser, std::move(parser)); }

AbsDate ParseRfc822Date(const std::string& text)
{
    Rfc822DateParser parse = Copy(g_dateParser);
    return parse ? parse(text) : AbsDate::NowUtc();
}

AttachDirQueryHook SetAttachDirQueryHook(AttachDirQueryHook hook) { return Swap(g_attachDirQuery, std::move(hook)); }

AttachDirAnswer AskDeleteAttachDir(const AttachDirQuestion& question)
{
    if (AttachDirQueryHook ask = Copy(g_attachDirQuery))
        return ask(question);
    // Only the button is set; the default deleteDir of false keeps the directory.
    AttachDirAnswer answer;
    answer.button = ID_RESULT_CANCEL;
    return answer;
}

UpgradeIntroHook SetUpgradeIntroHook(UpgradeIntroHook hook) { return Swap(g_upgradeIntro, std::move(hook)); }

int RunUpgradeIntro()
{
    // The splash screen goes first so that it cannot cover the dialog, and it is closed even when
    // no dialog hook is set.
    if (std::function<void()> closeSplash = Copy(g_splashCloser))
        closeSplash();
    UpgradeIntroHook run = Copy(g_upgradeIntro);
    return run ? run() : ID_RESULT_CANCEL;
}

void SetSplashCloser(std::function<void()> closer) { Swap(g_splashCloser, std::move(closer)); }
