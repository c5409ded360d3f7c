// Helpers the two files of XmlLogMgr share: XmlLogMgr.cpp (paths, records, pruning
// the days) and XmlLogIndex.cpp (the index). Included by those two only.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace xmllogmgr {

bool SameNoCase(const std::string& a, const std::string& b);
bool FileExists(const std::string& path);
// The records of a document in document order: every element of the record name
// below the root, at any depth.
void CollectRecords(xmlNodePtr node, const std::string& name, std::vector<xmlNodePtr>& records);
xmlNodePtr NewElement(const char* name);
void FreeNode(xmlNodePtr node);

} // namespace xmllogmgr
