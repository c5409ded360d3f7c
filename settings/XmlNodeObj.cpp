/*
 * Reads, writes, searches and copies libxml2 element nodes, and wraps one node in a lockable
 * object that tracks modification. Trees hold UTF-8 while callers mostly pass ANSI text, so values
 * are converted on the way in and out, except in the functions that take UTF-8 directly. The free
 * functions do the work on bare node pointers and take no lock; the object's setters call them
 * under the object's own lock and then mark it modified. Serialising and releasing a node take the
 * process-wide XML lock instead, so code that needs both takes the object's lock first. Failed
 * reads leave the caller's output as it was.
 */
#include "settings/XmlNodeObj.h"
#include "settings/XmlDoc.h"
#include "settings/XmlChar.h"

#include "base/ByteString.h"
#include "base/Format.h"
#include "platform/CodePage.h"
#include "settings/AddressBookServices.h"
#include "settings/XmlNodeProps.h"
#include "settings/XmlTree.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

// ---- the library ---------------------------------------------------------------

void InitXmlLibrary()
{
    // A function-local static runs its initialiser once, even when several threads arrive
    // together; later calls only test a flag.
    static const bool done = [] {
        xmlInitParser();
        return true;
    }();
    (void)done;
}

void ShutdownXmlLibrary()
{
    // Frees the parser's global state, so it belongs after the last use of libxml2. InitXmlLibrary
    // does not start the library a second time, because its static stays set.
    xmlCleanupParser();
}

FCriticalSection& GetXmlGlobalLock()
{
    // Built on first use and never destroyed: trees may be freed by other static
    // destructors at exit.
    static FCriticalSection* lock = [] {
        // Whoever gets the lock also gets an initialised library, so a caller that locks first
        // needs no InitXmlLibrary of its own.
        InitXmlLibrary();
        return new FCriticalSection;
    }();
    return *lock;
}

void XmlReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStrV(format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it, say from a file name, is
    // not read as a format again. It reaches the receiver installed by SetXmlErrorFunc on this
    // thread, or libxml2's default output when there is none.
    xmlGenericError(xmlGenericErrorContext, "%s", text.c_str());
}

// ---- text conversion -----------------------------------------------------------

void Latin1ToUtf8(const char* text, ByteString& out)
{
    // The conversion is the ANSI one of platform/CodePage.h, and a null text counts as empty.
    std::string utf8 = platform::AnsiToUtf8(text ? text : "");
    out.Assign(utf8.data(), utf8.size());
    out.Terminate();
}

std::string Latin1ToUtf8(const std::string& text)
{
    return platform::AnsiToUtf8(text);
}

void Utf8ToLatin1(std::string& out, const char* utf8)
{
    out = platform::Utf8ToAnsi(utf8 ? utf8 : "");
}

std::string Utf8ToLatin1(const char* utf8)
{
    return platform::Utf8ToAnsi(utf8 ? utf8 : "");
}

// ---- names ---------------------------------------------------------------------

bool XmlNameIs(const void* xmlName, const char* name)
{
    // Only the ASCII letters are folded, so the result does not depend on the locale and UTF-8
    // bytes above 0x7F must be equal. A null on either side never matches, not even another null.
    const unsigned char* a = static_cast<const unsigned char*>(xmlName);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(name);
    if (!a || !b)
        return false;
    for (;; ++a, ++b) {
        unsigned char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca += 32;
        if (cb >= 'A' && cb <= 'Z')
            cb += 32;
        if (ca != cb)
            return false;
        // Both strings end here together. For "id" against "idx" the third step compares 0 with
        // 'x' and has already returned false.
        if (!ca)
            return true;
    }
}

namespace {

bool IsText(xmlNodePtr node)
{
    // CDATA counts as text, so replacing a node's text also replaces a CDATA section.
    return node && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE);
}

// The attribute of that exact name, else the first whose name differs only in case.
xmlAttrPtr FindAttr(xmlNodePtr node, const char* name)
{
    // Other node kinds, such as attributes and documents, have a different struct layout, so
    // properties may be read only after the element test.
    if (!IsElement(node) || !name)
        return nullptr;
    xmlAttrPtr byCase = nullptr;
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        if (strcmp(reinterpret_cast<const char*>(attr->name), name) == 0)
            return attr;
        if (!byCase && XmlNameIs(attr->name, name))
            byCase = attr;
    }
    return byCase;
}

// The attribute's UTF-8 value; false when there is no such attribute.
bool ReadAttrUtf8(xmlNodePtr node, const char* name, std::string& out)
{
    xmlAttrPtr attr = FindAttr(node, name);
    if (!attr)
        return false;
    // An attribute keeps its value in child nodes, and xmlNodeGetContent joins them into one newly
    // allocated string that must be freed here.
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr));
    out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return true;
}

} // namespace

// ---- attributes ----------------------------------------------------------------

bool XmlGetAttrRaw(xmlNodePtr node, const char* name, std::string& out)
{
    // A name starting with '#' is a computed property, not a stored attribute. XML does not allow
    // '#' in a name, so the two cannot collide.
    if (name && name[0] == '#')
        return EvalNodePropFunctor(node, name, &out);
    std::string utf8;
    if (!ReadAttrUtf8(node, name, utf8))
        return false;
    Utf8ToLatin1(out, utf8.c_str());
    return true;
}

std::string XmlGetAttrString(xmlNodePtr node, const char* name)
{
    std::string value;
    XmlGetAttrRaw(node, name, value);
    return value;
}

bool XmlGetAttrStringOpt(xmlNodePtr node, const char* name, std::string& out)
{
    // Reading into a local keeps the caller's default in out when the read fails, even if a
    // computed property wrote something first.
    std::string value;
    if (!XmlGetAttrRaw(node, name, value))
        return false;
    out = std::move(value);
    return true;
}

bool XmlGetAttrBool(xmlNodePtr node, const char* name, bool& out)
{
    std::string value;
    if (!XmlGetAttrRaw(node, name, value))
        return false;
    out = ParseBool(value.c_str());
    return true;
}

bool XmlGetAttrLong(xmlNodePtr node, const char* name, long& out)
{
    std::string value;
    if (!XmlGetAttrRaw(node, name, value))
        return false;
    // False means only that the attribute is missing: text that is not a number yields 0 and true.
    // The other numeric getters behave the same way.
    out = atol(value.c_str());
    return true;
}

bool XmlGetAttrUInt(xmlNodePtr node, const char* name, unsigned& out)
{
    std::string value;
    if (!XmlGetAttrRaw(node, name, value))
        return false;
    // A negative text wraps around: "-1" reads as 4294967295.
    out = unsigned(atol(value.c_str()));
    return true;
}

bool XmlGetAttrInt(xmlNodePtr node, const char* name, int& out)
{
    std::string value;
    if (!XmlGetAttrRaw(node, name, value))
        return false;
    out = atoi(value.c_str());
    return true;
}

void XmlSetAttrUtf8(xmlNodePtr node, const char* name, ByteString& utf8)
{
    if (!IsElement(node) || !name)
        return;
    // An attribute whose name differs only in case is updated, not doubled.
    xmlAttrPtr existing = FindAttr(node, name);
    // xmlSetProp compares names exactly, so it is given the stored spelling: setting "id" on a
    // node that has ID="1" rewrites ID and adds nothing.
    const xmlChar* attrName = existing ? existing->name : X(name);
    xmlSetProp(node, attrName, X(utf8.Terminate()));
}

void XmlSetAttrString(xmlNodePtr node, const char* name, const std::string& value)
{
    ByteString utf8;
    Latin1ToUtf8(value.c_str(), utf8);
    XmlSetAttrUtf8(node, name, utf8);
}

void XmlSetAttrBool(xmlNodePtr node, const char* name, bool value)
{
    XmlSetAttrString(node, name, BoolToString(value));
}

std::string IntToString(int32_t value)
{
    return Format("%" PRId32, value);
}

std::string FormatUInt(uint32_t value)
{
    return Format("%" PRIu32, value);
}

void XmlSetAttrInt(xmlNodePtr node, const char* name, int32_t value)
{
    XmlSetAttrString(node, name, IntToString(value));
}

void XmlSetAttrUInt(xmlNodePtr node, const char* name, uint32_t value)
{
    XmlSetAttrString(node, name, FormatUInt(value));
}

void XmlSetAttrULong(xmlNodePtr node, const char* name, uint32_t value)
{
    XmlSetAttrString(node, name, FormatUInt(value));
}

bool XmlHasAttrNamed(xmlNodePtr node, const char* name)
{
    // Looks at stored attributes only; XmlNodeObj::HasAttr also answers for '#' names.
    return FindAttr(node, name) != nullptr;
}

int XmlRemoveAttrNamed(xmlNodePtr node, const char* name)
{
    xmlAttrPtr attr = FindAttr(node, name);
    // xmlRemoveProp unlinks and frees the attribute and returns 0 on success, so 0 covers both a
    // removed attribute and one that was not there.
    return attr ? xmlRemoveProp(attr) : 0;
}

// ---- texts ---------------------------------------------------------------------

bool GetXmlNodeText(xmlNodePtr node, std::string& out)
{
    if (!node)
        return false;
    // For an element this is the text of its whole subtree joined together, not just of its direct
    // text children.
    xmlChar* content = xmlNodeGetContent(node);
    if (!content)
        return false;
    Utf8ToLatin1(out, reinterpret_cast<const char*>(content));
    xmlFree(content);
    return true;
}

bool XmlGetValueChildText(xmlNodePtr node, std::string& out)
{
    if (!node)
        return false;
    // A "value" child takes precedence over the node's own text and counts even when empty:
    // <phone><value/></phone> gives true with an empty string, while <phone/> gives false.
    if (xmlNodePtr value = XmlFindChild(node, "value")) {
        std::string text;
        GetXmlNodeText(value, text);
        out = std::move(text);
        return true;
    }
    std::string text;
    if (!GetXmlNodeText(node, text) || text.empty())
        return false;
    out = std::move(text);
    return true;
}

std::string XmlGetNodeValue(xmlNodePtr node)
{
    std::string text;
    XmlGetValueChildText(node, text);
    return text;
}

std::string XmlChildValue(xmlNodePtr node, const char* name)
{
    xmlNodePtr child = XmlFindChild(node, name);
    return child ? XmlGetNodeValue(child) : std::string();
}

void XmlSetNodeTextUtf8(xmlNodePtr node, const char* utf8)
{
    if (!node)
        return;
    // Only the first text child is replaced or removed; elements and later texts stay. Setting "c"
    // on <n>a<x/>b</n> gives <n>c<x/>b</n>.
    xmlNodePtr text = node->children;
    while (text && !IsText(text))
        text = text->next;
    if (!utf8 || !*utf8) {
        if (text) {
            xmlUnlinkNode(text);
            xmlFreeNode(text);
        }
        return;
    }
    // The text is stored as it is and escaped when written out, so a value holding '&' needs no
    // preparation by the caller.
    xmlNodePtr fresh = xmlNewDocText(node->doc, X(utf8));
    if (text) {
        // xmlReplaceNode only unlinks the old node, which then has to be freed separately.
        xmlReplaceNode(text, fresh);
        xmlFreeNode(text);
    } else {
        // Linked by hand: xmlAddChild would merge the text into a text neighbour.
        fresh->parent = node;
        // The old last child must be read before node->last moves to the new node.
        fresh->prev = node->last;
        if (node->last)
            node->last->next = fresh;
        else
            node->children = fresh;
        node->last = fresh;
    }
}

void XmlSetNodeText(xmlNodePtr node, const std::string& value)
{
    XmlSetNodeTextUtf8(node, Latin1ToUtf8(value).c_str());
}

// ---- finders -------------------------------------------------------------------

xmlNodePtr XmlFindChildWithValue(xmlNodePtr node, const char* name, const char* value)
{
    if (!node)
        return nullptr;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (!IsElement(child) || !XmlNameIs(child->name, name))
            continue;
        // The comparison uses the child's value as XmlGetNodeValue finds it, ignoring case; a null
        // value accepts the first child of that name.
        if (!value || StrICmp(XmlGetNodeValue(child).c_str(), value) == 0)
            return child;
    }
    return nullptr;
}

xmlNodePtr XmlFindChild(xmlNodePtr node, const char* name)
{
    return XmlFindChildWithValue(node, name, nullptr);
}

xmlNodePtr XmlFindSelfOrChild(xmlNodePtr node, const char* name)
{
    if (!node)
        return nullptr;
    if (IsElement(node) && XmlNameIs(node->name, name))
        return node;
    return XmlFindChild(node, name);
}

xmlNodePtr XmlFindOrCreateChild(xmlNodePtr node, const char* name)
{
    if (!node)
        return nullptr;
    if (xmlNodePtr child = XmlFindChild(node, name))
        return child;
    // The new child is created empty, and marking the owner as modified is left to the caller.
    return xmlNewChild(node, nullptr, X(name), nullptr);
}

bool XmlNodeMatches(xmlNodePtr node, const char* elementName, const char* attrName, const char* value)
{
    // A null or empty element name matches any node. With an attribute name but no value, the
    // attribute merely has to exist; it may also be a '#' property.
    if (!node || (elementName && *elementName && !XmlNameIs(node->name, elementName)))
        return false;
    if (!attrName)
        return true;
    std::string attr;
    return XmlGetAttrStringOpt(node, attrName, attr) && (!value || StrICmp(attr.c_str(), value) == 0);
}

xmlNodePtr XmlFindChildByAttr(xmlNodePtr node, const char* elementName, const char* attrName, const char* value)
{
    if (!node)
        return nullptr;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        // Without the element test a text node would match when neither an element name nor an
        // attribute is asked for.
        if (IsElement(child) && XmlNodeMatches(child, elementName, attrName, value))
            return child;
    }
    return nullptr;
}

// ---- node copy -----------------------------------------------------------------

void XmlCopyNodeInto(xmlNodePtr source, xmlNodePtr target)
{
    if (!source || !target || source == target)
        return;
    // The copies are made before anything of the target is freed: the source may lie
    // inside the target (a node copied into one of its ancestors).
    xmlAttrPtr attributes = source->properties ? xmlCopyPropList(target, source->properties) : nullptr;
    xmlNodePtr children = nullptr;
    // Copying into the target's document gives the new nodes the right doc pointer; a target
    // without a document gets copies without one.
    if (source->children)
        children = target->doc ? xmlDocCopyNodeList(target->doc, source->children) : xmlCopyNodeList(source->children);
    // Noted before anything is freed, since the source itself may go away with the target's old
    // children.
    bool replaceChildren = source->children != nullptr;
    // The target's first text goes even when the source has no children, but its elements then
    // stay: copying <a x="1"/> into <b y="2">old<c/></b> gives <b x="1"><c/></b>. The target keeps
    // its own element name.
    XmlSetNodeTextUtf8(target, nullptr);
    xmlFreePropList(target->properties);
    target->properties = attributes;
    if (replaceChildren) {
        // xmlUnlinkNode moves target->children on to the next sibling, so the loop ends once the
        // target is empty.
        while (xmlNodePtr child = target->children) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        xmlAddChildList(target, children);
    }
}

xmlNodePtr XmlCloneNode(xmlNodePtr node)
{
    if (!node)
        return nullptr;
    // The copy has neither document nor parent and belongs to the caller; an XmlNodeObj that holds
    // it frees it on release.
    xmlNodePtr copy = xmlNewNode(nullptr, node->name);
    if (copy)
        XmlCopyNodeInto(node, copy);
    return copy;
}

// ---- XmlNodeObj ----------------------------------------------------------------

XmlNodeObj::XmlNodeObj(const char* name)
{
    InitXmlLibrary();
    if (name)
        m_node = xmlNewNode(nullptr, X(name));
}

XmlNodeObj::XmlNodeObj(xmlNodePtr node) : m_node(node)
{
    InitXmlLibrary();
}

XmlNodeObj::~XmlNodeObj()
{
    // Virtual dispatch is over here: the base release runs, as it should, and a
    // derived class releases what it owns in its own destructor.
    XmlNodeObj::ReleaseNode();
}

bool XmlNodeObj::SetNode(xmlNodePtr node)
{
    CritSectLock lock(this);
    // Releasing first could free the very node that is about to be held, so attaching the same
    // node again does nothing.
    if (node == m_node)
        return true;
    ReleaseNode();
    m_node = node;
    return OnAttach(node);
}

xmlNodePtr XmlNodeObj::Detach()
{
    // Ownership passes to the caller. AppendToFile relies on this: it wraps a node only to
    // serialise it and detaches it so that the wrapper's destructor leaves it alone.
    xmlNodePtr node = m_node;
    m_node = nullptr;
    return node;
}

void XmlNodeObj::CopyTo(XmlNodeObj& other)
{
    if (&other != this)
        XmlCopyNodeInto(m_node, other.m_node);
}

void XmlNodeObj::CopyFrom(XmlNodeObj& other)
{
    if (&other != this)
        XmlCopyNodeInto(other.m_node, m_node);
}

void XmlNodeObj::CopyAttrsTo(XmlNodeObj& other)
{
    if (&other == this || !m_node || !other.m_node)
        return;
    auto copyAttrs = [](xmlNodePtr from, xmlNodePtr to) {
        xmlFreePropList(to->properties);
        to->properties = from->properties ? xmlCopyPropList(to, from->properties) : nullptr;
    };
    copyAttrs(m_node, other.m_node);
    other.SetModified();
    // The first children are treated too, but only when their names agree exactly, case included.
    // Copying <a p="1"><v q="2"/></a> onto <b r="3"><v s="4">t</v></b> gives <b p="1"><v
    // q="2">t</v></b>.
    xmlNodePtr mine = m_node->children, theirs = other.m_node->children;
    if (mine && theirs && mine->name && theirs->name &&
        strcmp(reinterpret_cast<const char*>(mine->name), reinterpret_cast<const char*>(theirs->name)) == 0)
        copyAttrs(mine, theirs);
}

bool XmlNodeObj::HasAttr(const char* name)
{
    // A null output only asks whether the computed property exists.
    if (name && name[0] == '#')
        return EvalNodePropFunctor(m_node, name, nullptr);
    return XmlHasAttrNamed(m_node, name);
}

int XmlNodeObj::RemoveAttr(const char* name)
{
    return XmlRemoveAttrNamed(m_node, name);
}

void XmlNodeObj::SetAttr(const char* name, const std::string& value)
{
    CritSectLock lock(this);
    XmlSetAttrString(m_node, name, value);
    SetModified();
}

std::string XmlNodeObj::GetId()
{
    CritSectLock lock(this);
    std::string id;
    // A missing id is reported and yields an empty string; an id that is present but empty is not
    // reported. If a load's collector is installed on this thread, the message lands there.
    if (!XmlGetAttrStringOpt(m_node, "id", id))
        XmlReportError("Accessing uninitialized member id");
    return id;
}

void XmlNodeObj::SetId(const std::string& value)
{
    CritSectLock lock(this);
    // SetAttr takes the same lock again, which works because the critical section is recursive.
    SetAttr("id", value);
    SetModified();
}

std::string XmlNodeObj::GetXml()
{
    CritSectLock lock(GetXmlGlobalLock());
    if (!m_node)
        return "<null/>";
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return std::string();
    // Level 1 indents the nested lines as for a child of the root, which is where AppendToFile
    // puts this text; the last argument turns formatting on.
    xmlNodeDump(buffer, m_node->doc, m_node, 1, 1);
    std::string xml(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    // The text may be parsed again elsewhere: it must read back as a file would.
    ReplaceForbiddenControls(xml.data(), xml.size());
    return xml;
}

void XmlNodeObj::SetText(const std::string& value)
{
    CritSectLock lock(this);
    XmlSetNodeText(m_node, value);
    SetModified();
}

bool XmlNodeObj::ReadValue(std::string& out)
{
    CritSectLock lock(this);
    return XmlGetValueChildText(m_node, out);
}

std::string XmlNodeObj::GetValue()
{
    std::string value;
    ReadValue(value);
    return value;
}

void XmlNodeObj::SetChildValue(const char* name, const std::string& value)
{
    CritSectLock lock(this);
    // An empty value still creates a missing child and leaves it without text. Without a node the
    // finder returns null and nothing is written.
    XmlSetNodeText(XmlFindOrCreateChild(m_node, name), value);
    SetModified();
}

std::string XmlNodeObj::GetChildValue(const char* name)
{
    std::string value;
    ReadChildValue(name, value);
    return value;
}

bool XmlNodeObj::ReadChildValue(const char* name, std::string& out)
{
    CritSectLock lock(this);
    xmlNodePtr child = XmlFindChild(m_node, name);
    // False covers both a missing child and one that has neither a "value" child nor text.
    return child && XmlGetValueChildText(child, out);
}

void XmlNodeObj::AddChildText(const char* name, ByteString& utf8)
{
    CritSectLock lock(this);
    if (!m_node)
        return;
    // Adds another child even when one of that name exists, unlike SetChildValue. The text is set
    // separately because xmlNewChild would treat '&' in its content argument as the start of an
    // entity.
    xmlNodePtr child = xmlNewChild(m_node, nullptr, X(name), nullptr);
    XmlSetNodeTextUtf8(child, utf8.Terminate());
    SetModified();
}

void XmlNodeObj::ReleaseNode()
{
    CritSectLock lock(GetXmlGlobalLock());
    // Only a node standing alone is freed. One with a document or a parent belongs to that tree,
    // and freeing it here would leave the tree with a dangling pointer; XmlDocNodeObj frees its
    // document itself after this call.
    if (m_node && !m_node->doc && !m_node->parent)
        xmlFreeNode(m_node);
    m_node = nullptr;
    m_modified = 0;
}

int XmlNodeObj::GetType()
{
    CritSectLock lock(this);
    std::string type;
    // A node without a "type" attribute reports 0.
    if (!XmlGetAttrStringOpt(m_node, "type", type))
        return 0;
    return int(ContactTypeFromString(type));
}
