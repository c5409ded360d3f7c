// Helpers the two files of XmlLogMgr share: XmlLogMgr.cpp (paths, records, pruning
// the days) and XmlLogIndex.cpp (the index). Included by those two only.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

namespace xmllogmgr {

bool SameNoCase(const std::string& a, const std::string& b);
bool FileExists(const std::string& path);
// The records of a document in document order: every element of the record name
// below the root, at any depth.
void CollectRecords(xmlNodePtr node, const std::string& name, std::vector<xmlNodePtr>& records);
xmlNodePtr NewElement(const char* name);
// The offsets of the element's start tags in a text, and their count, found
// without parsing: the log's records are written by the XML library, whose text
// never holds a bare '<'.
std::vector<size_t> StartTagOffsets(std::string_view text, const std::string& element);
size_t CountStartTagsIn(std::string_view text, const std::string& element);
// The "logid" of every record whose start tag the text holds, as the library reads
// it (empty for a record without one), in the order of the text.
std::vector<std::string> ScanRecordIds(std::string_view text, const std::string& element);
// Whether the text ends with the root's closing tag (and white space).
bool EndsWithClosingTag(std::string_view text, const std::string& root);
// Whether the text parses as XML whose root element has that name.
bool ParsesWithRoot(const std::string& text, const std::string& root);
void FreeNode(xmlNodePtr node);

} // namespace xmllogmgr
