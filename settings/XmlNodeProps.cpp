/*
 * Works out text for an XML node from short expressions, and collects, joins, rewrites, searches
 * and sorts lists of nodes. EvalNodeProperty is the centre: the first character of an expression
 * chooses between children and attributes, a walk up the ancestors, an XPath query and a template,
 * and a template calls it again for its parts. Names beginning with "#" lead to functors in a
 * registry built on first lookup, and a functor may evaluate further expressions itself. Node
 * lists hold plain pointers, so they stay valid only while the tree keeps those nodes.
 */
#include "settings/XmlNodeProps.h"

#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "settings/XPathObj.h"
#include "settings/XmlNodeObj.h"

#include <algorithm>
#include <libxml/tree.h>
#include <map>
#include <mutex>

namespace {

// ---- the registry --------------------------------------------------------------

struct NoCaseLess {
    // Makes registry keys that differ only in case the same key, so lookup by name ignores case.
    bool operator()(const std::string& a, const std::string& b) const { return StrICmp(a.c_str(), b.c_str()) < 0; }
};
typedef std::map<std::string, Ptr<XmlNodePropFunctor>, NoCaseLess> Registry;

// Guards the creation and deletion of the map. Lookups read the map after the lock is released,
// which relies on its content staying fixed once built.
std::mutex g_registryLock;
Registry* g_registry = nullptr;

Registry& GetRegistry()
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    if (!g_registry) {
        g_registry = new Registry;
        // The registry takes over each new functor through its Ptr, filed under the name the
        // functor reports for itself.
        for (XmlNodePropFunctor* functor : std::initializer_list<XmlNodePropFunctor*>{
                 new RouteOnlyContactFunctor, new NotRouteOnlyContactFunctor, new ContactDisplayNameFunctor})
            g_registry->emplace(functor->GetName(), Ptr<XmlNodePropFunctor>(functor));
    }
    return *g_registry;
}

// ---- evaluation ----------------------------------------------------------------

std::string JoinNonEmptyValues(XPathObj& query)
{
    std::string text;
    unsigned count = query.GetCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string value = XmlGetNodeValue(query.GetNodeAt(i));
        if (value.empty())
            continue;
        if (!text.empty())
            text += ", ";
        text += value;
    }
    return text;
}

std::string EvalXPathValues(xmlNodePtr node, const std::string& expression)
{
    XPathObj query(node, expression);
    return JoinNonEmptyValues(query);
}

// Child elements win over an attribute of the same name. Several children are joined, so two
// "email" children "a" and "b", the second with default="true", give "a, b*"; the attribute is
// read only when that text is empty.
std::string ChildrenOrAttribute(xmlNodePtr node, const char* name)
{
    std::string text = XmlNodeListJoinValues(XmlCollectChildren(node, name, nullptr, nullptr), true);
    if (text.empty())
        text = XmlGetAttrString(node, name);
    return text;
}

// Expands a template left to right. Text between two '%' is an expression replaced by its result,
// "%%" gives a single '%', and other characters are copied. With fn "Ann" and email "a@b", "%fn%
// (%email%)" becomes "Ann (a@b)".
std::string EvalTemplate(xmlNodePtr node, const std::string& t)
{
    const size_t npos = std::string::npos;
    std::string out;
    size_t i = 0;
    while (i < t.size()) {
        char c = t[i];
        if (c == '%') {
            size_t close = t.find('%', i + 1);
            std::string inner = t.substr(i + 1, close == npos ? npos : close - i - 1);
            out += inner.empty() ? std::string("%") : EvalNodeProperty(node, inner.c_str());
            i = close == npos ? t.size() : close + 1;
        } else if (c == '?') {
            size_t second = t.find('?', i + 1);
            if (second == npos || second == i + 1 || second + 1 == t.size()) {
                out += '?';
                i = second == npos ? t.size() : second + 1;
                continue;
            }
            // A choice has the form ?condition?then:else?, and both parts are expressions, not
            // literal text. For "?email?email:-fn?" the condition is "email" and the branch
            // "email:-fn"; a node without an email therefore evaluates "-fn". The last '?' may be
            // missing, in which case the branch runs to the end.
            std::string condition = t.substr(i + 1, second - i - 1);
            size_t third = t.find('?', second + 1);
            std::string branch = t.substr(second + 1, third == npos ? npos : third - second - 1);
            // Without a colon the same expression serves both outcomes.
            size_t colon = branch.find(':');
            std::string thenPart = colon == npos ? branch : branch.substr(0, colon);
            std::string elsePart = colon == npos ? branch : branch.substr(colon + 1);
            // Any non-empty text counts as true, which is why the yes/no functors write an empty
            // string, not "false".
            bool holds = !EvalNodeProperty(node, condition.c_str()).empty();
            out += EvalNodeProperty(node, (holds ? thenPart : elsePart).c_str());
            if (branch.empty() && third != npos && third + 1 == t.size())
                out += t.substr(i);
            i = third == npos ? t.size() : third + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

// ---- functors ------------------------------------------------------------------

bool RouteOnlyContactFunctor::IsRouteOnly(xmlNodePtr node)
{
    if (!node)
        return false;
    std::string source;
    if (XmlHasAttrNamed(node, "mru") || XmlHasAttrNamed(node, "mempersonauid") ||
        (XmlGetAttrStringOpt(node, "source", source) && StrICmp(source.c_str(), "user") == 0))
        return false;
    int emails = 0;
    // Every child node counts, not just elements: a text node, which libxml2 names "text", also
    // rules the contact out. The names are compared with case, and a second "email" ends the test.
    // A node without children passes.
    for (xmlNodePtr child = node->children; child; child = child->next) {
        const char* name = reinterpret_cast<const char*>(child->name);
        bool known = false;
        for (const char* allowed : {"contact", "fn", "folder", "email"})
            known = known || (name && strcmp(name, allowed) == 0);
        if (!known)
            return false;
        if (strcmp(name, "email") == 0 && ++emails > 1)
            return false;
    }
    return true;
}

bool RouteOnlyContactFunctor::Evaluate(xmlNodePtr node, std::string* out)
{
    bool routeOnly = IsRouteOnly(node);
    if (out)
        *out = routeOnly ? "true" : "";
    return routeOnly;
}

// The exact opposite of the other test, so a null node, which is not route-only, yields true here.
bool NotRouteOnlyContactFunctor::Evaluate(xmlNodePtr node, std::string* out)
{
    bool notRouteOnly = !IsRouteOnly(node);
    if (out)
        *out = notRouteOnly ? "true" : "";
    return notRouteOnly;
}

// Takes the first non-empty result: "fn" on the node or its nearest ancestor, then "orgname" with
// the document-wide fallback, then the node's own "email". A null out asks only whether there is a
// name.
bool ContactDisplayNameFunctor::Evaluate(xmlNodePtr node, std::string* out)
{
    std::string name;
    for (const char* expression : {"-fn", "+orgname", "email"}) {
        name = EvalNodeProperty(node, expression);
        if (!name.empty())
            break;
    }
    if (out)
        *out = name;
    return !name.empty();
}

// The returned functor still belongs to the registry, so it must not be kept past
// DestroyNodePropRegistry.
XmlNodePropFunctor* FindNodePropFunctor(const char* name)
{
    if (!name)
        return nullptr;
    Registry& registry = GetRegistry();
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second.Get();
}

bool EvalNodePropFunctor(xmlNodePtr node, const char* name, std::string* out)
{
    XmlNodePropFunctor* functor = FindNodePropFunctor(name);
    return functor && functor->Evaluate(node, out);
}

// Call this only when no other thread is looking up or running a functor, since those do so
// without the lock. A later lookup builds the registry again.
void DestroyNodePropRegistry()
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    delete g_registry;
    g_registry = nullptr;
}

// A null node gives empty text, and an empty expression gives the node's own value.
std::string EvalNodeProperty(xmlNodePtr node, const char* expression)
{
    if (!node)
        return std::string();
    if (!expression || !*expression)
        return XmlGetNodeValue(node);
    const char* name = expression + 1;
    switch (expression[0]) {
    case '+': {
        std::string text = ChildrenOrAttribute(node, name);
        // "//" starts at the document root, so the fallback can find an element anywhere in the
        // document, not only below this node.
        if (text.empty())
            text = EvalXPathValues(node, Format("//*/%s", name));
        return text;
    }
    case '-':
        // The walk starts at the node itself, so the nearest holder of a value wins.
        for (xmlNodePtr at = node; at; at = at->parent) {
            std::string text = ChildrenOrAttribute(at, name);
            if (!text.empty())
                return text;
        }
        return std::string();
    case '=':
        if (name[0] == '%' || name[0] == '?')
            return Trim(EvalTemplate(node, name));
        return Trim(EvalXPathValues(node, name));
    default:
        // A "#" name arrives here too: no child element carries such a name, so the attribute read
        // answers it from the registry.
        return ChildrenOrAttribute(node, expression);
    }
}

// ---- node lists ----------------------------------------------------------------

XmlNodePtrList XmlCollectChildren(xmlNodePtr node, const char* childName, const char* attrName, const char* value)
{
    XmlNodePtrList list;
    if (!node || !childName)
        return list;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !XmlNameIs(child->name, childName))
            continue;
        if (attrName) {
            bool has = attrName[0] == '#' ? EvalNodePropFunctor(child, attrName, nullptr)
                                          : XmlHasAttrNamed(child, attrName);
            // A null value is compared as empty text, so the attribute must be present and empty;
            // presence alone does not match. A yes/no "#" property has to be asked for with
            // "true".
            if (!has || StrICmp(XmlGetAttrString(child, attrName).c_str(), value ? value : "") != 0)
                continue;
        }
        list.push_back(child);
    }
    return list;
}

std::string XmlNodeListJoinValues(const XmlNodePtrList& list, bool markDefaults)
{
    std::string text;
    for (xmlNodePtr node : list) {
        if (!text.empty())
            text += ", ";
        text += XmlGetNodeValue(node);
        bool isDefault = false;
        if (markDefaults && !text.empty() && XmlGetAttrBool(node, "default", isDefault) && isDefault)
            text += '*';
    }
    return text;
}

// The reverse of the joined form: replaces all children of that name with one per item. With
// markDefaults, "a, b*" ends as two children, the second holding "b" with default="true"; without
// it the star stays in the text.
void XmlSetChildValueList(xmlNodePtr node, const char* childName, const std::string& text, bool markDefaults)
{
    if (!node)
        return;
    // The children are gathered into a list first, because freeing one while following its next
    // pointer would lose the way to its siblings.
    for (xmlNodePtr child : XmlCollectChildren(node, childName, nullptr, nullptr)) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
    CsvList items(text, true, false);
    for (std::string item : items) {
        bool isDefault = markDefaults && !item.empty() && item.back() == '*';
        if (isDefault)
            item.pop_back();
        xmlNodePtr child = xmlNewChild(node, nullptr, reinterpret_cast<const xmlChar*>(childName), nullptr);
        // The text is set separately because xmlNewChild would read an '&' in its content argument
        // as the start of an entity reference.
        XmlSetNodeText(child, item);
        if (isDefault)
            XmlSetAttrString(child, "default", "true");
    }
}

// Finds where a property lives. A filled attrName means that attribute of the returned node; an
// empty one means the text of the returned child. When neither exists, preferAttribute names the
// attribute without creating it, otherwise a new empty child is added, so even a lookup can change
// the tree.
xmlNodePtr XmlResolveProperty(xmlNodePtr node, const char* name, std::string& attrName, bool preferAttribute)
{
    if (!node)
        return nullptr;
    bool hasAttr = name && name[0] == '#' ? EvalNodePropFunctor(node, name, nullptr) : XmlHasAttrNamed(node, name);
    if (hasAttr) {
        attrName = name;
        return node;
    }
    if (xmlNodePtr child = XmlFindChild(node, name)) {
        attrName.clear();
        return child;
    }
    if (preferAttribute) {
        attrName = name;
        return node;
    }
    attrName.clear();
    return xmlNewChild(node, nullptr, reinterpret_cast<const xmlChar*>(name), nullptr);
}

// A negative start counts as 0. To find the next match, pass the last result plus one.
int XmlNodeListFind(const XmlNodePtrList& list, const char* elementName, const char* attrName, const char* value,
                    int start)
{
    for (size_t i = size_t(std::max(start, 0)); i < list.size(); ++i)
        if (XmlNodeMatches(list[i], elementName, attrName, value))
            return int(i);
    return -1;
}

int XmlNodeListIndexOf(const XmlNodePtrList& list, xmlNodePtr node)
{
    auto it = std::find(list.begin(), list.end(), node);
    return it == list.end() ? -1 : int(it - list.begin());
}

void SortNodeListByProperty(XmlNodePtrList& list, const char* expression)
{
    // Each node's text is worked out once, not at every comparison.
    std::vector<std::pair<std::string, xmlNodePtr>> keyed;
    keyed.reserve(list.size());
    for (xmlNodePtr node : list)
        keyed.emplace_back(EvalNodeProperty(node, expression), node);
    // The stable sort keeps nodes with equal text, ignoring case, in their former order; nodes
    // without text come first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return StrICmp(a.first.c_str(), b.first.c_str()) < 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        list[i] = keyed[i].second;
}
