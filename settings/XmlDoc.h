// A whole libxml2 document and the file it lives in: loading with the parser's
// messages collected, saving under a named mutex through a temporary file that is
// fsynced and renamed over the target (so a file is always either the old or the
// new version), reloading when another process changed the file, and appending
// one element in place for the XML logs.
#pragma once

#include "settings/XmlNodeObj.h"

#include <cstddef>
#include <cstdint>
#include <string>

class XmlErrorHandler;

class XmlDocNodeObj : public XmlNodeObj {
public:
    XmlDocNodeObj() = default;
    // A new "1.0" document whose root element has that name.
    explicit XmlDocNodeObj(const char* rootName);
    // Holds the node and its document.
    explicit XmlDocNodeObj(xmlNodePtr node);
    // Holds the document and its root element.
    explicit XmlDocNodeObj(xmlDocPtr doc);
    ~XmlDocNodeObj() override;

    bool SetNode(xmlNodePtr node) override;
    // Hands out the root; the caller now owns the document through it.
    xmlNodePtr Detach() override;
    void ReleaseNode() override;
    virtual bool Load(const std::string& path) { return LoadFile(path, nullptr); }
    virtual bool SaveAs(const std::string& path);

    void CreateNew(const char* rootName);
    void AttachDocument(xmlDocPtr doc);
    xmlDocPtr GetDocument() const { return m_doc; }

    // The file name, also kept as the root's "docfilename" attribute while the
    // document is in memory (never on disk).
    std::string GetDocFileName();
    void SetDocFileName(const std::string& name);
    bool HasDocFileName() { return !GetDocFileName().empty(); }

    // With a handler the parser's messages stay in it (and it stays installed);
    // without one they are dropped. Any message fails the load, which keeps the
    // previous document.
    bool LoadFile(const std::string& path, XmlErrorHandler* handler);
    // Loads the file, or creates and saves a document with an empty root of that
    // name when the file cannot be read.
    bool LoadOrCreate(const std::string& path, const char* rootName, XmlErrorHandler* handler);
    bool Reload() { return Load(GetDocFileName()); }
    bool Save() { return SaveAs(GetDocFileName()); }

    void RecordFileTime();
    // True when the file was written after the last load, save or append.
    bool IsFileChanged();
    bool ReloadIfChanged();
    // Loads the file again; on any error keeps the current document and returns
    // null with the error text. On success returns the old root, whose document
    // the caller now owns and frees.
    xmlNodePtr ReloadKeepingOnError(std::string& errorText);
    // Writes the node just before the root's closing tag at the end of the file;
    // when the file does not end with that tag, saves the whole document. Without a
    // document in memory, the root's name says which closing tag to look for (the
    // file is then left alone when it does not end with that tag).
    void AppendToFile(xmlNodePtr node, const char* rootName = nullptr);
    // Adds the node as the root's last child and stores it.
    void AddAndStore(xmlNodePtr node);

private:
    void SetFileNameAttr(const std::string& path);

    std::string m_fileName;
    xmlDocPtr m_doc = nullptr;
    int64_t m_fileTime = 0; // last-write time in ms since 1970 (UTC); 0 for none
};

// Writes the C0 controls other than tab, line feed and carriage return as '?': XML
// 1.0 cannot hold them at all. Every XML text that leaves memory passes it, so that a
// file and a text made from the same tree agree.
void ReplaceForbiddenControls(char* data, size_t size);

// Writes the document to the path (or to its root's "docfilename" when the path is
// null) under the named mutex of the path, waiting up to 30 s for it.
bool SaveDocument(xmlDocPtr doc, const char* path);
// Removes what saves killed before their rename left behind: the temporaries of the
// path's replacements that no writer holds, and "<path>.tmp" of earlier runs, only
// while the path's mutex is free (it is not waited for): a save of another process
// that is under way keeps its file.
void RemoveStaleSaveFile(const std::string& path);
// The path with every '\' and '/' replaced by '$': the mutex name of a file.
std::string MutexNameFromPath(const std::string& path);
// Copies a broken file beside itself as "<name>_<yyyy-mm-dd_hh-mm-ss>.xml" and
// returns the copy's path (empty for an empty path).
std::string CopyAsideBrokenFile(const std::string& path);
// Copies the file aside and tells the user where the copy is.
void ReportBrokenFile(const std::string& path, const std::string& message);
