/*
 * Edits libxml2 trees in place and answers a few questions about names and enclosing elements. The
 * pruning functions walk a subtree recursively, strip empty attributes and free the children that
 * hold nothing. Nodes they remove are gone for good, so a pointer kept into a pruned subtree may
 * dangle afterwards. The node passed in is itself never freed.
 */
#include "settings/XmlTreeUtil.h"

#include "settings/XmlNodeObj.h"

#include "settings/XmlChar.h"

#include <libxml/tree.h>
#include <libxml/xmlIO.h>

namespace {

void FreeChild(xmlNodePtr child)
{
    // xmlFreeNode does not detach the node, so without this step the parent and siblings would
    // keep pointers to freed memory.
    xmlUnlinkNode(child);
    xmlFreeNode(child);
}

// Whether the node has non-empty text content of its own (its direct text children).
bool HasOwnText(xmlNodePtr node)
{
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        return node->content && *node->content;
    for (xmlNodePtr child = node->children; child; child = child->next)
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content &&
            *child->content)
            return true;
    return false;
}

} // namespace

void XmlRemoveEmptyAttrs(xmlNodePtr node)
{
    if (!IsElement(node))
        return;
    xmlAttrPtr attr = node->properties;
    while (attr) {
        // Read before xmlRemoveProp, which frees the attribute together with its link.
        xmlAttrPtr next = attr->next;
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr));
        if (!value || !*value)
            xmlRemoveProp(attr);
        xmlFree(value);
        attr = next;
    }
}

void XmlPruneEmptyChildren(xmlNodePtr node)
{
    if (!node)
        return;
    xmlNodePtr child = node->children;
    while (child) {
        xmlNodePtr next = child->next;
        XmlRemoveEmptyAttrs(child);
        // Children are pruned before their parent is judged, so emptiness travels upward in one
        // pass: in a/b/c where c has only x="", c loses x and is freed, then b is empty and is
        // freed, while a stays.
        XmlPruneEmptyChildren(child);
        bool isText = child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE;
        if ((IsElement(child) || isText) && !child->children && !child->properties && !HasOwnText(child))
            FreeChild(child);
        child = next;
    }
}

bool XmlPruneEmpty(xmlNodePtr node)
{
    if (!node)
        return false;
    if (!IsElement(node))
        return true;
    // Only the first child decides: when it is not an element, just this node's empty attributes
    // go and its children stay untouched.
    if (!IsElement(node->children)) {
        XmlRemoveEmptyAttrs(node);
        return true;
    }
    for (xmlNodePtr child = node->children; child;) {
        xmlNodePtr next = child->next;
        XmlPruneEmpty(child);
        child = next;
    }
    XmlPruneEmptyChildren(node);
    return true;
}

void XmlPruneNoValue(xmlNodePtr node)
{
    if (!node)
        return;
    xmlNodePtr child = node->children;
    while (child) {
        xmlNodePtr next = child->next;
        if (IsElement(child)) {
            XmlRemoveEmptyAttrs(child);
            if (child->children)
                XmlPruneNoValue(child);
            std::string value;
            // Attributes do not save a child here, and freeing it also frees whatever is still
            // below it.
            if (!XmlGetValueChildText(child, value))
                FreeChild(child);
        }
        child = next;
    }
}

void XmlClearNode(xmlNodePtr node)
{
    if (!node)
        return;
    if (IsElement(node)) {
        xmlFreePropList(node->properties);
        // The list is already freed; a stale pointer here would be freed again with the node.
        node->properties = nullptr;
    }
    // Unlinking moves node->children on to the next sibling, which ends the loop.
    while (xmlNodePtr child = node->children)
        FreeChild(child);
}

void XmlRemoveAttrDeep(xmlNodePtr node, const char* name)
{
    if (!node)
        return;
    if (IsElement(node))
        XmlRemoveAttrNamed(node, name);
    // Following child->next after the call works because only attributes are removed, no nodes.
    for (xmlNodePtr child = node->children; child; child = child->next)
        XmlRemoveAttrDeep(child, name);
}

xmlNodePtr XmlFindAncestorOrSelf(xmlNodePtr node, const char* name)
{
    // A text node may be the start; it fails the element test and the search moves to its parent.
    for (; node; node = node->parent)
        if (IsElement(node) && XmlNameIs(node->name, name))
            return node;
    return nullptr;
}

xmlNodePtr XmlTopElement(xmlNodePtr node)
{
    if (!IsElement(node))
        return nullptr;
    while (IsElement(node->parent))
        node = node->parent;
    return node;
}

bool IsReservedContactElement(const char* name)
{
    for (const char* reserved : {"contact", "fn", "n", "source", "zone", "folder", "notes"})
        if (XmlNameIs(reinterpret_cast<const xmlChar*>(reserved), name))
            return true;
    return false;
}

xmlOutputBufferPtr NewOutputBufferOnBuffer(xmlBufferPtr buffer)
{
    xmlOutputBufferPtr out = xmlOutputBufferCreateBuffer(buffer, nullptr);
    if (!out)
        XmlReportError("xmlNodeDump: out of memory!\n");
    return out;
}
