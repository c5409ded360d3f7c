/*
 * Keeps the definitions of contact data: which properties and contexts exist, how they are found,
 * and which contact elements belong to a definition and in what order. Metadata is completed from
 * a built-in default text on construction and grows later when columns or contacts bring something
 * new. Lookups build an XPath query and take its first hit, while matching and sorting compare
 * attributes directly and ignore case. Methods lock the object and call each other while holding
 * it, so the lock must be re-entrant.
 */
#include "addressbook/store/ContactMetaData.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "settings/XPathObj.h"
#include "settings/XmlTreeUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

// The order matters. MergeDefaults looks for an untyped default by name alone, in metadata that
// already holds the defaults added before it, so the plain "tel" must precede the typed ones;
// after "fax" it would count as present and "Phone" would be left out of new metadata.
const char kDefaultMetaDataText[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<metadata>\r\n"
    "  <property name=\"email\" displayname=\"Email\"/>\r\n"
    "  <property name=\"tel\" displayname=\"Phone\"/>\r\n"
    "  <property name=\"tel\" type=\"fax\" displayname=\"Fax\"/>\r\n"
    "  <property name=\"tel\" type=\"mobile\" displayname=\"Mobile\"/>\r\n"
    "  <property name=\"tel\" type=\"pager\" displayname=\"Pager\"/>\r\n"
    "  <property name=\"tel\" type=\"tty\" displayname=\"TTY\"/>\r\n"
    "  <property name=\"adr\" displayname=\"Address\" datatype=\"string:40,3\"/>\r\n"
    "  <property name=\"bday\" displayname=\"Birthdate\"/>\r\n"
    "  <property name=\"category\" displayname=\"Category\"/>\r\n"
    "  <property name=\"im\" displayname=\"IM\"/>\r\n"
    "  <property name=\"org\" displayname=\"Organization\"/>\r\n"
    "  <property name=\"role\" displayname=\"Role\"/>\r\n"
    "  <property name=\"tag\" displayname=\"\"/>\r\n"
    "  <property name=\"title\" displayname=\"Title\"/>\r\n"
    "  <property name=\"url\" displayname=\"URL\"/>\r\n"
    "  <property name=\"nickname\" displayname=\"Nickname\"/>\r\n"
    "  <context name=\"Work\"/>\r\n"
    "  <context name=\"Home\"/>\r\n"
    "</metadata>\r\n";

// An empty type is not the same as none: the "Home" and "Work" rows accept only phone numbers
// without a type, so a mobile number with context "Home" belongs to the "mobile" row alone.
const char kDefaultLayoutText[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<layout>\r\n"
    "  <standard showstandard=\"true\">\r\n"
    "    <property name=\"email\" group=\"true\"/>\r\n"
    "    <property name=\"tel\" type=\"mobile\"/>\r\n"
    "    <property name=\"tel\" type=\"\" context=\"Home\"/>\r\n"
    "    <property name=\"tel\" type=\"\" context=\"Work\" group=\"true\"/>\r\n"
    "  </standard>\r\n"
    "  <column namecolwidth=\"70\" valuecolwidth=\"214\" contextcolwidth=\"70\"/>\r\n"
    "</layout>\r\n";

namespace contactmetadata {

const char* Name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

// The attribute, "" when absent.
std::string Attr(xmlNodePtr node, const char* name)
{
    std::string value;
    XmlGetAttrStringOpt(node, name, value);
    return value;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) == 0; }

// Where the definition has the attribute, the element's one must equal it.
bool AttrMatches(xmlNodePtr definition, xmlNodePtr element, const char* name)
{
    std::string wanted;
    if (!XmlGetAttrStringOpt(definition, name, wanted))
        return true;
    return EqualNoCase(wanted, Attr(element, name));
}

// The definition's attribute as a preferred text: none when it is absent.
int CompareByAttr(xmlNodePtr definition, xmlNodePtr a, xmlNodePtr b, const char* name)
{
    std::string preferred;
    bool has = XmlGetAttrStringOpt(definition, name, preferred);
    return ComparePreferred(has ? preferred.c_str() : nullptr, Attr(a, name), Attr(b, name));
}

// Copies every element child of the parsed root that `wanted` accepts to the end of
// the target. Copies, not moves: the parsed nodes' names live in the parsed
// document's dictionary, which goes when that document is freed.
template <class Wanted>
void AppendCopies(xmlDocPtr parsed, const char* childName, xmlNodePtr target, Wanted wanted)
{
    xmlNodePtr root = xmlDocGetRootElement(parsed);
    for (xmlNodePtr child = root ? root->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !XmlNameIs(child->name, childName) || !wanted(child))
            continue;
        // Attached before the next child is judged, so that the filter's lookups already see it.
        if (xmlNodePtr copy = xmlDocCopyNode(child, target->doc, 1))
            xmlAddChild(target, copy);
    }
}

} // namespace contactmetadata

using namespace contactmetadata;

// Dropping blank nodes keeps the text's line breaks and indents out of the parsed tree. The caller
// frees the document; null means it did not parse.
xmlDocPtr ParseDefaultXmlText(const char* text)
{
    InitXmlLibrary();
    return xmlReadMemory(text, int(std::strlen(text)), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOBLANKS);
}

// Sorts the preferred text first and the rest alphabetically. With "mobile" preferred, "Mobile"
// against "fax" gives -1, the reverse gives 1, and two mobiles give 0. Without a preferred text it
// is a plain comparison ignoring case.
int ComparePreferred(const char* preferred, const std::string& x, const std::string& y)
{
    if (preferred && StrICmp(x.c_str(), preferred) == 0)
        return StrICmp(y.c_str(), preferred) == 0 ? 0 : -1;
    if (preferred && StrICmp(y.c_str(), preferred) == 0)
        return 1;
    return StrICmp(x.c_str(), y.c_str());
}

// ---- ContactProperty -----------------------------------------------------------

ContactProperty::ContactProperty() : XmlNodeObj("property") {}

ContactProperty::ContactProperty(xmlNodePtr node) { SetNode(node); }

// A missing attribute is reported as an error here, whereas Attr quietly gives an empty text.
std::string ContactProperty::ReadMember(const char* attribute, const char* member)
{
    CritSectLock lock(this);
    std::string value;
    if (!XmlGetAttrStringOpt(GetNode(), attribute, value))
        XmlReportError("Accessing uninitialized member %s", member);
    return value;
}

std::string ContactProperty::GetName() { return ReadMember("name", "Name"); }
std::string ContactProperty::GetType() { return ReadMember("type", "Type"); }
std::string ContactProperty::GetContext() { return ReadMember("context", "Context"); }

bool ContactProperty::IsGroup()
{
    CritSectLock lock(this);
    bool group = false;
    XmlGetAttrBool(GetNode(), "group", group);
    return group;
}

void ContactProperty::SetGroup(bool group)
{
    CritSectLock lock(this);
    if (GetNode())
        XmlSetAttrBool(GetNode(), "group", group);
}

// Starts from true where IsGroup starts from false: a definition that says nothing is shown even
// when blank, but is no group.
bool ContactProperty::ShowIfBlank()
{
    CritSectLock lock(this);
    bool show = true;
    XmlGetAttrBool(GetNode(), "showifblank", show);
    return show;
}

// An attribute the definition lacks sets no condition: a "tel" definition without type and context
// takes every phone number, one with type "fax" only faxes, whatever their context.
bool ContactProperty::Matches(xmlNodePtr element)
{
    CritSectLock lock(this);
    xmlNodePtr definition = GetNode();
    if (!definition || !element || element->type != XML_ELEMENT_NODE)
        return false;
    return XmlNameIs(element->name, Attr(definition, "name").c_str()) && AttrMatches(definition, element, "type") &&
           AttrMatches(definition, element, "context");
}

// Compares by name, type, context and finally value, each step only breaking a tie of the one
// before. The definition's own name, type and context sort first, so for a "tel" definition of
// type "mobile" a mobile number precedes a fax. A missing node makes the two equal.
int ContactProperty::CompareData(xmlNodePtr a, xmlNodePtr b)
{
    CritSectLock lock(this);
    xmlNodePtr definition = GetNode();
    if (!definition || !a || !b)
        return 0;
    int result = ComparePreferred(Attr(definition, "name").c_str(), Name(a), Name(b));
    if (result == 0)
        result = CompareByAttr(definition, a, b, "type");
    if (result == 0)
        result = CompareByAttr(definition, a, b, "context");
    // SIZE_MAX sets no length limit, so the whole values are compared.
    if (result == 0)
        result = StrNICmp(XmlGetNodeValue(a).c_str(), XmlGetNodeValue(b).c_str(), SIZE_MAX);
    return result;
}

// Looks at direct children only and keeps document order. The list holds pointers into the tree,
// valid only as long as those nodes are; a null node gives an empty list.
XmlNodePtrList ContactProperty::CollectMatching(xmlNodePtr node)
{
    XmlNodePtrList matching;
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
        if (Matches(child))
            matching.push_back(child);
    return matching;
}

// ---- ContactMetaData -----------------------------------------------------------

ContactMetaData::ContactMetaData(xmlNodePtr metadata)
{
    InitXmlLibrary();
    // Without an element to start from, an empty "metadata" is made, and MergeDefaults then fills
    // it with the complete default set.
    SetNode(metadata ? metadata : xmlNewNode(nullptr, BAD_CAST "metadata"));
    MergeDefaults();
}

void ContactMetaData::MergeDefaults()
{
    CritSectLock lock(this);
    xmlNodePtr held = GetNode();
    xmlDocPtr parsed = held ? ParseDefaultXmlText(kDefaultMetaDataText) : nullptr;
    if (!parsed)
        return;
    // A default with a type is looked for by name and type, one without by name
    // alone: any "tel" stands for "Phone", but only a "tel" of type "fax" for "Fax".
    AppendCopies(parsed, "property", held, [this](xmlNodePtr def) {
        // Passing null instead of an empty type is what makes the search go by name alone.
        std::string type;
        bool hasType = XmlGetAttrStringOpt(def, "type", type);
        return !FindProperty(Attr(def, "name"), hasType ? &type : nullptr);
    });
    AppendCopies(parsed, "context", held, [this](xmlNodePtr def) { return !FindContext(Attr(def, "name")); });
    xmlFreeDoc(parsed);
}

XmlNodePtrList ContactMetaData::GetProperties()
{
    CritSectLock lock(this);
    return XmlCollectChildren(GetNode(), "property", nullptr, nullptr);
}

XmlNodePtrList ContactMetaData::GetContexts()
{
    CritSectLock lock(this);
    return XmlCollectChildren(GetNode(), "context", nullptr, nullptr);
}

// The expression is converted because libxml2 works in UTF-8. A non-null result is taken to hold
// at least one node.
xmlNodePtr ContactMetaData::FindFirst(const std::string& expression)
{
    CritSectLock lock(this);
    xmlXPathObjectPtr result = EvalXPathOnNode(GetNode(), Latin1ToUtf8(expression));
    xmlNodePtr first = result ? result->nodesetval->nodeTab[0] : nullptr;
    // Frees the result and its node list, not the nodes, so the returned pointer stays valid while
    // the tree keeps it.
    xmlXPathFreeObject(result);
    return first;
}

std::string PropertyQueryText(const std::string& name, const std::string* type)
{
    std::string query = "//*/property[@name=" + XPathLiteral(name) + "]";
    if (type)
        query += "[@type=" + XPathLiteral(*type) + "]";
    return query;
}

std::string DisplayNameQueryText(const std::string& displayName)
{
    return "//*/property[@displayname=" + XPathLiteral(displayName) + "]";
}

std::string ContextQueryText(const std::string& name) { return "//*/context[@name=" + XPathLiteral(name) + "]"; }

xmlNodePtr ContactMetaData::FindProperty(const std::string& name, const std::string* type)
{
    return FindFirst(PropertyQueryText(name, type));
}

// A "tel" of type "fax" finds only a fax definition; a "tel" without a type is content with the
// first "tel" definition, typed or not.
xmlNodePtr ContactMetaData::FindPropertyFor(xmlNodePtr element)
{
    if (!element)
        return nullptr;
    std::string type;
    bool hasType = XmlGetAttrStringOpt(element, "type", type);
    return FindProperty(Name(element), hasType ? &type : nullptr);
}

xmlNodePtr ContactMetaData::FindPropertyByDisplayName(const std::string& displayName)
{
    return FindFirst(DisplayNameQueryText(displayName));
}

xmlNodePtr ContactMetaData::FindContext(const std::string& name)
{
    return FindFirst(ContextQueryText(name));
}

// Type and datatype are written only when given, since an absent attribute and an empty one mean
// different things to the lookups. An empty display name is replaced by the capitalised name. The
// returned node belongs to the metadata, and null means there is no metadata element to add to.
xmlNodePtr ContactMetaData::AddProperty(const std::string& name, const std::string& displayName,
                                        const std::string& type, const std::string& dataType)
{
    CritSectLock lock(this);
    if (!GetNode())
        return nullptr;
    xmlNodePtr property = xmlNewChild(GetNode(), nullptr, BAD_CAST "property", nullptr);
    XmlSetAttrString(property, "name", name);
    XmlSetAttrString(property, "displayname", displayName.empty() ? CapitalizeWord(name) : displayName);
    if (!type.empty())
        XmlSetAttrString(property, "type", type);
    if (!dataType.empty())
        XmlSetAttrString(property, "datatype", dataType);
    XmlSetAttrString(property, "userdefined", "true");
    SetModified();
    return property;
}

xmlNodePtr ContactMetaData::AddContext(const std::string& name)
{
    CritSectLock lock(this);
    if (!GetNode())
        return nullptr;
    xmlNodePtr context = xmlNewChild(GetNode(), nullptr, BAD_CAST "context", nullptr);
    XmlSetAttrString(context, "name", name);
    SetModified();
    return context;
}

// Adds definitions and contexts that the contact uses and the metadata lacks, leaving out the
// reserved elements. Only the metadata changes, not the contact.
void ContactMetaData::LearnFromContact(xmlNodePtr contact)
{
    CritSectLock lock(this);
    for (xmlNodePtr child = contact ? contact->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || IsReservedContactElement(Name(child)))
            continue;
        if (!FindPropertyFor(child)) {
            std::string value = XmlGetNodeValue(child);
            // The line feeds choose the size of the edit field: none gives "string", one gives
            // "string:40,3", two give "string:40,4", and from eight on it stays at "string:40,10".
            size_t lineFeeds = size_t(std::count(value.begin(), value.end(), '\n'));
            std::string dataType =
                lineFeeds == 0 ? "string" : Format("string:40,%d", int(std::min<size_t>(lineFeeds + 2, 10)));
            AddProperty(Name(child), std::string(), std::string(), dataType);
        }
        std::string context;
        if (XmlGetAttrStringOpt(child, "context", context) && !FindContext(context))
            AddContext(context);
    }
}

// ---- ContactLayout -------------------------------------------------------------

ContactLayout::ContactLayout(xmlNodePtr layout)
{
    if (layout)
        SetNode(layout);
    else
        LoadDefault();
}

// Builds a separate element from the default text and holds that. If the text does not parse, the
// layout is left without a node.
void ContactLayout::LoadDefault()
{
    xmlDocPtr parsed = ParseDefaultXmlText(kDefaultLayoutText);
    xmlNodePtr root = parsed ? xmlDocGetRootElement(parsed) : nullptr;
    if (!root) {
        xmlFreeDoc(parsed);
        return;
    }
    // The content must be copied before the parsed document is freed, since the root and its
    // children go with it.
    xmlNodePtr copy = xmlNewNode(nullptr, root->name);
    XmlCopyNodeInto(root, copy);
    xmlFreeDoc(parsed);
    SetNode(copy);
}
