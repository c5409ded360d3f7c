/*
 * Parses literal XML into an owned tree for the tests to search, and turns nodes and files into
 * strings they can compare exactly.
 */
#include "tests/settings/XmlFixtures.h"

#include "settings/XmlNodeObj.h"

#include <cstdlib>
#include <fstream>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace xmltest {

Doc::Doc(const std::string& utf8)
{
    InitXmlLibrary();
    m_doc = xmlReadMemory(utf8.data(), int(utf8.size()), "test.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!m_doc)
        throw std::runtime_error("fixture does not parse: " + utf8);
}

// Frees the whole tree, so pointers obtained from Root or Find must not outlive the Doc.
Doc::~Doc() { xmlFreeDoc(m_doc); }

xmlNodePtr Doc::Root() const { return xmlDocGetRootElement(m_doc); }

namespace {
// Walks depth first, testing a node before its children. The recursion shares nth by reference,
// and only a name match lowers it: with nth 1, the first match makes it 0 and the second is
// returned.
xmlNodePtr FindIn(xmlNodePtr node, const char* name, int& nth)
{
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0 && nth-- == 0)
            return node;
        if (xmlNodePtr found = FindIn(node->children, name, nth))
            return found;
    }
    return nullptr;
}
} // namespace

xmlNodePtr Doc::Find(const char* name, int nth) const
{
    return FindIn(Root(), name, nth);
}

std::string Dump(xmlNodePtr node)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes when this statement ends, so the bytes are flushed before
    // returning.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace xmltest
