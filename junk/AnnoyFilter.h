// The junk filter engine: one object that holds the filter's configuration and its
// dictionary, and saves and loads the dictionary file ("junk.zf"). Every operation
// runs under the engine's own (re-entrant) lock; the file is also guarded between
// processes by the named mutex of its path.
//
// The dictionary file (all integers little-endian):
//   offset 0   3 bytes   "af" and a NUL (any letter case is accepted when reading)
//   offset 3   u32       version, 2 (the only version written)
//   offset 7   u32       prune size, for information (skipped when reading)
//   offset 11            the " COUNTS " record, then one record per word in byte-wise
//                        order (record layout: see Dictionary.h)
// A version-1 file has no header and its records no timestamp.
//
// A save writes "<file>.tmp" beside the file, flushes it to the disk and renames it
// over the file, so a killed or failing save leaves the old file as it was. A file
// that reads as damaged is copied aside before the first save replaces it.
#pragma once

#include "base/CritSect.h"
#include "junk/BayesFilterCfg.h"
#include "junk/Dictionary.h"

#include <cstdint>
#include <ostream>
#include <string>

class AnnoyFilter : public FCriticalSection {
public:
    enum TrainMode { Add = 0, Remove = 1 };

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

    // False for an empty path, a mutex that is not obtained, or a write, flush or
    // rename that fails (the changed flag then stays set). True without writing when
    // nothing changed since the last save or load.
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
    // Last-write time of the file (100-ns units since 1601) at the last load; 0 before.
    uint64_t DictionaryTime() const { return m_dictionaryTime; }
    // The copy a damaged file was set aside to by the last save; empty when none.
    const std::string& LastDamagedCopy() const { return m_damagedCopy; }

    BayesFilterCfg cfg;

private:
    bool WriteFile(const std::string& path);

    int32_t m_saveInterval = 1;
    int32_t m_trainingsSinceSave = 0;
    bool m_loaded = false;
    bool m_changed = false;
    dictionary m_dictionary;
    std::ostream* m_diagnostics = nullptr;
    std::string m_dictionaryPath;
    uint64_t m_dictionaryTime = 0;
    // The file that read as damaged at the last load, to be set aside before a save
    // replaces it.
    std::string m_damagedPath;
    std::string m_damagedCopy;
};
