#include "store/IniSave.h"

#include "base/Format.h"
#include "base/XError.h"
#include "platform/FileApi.h"
#include "platform/FileMode.h"
#include "platform/SystemError.h"
#include "settings/IniFile.h"
#include "settings/IniText.h"
#include "settings/ProgramPaths.h"
#include "store/FileArray.h"
#include "store/FileArrayStream.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The settings file's save writes its new image under this name.
const StaleTransactionName g_iniSaveTemp("pelboini.tmp");

constexpr XErrorCode kSaveFailed = MakeXErrorCode(2, 104, 738);

using ParamMap = IniFile::ParamMap;
using ParamMapBase = IniFile::ParamMapBase;

void ResetWritten(ParamMapBase& map)
{
    map.SetWritten(false);
    for (const ParamMapBase::Entry& entry : map.Entries())
        entry.value->SetWritten(false);
}

// The old file's lines with the image merged in.
class Merger {
public:
    Merger(IniFile& image, std::string_view old) : m_image(image), m_old(old) { m_out.reserve(old.size() + 4096); }

    std::string Run()
    {
        // The closing lines the save writes at the end: each block's own and those
        // inside the blocks' texts.
        for (const ParamMapBase::Entry& block : m_image.XmlBlocks().Entries()) {
            m_closedLater.insert(*block.key);
            IniLineReader lines(block.value->GetText());
            for (IniLine line; lines.Next(line);)
                if (line.kind == IniLine::kCloseTag)
                    m_closedLater.insert(std::string(line.name));
        }
        IniLineReader reader(m_old);
        for (IniLine line; reader.Next(line);)
            Take(line);
        // Empty lines still pending at the end of the file are dropped.
        if (m_state == kInSection)
            WriteRemaining(*m_current);
        for (const auto& [name, section] : m_image.Sections()) {
            if (section->IsWritten())
                continue;
            m_out += "\r\n[";
            m_out += name;
            m_out += "]\r\n";
            WriteRemaining(*section);
        }
        std::vector<ParamMapBase::Entry> blocks = m_image.XmlBlocks().Entries();
        std::sort(blocks.begin(), blocks.end(), [](const ParamMapBase::Entry& a, const ParamMapBase::Entry& b) {
            return IniFile::CompareNoCase()(*a.key, *b.key);
        });
        for (const ParamMapBase::Entry& block : blocks) {
            m_out += "\r\n";
            AppendIniXmlBlock(m_out, *block.key, block.value->GetText());
            block.value->SetWritten(true);
        }
        return std::move(m_out);
    }

private:
    enum State { kOutside, kInSection, kInBlock };

    void Take(const IniLine& line)
    {
        if (line.overLong) {
            // Never interpreted; copied as it was, line end included, unless it is
            // part of an XML block, which is written anew from the image.
            if (m_state != kInBlock) {
                FlushEmpty();
                m_out.append(m_old, line.start, line.next - line.start);
            }
            return;
        }
        if (m_state == kInBlock) {
            // The block's old lines go; the image's block is written at the end.
            if (line.kind == IniLine::kCloseTag && line.name == m_tag)
                m_state = kOutside;
            return;
        }
        if (line.length == 0) {
            ++m_pendingEmpty;
            return;
        }
        switch (line.kind) {
        case IniLine::kSection:
            FlushEmpty();
            if (m_state == kInSection)
                WriteRemaining(*m_current);
            Copy(line);
            m_current = m_image.FindSection(line.name);
            m_state = m_current ? kInSection : kOutside;
            // A cleared section drops its old keys at its first header only; the
            // flag itself stays until the save has succeeded.
            m_cleared = m_current && m_current->IsCleared() && m_clearedTaken.insert(m_current).second;
            break;
        case IniLine::kKey:
            FlushEmpty();
            if (m_state == kInSection)
                TakeKey(line);
            else
                Copy(line);
            break;
        case IniLine::kOpenTag:
            if (!line.closed) {
                // A block never closed is an ordinary line, kept; but where the save
                // writes a closing line of its tag at the end (a block of that tag,
                // or a line inside a block), that line would close it, and the lines
                // between (sections, keys) would be read back as the block's text.
                // Such a line means nothing and goes.
                if (m_closedLater.count(std::string(line.name)) == 0)
                    Copy(line);
                break;
            }
            if (m_state == kInSection)
                WriteRemaining(*m_current);
            m_state = kInBlock;
            m_tag = line.name;
            break;
        default:
            Copy(line);
            break;
        }
    }

    void TakeKey(const IniLine& line)
    {
        if (m_cleared)
            return;
        IniValue* value = m_current->Find(line.name);
        if (!value) {
            Copy(line);
        } else if (value->IsWritten()) {
            // A repeated key line: its value was written at the first one.
        } else if (value->IsTransient() || !value->IsModified()) {
            value->SetWritten(true);
            Copy(line);  // its quoting and spacing stay as they were
        } else {
            AppendIniValueLine(m_out, line.name, value->GetText());
            value->SetWritten(true);
        }
    }

    // The section's values that are neither transient nor written yet.
    void WriteRemaining(ParamMap& section)
    {
        for (const ParamMapBase::Entry& entry : section.Entries()) {
            if (entry.value->IsTransient() || entry.value->IsWritten())
                continue;
            AppendIniValueLine(m_out, *entry.key, entry.value->GetText());
            entry.value->SetWritten(true);
        }
        section.SetWritten(true);
    }

    void Copy(const IniLine& line)
    {
        FlushEmpty();
        m_out.append(m_old, line.start, line.length);
        m_out += "\r\n";
    }

    void FlushEmpty()
    {
        for (; m_pendingEmpty > 0; --m_pendingEmpty)
            m_out += "\r\n";
    }

    IniFile& m_image;
    std::string_view m_old;
    std::string m_out;
    State m_state = kOutside;
    ParamMap* m_current = nullptr;
    bool m_cleared = false;
    std::unordered_set<const ParamMap*> m_clearedTaken;
    std::string_view m_tag;
    // The tags of the closing lines written at the end, as they are written.
    std::unordered_set<std::string> m_closedLater;
    size_t m_pendingEmpty = 0;
};

class MergeWriter : public IniFileWriter {
public:
    void Write(IniFile& image, const char* backupName, const char* newFileName) override
    {
        MergeSaveIniFile(image, backupName, newFileName);
    }
};

} // namespace

void MergeSaveIniFile(IniFile& image, const char* backupName, const char* newFileName)
{
    for (const auto& [name, section] : image.Sections())
        ResetWritten(*section);
    ResetWritten(image.XmlBlocks());

    IniFileTransaction transaction(image.GetPath(), backupName, newFileName);
    std::string old;
    uint32_t error = 0;
    if (!LoadIniText(image.GetPath(), old, &error))
        throw XError(kSaveFailed, 0,
                     FormatStr("Unable to open INI file %s: %s.", image.GetPath().c_str(),
                               FormatSystemError(error).c_str()));
    std::string text = Merger(image, old).Run();

    // A replacement left behind by an interrupted save is not reused: the new file
    // is created afresh, for the owner only.
    platform::DeleteFile(transaction.GetNewPath());
    {
        FileArray<char> file(transaction.GetNewPath());
        FileArrayOStream out(file, false);
        out.write(text.data(), std::streamsize(text.size()));
        out.flush();
        file.Close();
    }
    std::string failure;
    if (!transaction.CommitAndFinish(&failure, false))
        throw XError(kSaveFailed, kStepFailedMsg, failure);
    // The backup is the old file under a second name; whoever made that file, the
    // settings in it are the owner's alone.
    if (backupName)
        platform::RestrictToOwner(HomePath(backupName));
}

void InstallIniFileWriter()
{
    static MergeWriter writer;
    SetIniFileWriter(&writer);
}
