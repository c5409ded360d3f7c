// The merge-save of PELBO.INI. The settings layer keeps the INI image but cannot
// reach the file layer below which files are replaced safely; this layer writes the
// image back and is installed as the image's writer at start-up.
//
// The old file is copied line by line into a new file in the data directory, which a
// file transaction then puts in its place, keeping the old one as the backup. Lines
// the image does not own (comments, unknown sections and keys) stay as they were;
// changed values are rewritten on their lines; new keys follow their section's
// lines, new sections come at the end, and the XML blocks after them.
#pragma once

#include "store/FileTransaction.h"

class IniFile;

// Replaces the INI file; it is never held open, so there is no file object to close
// or reopen.
class IniFileTransaction : public FileTransBase {
public:
    IniFileTransaction(const std::string& iniPath, const char* backupName, const char* newName)
        : FileTransBase(iniPath, backupName, newName)
    {
    }

protected:
    void CloseFile() override {}
    void ReopenFile(const std::string&) override {}
};

// Writes the image over its file. Raises XError [002.104.00738] when the file cannot
// be replaced; the old file then stays.
void MergeSaveIniFile(IniFile& image, const char* backupName, const char* newFileName);

// Makes MergeSaveIniFile the writer of every INI image's Save. The start-up calls it
// before the INI file is first saved.
void InstallIniFileWriter();
