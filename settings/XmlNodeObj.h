// The program's object model over libxml2 element nodes: the lockable node holder
// that persisted objects derive from, and the plain functions that read and write
// attributes and texts. Text inside a tree is UTF-8; the program's strings are
// ANSI text, converted one character at a time at this boundary. Element and
// attribute names pass through unconverted.
#pragma once

#include "base/CritSect.h"

#include <cstdint>
#include <string>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
typedef struct _xmlDoc xmlDoc;
typedef xmlDoc* xmlDocPtr;

class ByteString;

// libxml2 is set up once per process on first use; ShutdownXmlLibrary belongs to
// the program's exit sequence and nowhere else.
void InitXmlLibrary();
void ShutdownXmlLibrary();

// Guards every libxml2 tree of the process where an operation reaches beyond one
// object: serialising and freeing nodes, loading and saving documents. Taken after
// an object's own lock, never before.
FCriticalSection& GetXmlGlobalLock();

// Sends a printf-formatted message to the XML error channel: the receiver that is
// installed on this thread (a load's collector), else standard error.
void XmlReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ANSI text → UTF-8 (the names are historical: the program's 8-bit text is the ANSI
// code page, not only Latin-1). Every byte maps to its character, so all 256
// bytes survive the round trip.
void Latin1ToUtf8(const char* text, ByteString& out);
std::string Latin1ToUtf8(const std::string& text);
// UTF-8 → ANSI text; a character the code page cannot hold, and an invalid
// sequence, becomes '?'.
void Utf8ToLatin1(std::string& out, const char* utf8);
std::string Utf8ToLatin1(const char* utf8);

// Attribute names are matched exactly first, then without regard to ASCII case.
// A name beginning with "#" asks the registered node property of that name.
bool XmlGetAttrRaw(xmlNodePtr node, const char* name, std::string& out);
std::string XmlGetAttrString(xmlNodePtr node, const char* name);
bool XmlGetAttrStringOpt(xmlNodePtr node, const char* name, std::string& out);
// "true"/"yes" in any case or a non-zero number read as true.
bool XmlGetAttrBool(xmlNodePtr node, const char* name, bool& out);
bool XmlGetAttrLong(xmlNodePtr node, const char* name, long& out);
bool XmlGetAttrUInt(xmlNodePtr node, const char* name, unsigned& out);
bool XmlGetAttrInt(xmlNodePtr node, const char* name, int& out);
void XmlSetAttrUtf8(xmlNodePtr node, const char* name, ByteString& utf8);
void XmlSetAttrString(xmlNodePtr node, const char* name, const std::string& value);
void XmlSetAttrBool(xmlNodePtr node, const char* name, bool value);
// Numbers in decimal ("-12", "4294967295"), in attributes and on their own.
std::string IntToString(int32_t value);
std::string FormatUInt(uint32_t value);
void XmlSetAttrInt(xmlNodePtr node, const char* name, int32_t value);
void XmlSetAttrUInt(xmlNodePtr node, const char* name, uint32_t value);
void XmlSetAttrULong(xmlNodePtr node, const char* name, uint32_t value);
// True when the node has the attribute (no "#" properties here).
bool XmlHasAttrNamed(xmlNodePtr node, const char* name);
// 0 also when there was no such attribute; -1 when libxml2 refuses the removal.
int XmlRemoveAttrNamed(xmlNodePtr node, const char* name);

// All descendant text joined; false when libxml2 gives no content.
bool GetXmlNodeText(xmlNodePtr node, std::string& out);
// The text of the first "value" child (true, also when empty), else the node's own
// text (true only when not empty; out unchanged otherwise).
bool XmlGetValueChildText(xmlNodePtr node, std::string& out);
std::string XmlGetNodeValue(xmlNodePtr node);
// XmlGetNodeValue of the first child element of that name (ignoring ASCII case);
// empty when there is none.
std::string XmlChildValue(xmlNodePtr node, const char* name);
// Replaces only the node's first direct text child (or appends one); element
// children survive. The text is stored literally.
void XmlSetNodeText(xmlNodePtr node, const std::string& value);
void XmlSetNodeTextUtf8(xmlNodePtr node, const char* utf8);

// Finders over child elements; names compare without regard to ASCII case, values
// in the code page's case-insensitive order. A null node finds nothing.
xmlNodePtr XmlFindChildWithValue(xmlNodePtr node, const char* name, const char* value);
xmlNodePtr XmlFindChild(xmlNodePtr node, const char* name);
xmlNodePtr XmlFindSelfOrChild(xmlNodePtr node, const char* name);
xmlNodePtr XmlFindOrCreateChild(xmlNodePtr node, const char* name);
xmlNodePtr XmlFindChildByAttr(xmlNodePtr node, const char* elementName, const char* attrName, const char* value);

// Element and attribute names compared without regard to ASCII case.
bool XmlNameIs(const void* xmlName, const char* name);
// Whether the node has the element name (an empty or null name matches any) and,
// when an attribute name is given, that attribute with, when given, that value
// (ignoring case).
bool XmlNodeMatches(xmlNodePtr node, const char* elementName, const char* attrName, const char* value);

// Holds one libxml2 element node. It owns the node only while the node is unlinked
// (no parent and no document); a node inside a document belongs to the document.
// The object is its own lock.
class XmlNodeObj : public FCriticalSection {
public:
    XmlNodeObj() = default;
    // A new unlinked element of that name (no node for a null name).
    explicit XmlNodeObj(const char* name);
    explicit XmlNodeObj(xmlNodePtr node);
    virtual ~XmlNodeObj();
    XmlNodeObj(const XmlNodeObj&) = delete;
    XmlNodeObj& operator=(const XmlNodeObj&) = delete;

    virtual bool SetNode(xmlNodePtr node);
    // Hands the node to the caller and holds nothing; the node is neither freed nor unlinked.
    virtual xmlNodePtr Detach();
    virtual void Noop() {}
    virtual bool OnAttach(xmlNodePtr) { return true; }
    virtual void CopyTo(XmlNodeObj& other);
    virtual void CopyAttrsTo(XmlNodeObj& other);
    virtual void CopyFrom(XmlNodeObj& other);
    virtual bool HasAttr(const char* name);
    virtual int RemoveAttr(const char* name);
    virtual void SetAttr(const char* name, const std::string& value);
    virtual bool HasId() { return HasAttr("id"); }
    virtual int RemoveId() { return RemoveAttr("id"); }
    virtual std::string GetId();
    virtual void SetId(const std::string& value);
    // The node serialised (UTF-8, indented); "<null/>" without a node.
    virtual std::string GetXml();
    virtual void SetText(const std::string& value);
    virtual bool ReadValue(std::string& out);
    virtual std::string GetValue();
    virtual void SetChildValue(const char* name, const std::string& value);
    virtual std::string GetChildValue(const char* name);
    virtual bool ReadChildValue(const char* name, std::string& out);
    virtual void AddChildText(const char* name, ByteString& utf8);
    virtual void ReleaseNode();

    xmlNodePtr GetNode() const { return m_node; }
    bool ReadAttr(const char* name, std::string& out) { return XmlGetAttrStringOpt(m_node, name, out); }
    // The attribute as text; empty when it is missing (or no node is held).
    std::string ReadAttrString(const char* name) { return XmlGetAttrString(m_node, name); }
    // The contact kind of attribute "type" (see ContactType); 0 when missing.
    int GetType();
    void SetModified() { m_modified = 1; }
    bool IsModified() const { return m_modified != 0; }

protected:
    void ClearModified() { m_modified = 0; }
    void HoldNode(xmlNodePtr node) { m_node = node; }

private:
    int32_t m_modified = 0;
    xmlNodePtr m_node = nullptr;
};

// The node copy behind CopyTo and CopyFrom: the target loses its first text child,
// takes copies of the source's attributes and, when the source has children,
// copies of them in place of its own.
void XmlCopyNodeInto(xmlNodePtr source, xmlNodePtr target);
// A new unlinked element of the node's name with copies of its attributes, text and
// children; the caller owns it. Null for a null node.
xmlNodePtr XmlCloneNode(xmlNodePtr node);
