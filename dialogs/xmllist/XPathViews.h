// Views: named filters over the nodes of an XML document, the XML form they are kept
// in, the factories that make them again from it by class name, and the manager of
// the contact browser with its eight built-in views. A view accepts a node by its
// own test (a property expression, the contact kind, lists of expressions that
// exclude or include) and by the search text, which must occur in the node's text or
// in the path of a folder it names, never in an attribute.
#pragma once

#include "base/Format.h"
#include "base/Ptr.h"
#include "settings/XPathObj.h"

#include <map>
#include <string>
#include <vector>

// Whether the search text occurs (ignoring case) in the node's text, or for a
// "folder" element in the path of the folder it names.
bool MatchesSearchText(xmlNodePtr node, const char* text);

class XPathViewFunctor : public IXmlNodeFilterFunctor {
public:
    XPathViewFunctor() = default;
    explicit XPathViewFunctor(const char* name) : m_name(name ? name : "") {}
    virtual std::string GetClassName() const { return "XPathViewFunctor"; }
    // A new unlinked "view" element, owned by the caller.
    virtual xmlNodePtr ToXml() const;
    virtual void FromXml(xmlNodePtr element);

    std::string GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name ? name : ""; }

protected:
    void WriteAttrs(xmlNodePtr element) const;

private:
    std::string m_name;
};

class XPathSearchView : public XPathViewFunctor {
public:
    XPathSearchView() = default;
    XPathSearchView(const char* name, const char* search) : XPathViewFunctor(name), m_search(search ? search : "") {}
    bool Accept(xmlNodePtr node) override;
    std::string GetClassName() const override { return "XPathSearchView"; }
    xmlNodePtr ToXml() const override;
    void FromXml(xmlNodePtr element) override;

    std::string GetSearch() const { return m_search; }
    void SetSearch(const char* search) { m_search = search ? search : ""; }

private:
    std::string m_search;
};

class XPathXPathView : public XPathSearchView {
public:
    XPathXPathView() = default;
    XPathXPathView(const char* name, const char* search, const char* xpath)
        : XPathSearchView(name, search), m_xpath(xpath ? xpath : "")
    {
    }
    bool Accept(xmlNodePtr node) override;
    std::string GetClassName() const override { return "XPathXPathView"; }
    xmlNodePtr ToXml() const override;
    void FromXml(xmlNodePtr element) override;

    std::string GetXPath() const { return m_xpath; }
    void SetXPath(const char* xpath) { m_xpath = xpath ? xpath : ""; }

private:
    std::string m_xpath;
};

// Contacts that are more than a route. It names its own class, so that its factory
// is found under that name and the XML form makes this view again.
class XPathTrueContactView : public XPathSearchView {
public:
    bool Accept(xmlNodePtr node) override;
    std::string GetClassName() const override { return "XPathTrueContactView"; }
};

// "contact" elements only; kept as a plain search view.
class ContactSearchView : public XPathSearchView {
public:
    explicit ContactSearchView(const char* search) : XPathSearchView("ContactSearchView", search) {}
    bool Accept(xmlNodePtr node) override;
};

class XPathExcludeIncludeView : public XPathSearchView {
public:
    bool Accept(xmlNodePtr node) override;
    std::string GetClassName() const override { return "XPathExcludeIncludeView"; }
    xmlNodePtr ToXml() const override;
    void FromXml(xmlNodePtr element) override;

    std::vector<std::string> exclude;
    std::vector<std::string> include;
};

class XPathViewFactory {
public:
    virtual ~XPathViewFactory() = default;
    // A new view made from the "view" element, owned by the caller.
    virtual XPathViewFunctor* Create(xmlNodePtr element) = 0;
};

class XPathSearchViewFactory : public XPathViewFactory {
public:
    XPathViewFunctor* Create(xmlNodePtr element) override;
};
class XPathXPathViewFactory : public XPathSearchViewFactory {
public:
    XPathViewFunctor* Create(xmlNodePtr element) override;
};
class XPathExcludeIncludeViewFactory : public XPathSearchViewFactory {
public:
    XPathViewFunctor* Create(xmlNodePtr element) override;
};
class XPathTrueContactViewFactory : public XPathViewFactory {
public:
    XPathViewFunctor* Create(xmlNodePtr element) override;
};

struct ViewClassLess {
    bool operator()(const std::string& a, const std::string& b) const { return StrICmp(a.c_str(), b.c_str()) < 0; }
};

class XPathViewMgr {
public:
    virtual ~XPathViewMgr();
    // Takes the factory; one registered earlier under the name (in any case) goes.
    void RegisterFactory(const std::string& className, XPathViewFactory* factory);
    // Null for an element without a class or with a class no factory makes.
    XPathViewFunctor* CreateView(xmlNodePtr element);
    void LoadViews(xmlNodePtr element, std::vector<Ptr<XPathViewFunctor>>& views);

    std::vector<Ptr<XPathViewFunctor>> views;

private:
    std::map<std::string, Ptr<XPathViewFactory>, ViewClassLess> m_factories;
};

// The first view of that name (ignoring case), or null.
XPathViewFunctor* FindViewByName(const std::vector<Ptr<XPathViewFunctor>>& views, const char* name);

class ContactBrowserViewMgr : public XPathViewMgr {
public:
    ContactBrowserViewMgr();
    // The eight built-in views, in the view box's order.
    void AddBuiltInViews();
};

// Items separated by commas, double quotes grouping (and dropped), each trimmed.
std::vector<std::string> SplitViewList(const std::string& text);
