/*
 * Moves the messages of an outbox.idx and outbox.dat pair into the program's folders, then deletes
 * the pair. ConvertOldOutBox loads the whole index, then goes through it once for each kind:
 * ReadMessage fetches the text, RowState and RowFlags translate the record's flags, and
 * Message::StoreFromStream files the result. A set of claimed blocks shared by all passes keeps
 * two records from yielding the same message. The pair is deleted only when no move failed, and
 * after damage or unreadable records only once copies have been set aside.
 */
#include "compose/send/OldOutbox.h"

#include "articles/ArticleList.h"
#include "articles/data/ArticleRec.h"
#include "base/ProgressHook.h"
#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "content/Message.h"
#include "platform/DamagedFile.h"
#include "platform/FileApi.h"
#include "platform/FileInfo.h"
#include "store/BlkFile.h"
#include "store/ChainFormat.h"
#include "store/FileArray.h"
#include "store/FolderMgr.h"
#include "store/StoreStream.h"

#include <exception>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace oldoutbox {

constexpr const char* kIndexName = "outbox.idx";
constexpr const char* kDataName = "outbox.dat";
constexpr uint32_t kBlockSize = 512;
constexpr uint32_t kProgressHelpId = 20525;
constexpr uint32_t kProgressTitle = 12047;
constexpr uint32_t kProgressText = 12048;

// The folder of each kind, by its special role.
constexpr int kTargetRole[3] = {SFR_DraftFiling2, SFR_Outbox, SFR_SentFiling2};

// A directory of that name counts as absent.
bool Exists(const std::string& path)
{
    platform::FileInfo info;
    return platform::GetFileInfo(path.c_str(), info) && !info.directory;
}

// The message a record names, read whole; false when its chain does not read or
// names a block that an earlier record's chain names too (one of the two is wrong,
// and a copy of another message would be filed under this record's flags).
bool ReadMessage(BlkFile& file, uint32_t first, BlockSet& claimed, std::string& text)
{
    // A start block below 2 is refused, and so is one that an accepted message already holds.
    if (first < 2 || claimed.Contains(first))
        return false;
    std::vector<chain::ChainBlock> blocks;
    // The chain is checked before StoreReader follows it, so a broken one is refused before any
    // text is read.
    if (!chain::ReadChainBlocks(file, first, &claimed, blocks))
        return false;
    StoreReader reader(&file, first);
    text.resize(reader.GetLength());
    // A short read rejects the record, so a truncated message is never filed.
    if (reader.Read(text.data(), uint32_t(text.size())) != text.size())
        return false;
    // Blocks are claimed only after the whole text was read, so a rejected record does not bar a
    // later one from them. The first record read wins, in the caller's order: by kind, then by
    // place in the index.
    claimed.Add(first);
    for (const chain::ChainBlock& block : blocks)
        claimed.Add(block.block);
    return true;
}

// Both files copied aside; false (and the copies made removed) when one copy fails.
bool SetAside(const std::vector<std::string>& paths)
{
    std::vector<std::string> copies;
    for (const std::string& path : paths) {
        // A missing file is no failure: an index without its data file is still set aside alone.
        if (!Exists(path))
            continue;
        std::string copy;
        if (uint32_t error = platform::SetDamagedFileAside(path, &copy); error != 0) {
            StartLog::Write("old out-box: " + path + " could not be copied aside (error " + std::to_string(error) +
                            "); it stays as it is");
            for (const std::string& made : copies)
                platform::DeleteFile(made);
            return false;
        }
        copies.push_back(copy);
    }
    return true;
}

} // namespace oldoutbox

// Held and the undefined fourth kind both give 4; ConvertOldOutBox does not file records of the
// latter.
int OutBoxRec::RowState() const
{
    switch (GetKind()) {
    case Queued:
        return 6;
    case Sent:
        return 5;
    default:
        return 4;
    }
}

// With DetailValid the posted and mailed bits are taken as recorded; without it they follow from
// the kind and the sort of message. A sent news record without it gets FlagB3 alone of the two,
// while one with DetailValid and only Mailed set gets FlagB15 alone.
uint16_t OutBoxRec::RowFlags() const
{
    const uint16_t f = Flags();
    const bool detail = (f & DetailValid) != 0;
    const bool sent = GetKind() == Sent;
    uint16_t row = 0;
    if (detail && ExtraFlag())
        row |= ArticleRec::FlagUnavailable;  // bit 7
    if (detail && (f & Bit5))
        row |= ArticleRec::FlagPartial;  // bit 2
    // Bit3 counts without DetailValid, unlike the two tests above.
    if (f & Bit3)
        row |= ArticleRec::FlagSections;  // bit 1
    // Without the detail bits a sent message went by its one transport.
    if (detail ? (f & Posted) != 0 : !IsMail() && sent)
        row |= ArticleRec::FlagB3;  // posted
    if (detail ? (f & Mailed) != 0 : IsMail() && sent)
        row |= ArticleRec::FlagB15;  // mailed
    return row;
}

OldOutboxResult ConvertOldOutBox(const std::string& dataDir)
{
    using namespace oldoutbox;
    OldOutboxResult result;
    // "data" becomes "data/", while an empty dataDir stays empty and leaves the names relative to
    // the current directory.
    const std::string dir = dataDir.empty() || dataDir.back() == '/' ? dataDir : dataDir + "/";
    const std::string indexPath = dir + kIndexName;
    const std::string dataPath = dir + kDataName;
    if (!Exists(indexPath))
        return result;

    std::vector<OutBoxRec> records;
    bool damaged = false;
    {
        // The array lives only in this block, so it is gone before the index is copied or deleted
        // below.
        FileArray<OutBoxRec> index(indexPath);
        if (index.IsClosed()) {
            StartLog::Write("old out-box: " + indexPath + " could not be opened (error " +
                            std::to_string(index.GetLastError()) + "); it stays as it is");
            return result;
        }
        // With three whole records and a few bytes of a fourth, the length differs from three
        // times the record size: the three are still converted, but damaged makes the files be set
        // aside first.
        const int32_t count = index.GetCount();
        // A record cut short at the end is a damage, though the whole ones read.
        damaged = index.GetLength() != uint64_t(count) * sizeof(OutBoxRec);
        records.resize(size_t(count));
        if (count > 0 && !index.Read(0, records.data(), count)) {
            StartLog::Write("old out-box: " + indexPath + " could not be read (error " +
                            std::to_string(index.GetLastError()) + "); it stays as it is");
            return result;
        }
    }

    // Stays null when the data file is missing; each record then counts as unreadable, which leads
    // to setting the index aside.
    std::unique_ptr<BlkFile> data;
    if (!records.empty()) {
        // A missing data file is not made: the records name messages it should hold.
        if (Exists(dataPath)) {
            try {
                data = std::make_unique<BlkFile>(dataPath, kBlockSize, false);
            } catch (const std::exception& e) {
                StartLog::Write("old out-box: " + dataPath + ": " + e.what() + "; both files stay as they are");
                return result;
            }
        }
    }

    // Null when there are no records. The uses below stand inside loops over the records, so they
    // are not reached then.
    std::unique_ptr<ProgressWindow> progress;
    if (!records.empty()) {
        ProgressRequest request;
        request.layout = "DLG_PROGRESSNOCANCEL";
        request.helpId = kProgressHelpId;
        request.titleId = kProgressTitle;
        request.text = Resources::GetString(kProgressText);
        progress = OpenProgressWindow(request);
        // One step a record: kinds Held to Sent advance in the main loop, the undefined kind in
        // the loop after it.
        progress->SetRange(uint32_t(records.size()));
        progress->Show();
    }

    FolderMgrX* folders = GetFolderMgr();
    BlockSet claimed;
    // One pass for each kind keeps a single target folder view at a time, released before the next
    // kind begins.
    for (int kind = OutBoxRec::Held; kind <= OutBoxRec::Sent; ++kind) {
        std::unique_ptr<ArticleListView> view;
        for (const OutBoxRec& rec : records) {
            if (rec.GetKind() != kind)
                continue;
            progress->Advance(1);
            std::string text;
            if (!data || !ReadMessage(*data, rec.FirstBlock(), claimed, text)) {
                ++result.unreadable;
                continue;
            }
            try {
                // Opened at the first readable record of the kind, so a kind without one leaves
                // its folder unopened. The exceptions thrown here land in the catch below and
                // count as failed, not unreadable, which keeps the old files.
                if (!view) {
                    const FolderId folder = folders ? folders->GetSpecialFolder(kTargetRole[kind]) : 0;
                    if (!folder)
                        throw std::runtime_error("no folder to receive the messages");
                    view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
                    if (!view->HasOpened() || !view->GetArticleList())
                        throw std::runtime_error("the folder " + std::to_string(folder) + " could not be opened");
                }
                std::istringstream in(text);
                // The data file supplies only the text; mail or news, date, locale, state and
                // flags come from the index record.
                Message::StoreFromStream(view->GetArticleList(), in, rec.IsMail(), rec.Date(), rec.LocaleId(),
                                         rec.RowState(), rec.RowFlags());
                ++result.moved;
            } catch (const std::exception& e) {
                // One failure does not stop the run; the remaining records are still tried.
                StartLog::Write(std::string("old out-box: a message could not be moved: ") + e.what());
                ++result.failed;
            }
        }
    }
    // Kind 3 means nothing: such a record is as unreadable as a broken chain.
    for (const OutBoxRec& rec : records)
        if (rec.GetKind() > OutBoxRec::Sent) {
            progress->Advance(1);
            ++result.unreadable;
        }
    progress.reset();
    // The data file is closed before it is copied or deleted.
    data.reset();

    // A failed move outweighs unreadable records: with 8 moved, 1 unreadable and 1 failed, nothing
    // is set aside and both files stay.
    if (result.failed > 0) {
        StartLog::Write("old out-box: " + std::to_string(result.failed) +
                        " message(s) could not be moved; outbox.idx and outbox.dat stay as they are");
        return result;
    }
    if (damaged || result.unreadable > 0) {
        // Without copies of both existing files nothing is deleted, as the unread remains would be
        // lost.
        if (!SetAside({indexPath, dataPath}))
            return result;
        result.setAside = true;
    }
    // An index with no records and no stray bytes comes straight here and is deleted without a
    // copy.
    platform::DeleteFile(indexPath);
    platform::DeleteFile(dataPath);
    // Success is judged by what is left on disk, so a data file that was missing from the start
    // counts as removed.
    result.removed = !Exists(indexPath) && !Exists(dataPath);
    return result;
}
