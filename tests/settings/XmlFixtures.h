// Helpers of the XML layer's tests: documents from literal text, and running a
// program (xmllint) with an argument vector.
#pragma once

#include "tests/support/TestSupport.h"

#include <string>
#include <vector>

typedef struct _xmlDoc xmlDoc;
typedef xmlDoc* xmlDocPtr;
typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;

namespace xmltest {

// Owns a document parsed from UTF-8 text (without blank text nodes).
class Doc {
public:
    explicit Doc(const std::string& utf8);
    ~Doc();
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    xmlDocPtr Get() const { return m_doc; }
    xmlNodePtr Root() const;
    // The first element of that name in document order.
    xmlNodePtr Find(const char* name, int nth = 0) const;

private:
    xmlDocPtr m_doc;
};

// The node serialised without formatting (as xmllint --xpath prints it).
std::string Dump(xmlNodePtr node);

using testsupport::ProgramResult;
using testsupport::RunProgram;

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

} // namespace xmltest
