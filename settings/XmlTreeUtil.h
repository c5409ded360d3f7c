// Small edits and searches over libxml2 trees: pruning empty attributes and
// elements before a tree is stored, clearing nodes, finding enclosing elements.
// None takes a lock; callers hold the lock of the XmlNodeObj concerned.
#pragma once

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
typedef struct _xmlBuffer xmlBuffer;
typedef xmlBuffer* xmlBufferPtr;
typedef struct _xmlOutputBuffer xmlOutputBuffer;
typedef xmlOutputBuffer* xmlOutputBufferPtr;

// Removes every attribute whose value is empty.
void XmlRemoveEmptyAttrs(xmlNodePtr node);
// Removes empty attributes everywhere below, and children left with no children,
// no attributes and no text of their own.
void XmlPruneEmptyChildren(xmlNodePtr node);
bool XmlPruneEmpty(xmlNodePtr node);
// Removes empty attributes everywhere below, and children without a value (no
// "value" child and no text), whatever attributes they have.
void XmlPruneNoValue(xmlNodePtr node);
// Frees all attributes and children of the node.
void XmlClearNode(xmlNodePtr node);
void XmlRemoveAttrDeep(xmlNodePtr node, const char* name);
// The node or its nearest ancestor element of that name (ignoring case).
xmlNodePtr XmlFindAncestorOrSelf(xmlNodePtr node, const char* name);
// The topmost element above the node (the root of its document or subtree).
xmlNodePtr XmlTopElement(xmlNodePtr node);
// "contact", "fn", "n", "source", "zone", "folder" or "notes", in any case.
bool IsReservedContactElement(const char* name);
// An output buffer that writes into the memory buffer, without encoder. The caller
// ends it with xmlOutputBufferClose, which flushes the rest into the memory buffer
// and leaves that buffer alone, then reads the text from the memory buffer. Null
// (with a message on the XML error channel) when memory runs out.
xmlOutputBufferPtr NewOutputBufferOnBuffer(xmlBufferPtr buffer);
