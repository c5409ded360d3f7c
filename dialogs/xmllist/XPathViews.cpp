/*
 * Filters XML nodes by search text, by property expressions and by contact kind, and turns such
 * filters into "view" elements and back. Each derived view runs its own test first and then hands
 * the node to the plain search test, which ends the chain. The XML form is layered the same way: a
 * class lets its base write or read the shared attributes and then handles its own. Loading goes
 * from the element's class attribute to a registered factory, which builds the view and lets it
 * read the element, so a class must be registered before its elements are loaded.
 */
#include "dialogs/xmllist/XPathViews.h"

#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlNodeProps.h"
#include "store/FolderMgr.h"

#include <libxml/tree.h>

namespace xpathviews {

// The separator goes in only once text has content, so "a" and "b" give "a, b" and an empty list
// gives an empty string. SplitViewList trims the blank after the comma off again.
std::string JoinList(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty())
            text += ", ";
        text += item;
    }
    return text;
}

bool Trimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace xpathviews

// Walks the text once and cuts at commas outside quotes. For a, "b,c" ,, d the quotes hide the
// middle comma, so the items are a, then b,c, then d; the blank piece between the two commas is
// dropped. Trimming runs after the quotes are gone, so blanks just inside them are lost too.
std::vector<std::string> SplitViewList(const std::string& text)
{
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    bool any = false;
    auto finish = [&] {
        size_t begin = 0, end = item.size();
        while (begin < end && xpathviews::Trimmed(item[begin]))
            ++begin;
        while (end > begin && xpathviews::Trimmed(item[end - 1]))
            --end;
        if (end > begin)
            items.push_back(item.substr(begin, end - begin));
        item.clear();
    };
    for (char c : text) {
        any = true;
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            finish();
        else
            item += c;
    }
    // The last item has no comma after it and has to be closed here. With an unclosed quote,
    // everything after that quote ends up in this one item.
    if (any)
        finish();
    return items;
}

// A depth-first walk that stops at the first hit. Each text or CDATA node is tested by itself, so
// a phrase spread over two child elements is not found. A folder element is settled by its path
// alone and its children are not visited.
bool MatchesSearchText(xmlNodePtr node, const char* text)
{
    if (!node)
        return false;
    if (node->type == XML_ELEMENT_NODE && XmlNameIs(node->name, "folder")) {
        // A folder is found by its path, never by the reference stored for it.
        FolderMgrX* folders = GetFolderMgr();
        const std::string path = folders ? folders->GetFolderPathForRef(XmlGetNodeValue(node)) : std::string();
        return !path.empty() && StrIStr(path.c_str(), text) != nullptr;
    }
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        // libxml2 keeps content as UTF-8; the comparison runs on the Latin-1 form.
        const std::string value = node->content ? Utf8ToLatin1(reinterpret_cast<const char*>(node->content)) : "";
        return StrIStr(value.c_str(), text) != nullptr;
    }
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (MatchesSearchText(child, text))
            return true;
    return false;
}

// ---- XML form -------------------------------------------------------------------------

void XPathViewFunctor::WriteAttrs(xmlNodePtr element) const
{
    // GetClassName is virtual, so the base writes the class of the actual object. That name later
    // picks the factory in CreateView.
    XmlSetAttrString(element, "class", GetClassName());
    XmlSetAttrString(element, "name", m_name);
}

xmlNodePtr XPathViewFunctor::ToXml() const
{
    xmlNodePtr element = xmlNewNode(nullptr, BAD_CAST "view");
    WriteAttrs(element);
    return element;
}

void XPathViewFunctor::FromXml(xmlNodePtr element) { XmlGetAttrStringOpt(element, "name", m_name); }

xmlNodePtr XPathSearchView::ToXml() const
{
    xmlNodePtr element = XPathViewFunctor::ToXml();
    XmlSetAttrString(element, "search", m_search);
    return element;
}

void XPathSearchView::FromXml(xmlNodePtr element)
{
    XPathViewFunctor::FromXml(element);
    XmlGetAttrStringOpt(element, "search", m_search);
}

xmlNodePtr XPathXPathView::ToXml() const
{
    xmlNodePtr element = XPathSearchView::ToXml();
    XmlSetAttrString(element, "xpath", m_xpath);
    return element;
}

void XPathXPathView::FromXml(xmlNodePtr element)
{
    XPathSearchView::FromXml(element);
    XmlGetAttrStringOpt(element, "xpath", m_xpath);
}

xmlNodePtr XPathExcludeIncludeView::ToXml() const
{
    xmlNodePtr element = XPathSearchView::ToXml();
    XmlSetAttrString(element, "exclude", xpathviews::JoinList(exclude));
    XmlSetAttrString(element, "include", xpathviews::JoinList(include));
    return element;
}

void XPathExcludeIncludeView::FromXml(xmlNodePtr element)
{
    XPathSearchView::FromXml(element);
    // Both lists are replaced, not extended, so reading a second element leaves nothing from the
    // first.
    exclude = SplitViewList(XmlGetAttrString(element, "exclude"));
    include = SplitViewList(XmlGetAttrString(element, "include"));
}

// ---- what each view accepts -----------------------------------------------------------

bool XPathSearchView::Accept(xmlNodePtr node)
{
    // Text and other non-element nodes are turned down even when the search is empty; an empty
    // search accepts every element.
    return node && node->type == XML_ELEMENT_NODE && (m_search.empty() || MatchesSearchText(node, m_search.c_str()));
}

// An empty expression switches this test off. Otherwise the node passes only if the expression
// yields some text for it.
bool XPathXPathView::Accept(xmlNodePtr node)
{
    if (!m_xpath.empty() && EvalNodeProperty(node, m_xpath.c_str()).empty())
        return false;
    return XPathSearchView::Accept(node);
}

// A failed read and a value of false both reject the node.
bool XPathTrueContactView::Accept(xmlNodePtr node)
{
    bool notRouteOnly = false;
    if (!XmlGetAttrBool(node, "#NotRouteOnlyContact", notRouteOnly) || !notRouteOnly)
        return false;
    return XPathSearchView::Accept(node);
}

bool ContactSearchView::Accept(xmlNodePtr node)
{
    if (!node || !node->name || !XmlNameIs(node->name, "contact"))
        return false;
    return XPathSearchView::Accept(node);
}

// Exclusion wins: one exclude expression with a result rejects the node, whatever the include list
// says. With include holding A and B, a result from either is enough; an empty include list asks
// for nothing.
bool XPathExcludeIncludeView::Accept(xmlNodePtr node)
{
    for (const std::string& expression : exclude)
        if (!EvalNodeProperty(node, expression.c_str()).empty())
            return false;
    if (!include.empty()) {
        bool included = false;
        for (const std::string& expression : include)
            if (!EvalNodeProperty(node, expression.c_str()).empty()) {
                included = true;
                break;
            }
        if (!included)
            return false;
    }
    return XPathSearchView::Accept(node);
}

// ---- factories and managers -----------------------------------------------------------

namespace xpathviews {

// View must be default constructible. FromXml then fills in the attributes of the class and of its
// bases.
template <class View>
XPathViewFunctor* Make(xmlNodePtr element)
{
    auto* view = new View();
    view->FromXml(element);
    return view;
}

} // namespace xpathviews

XPathViewFunctor* XPathSearchViewFactory::Create(xmlNodePtr element) { return xpathviews::Make<XPathSearchView>(element); }
XPathViewFunctor* XPathXPathViewFactory::Create(xmlNodePtr element) { return xpathviews::Make<XPathXPathView>(element); }
XPathViewFunctor* XPathExcludeIncludeViewFactory::Create(xmlNodePtr element)
{
    return xpathviews::Make<XPathExcludeIncludeView>(element);
}
XPathViewFunctor* XPathTrueContactViewFactory::Create(xmlNodePtr element)
{
    return xpathviews::Make<XPathTrueContactView>(element);
}

XPathViewMgr::~XPathViewMgr()
{
    views.clear();
    m_factories.clear();
}

// The map compares names without case, so registering "xpathsearchview" would replace the factory
// of "XPathSearchView" instead of adding a second one.
void XPathViewMgr::RegisterFactory(const std::string& className, XPathViewFactory* factory)
{
    m_factories[className] = Ptr<XPathViewFactory>(factory);
}

XPathViewFunctor* XPathViewMgr::CreateView(xmlNodePtr element)
{
    const std::string className = XmlGetAttrString(element, "class");
    if (className.empty())
        return nullptr;
    auto at = m_factories.find(className);
    if (at == m_factories.end() || !at->second)
        return nullptr;
    return at->second->Create(element);
}

// Appends to target and keeps what it holds. Elements for which CreateView returns null are
// skipped, so target may grow by fewer entries than there are "view" children.
void XPathViewMgr::LoadViews(xmlNodePtr element, std::vector<Ptr<XPathViewFunctor>>& target)
{
    for (xmlNodePtr child : XmlCollectChildren(element, "view", nullptr, nullptr))
        if (XPathViewFunctor* view = CreateView(child))
            target.push_back(Ptr<XPathViewFunctor>(view));
}

// A null name is looked up as an empty one. The result still belongs to the list and must not be
// deleted by the caller.
XPathViewFunctor* FindViewByName(const std::vector<Ptr<XPathViewFunctor>>& views, const char* name)
{
    for (const Ptr<XPathViewFunctor>& view : views)
        if (view && StrICmp(view->GetName().c_str(), name ? name : "") == 0)
            return view.Get();
    return nullptr;
}

// The key is taken from a temporary view of each class, so it is the same string that WriteAttrs
// stores in the class attribute.
ContactBrowserViewMgr::ContactBrowserViewMgr()
{
    RegisterFactory(XPathSearchView().GetClassName(), new XPathSearchViewFactory);
    RegisterFactory(XPathXPathView().GetClassName(), new XPathXPathViewFactory);
    RegisterFactory(XPathExcludeIncludeView().GetClassName(), new XPathExcludeIncludeViewFactory);
    RegisterFactory(XPathTrueContactView().GetClassName(), new XPathTrueContactViewFactory);
}

void ContactBrowserViewMgr::AddBuiltInViews()
{
    const struct {
        uint32_t name;
        const char* xpath;
    } kViews[] = {
        {13744, "=//*/contact[not(@type='route')]"},
        {13745, "=//*/contact[@type='route']"},
        {13746, "=//*/contact[not(@type)]|//*/contact[@type='contact']"},
        {13748, "=//*/contact[@type='inboundmailinglist']"},
        {13749, "=//*/contact[@type='outboundmailinglist']"},
        {13747, "=//*/email[not(contains(.,'@'))]/ancestor::contact[not(@type='inboundmailinglist')]"},
        {13750, "=//*/contact[@junkdetect='true']"},
    };
    // With neither search text nor expression, this first view accepts every element.
    views.push_back(Ptr<XPathViewFunctor>(new XPathSearchView(Resources::GetString(13681).c_str(), "")));
    // The table order is the display order, which is why 13747 stands after 13749. Views are
    // appended, so a second call would list all of them twice.
    for (const auto& view : kViews)
        views.push_back(
            Ptr<XPathViewFunctor>(new XPathXPathView(Resources::GetString(view.name).c_str(), "", view.xpath)));
}
