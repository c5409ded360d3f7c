#include "junk/AnnoyFilter.h"

#include "base/Path.h"
#include "platform/DamagedFile.h"
#include "platform/FileApi.h"
#include "platform/NamedMutex.h"
#include "platform/OsPath.h"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

uint32_t AnnoyFilter::s_fileMutexTimeoutMs = 10000;

namespace annoyfilter {

constexpr char kSignature[3] = {'a', 'f', '\0'};

void PutU32(std::string& out, uint32_t v)
{
    out += char(v);
    out += char(v >> 8);
    out += char(v >> 16);
    out += char(v >> 24);
}

uint32_t GetU32(const unsigned char* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The engine's diagnostic stream serves as the junk filter's for one operation.
class DiagnosticScope {
public:
    explicit DiagnosticScope(std::ostream* stream) : m_previous(SetJunkDiagnosticStream(stream)) {}
    ~DiagnosticScope() { SetJunkDiagnosticStream(m_previous); }

private:
    std::ostream* m_previous;
};

} // namespace annoyfilter

AnnoyFilter::AnnoyFilter()
{
    // The first use of the dictionary tries a load with the (still empty) path,
    // which fails harmlessly.
    ResetSaveInterval();
}

AnnoyFilter::~AnnoyFilter() = default;

dictionary& AnnoyFilter::GetDictionary()
{
    CritSectLock lock(*this);
    if (!m_loaded) {
        m_loaded = true;
        LoadDictionary(m_dictionaryPath);
    }
    return m_dictionary;
}

int32_t AnnoyFilter::TotalMessages()
{
    CritSectLock lock(*this);
    dictionary& d = GetDictionary();
    return static_cast<int32_t>(d.nMailMessages + d.nJunkMessages);
}

void AnnoyFilter::ResetSaveInterval()
{
    CritSectLock lock(*this);
    m_saveInterval = TotalMessages() / 100 + 1;
}

void AnnoyFilter::RecomputeProbabilities()
{
    CritSectLock lock(*this);
    m_dictionary.ComputeProbabilities(m_dictionary.nMailMessages, m_dictionary.nJunkMessages, cfg.MailBias(),
                                      cfg.MinOccurrences());
}

void AnnoyFilter::SetDiagnosticStream(std::ostream* stream)
{
    CritSectLock lock(*this);
    m_diagnostics = stream;
}

bool AnnoyFilter::WriteFile(const std::string& path)
{
    std::string bytes(annoyfilter::kSignature, 3);
    annoyfilter::PutU32(bytes, dictionaryWord::kCurrentVersion);
    annoyfilter::PutU32(bytes, cfg.PruneSize());
    m_dictionary.ExportBinary(bytes, dictionaryWord::kCurrentVersion);

    // One fixed temporary name per target: a killed save leaves at most this one
    // file, which the next save replaces.
    const std::string temp = path + ".tmp";
    platform::DeleteFile(temp);
    uint32_t error = 0;
    platform::FileHandle file = platform::OpenFileAlways(temp, &error);
    if (file == platform::kInvalidFile)
        return false;
    size_t done = 0;
    bool ok = platform::SetFileSize(file, 0, &error) &&
              platform::WriteFileAt(file, 0, bytes.data(), bytes.size(), &done, &error) && done == bytes.size() &&
              platform::FlushFile(file, &error);
    platform::CloseFile(file);
    if (!ok || platform::ReplaceFile(temp, path) != 0) {
        platform::DeleteFile(temp);
        return false;
    }
    platform::SyncDirectoryOf(path);
    return true;
}

bool AnnoyFilter::SaveDictionary(const std::string& path)
{
    CritSectLock lock(*this);
    if (path.empty())
        return false;
    if (!m_changed)
        return true;
    annoyfilter::DiagnosticScope diagnostics(m_diagnostics);
    FMutex mutex(path, s_fileMutexTimeoutMs);
    if (!mutex.IsHeld())
        return false;
    m_dictionaryPath = path;
    if (m_damagedPath == path) {
        // What could not be read is kept before the file is replaced.
        struct stat st;
        if (::stat(platform::ToOsPath(path).c_str(), &st) == 0) {
            std::string copy;
            if (platform::SetDamagedFileAside(path, &copy) != 0)
                return false;
            m_damagedCopy = copy;
        }
        m_damagedPath.clear();
    }
    if (!WriteFile(path))
        return false;
    m_trainingsSinceSave = 0;
    ResetSaveInterval();
    m_changed = false;
    return true;
}

bool AnnoyFilter::LoadDictionary(const std::string& path)
{
    CritSectLock lock(*this);
    if (path.empty())
        return false;
    annoyfilter::DiagnosticScope diagnostics(m_diagnostics);
    FMutex mutex(path, s_fileMutexTimeoutMs);
    if (!mutex.IsHeld())
        return false;
    m_dictionaryPath = path;
    errno = 0;
    std::ifstream in(platform::ToOsPath(path), std::ios::binary);
    if (!in) {
        // Only a missing file may be created anew; one that exists but cannot be read
        // is kept from being replaced like a damaged one.
        if (errno != ENOENT)
            m_damagedPath = path;
        return false;
    }

    uint32_t version = 1;
    unsigned char head[11];
    in.read(reinterpret_cast<char*>(head), 3);
    if (in.gcount() == 3 && (head[0] | 0x20) == 'a' && (head[1] | 0x20) == 'f' && head[2] == 0 &&
        in.read(reinterpret_cast<char*>(head + 3), 8)) {
        version = annoyfilter::GetU32(head + 3);
    } else {
        in.clear();
        in.seekg(0);
    }
    bool complete = false;
    bool ok = m_dictionary.ImportBinary(in, version, &complete);
    in.close();
    m_damagedPath = ok && complete ? std::string() : path;

    if (version < dictionaryWord::kCurrentVersion) {
        uint32_t now = static_cast<uint32_t>(time(nullptr));
        for (auto& entry : m_dictionary.words)
            entry.second.timestamp = now;
        SaveDictionary(path);
    }
    if (ok) {
        RecomputeProbabilities();
        m_dictionaryTime = GetFileWriteTime(path.c_str());
    }
    m_changed = false;
    m_loaded = true;
    m_trainingsSinceSave = 0;
    ResetSaveInterval();
    return ok;
}
