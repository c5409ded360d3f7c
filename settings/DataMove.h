// Moving a data directory out of the program's "Data" subdirectory into the per-user
// application-data folder, and rewriting the settings that name paths inside it.
// The question is asked by the UI (MoveDataQuery) before the main window exists, so
// no file of the data directory is open while it moves.
#pragma once

#include <functional>
#include <string>

// Whether to offer the move: the settings were found in the program's "Data"
// subdirectory; the query parameter (DoMoveDataQueryVista on a current system,
// DoMoveDataQuery otherwise) is set; the target is known and nothing exists there;
// source and target lie on one volume (a rename moves the directory); and the Home
// key is empty or names the settings file's own directory.
bool ShouldOfferDataMove(bool onVista);

// The current home directory without its trailing separator.
std::string DataMoveSource();
// Where the data goes: the application-data folder with the product.
std::string DataMoveTarget();

// "Do not ask again": clears the query parameter of the system kind.
void StopDataMoveQuery(bool onVista);

// The text with its leading directory `from` replaced by `to`. Only a whole
// directory matches: the prefix must end at a separator of the text or at its end
// ("/a/Data" moves "/a/Data/x" but not "/a/Data2"). Case-sensitive, as Linux
// file names are. False (text unchanged) when it does not match.
bool RebasePath(std::string& text, const std::string& from, const std::string& to);

// Other subsystems that keep file paths of their own (the signatures) register one
// rebaser; it answers whether it changed anything.
using DataMoveRebaser = std::function<bool(const std::string& from, const std::string& to)>;
void SetDataMoveRebaser(DataMoveRebaser rebaser);

// Renames source to target (creating the maker's folder first). On success the home
// directory, the settings file's path, the registered rebaser's paths and the
// directory parameters under the source follow, and the settings are saved when any
// of them changed; returns 0. On failure nothing changes and the system's error
// code is returned.
uint32_t MoveDataDirectory(const std::string& source, const std::string& target);
