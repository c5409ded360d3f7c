// The address book's and routing's small document of window settings (the window
// layouts, the junk filter dialog's placement). It has no file of its own: it lives
// in the settings file as the XML block "AddressBook", and both file operations
// ignore the path they are given and use that block.
//
// A block that is not well-formed starts a new document, but what it held is first
// written beside the settings file as "AddressBook.damaged-<yyyymmdd-hhmmss>.xml"
// (0600, data directory), named in the start log and told to the user once; when no
// copy can be written the block is never replaced in this run.
#pragma once

#include "settings/XmlDoc.h"

#include <string>

class ZabHelper : public XmlDocNodeObj {
public:
    static constexpr const char* kBlockTag = "AddressBook";
    static constexpr const char* kRootName = "dab";

    // The document from the settings file, or a new empty "dab" one; XML errors
    // raised outside the parse are shown.
    void Load();
    // The document from the block; false when there is none, it is blank or it does
    // not parse (the document is then left as it was).
    bool Load(const std::string& path) override;
    // The document into the block (indented, one line feed after it, never the file
    // name attribute), then the settings are committed.
    bool SaveAs(const std::string& path) override;

    // The copy of the last damaged block read, empty when none was kept.
    const std::string& LastDamagedCopy() const { return m_damagedCopy; }

private:
    void KeepDamagedBlock(const std::string& text);

    std::string m_damagedCopy;
    // A damaged block that could not be copied: saving must not replace it.
    bool m_keepBlock = false;
};
