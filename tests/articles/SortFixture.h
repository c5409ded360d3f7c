// Folders for the sorting, threading and mark tests: messages with the hashes their
// index records carry (Message-ID, subject, references), and the folder manager's
// record of a folder.
#pragma once

#include "tests/articles/FolderFixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sortfixture {

articlestest::MessageSpec Spec(const char* id, const char* subject, int32_t date, const char* refs = "",
                               bool body = true, uint16_t flags = 0);
// Gives the records of an index built from specs (in order) their subject hashes and
// reference hashes.
void SetThreadHashes(const std::string& indexPath, const std::vector<articlestest::MessageSpec>& specs);
// A fresh folder manager holding a record of each folder, loaded, with the sort order.
void ResetFolderMgrWith(const std::vector<FolderId>& folders, uint16_t sortOrder = 60);
// Drops the folder manager.
void ResetFolderMgr();

} // namespace sortfixture
