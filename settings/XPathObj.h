// XPath queries over libxml2 trees, always evaluated relative to one node, and the
// sorter that orders a query's nodes by node property expressions.
#pragma once

#include "base/CritSect.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
typedef struct _xmlXPathObject xmlXPathObject;
typedef xmlXPathObject* xmlXPathObjectPtr;

// A view (filter) over element nodes; the XML-bound controls implement it.
class IXmlNodeFilterFunctor {
public:
    virtual bool Accept(xmlNodePtr node) = 0;
    virtual ~IXmlNodeFilterFunctor() = default;
};

// Outside text (a mail address, a name typed by the user) as an XPath string
// literal: between apostrophes, or between double quotes when it holds an
// apostrophe, or as concat() of both kinds when it holds both. This is the one way
// to put outside text into a query; the result always compiles, so the quote
// repair of NormalizeXPathQuotes never touches it.
std::string XPathLiteral(const std::string& text);

// The expression ready for evaluation, in UTF-8. An expression that does not
// compile as written because a literal delimited by apostrophes holds an apostrophe
// (a predicate comparing with O'Brien written between apostrophes) gets that
// literal re-delimited by double quotes; an expression that compiles is left alone.
std::string NormalizeXPathQuotes(const std::string& expression);

// Evaluates a UTF-8 expression on the node. A node that is not the root element of
// its document is moved for the evaluation into a document of its own (so "//"
// addresses its subtree) and put back in its place. Null unless the result is a
// non-empty node set.
xmlXPathObjectPtr EvalXPathOnNode(xmlNodePtr node, const std::string& utf8Expression);

// The result of an expression on a context node. The object is its own (recursive)
// lock; callers that need several operations to see one state hold it.
class XPathObj : public FCriticalSection {
public:
    XPathObj() = default;
    // Normalises the expression and, with a context node, evaluates it.
    XPathObj(xmlNodePtr context, const std::string& expression);
    virtual ~XPathObj();
    XPathObj(const XPathObj&) = delete;
    XPathObj& operator=(const XPathObj&) = delete;

    virtual void Evaluate(xmlNodePtr context, const std::string& expression);

    unsigned GetCount();
    // The index-th slot of the node table; valid below GetCount.
    xmlNodePtr& GetNodeAt(unsigned index);
    // Takes the index-th node out of the set; null when the set is empty.
    xmlNodePtr RemoveAt(unsigned index);
    // Appends the node unless it is in the set already.
    void AddNode(xmlNodePtr node);
    int IndexOf(xmlNodePtr node);
    void Reverse();
    // The set becomes the context node alone.
    void ResetToContext();
    // Frees the result and forgets the context.
    void Clear();
    // First index whose element name (ignoring case; empty matches any) and, when
    // given, attribute and value (ignoring case) match; -1 when none.
    int FindIndex(const char* elementName, const char* attrName, const char* value);
    // First index whose node or one of its ancestors has the attribute (and value).
    int FindIndexByAncestorAttr(const char* attrName, const char* value);

    xmlNodePtr GetContext() const { return m_context; }
    const std::string& GetExpression() const { return m_expression; }

    // Takes the nodes (in document order, each once) as the expression's result on
    // the context, for a caller that finds them without the XPath engine; the set
    // is empty as an evaluation's is when there are none.
    void SetResult(xmlNodePtr context, const std::string& expression, const std::vector<xmlNodePtr>& nodes);

private:
    xmlXPathObjectPtr m_result = nullptr;
    xmlNodePtr m_context = nullptr;
    std::string m_expression;
};

// Adds every node of the source that the view accepts to the target.
void FilterXPathObj(XPathObj& source, IXmlNodeFilterFunctor& view, XPathObj& target);

// Sorts the node set of an XPathObj in place by node property expressions, each
// ascending or descending. The sort is stable: nodes whose keys are all equal keep
// their order.
class XPathObjSorter : public FCriticalSection {
public:
    struct SortKey {
        std::string name;
        bool ascending = true;
        int32_t type = 0;
    };
    struct KeyValue {
        std::string value;
        bool ascending = true;
        int32_t type = 0;
    };
    struct SortRecord {
        xmlNodePtr node = nullptr;
        std::vector<KeyValue> values;
    };
    typedef std::function<bool(const SortRecord&, const SortRecord&)> CompareFn;
    typedef std::function<std::string(xmlNodePtr, const std::string&)> ValueFn;

    XPathObjSorter();
    // Lists own their sorter through this base (a subclass's own sorter included).
    virtual ~XPathObjSorter() = default;
    virtual SortRecord MakeSortRecord(xmlNodePtr node);
    virtual void Sort();

    void SetPrimarySortKey(const std::string& name, bool ascending, int32_t type);
    void SetTarget(XPathObj* target, const std::string& name, bool ascending, int32_t type);
    void SortBy(XPathObj* target, const std::string& name, bool ascending, int32_t type);
    bool IsAscending() const;
    void SetAscending(bool ascending);

    const std::vector<SortKey>& GetKeys() const { return m_keys; }

    // A before B: the first key whose values differ (ignoring case) decides, by
    // that key's direction.
    static bool DefaultCompare(const SortRecord& a, const SortRecord& b);

protected:
    // Subclasses may replace how records compare and how a key's text is found
    // (by default EvalNodeProperty of the key name).
    CompareFn m_compare;
    ValueFn m_value;

private:
    XPathObj* m_target = nullptr;
    std::vector<SortKey> m_keys;
};
