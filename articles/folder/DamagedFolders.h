// A folder whose data file's allocation map disagrees with the messages stored in it
// (BlkFile's map check): the file takes no new message until it is repaired. The file
// as it was found is copied aside once (the copy's name reaches the start log; a copy
// made by an earlier run is kept instead), and the repair is offered once per run on
// the UI thread.
#pragma once

#include "store/FolderServices.h"

#include <cstdint>
#include <string>

// Asks the user whether to repair the folder (copy: the data file as it was found, or
// empty). Registered by the repair wizard; without one nothing is asked.
using DamagedFolderOffer = void (*)(FolderId folder, const std::string& copy);
DamagedFolderOffer SetDamagedFolderOffer(DamagedFolderOffer offer);

// Called by the folder's data file, on any thread, when its map is found damaged.
void ReportDamagedFolderMap(FolderId folder, const std::string& dataPath, uint32_t block);
// The folder's maps were rebuilt by its repair: damage found later is told again.
void ForgetDamagedFolder(FolderId folder);
