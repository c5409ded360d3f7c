// The content classifier of routing: it learns from the words of the messages filed
// in each zone (a mail folder, its category named by the zone id) and gives every
// zone a probability for a new message. It reads messages with the junk filter's
// reader and tokenizer, takes its settings from a "bayesfiltercfg" element of its
// own, keeps its counts in a category dictionary and stores that dictionary in
// "content.zf" in the data directory:
//   offset 0   "zf" and a NUL
//   offset 3   u32 version 2
//   offset 7   u32 the prune size when written (skipped when read)
//   offset 11  the dictionary's body (see DictionaryEx.h)
// A file without that header is read as a body from its start; "af" with version 1
// also has the header. Bodies of version 0 or 1 named their categories by folder
// names, which a zone manager turns into zone ids (the file is written again).
//
// A save writes a temporary file beside "content.zf" under the file's named mutex
// (junk/FilterFile.h), flushes it to the disk and renames it over the file, so a
// killed or failing save leaves the old file whole. Every load and save records the
// file's time (and which file it is), so that only another process's write counts as
// a change. Two processes may train on one file: each keeps what its trainings changed
// since its last load or save, and when the file changed meanwhile (found by
// ReloadIfChanged, or by the save itself under the file's mutex) it reads the other's
// dictionary and applies its own unsaved changes on top, so that neither side's saved
// training is written over.
//
// Every operation that reads or changes the dictionary, the counters or the file
// takes the classifier's lock (re-entrant); the routing decision holds it across its
// content stage with a Lock. Probabilities are recomputed only every "recompute
// interval" trainings, and the file is written every TotalMessages / 100 + 1.
#pragma once

#include "base/CritSect.h"
#include "junk/BayesFilterCfg.h"
#include "junk/FilterFile.h"
#include "junk/reader/Tokenizer.h"
#include "routing/DictionaryEx.h"
#include "settings/RoutingServices.h"

#include <atomic>
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class messageReader;

class ZoneFilter : public FCriticalSection {
public:
    // The classifier's lock, held across the routing decision's content analysis and
    // training. It records its holder, so that debug builds check that every change
    // of the dictionary happens under it.
    class Lock {
    public:
        explicit Lock(ZoneFilter& filter);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        ZoneFilter& m_filter;
    };
    bool IsLockedByThisThread() const { return m_owner.load() == std::this_thread::get_id(); }

    enum LoadStatus { LoadOk, LoadMissing, LoadBusy, LoadDamaged };

    // Never pruned below this many bytes, whatever "prunesize" says.
    static constexpr uint32_t kPruneFloorBytes = 1000000;
    // Pruning stops once its threshold passes this.
    static constexpr uint32_t kMaxPruneThreshold = 100;
    // How long a load or save waits for the file's named mutex.
    static uint32_t s_fileMutexTimeoutMs;
    // The millisecond clock of the speed limits (32 bits, compared by difference).
    using Clock = uint32_t (*)();
    static Clock SetClock(Clock clock);

    ZoneFilter();
    virtual ~ZoneFilter();
    ZoneFilter(const ZoneFilter&) = delete;
    ZoneFilter& operator=(const ZoneFilter&) = delete;

    // Reads the file into the classifier; the path is kept for later saves unless
    // another process held the file (busy). A damaged file leaves the dictionary
    // empty. A file of version 0 or 1 needs the zone manager to name its categories
    // by zone id; without one it is loaded but the result is false.
    bool Load(const std::string& path, IZoneMgr* zones, LoadStatus* status = nullptr);
    // Loads the file again when another process wrote it since, with this side's
    // unsaved changes applied on top; true when it did.
    bool ReloadIfChanged();

    // The dictionary and the configuration; hold a Lock while using the dictionary.
    DictionaryEx& GetDictionary() { return m_dictionary; }
    BayesFilterCfg& GetConfig() { return m_config; }
    void SetRecomputeInterval(uint32_t interval);
    uint32_t GetSigWords();
    bool GetUseUnknownWords();
    double GetUnknownWordProb();
    uint32_t GetMinOccurrences();
    double GetMinProbability();

    uint32_t GetCategoryCount();
    std::string GetCategoryName(uint32_t index);
    int FindCategory(const std::string& zoneId);
    // Renames the category of the old name (any case); dirty even when none has it.
    void RenameCategory(const std::string& oldName, const std::string& newName);
    void RemoveCategory(uint32_t index);

    void RecomputeProbabilities();
    void RecomputeIfDue();
    void RecomputeIfChanged();

    // Gives the result one probability per category (see ZoneMessageClassifier.h).
    void Classify(std::istream& message, DictionaryWordEx& result);
    // Trains (or, with untrain, takes back) the message for the zone; the zone's
    // category is made when missing. The stream is read from where it stands.
    void Train(std::istream& message, const std::string& zoneId, bool untrain);
    void TrainTokens(messageReader& reader, uint32_t index, bool untrain);

    bool SaveIfDue();
    // Prunes once the dictionary is half as large again as "prunesize" (and above
    // the floor); true when it pruned.
    bool PruneIfLarge();
    void Prune();
    bool Save();
    // Writes the file when dirty (pruning when the write was slow or the dictionary
    // large); true when the file holds the dictionary.
    bool SaveAs(const std::string& path);
    bool WriteFile(const std::string& path);
    bool WriteCurrentFile();

    // A file that read as damaged at the last load: copied aside and removed (see
    // MoveDamagedFilterFileAside); true with the copy's name when it was.
    bool MoveDamagedFileAside(std::string& copy);

    bool IsDirty() const { return m_dirty; }
    const std::string& GetFilePath() const { return m_filePath; }
    uint64_t GetFileTime() const { return m_fileSeen.WriteTime(); }
    uint32_t GetSaveInterval() const { return m_saveInterval; }
    uint32_t GetTrainingsSinceSave() const { return m_trainingsSinceSave; }

private:
    void ResetSaveInterval();
    uint32_t Now() const;
    void ForgetUnsaved();
    // Reads the changed file and applies the unsaved changes on top of it; false, the
    // dictionary as it was, when the file could not be read.
    bool MergeChangedFile();
    void ApplyUnsaved();

    BayesFilterCfg m_config;
    std::string m_filePath;
    // The version of the file at the file path this side last read or wrote.
    FilterFileStamp m_fileSeen;
    uint32_t m_recomputeInterval = 1;
    uint32_t m_trainingsSinceRecompute = 0;
    uint32_t m_saveInterval = 1;
    uint32_t m_trainingsSinceSave = 0;
    tokenDefinition m_textTokens;
    tokenDefinition m_binaryTokens;
    bool m_dirty = false;
    DictionaryEx m_dictionary;
    // What the trainings since the last load or save changed, by category name as
    // the dictionary spells it.
    std::map<std::string, UnsavedCounts> m_unsaved;
    // Categories renamed since (old name, new name) or removed (old name, empty), in
    // order: done again to a dictionary read from another writer's file.
    std::vector<std::pair<std::string, std::string>> m_unsavedRenames;
    // A file that read as damaged, set aside before the first save replaces it.
    std::string m_damagedPath;
    std::string m_damagedCopy;
    std::atomic<std::thread::id> m_owner{};
    uint32_t m_depth = 0;
};

// The store's view of the classifier (FindZone, RemoveZone, Save) over a ZoneFilter.
class ZoneFilterAdapter : public ZoneFilterInterface {
public:
    explicit ZoneFilterAdapter(ZoneFilter& filter) : m_filter(filter) {}
    int FindZone(const std::string& folderRef) override { return m_filter.FindCategory(folderRef); }
    void RemoveZone(int index) override { m_filter.RemoveCategory(uint32_t(index)); }
    bool Save() override { return m_filter.Save(); }

private:
    ZoneFilter& m_filter;
};
