/*
 * Holds the settings as sections of keyed texts plus XML blocks, and tracks what has to be saved.
 * Changes set flags on single values or, for an emptied section, on the section itself; Save asks
 * for those flags, hands the image to the installed writer and clears them only after it returns.
 * The free functions at the end reach the one image inside GetParamsStatics(). They change memory
 * only, and those returning texts hand out copies, so callers keep no pointer into the image.
 */
#include "settings/IniFile.h"

#include "base/Format.h"
#include "base/XError.h"
#include "settings/ParamsStatics.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Not owned. The release half of the exchange in SetIniFileWriter pairs with the acquire load in
// Save, so a thread that sees the pointer also sees the finished writer.
std::atomic<IniFileWriter*> g_writer{nullptr};

// Copies up to n bytes of text into buffer[at..] when they fit below limit; returns the
// bytes copied.
size_t CopyCut(char* buffer, size_t at, size_t limit, const std::string& text)
{
    // The test of limit against at keeps the unsigned subtraction from wrapping. With at 0 and
    // limit 4, "hello" is cut to 4 bytes; the caller adds the NUL.
    size_t n = std::min(text.size(), limit > at ? limit - at : 0);
    memcpy(buffer + at, text.data(), n);
    return n;
}

} // namespace

void IniValue::Set(std::string_view text)
{
    // Setting an equal text leaves the flag as it was, so storing the same value again causes no
    // save.
    if (text == m_text)
        return;
    m_text.assign(text);
    if (!m_transient)
        m_modified = true;
}

bool IniFile::CompareNoCase::operator()(const std::string& a, const std::string& b) const
{
    // Works on C strings, so a NUL byte inside a name ends the comparison. Names that compare
    // equal here are one key in the maps, and the spelling stored first is kept.
    return StrICmp(a.c_str(), b.c_str()) < 0;
}

bool IniFile::ParamMapBase::IsModified() const
{
    for (const Entry& entry : m_order) {
        if (entry.value->IsModified())
            return true;
    }
    return false;
}

IniValue* IniFile::ParamMapBase::Find(std::string_view key) const
{
    auto it = m_values.find(std::string(key));
    return it == m_values.end() ? nullptr : it->second.get();
}

IniValue* IniFile::ParamMapBase::Add(std::string_view key, std::string_view text, bool transient, bool modified)
{
    // When the key is already present, emplace leaves the old value in place: the new text and
    // flags are dropped, the order list gets no second entry, and the old value is returned. The
    // entries may point at the key and value because map nodes do not move when others are added.
    auto [it, added] = m_values.emplace(std::string(key), std::make_unique<IniValue>(text, transient, modified));
    if (added)
        m_order.push_back(Entry{&it->first, it->second.get()});
    return it->second.get();
}

void IniFile::ParamMapBase::Clear()
{
    // The entries point into the map, so they go first. Value pointers obtained earlier from Find
    // or Add are invalid after this call.
    m_order.clear();
    m_values.clear();
}

void IniFile::ParamMapBase::ClearModified()
{
    for (const Entry& entry : m_order)
        entry.value->SetModified(false);
}

// An emptied section has no value left to carry a modified flag, so the removal is remembered in
// m_cleared.
bool IniFile::ParamMap::IsModified() const { return m_cleared || ParamMapBase::IsModified(); }

bool IniFile::IsModified() const
{
    for (const auto& [name, section] : m_sections) {
        if (section->IsModified())
            return true;
    }
    return m_xmlBlocks.IsModified();
}

void IniFile::ClearModified()
{
    for (const auto& [name, section] : m_sections) {
        section->ClearModified();
        // ParamMapBase::ClearModified knows nothing of the cleared flag. Left set, it would make
        // the section look modified after every save.
        section->SetCleared(false);
    }
    m_xmlBlocks.ClearModified();
}

IniFile::ParamMap* IniFile::FindSection(std::string_view section) const
{
    auto it = m_sections.find(std::string(section));
    return it == m_sections.end() ? nullptr : it->second.get();
}

IniFile::ParamMap& IniFile::GetSection(std::string_view section)
{
    // The section object is allocated only when the name is new. Creating an empty section does
    // not make the image modified.
    auto [it, added] = m_sections.try_emplace(std::string(section));
    if (added)
        it->second = std::make_unique<ParamMap>();
    return *it->second;
}

IniValue* IniFile::FindValue(std::string_view section, std::string_view key) const
{
    ParamMap* map = FindSection(section);
    return map ? map->Find(key) : nullptr;
}

const std::string* IniFile::GetText(std::string_view section, std::string_view key) const
{
    IniValue* value = FindValue(section, key);
    return value ? &value->GetText() : nullptr;
}

// The transient argument counts only for a new key; an existing value keeps the kind it was
// created with.
IniValue* IniFile::SetValue(std::string_view section, std::string_view key, std::string_view text, bool transient)
{
    ParamMap& map = GetSection(section);
    if (IniValue* value = map.Find(key)) {
        value->Set(text);
        return value;
    }
    return map.Add(key, text, transient, !transient);
}

size_t IniFile::ReadSection(std::string_view section, const char* key, const char* defaultText, char* buffer,
                            size_t size) const
{
    if (size == 0)
        return 0;
    // One byte is reserved for the final NUL. For keys "ab" and "cd", a size of 7 gives a limit of
    // 6: both fit with their NULs and 6 is returned. With size 6 the second key would need 3 + 3 =
    // 6 bytes against a limit of 5, so only the first is listed and 3 is returned.
    const size_t limit = size - 1;
    ParamMap* map = FindSection(section);
    if (key) {
        const IniValue* value = map ? map->Find(key) : nullptr;
        size_t n = CopyCut(buffer, 0, limit, value ? value->GetText() : std::string(defaultText ? defaultText : ""));
        buffer[n] = '\0';
        return n;
    }
    size_t at = 0;
    if (map) {
        for (const ParamMapBase::Entry& entry : map->Entries()) {
            // A key and its NUL must fit below the list's own final NUL.
            if (at + entry.key->size() + 1 > limit)
                break;
            at += CopyCut(buffer, at, limit, *entry.key);
            buffer[at++] = '\0';
        }
    }
    buffer[at] = '\0';
    return at;
}

void IniFile::ClearSection(std::string_view section)
{
    ParamMap& map = GetSection(section);
    map.Clear();
    // Set after the values are gone, and it stays set when new values are added before the next
    // save.
    map.SetCleared(true);
}

const std::string* IniFile::GetXmlBlock(std::string_view tag) const
{
    IniValue* value = m_xmlBlocks.Find(tag);
    return value ? &value->GetText() : nullptr;
}

void IniFile::SetXmlBlock(std::string_view tag, std::string_view text)
{
    if (IniValue* value = m_xmlBlocks.Find(tag))
        value->Set(text);
    else
        m_xmlBlocks.Add(tag, text, false, true);
}

bool IniFile::AppendXmlBlock(std::string_view tag, std::string& text) const
{
    const std::string* block = GetXmlBlock(tag);
    if (block)
        text += *block;
    return block != nullptr;
}

bool IniFile::Save(const char* backupName, const char* newFileName)
{
    if (!IsModified())
        return false;
    if (!m_path.empty()) {
        IniFileWriter* writer = g_writer.load(std::memory_order_acquire);
        // The writer is required only for an image with a path; one without a path goes straight
        // to clearing its flags.
        if (!writer)
            throw XError(MakeXErrorCode(2, 104, 738), -1);
        writer->Write(*this, backupName, newFileName);
    }
    // Reached only when the writer did not throw, so a failed save keeps its changes pending.
    ClearModified();
    return true;
}

// Returns the previous writer so that a caller can put it back. After installing null, saving a
// modified image that has a path raises XError.
IniFileWriter* SetIniFileWriter(IniFileWriter* writer) { return g_writer.exchange(writer); }

int32_t ParseIniInt(const char* text)
{
    // strtol sets errno on overflow but does not reset it on success, so an old ERANGE must be
    // cleared first.
    errno = 0;
    // Base 0 picks the notation from the prefix: "0x10" gives 16, "010" gives 8. "3000000000" ends
    // at 2147483647 through the range checks below.
    long value = strtol(text, nullptr, 0);
    if (value > INT32_MAX || (errno == ERANGE && value > 0))
        return INT32_MAX;
    if (value < INT32_MIN || (errno == ERANGE && value < 0))
        return INT32_MIN;
    return (int32_t)value;
}

// The section and key functions run on the UI thread without the lock; the
// XML-block functions take it, since other threads' settings objects use blocks.

std::string GetIniString(std::string_view section, std::string_view key, std::string_view defaultText)
{
    const std::string* text = GetParamsStatics().Ini().GetText(section, key);
    return text ? *text : std::string(defaultText);
}

int32_t GetIniInt(std::string_view section, std::string_view key, int32_t defaultValue)
{
    const std::string* text = GetParamsStatics().Ini().GetText(section, key);
    return text ? ParseIniInt(text->c_str()) : defaultValue;
}

void SetIniString(std::string_view section, std::string_view key, std::string_view text)
{
    GetParamsStatics().Ini().SetValue(section, key, text, false);
}

void SetIniInt(std::string_view section, std::string_view key, int32_t value)
{
    // Stored as decimal text, which GetIniInt reads back unchanged, negative numbers included.
    SetIniString(section, key, std::to_string(value));
}

size_t ReadIniSection(std::string_view section, const char* key, const char* defaultText, char* buffer, size_t size)
{
    return GetParamsStatics().Ini().ReadSection(section, key, defaultText, buffer, size);
}

std::vector<std::string> GetIniSectionKeys(std::string_view section)
{
    std::vector<std::string> keys;
    if (const IniFile::ParamMap* map = GetParamsStatics().Ini().FindSection(section))
        for (const IniFile::ParamMapBase::Entry& entry : map->Entries())
            keys.push_back(*entry.key);
    return keys;
}

void ClearIniSection(std::string_view section) { GetParamsStatics().Ini().ClearSection(section); }

std::string GetIniFilePath() { return GetParamsStatics().Ini().GetPath(); }

std::optional<std::string> GetIniXmlBlock(std::string_view tag)
{
    CritSectLock lock(ParamsLock());
    const std::string* block = GetParamsStatics().Ini().GetXmlBlock(tag);
    // The text is copied while the lock is held, since another thread may replace the block once
    // it is released. An empty block still gives a value, unlike a missing one.
    return block ? std::optional<std::string>(*block) : std::nullopt;
}

void SetIniXmlBlock(std::string_view tag, std::string_view text)
{
    CritSectLock lock(ParamsLock());
    GetParamsStatics().Ini().SetXmlBlock(tag, text);
}

bool AppendIniXmlBlock(std::string_view tag, std::string& text)
{
    CritSectLock lock(ParamsLock());
    // Appending under the lock avoids the extra copy that GetIniXmlBlock makes.
    return GetParamsStatics().Ini().AppendXmlBlock(tag, text);
}

uint32_t GetIniBuildNumber()
{
    CritSectLock lock(ParamsLock());
    return GetParamsStatics().GetBuildNumber();
}

void SetIniBuildNumber(uint32_t build)
{
    CritSectLock lock(ParamsLock());
    GetParamsStatics().SetBuildNumber(build);
}
