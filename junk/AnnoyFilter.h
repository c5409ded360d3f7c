// The junk filter engine: one object that holds the filter's configuration, its
// dictionary of word counts and its two token definitions. It classifies a message
// (its junk probability), trains the dictionary on a message as legitimate mail or
// junk (or takes such training back), trains repeatedly until a message classifies
// the intended way, prunes the dictionary when it grows too large, saves it when
// enough training has accumulated and reloads it when another process rewrote its
// file ("junk.zf"). Every operation runs under the engine's own (re-entrant) lock;
// the file is also guarded between processes by the named mutex of its path.
//
// The dictionary file (all integers little-endian):
//   offset 0   3 bytes   "af" and a NUL (any letter case is accepted when reading)
//   offset 3   u32       version, 2 (the only version written)
//   offset 7   u32       prune size, for information (skipped when reading)
//   offset 11            the " COUNTS " record, then one record per word in byte-wise
//                        order (record layout: see Dictionary.h)
// A version-1 file has no header and its records no timestamp.
//
// A save writes a temporary file beside the file (junk/FilterFile.h), flushes it to
// the disk and renames it over the file, so a killed or failing save leaves the old
// file as it was. A file that reads as damaged is copied aside before the first save
// replaces it. Every write and load records which version of the file it met (its
// time and identity), so that only another process's write counts as a change.
// Two processes may train on one file: each keeps what its trainings, untrainings and
// prunes changed since its last load or save, and when the file changed meanwhile
// (found by ReloadIfChanged, or by the save itself under the file's mutex) it reads
// the other's dictionary and applies its own unsaved changes on top, so that neither
// side's saved training is written over.
#pragma once

#include "base/CritSect.h"
#include "junk/BayesFilterCfg.h"
#include "junk/Dictionary.h"
#include "junk/FilterFile.h"
#include "junk/reader/Tokenizer.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class AnnoyFilter;
class messageReader;

namespace annoyfilter {
// Diagnostics of one operation, put back when it ends (also when it throws). The
// first form makes a stream the junk filter's process-wide diagnostic stream. The
// second points the engine's own diagnostic output at a stream and, with verbose,
// turns the process-wide diagnostics switch on; it holds the engine's lock
// meanwhile, so no other thread's operation writes into that stream.
class DiagnosticScope {
public:
    explicit DiagnosticScope(std::ostream* stream) : m_previous(SetJunkDiagnosticStream(stream)) {}
    DiagnosticScope(AnnoyFilter& filter, std::ostream* stream, bool verbose);
    ~DiagnosticScope();
    DiagnosticScope(const DiagnosticScope&) = delete;
    DiagnosticScope& operator=(const DiagnosticScope&) = delete;

private:
    AnnoyFilter* m_filter = nullptr;
    std::optional<CritSectLock> m_lock;
    std::ostream* m_previous;
    bool m_verbose = false;
    bool m_wasVerbose = false;
};
} // namespace annoyfilter

class AnnoyFilter : public FCriticalSection {
public:
    // Whether a training adds or takes back; any value other than Remove adds.
    enum TrainMode { Add = 0, Remove = 1 };

    // Below this many bytes the dictionary is never pruned, whatever PruneSize says.
    static constexpr uint32_t kPruneFloorBytes = 1000000;

    // How long a load or save waits for the file's named mutex.
    static uint32_t s_fileMutexTimeoutMs;

    AnnoyFilter();
    virtual ~AnnoyFilter();
    AnnoyFilter(const AnnoyFilter&) = delete;
    AnnoyFilter& operator=(const AnnoyFilter&) = delete;

    // The dictionary, loaded from the dictionary path on first use.
    dictionary& GetDictionary();
    int32_t TotalMessages();
    void ResetSaveInterval();
    void RecomputeProbabilities();
    double MinJunkProb() { return cfg.MinJunkProb(); }
    void SetDiagnosticStream(std::ostream* stream);
    std::ostream* GetDiagnosticStream() const { return m_diagnostics; }

    // Loads the dictionary again when another process wrote its file since the engine
    // last read or wrote it, with the engine's unsaved changes applied on top (they
    // stay unsaved); true when it did.
    bool ReloadIfChanged();

    // The message's junk probability, 0 to 1, or -1 when no token qualified. Changes
    // nothing. Virtual only so that tests can script the results TrainUntil sees.
    virtual double Classify(std::istream& message);
    // MinJunkProb <= Classify(message).
    bool IsJunk(std::istream& message);

    // Trains the dictionary on the message as the category (dictionaryWord::Mail or
    // Junk); a step slower than TrainSpeedLimitMs prunes and saves at once. Raises
    // AnnoyFilterError for any other category, before anything changes.
    void Train(std::istream& message, int category, int mode);
    void TrainMessage(messageReader& reader, int category, int mode);
    // Trains and classifies in turns until the message classifies as intended, the
    // probability stops rising, or `rounds` trainings are done; the last probability
    // (-1 when only one round ran). Each round counts the message once more.
    double TrainUntil(std::istream& message, int category, int mode, uint32_t rounds);
    bool IsTrainingDone(int category, int mode, double probability);

    // Cuts the dictionary below PruneSize, the least-counted of the oldest words
    // first, when it is at least PruneSize and the fixed floor.
    void Prune();
    // Prunes once the dictionary is half as large again as PruneSize; true when it did.
    bool PruneIfDue();

    // Writes the dictionary when it changed; true when the file holds it. A failed
    // write changes nothing and is named in the start log; the next save writes
    // everything.
    bool SaveTo(const std::string& path);
    bool Save();
    // Save once SaveInterval trainings accumulated; false otherwise.
    bool SaveIfDue();
    // Writes when changed, without the speed limit and the pruning of SaveTo.
    bool WriteDictionary();

    // False for an empty path, a mutex that is not obtained, or a write, flush or
    // rename that fails (the changed flag then stays set). True without writing when
    // nothing changed since the last save or load. When another process wrote the
    // engine's file since, what it wrote is read first and the unsaved changes are
    // applied on top.
    bool SaveDictionary(const std::string& path);
    // False for an empty path, a mutex not obtained or a file that cannot be opened
    // (the dictionary unchanged), and for a file that is not a dictionary (the
    // dictionary then empty).
    bool LoadDictionary(const std::string& path);

    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }
    bool IsLoaded() const { return m_loaded; }
    int32_t TrainingsSinceSave() const { return m_trainingsSinceSave; }
    int32_t SaveInterval() const { return m_saveInterval; }
    const std::string& DictionaryPath() const { return m_dictionaryPath; }
    // Last-write time of the file (100-ns units since 1601) as seen at the last load,
    // write or reload; 0 before.
    uint64_t DictionaryTime() const { return m_fileSeen.WriteTime(); }
    // The copy a damaged file was set aside to by the last save; empty when none.
    const std::string& LastDamagedCopy() const { return m_damagedCopy; }
    // A file that read as damaged at the last load: copied aside and removed (see
    // MoveDamagedFilterFileAside); true with the copy's name when it was.
    bool MoveDamagedFileAside(std::string& copy);

    BayesFilterCfg cfg;

private:
    // A message's distinct tokens in byte-wise order, each with how often it occurs.
    using TokenCounts = std::vector<std::pair<std::string, uint32_t>>;
    TokenCounts CountTokens(messageReader& reader);
    void TrainCounts(const TokenCounts& counts, int category, int mode, int tag);

    bool WriteFile(const std::string& path);
    void ForgetUnsaved();
    // Reads the file another process wrote and applies the unsaved changes on top of
    // it; false, the dictionary as it was, when the file could not be read.
    bool MergeChangedFile();
    // The unsaved changes done again to a dictionary read from another writer's file.
    void ApplyUnsaved(dictionary& theirs);

    int32_t m_saveInterval = 1;
    int32_t m_trainingsSinceSave = 0;
    bool m_loaded = false;
    bool m_changed = false;
    dictionary m_dictionary;
    tokenDefinition m_textTokens;
    tokenDefinition m_binaryTokens;
    std::ostream* m_diagnostics = nullptr;
    std::string m_dictionaryPath;
    // The version of the file at the dictionary path this engine last read or wrote.
    FilterFileStamp m_fileSeen;
    // What the trainings and untrainings since the last load or save changed, by
    // category (Mail, Junk).
    UnsavedCounts m_unsaved[2];
    // The words pruned since, with what each held when the file was read (its counts
    // less what this side had trained on it): kept apart from the trainings, as a
    // prune takes many words at once.
    struct PrunedWord {
        std::string text;
        int64_t n[2] = {0, 0};
    };
    std::vector<PrunedWord> m_pruned;
    // The file that read as damaged at the last load, to be set aside before a save
    // replaces it.
    std::string m_damagedPath;
    std::string m_damagedCopy;
};
