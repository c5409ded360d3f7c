// What the program offers to other programs, by a drag or on the clipboard: a data
// object that owns nothing but a list of data sources, each offered under a format in
// the order it was added, rendered only when a receiver asks.
//
// Files go out as "text/uri-list". Files that exist only inside the program (virtual
// files: an attachment stored in a message) are written, when a receiver first asks
// for the list, into a private folder of their own (0700) under the user's temporary
// folder; such folders of earlier runs are removed when the next one is made.
#pragma once

#include <wx/dataobj.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class FDataObject;

// One renderable piece of data.
class DataSource {
public:
    virtual ~DataSource() = default;
    // How many items the source offers for the format.
    virtual int GetCount(const wxDataFormat& format);
    // The item's bytes into out; false when there are none (no data for the receiver).
    virtual bool Render(const wxDataFormat& format, int index, std::string& out) = 0;
    // Appends the source to the object under each format it offers, in a fixed order.
    virtual void AddTo(FDataObject& object) = 0;
};

// A fixed block of bytes under one format.
class BinSource : public DataSource {
public:
    explicit BinSource(const wxDataFormat& format) : m_format(format) {}
    BinSource(const wxDataFormat& format, std::string bytes) : m_format(format), m_bytes(std::move(bytes)), m_set(true) {}
    void SetBytes(const void* data, size_t length);
    // The text as it is: the formats here carry their length, no terminating NUL.
    void SetString(std::string_view text);
    bool Render(const wxDataFormat& format, int index, std::string& out) override;
    void AddTo(FDataObject& object) override;

private:
    wxDataFormat m_format;
    std::string m_bytes;
    bool m_set = false;
};

// Text in the ANSI code page, offered as UTF-8 under both text formats.
class TextSource : public DataSource {
public:
    void SetText(std::string_view ansiText);
    bool Render(const wxDataFormat& format, int index, std::string& out) override;
    void AddTo(FDataObject& object) override;

private:
    std::string m_utf8;
    bool m_set = false;
};

// Real files, by path.
class DropFiles : public DataSource {
public:
    void AddPath(const std::string& ansiPath) { m_paths.push_back(ansiPath); }
    bool IsEmpty() const { return m_paths.empty(); }
    bool Render(const wxDataFormat& format, int index, std::string& out) override;
    void AddTo(FDataObject& object) override;

private:
    std::vector<std::string> m_paths;
    std::string m_list;
    bool m_built = false;
};

// Virtual files: named items whose bytes the program produces. They are written into
// the private folder at the first request of the file list and listed from there.
class FileData : public DataSource {
public:
    // An item with fixed content, or (no content) one whose bytes WriteItem produces.
    void AddItem(const std::string& name, std::string content);
    void AddItem(const std::string& name);
    size_t GetItemCount() const { return m_items.size(); }
    bool Render(const wxDataFormat& format, int index, std::string& out) override;
    void AddTo(FDataObject& object) override;
    // The folder the files went to (empty before the first request).
    const std::string& GetDirectory() const { return m_directory; }

protected:
    // The bytes of an item into the stream; false (or an exception) when they cannot
    // be had. The base writes an item's fixed content; one without content has none.
    virtual bool WriteItem(size_t index, std::ostream& out);

private:
    struct Item {
        std::string name;
        std::string content;
        bool hasContent = false;
    };
    bool WriteFiles();

    std::vector<Item> m_items;
    std::string m_directory;
    std::string m_list;
    bool m_written = false;
};

// The data object: the sources' formats in the order the sources were added. A
// format offered by several sources: the file list joins their lists, any other is
// the first source's.
class FDataObject : public wxDataObject {
public:
    FDataObject();
    ~FDataObject() override;
    FDataObject(const FDataObject&) = delete;
    FDataObject& operator=(const FDataObject&) = delete;

    void Add(const wxDataFormat& format, DataSource* source);
    // The program's private block of a drag (the editor's drag record).
    void SetPrivateData(const void* data, size_t length);
    // The formats offered, each once, in order.
    std::vector<wxDataFormat> GetFormats() const;
    // What a receiver of the format gets; false: no data (a failure is logged).
    bool RenderFormat(const wxDataFormat& format, std::string& out) const;

    wxDataFormat GetPreferredFormat(Direction dir = Get) const override;
    size_t GetFormatCount(Direction dir = Get) const override;
    void GetAllFormats(wxDataFormat* formats, Direction dir = Get) const override;
    size_t GetDataSize(const wxDataFormat& format) const override;
    bool GetDataHere(const wxDataFormat& format, void* buffer) const override;
    bool SetData(const wxDataFormat&, size_t, const void*) override { return false; }

private:
    struct Entry {
        wxDataFormat format;
        DataSource* source;
    };
    std::vector<Entry> m_sources;
    BinSource m_privateSource;
    // The toolkit asks for a format's size and then for its bytes: one rendering
    // serves both.
    mutable std::string m_rendered;
    mutable wxDataFormat m_renderedFormat;
    mutable bool m_hasRendered = false;
};

// The format of the private block.
wxDataFormat GetPrivateDragFormat();

// One real file (an exported file, an attachment of a message being written).
class DropFilesDataObject : public FDataObject {
public:
    explicit DropFilesDataObject(const std::string& ansiPath);

private:
    DropFiles m_files;
};

// A URL: as a one-line file list and as text.
class UrlDataObject : public FDataObject {
public:
    UrlDataObject(std::string_view text, std::string_view title, std::string_view url);

private:
    BinSource m_url;
    TextSource m_text;
};

// Selected text.
class TextDataObject : public FDataObject {
public:
    explicit TextDataObject(std::string_view ansiText);

private:
    TextSource m_text;
};

// Removes the private folders of virtual files that runs of the program which have
// ended left behind; the program calls it at start-up.
void RemoveStaleDragFolders();

// "file://" and the path, UTF-8 and percent-encoded, as a file list's line holds it.
std::string FileUriOfPath(const std::string& ansiPath);
// The name a virtual file gets in the private folder: directory parts stripped, bytes
// a file name may not hold replaced, "." and ".." refused.
std::string SafeDragFileName(std::string_view name);
