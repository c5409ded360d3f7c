// Node property expressions: the short texts by which lists, columns, sort keys and
// views name the value they show for an element ("email", "+orgname", "-fn",
// "=%fn% <%email%>", "=?=%fn%?=%fn%:=%email%?", "=//*/contact", "#ContactDisplayName"),
// the registry of computed properties, and lists of element nodes.
#pragma once

#include "base/Ptr.h"

#include <deque>
#include <string>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;

// An ordered list of nodes it does not own.
typedef std::deque<xmlNodePtr> XmlNodePtrList;

// A computed property, registered by its name (which begins with "#").
class XmlNodePropFunctor {
public:
    explicit XmlNodePropFunctor(const std::string& name) : m_name(name) {}
    virtual ~XmlNodePropFunctor() = default;
    // The property's truth; its text goes to out when one is given.
    virtual bool Evaluate(xmlNodePtr node, std::string* out) = 0;
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

// "#RouteOnlyContact": a contact that only routes mail (no "mru", "mempersonauid"
// or user "source", and nothing but fn, folder and one email below it).
class RouteOnlyContactFunctor : public XmlNodePropFunctor {
public:
    RouteOnlyContactFunctor() : XmlNodePropFunctor("#RouteOnlyContact") {}
    bool Evaluate(xmlNodePtr node, std::string* out) override;

protected:
    explicit RouteOnlyContactFunctor(const std::string& name) : XmlNodePropFunctor(name) {}
    static bool IsRouteOnly(xmlNodePtr node);
};

class NotRouteOnlyContactFunctor : public RouteOnlyContactFunctor {
public:
    NotRouteOnlyContactFunctor() : RouteOnlyContactFunctor("#NotRouteOnlyContact") {}
    bool Evaluate(xmlNodePtr node, std::string* out) override;
};

// "#ContactDisplayName": the first non-empty of "-fn", "+orgname" and "email".
class ContactDisplayNameFunctor : public XmlNodePropFunctor {
public:
    ContactDisplayNameFunctor() : XmlNodePropFunctor("#ContactDisplayName") {}
    bool Evaluate(xmlNodePtr node, std::string* out) override;
};

// The registry is built on first use (under a lock) with the three functors above.
XmlNodePropFunctor* FindNodePropFunctor(const char* name);
bool EvalNodePropFunctor(xmlNodePtr node, const char* name, std::string* out);
// Drops the registry (the routing module's shut-down); a later use builds it again.
void DestroyNodePropRegistry();

std::string EvalNodeProperty(xmlNodePtr node, const char* expression);

// Children named childName (ignoring case), in document order; with an attribute
// name only those whose attribute equals value (ignoring case).
XmlNodePtrList XmlCollectChildren(xmlNodePtr node, const char* childName, const char* attrName, const char* value);
// The values joined by ", "; with markDefaults a "*" follows the value of a node
// whose "default" attribute reads true.
std::string XmlNodeListJoinValues(const XmlNodePtrList& list, bool markDefaults);
// Replaces the children named childName by one per comma-separated item.
void XmlSetChildValueList(xmlNodePtr node, const char* childName, const std::string& text, bool markDefaults);
// Where a property of the node is stored: the node itself (attrName = name) or a
// child element (attrName empty).
xmlNodePtr XmlResolveProperty(xmlNodePtr node, const char* name, std::string& attrName, bool preferAttribute);
int XmlNodeListFind(const XmlNodePtrList& list, const char* elementName, const char* attrName, const char* value,
                    int start);
int XmlNodeListIndexOf(const XmlNodePtrList& list, xmlNodePtr node);
// Ascending by the expression's text, ignoring case; nodes with equal texts keep
// their order.
void SortNodeListByProperty(XmlNodePtrList& list, const char* expression);
