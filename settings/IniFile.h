// The in-memory image of PELBO.INI: sections of key/value texts and XML blocks.
// The program parameters bind to values of this image; the merge-save writes it back
// to the file (through the installed IniFileWriter) and keeps every line it does not
// own exactly as it was.
//
// The image has no lock of its own: the parameter accessors and the XML-block
// functions below take the parameters lock; the section and key functions are for the
// UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One stored text.
class IniValue {
public:
    IniValue(std::string_view text, bool transient, bool modified)
        : m_text(text), m_transient(transient), m_modified(modified)
    {
    }

    const std::string& GetText() const { return m_text; }
    // Replaces the text when it differs byte-wise and, unless the value is transient,
    // marks it modified.
    void Set(std::string_view text);

    // A transient value is served from a default: it is never marked modified and
    // never written unless it came from the file.
    bool IsTransient() const { return m_transient; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    // Meaningful only during a save.
    bool IsWritten() const { return m_written; }
    void SetWritten(bool written) { m_written = written; }

private:
    std::string m_text;
    bool m_transient;
    bool m_modified;
    bool m_written = false;
};

class IniFile {
public:
    // True when a sorts before b, without regard to case, in the ANSI code page's
    // collation.
    struct CompareNoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    // An ordered map from key texts (compared without regard to case) to owned
    // values, with the keys' insertion order beside it.
    class ParamMapBase {
    public:
        struct Entry {
            const std::string* key;
            IniValue* value;
        };

        ParamMapBase() = default;
        ParamMapBase(const ParamMapBase&) = delete;
        ParamMapBase& operator=(const ParamMapBase&) = delete;
        virtual ~ParamMapBase() = default;

        // True when any value is modified.
        virtual bool IsModified() const;

        IniValue* Find(std::string_view key) const;
        // Appends a new value; the key must not be present.
        IniValue* Add(std::string_view key, std::string_view text, bool transient, bool modified);
        // Deletes every value.
        void Clear();
        // Clears the modified flag of every value.
        void ClearModified();

        // The entries in insertion order (first appearance in the file, then creation).
        const std::vector<Entry>& Entries() const { return m_order; }
        size_t Count() const { return m_order.size(); }

        bool IsWritten() const { return m_written; }
        void SetWritten(bool written) { m_written = written; }

    private:
        std::map<std::string, std::unique_ptr<IniValue>, CompareNoCase> m_values;
        std::vector<Entry> m_order;
        bool m_written = false;
    };

    // One section.
    class ParamMap : public ParamMapBase {
    public:
        // Also true when the section was emptied by ClearSection since the last save.
        bool IsModified() const override;
        bool IsCleared() const { return m_cleared; }
        void SetCleared(bool cleared) { m_cleared = cleared; }

    private:
        bool m_cleared = false;
    };

    // The XML blocks, keyed by tag.
    class XmlMap : public ParamMapBase {};

    using SectionMap = std::map<std::string, std::unique_ptr<ParamMap>, CompareNoCase>;

    IniFile() = default;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // The file's full path; empty for an image that was never read from a file.
    const std::string& GetPath() const { return m_path; }
    void SetPath(std::string path) { m_path = std::move(path); }
    // Whether the file existed when it was last read.
    bool Existed() const { return m_existed; }
    void SetExisted(bool existed) { m_existed = existed; }

    // Any section modified (a modified value or a cleared section) or any XML block
    // modified.
    bool IsModified() const;
    // Clears the modified flags of every value, section and XML block (after a save).
    void ClearModified();

    ParamMap* FindSection(std::string_view section) const;
    // The section, created (empty) when missing.
    ParamMap& GetSection(std::string_view section);
    const SectionMap& Sections() const { return m_sections; }
    XmlMap& XmlBlocks() { return m_xmlBlocks; }
    const XmlMap& XmlBlocks() const { return m_xmlBlocks; }

    IniValue* FindValue(std::string_view section, std::string_view key) const;
    // The value's text, or null when the section or key is missing.
    const std::string* GetText(std::string_view section, std::string_view key) const;
    // Creates the section when missing; a missing key gets a new value (modified unless
    // transient); an existing one is Set.
    IniValue* SetValue(std::string_view section, std::string_view key, std::string_view text, bool transient);

    // The Windows profile-call semantics. With a key: the value (or the default when
    // the section or key is missing), cut to size - 1 bytes and NUL-terminated. With a
    // null key: the section's keys in insertion order, each followed by a NUL, stopping
    // before the first key that does not fit in size - 1 bytes, and one more NUL. A
    // missing section gives an empty text. Returns the bytes written before the final
    // NUL.
    size_t ReadSection(std::string_view section, const char* key, const char* defaultText, char* buffer,
                       size_t size) const;
    // Deletes every value of the section (creating it when missing) and marks it
    // cleared: the next save drops its old key lines and writes the values set since.
    void ClearSection(std::string_view section);

    const std::string* GetXmlBlock(std::string_view tag) const;
    void SetXmlBlock(std::string_view tag, std::string_view text);
    // Appends the block's text to text when the block exists; true when it did.
    bool AppendXmlBlock(std::string_view tag, std::string& text) const;

    // Loads the file (a name without a directory is taken in the current directory)
    // into this image and returns whether it existed; a missing file is created
    // empty. Raises XError when the file cannot be opened or created.
    bool Read(const std::string& path);

    // The merge-save: false when nothing was modified (nothing is written). An image
    // without a path is kept in memory only: its changes are taken as saved. Otherwise
    // the installed IniFileWriter writes the file; its XError passes out and the
    // modified flags stay, so that a later save tries again.
    bool Save(const char* backupName, const char* newFileName);

private:
    std::string m_path;
    bool m_existed = false;
    SectionMap m_sections;
    XmlMap m_xmlBlocks;
};

// Writes a modified image over its file, keeping every line the image does not own.
// The code that owns the file format installs it at start-up.
class IniFileWriter {
public:
    virtual ~IniFileWriter() = default;
    // Raises XError when the file cannot be replaced; the old file then stays.
    virtual void Write(IniFile& image, const char* backupName, const char* newFileName) = 0;
};

// Installs the writer (not owned; it must live until it is replaced) and returns the
// previous one.
IniFileWriter* SetIniFileWriter(IniFileWriter* writer);

// Process-wide functions over the parameters' INI image. None writes to disk;
// CommitParams saves. The XML-block functions take the parameters lock; the section
// and key functions are for the UI thread.
std::string GetIniString(std::string_view section, std::string_view key, std::string_view defaultText);
// The value parsed as a C-notation integer (base 0), or the default when absent.
int32_t GetIniInt(std::string_view section, std::string_view key, int32_t defaultValue);
void SetIniString(std::string_view section, std::string_view key, std::string_view text);
void SetIniInt(std::string_view section, std::string_view key, int32_t value);
size_t ReadIniSection(std::string_view section, const char* key, const char* defaultText, char* buffer,
                      size_t size);
// The section's keys in section order, each whole (none for a missing section).
std::vector<std::string> GetIniSectionKeys(std::string_view section);
void ClearIniSection(std::string_view section);
std::string GetIniFilePath();
std::optional<std::string> GetIniXmlBlock(std::string_view tag);
void SetIniXmlBlock(std::string_view tag, std::string_view text);
bool AppendIniXmlBlock(std::string_view tag, std::string& text);
// The build number recorded in the INI file when it was loaded (the running build for
// a new file); set by the start-up.
uint32_t GetIniBuildNumber();
void SetIniBuildNumber(uint32_t build);

// A stored integer text read as a 32-bit C-notation number: decimal, "0x"
// hexadecimal or leading-zero octal, leading blanks skipped, trailing characters
// ignored; text that does not parse gives 0, and values beyond 32 bits are held at
// the nearest limit.
int32_t ParseIniInt(const char* text);
