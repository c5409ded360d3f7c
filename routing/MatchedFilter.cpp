/*
 * Converts matched filters to and from XML attributes and looks up the path of their folder. The
 * list versions wrap the single ones: writing adds one child per entry, and reading builds each
 * entry from a default object before appending it.
 */
#include "routing/MatchedFilter.h"

#include "settings/XmlNodeObj.h"
#include "store/FolderMgr.h"

#include <libxml/tree.h>

namespace {
const char kFilterElement[] = "filter";
}

xmlNodePtr MatchedFilter::ToXml() const
{
    InitXmlLibrary();
    xmlNodePtr element = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(kFilterElement));
    XmlSetAttrString(element, "expn", expression);
    XmlSetAttrInt(element, "action", action);
    XmlSetAttrUInt(element, "priority", priority);
    XmlSetAttrUInt(element, "folder", folder);
    return element;
}

void MatchedFilter::FromXml(xmlNodePtr element)
{
    XmlGetAttrStringOpt(element, "expn", expression);
    int value = 0;
    // The value goes into a local first, so an attribute that cannot be read leaves the field as
    // it was.
    if (XmlGetAttrInt(element, "action", value))
        action = value;
    unsigned number = 0;
    if (XmlGetAttrUInt(element, "priority", number))
        priority = number;
    if (XmlGetAttrUInt(element, "folder", number))
        folder = number;
}

std::string MatchedFilter::GetFolderPath() const
{
    FolderMgrX* folders = GetFolderMgr();
    // Folder 0 gets an empty path without a lookup, as does a missing folder manager.
    return folders && folder ? folders->GetFolderPath(folder) : std::string();
}

xmlNodePtr MatchedFilterList::ToXml(const char* name) const
{
    InitXmlLibrary();
    xmlNodePtr element = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(name && *name ? name : "filters"));
    for (const MatchedFilter& filter : *this)
        xmlAddChild(element, filter.ToXml());
    return element;
}

void MatchedFilterList::FromXml(xmlNodePtr element)
{
    if (!element)
        return;
    for (xmlNodePtr child = element->children; child; child = child->next) {
        // Text nodes and elements of other names are passed over without an error.
        if (child->type != XML_ELEMENT_NODE || !XmlNameIs(child->name, kFilterElement))
            continue;
        MatchedFilter filter;
        filter.FromXml(child);
        push_back(filter);
    }
}
