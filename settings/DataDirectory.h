// The start-up of the settings: finding or creating PELBO.INI, settling the data
// (home) and shared directories, opening the resource archive in the UI language,
// writing a complete new settings file on the first start, binding the parameters and
// converting the settings of older builds.
#pragma once

#include <ostream>
#include <string>

// Finds the settings file and settles the directories; runs once, on the UI thread,
// before any other file of the program is opened. location is the settings file or
// its directory from the command line or the registry (null or empty: search). True
// when the file was created now or was last written by another build. Raises XError
// when a directory is unusable or the file cannot be opened or written.
//
// The search: the location; "PELBO.INI" in the current directory; in its "Data"
// subdirectory; in the application-data folder ("Quarn/Pelbo"); in the program's
// directory; in its "Data" subdirectory; otherwise a new file in the
// application-data folder, which is then created (0700).
bool InitProgramPaths(const std::string& programFile, const char* location);

// Set when the settings file was found in a "Data" subdirectory of the program's
// directory (the data-directory move offers to move it out).
bool IsDataInProgramData();

// A subsystem that keeps default list sections in the settings file registers one of
// these (a module-lifetime object); a newly created file gets the lines of every
// registered initializer, newest first, after the parameters.
class ParamsInitializer {
public:
    ParamsInitializer();
    virtual ~ParamsInitializer();
    ParamsInitializer(const ParamsInitializer&) = delete;
    ParamsInitializer& operator=(const ParamsInitializer&) = delete;

    // Writes an empty line, the section header and the section's lines, each ending
    // with CR LF.
    virtual void Write(std::ostream& out) = 0;

    static ParamsInitializer* First();
    ParamsInitializer* Next() const { return m_next; }

private:
    ParamsInitializer* m_next;
};
