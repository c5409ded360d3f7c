/*
 * Evaluates XPath expressions against a single node with libxml2 and keeps the hits as an
 * editable, sortable node list. An expression passes through NormalizeXPathQuotes, which converts
 * it to UTF-8 and repairs its quoting if needed, and then EvalXPathOnNode, which makes the node
 * look like the root of a document. XPathObj owns the resulting set but not the nodes in it, so
 * the tree must outlive its use. XPathObjSorter reads and rewrites the set's slots through
 * GetNodeAt, with its most recently chosen key first.
 */
#include "settings/XPathObj.h"
#include "settings/XmlChar.h"

#include "base/Format.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlNodeProps.h"

#include <algorithm>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace {

// Replaces libxml2's own error output during a trial compile, where a failure is an expected
// answer.
void SilentXPathError(void*, xmlErrorPtr) {}

// Whether the expression compiles, without a word on the error channel.
bool CompilesQuietly(const std::string& utf8)
{
    xmlXPathContextPtr context = xmlXPathNewContext(nullptr);
    if (!context)
        return false;
    context->error = SilentXPathError;
    xmlXPathCompExprPtr compiled = xmlXPathCtxtCompile(context, X(utf8));
    bool ok = compiled != nullptr;
    xmlXPathFreeCompExpr(compiled);
    xmlXPathFreeContext(context);
    return ok;
}

// Literals delimited by apostrophes that hold an apostrophe get double quotes.
std::string RedelimitQuotes(std::string s)
{
    // Two apostrophes can delimit just one literal, so there is nothing to repair.
    if (std::count(s.begin(), s.end(), '\'') <= 2)
        return s;
    const size_t npos = std::string::npos;
    size_t pos = 0;
    for (;;) {
        size_t open = npos, close = npos;
        size_t lb = s.find('[', pos);
        size_t rb = lb == npos ? npos : s.find(']', lb);
        if (lb != npos && rb != npos) {
            open = s.find('\'', lb);
            if (open != npos && open < rb) {
                // Each bracket pair is treated as holding one literal, from its first apostrophe
                // to its last. In a[@n='O'Neil'] that spans O'Neil, and the result is
                // a[@n="O'Neil"].
                size_t i = rb - 1;
                while (i > open && s[i] != '\'')
                    --i;
                close = i;
            } else {
                open = npos;
            }
        } else {
            // With no bracket pair left, the rest of the text is treated as one literal, from its
            // first apostrophe to the last.
            open = s.find('\'', pos);
            if (open != npos)
                close = s.rfind('\'');
        }
        if (open == npos || close == npos)
            break;
        // Only a literal with a further apostrophe inside changes. A lone apostrophe gives close
        // equal to open and is left as it is.
        if (close > open + 1 && s.find('\'', open + 1) < close)
            s[open] = s[close] = '"';
        // Continuing behind the closing delimiter keeps the loop moving forward and leaves the
        // finished literal alone.
        pos = close + 1;
    }
    return s;
}

// The set stays owned by the result. Null stands for no result, and callers treat it like an empty
// set.
xmlNodeSetPtr NodeSet(xmlXPathObjectPtr result)
{
    return result ? result->nodesetval : nullptr;
}

} // namespace

// XPath 1.0 literals have no escape character, so the delimiter must be one the text does not
// contain. Text with both kinds becomes a concat call: a'b"c gives concat('a',"'",'b"c'). That
// branch sees at least one apostrophe, so concat gets at least three arguments, more than the two
// it requires.
std::string XPathLiteral(const std::string& text)
{
    bool apostrophe = text.find('\'') != std::string::npos;
    bool quote = text.find('"') != std::string::npos;
    if (!apostrophe)
        return "'" + text + "'";
    if (!quote)
        return "\"" + text + "\"";
    // Both kinds: the pieces between apostrophes go in apostrophes, each apostrophe
    // in double quotes.
    std::string out = "concat(";
    size_t start = 0;
    for (;;) {
        size_t at = text.find('\'', start);
        out += "'" + text.substr(start, at == std::string::npos ? std::string::npos : at - start) + "'";
        if (at == std::string::npos)
            break;
        out += ",\"'\",";
        start = at + 1;
    }
    return out + ")";
}

// An expression that compiles is never rewritten; [@a='x' and @b='y'] has four apostrophes and is
// valid, and redelimiting would spoil it. The repair works on the unconverted text, and each path
// converts exactly once, so the result can go straight to EvalXPathOnNode.
std::string NormalizeXPathQuotes(const std::string& expression)
{
    std::string utf8 = Latin1ToUtf8(expression);
    if (std::count(expression.begin(), expression.end(), '\'') <= 2 || CompilesQuietly(utf8))
        return utf8;
    return Latin1ToUtf8(RedelimitQuotes(expression));
}

// Returns a result the caller must free with xmlXPathFreeObject, or null unless the expression
// selects at least one node; a number or string result, as from count(), also gives null. A node
// that is not its document's root has its links changed during the evaluation, so no other thread
// may walk that tree meanwhile.
xmlXPathObjectPtr EvalXPathOnNode(xmlNodePtr node, const std::string& utf8Expression)
{
    if (!node)
        return nullptr;
    InitXmlLibrary();
    xmlDocPtr doc = node->doc;
    xmlDocPtr temp = nullptr;
    xmlNodePtr prev = nullptr, next = nullptr, parent = nullptr;
    // The node is linked into the temporary document by hand and keeps its own
    // document: moving it with the tree calls would take its ID attributes out of
    // its document's ID table, and putting it back would not bring them in again.
    if (!doc || xmlDocGetRootElement(doc) != node) {
        // The neighbours and the parent are not edited and still point at the node, so restoring
        // these three links is enough to undo the move.
        prev = node->prev;
        next = node->next;
        parent = node->parent;
        temp = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        node->parent = reinterpret_cast<xmlNodePtr>(temp);
        // Without siblings and with the temporary document as parent, the expression cannot reach
        // beyond the node's own subtree, and absolute paths start at the node.
        node->prev = node->next = nullptr;
        temp->children = temp->last = node;
    }

    xmlXPathObjectPtr result = nullptr;
    if (xmlXPathContextPtr context = xmlXPathNewContext(temp ? temp : doc)) {
        context->node = node;
        result = xmlXPathEvalExpression(X(utf8Expression), context);
        xmlXPathFreeContext(context);
    }

    if (temp) {
        // The temporary document must let go of the node first, or xmlFreeDoc would free the
        // caller's subtree with it.
        temp->children = temp->last = nullptr;
        node->parent = parent;
        node->prev = prev;
        node->next = next;
        // The temporary document itself (selected by "/") stands for the node.
        if (xmlNodeSetPtr set = NodeSet(result)) {
            bool hasNode = std::find(set->nodeTab, set->nodeTab + set->nodeNr, node) != set->nodeTab + set->nodeNr;
            for (int i = 0; i < set->nodeNr; ++i) {
                if (set->nodeTab[i] != reinterpret_cast<xmlNodePtr>(temp))
                    continue;
                if (hasNode) {
                    std::copy(set->nodeTab + i + 1, set->nodeTab + set->nodeNr, set->nodeTab + i);
                    --set->nodeNr;
                    // The next entry has moved into this slot, so the same index is looked at
                    // again.
                    --i;
                } else {
                    set->nodeTab[i] = node;
                    hasNode = true;
                }
            }
        }
        // Freed only after its entries are gone from the set, because freeing a node set later
        // reads the type of the nodes in it.
        xmlFreeDoc(temp);
    }

    if (!result || result->type != XPATH_NODESET || !result->nodesetval || result->nodesetval->nodeNr == 0) {
        xmlXPathFreeObject(result);
        return nullptr;
    }
    return result;
}

// ---- XPathObj ------------------------------------------------------------------

XPathObj::XPathObj(xmlNodePtr context, const std::string& expression)
    : m_context(context), m_expression(NormalizeXPathQuotes(expression))
{
    if (context)
        m_result = EvalXPathOnNode(context, m_expression);
}

XPathObj::~XPathObj()
{
    Clear();
    m_expression.clear();
}

void XPathObj::Evaluate(xmlNodePtr context, const std::string& expression)
{
    CritSectLock lock(this);
    // Frees the old set, not its nodes, which belong to their tree. References obtained from
    // GetNodeAt end here.
    xmlXPathFreeObject(m_result);
    m_result = nullptr;
    m_context = context;
    m_expression = NormalizeXPathQuotes(expression);
    if (context)
        m_result = EvalXPathOnNode(context, m_expression);
}

// Installs a ready-made list in the given order; the expression is recorded but not evaluated. An
// empty list leaves a null result, just as an evaluation without hits does.
void XPathObj::SetResult(xmlNodePtr context, const std::string& expression, const std::vector<xmlNodePtr>& nodes)
{
    CritSectLock lock(this);
    xmlXPathFreeObject(m_result);
    m_result = nullptr;
    m_context = context;
    m_expression = NormalizeXPathQuotes(expression);
    if (nodes.empty())
        return;
    m_result = xmlXPathNewNodeSet(nullptr);
    if (!m_result || !m_result->nodesetval)
        return;
    // This libxml2 call does not look for duplicates, so the list must not contain a node twice.
    for (xmlNodePtr node : nodes)
        xmlXPathNodeSetAddUnique(m_result->nodesetval, node);
}

unsigned XPathObj::GetCount()
{
    CritSectLock lock(this);
    xmlNodeSetPtr set = NodeSet(m_result);
    return set ? unsigned(set->nodeNr) : 0;
}

// Returns the slot itself, so that Reverse and Sort can write through it. The lock ends with the
// call: the reference holds only until the set is freed or grows, since growing may move the
// table.
xmlNodePtr& XPathObj::GetNodeAt(unsigned index)
{
    CritSectLock lock(this);
    xmlNodeSetPtr set = NodeSet(m_result);
    if (set && index < unsigned(set->nodeNr))
        return set->nodeTab[index];
    // Out of range: a slot of its own rather than memory that is not ours.
    thread_local xmlNodePtr none;
    // Reset at each call, so a value written through an earlier out-of-range reference is not read
    // back.
    none = nullptr;
    return none;
}

// Takes the entry out of the set but leaves the node in its tree. Later entries move down:
// removing index 1 from a, b, c returns b and leaves a, c, so a loop that removes while counting
// up must stay at the same index.
xmlNodePtr XPathObj::RemoveAt(unsigned index)
{
    CritSectLock lock(this);
    xmlNodeSetPtr set = NodeSet(m_result);
    if (!set || index >= unsigned(set->nodeNr))
        return nullptr;
    xmlNodePtr node = set->nodeTab[index];
    std::copy(set->nodeTab + index + 1, set->nodeTab + set->nodeNr, set->nodeTab + index);
    --set->nodeNr;
    return node;
}

// Appends at the end, not in document order. Each addition searches the set for the node, so
// filling a large set this way takes quadratic time.
void XPathObj::AddNode(xmlNodePtr node)
{
    CritSectLock lock(this);
    if (!m_result) {
        m_result = xmlXPathNewNodeSet(node);
        return;
    }
    if (!m_result->nodesetval)
        m_result->nodesetval = xmlXPathNodeSetCreate(nullptr);
    // Adds only what the set does not hold yet.
    xmlXPathNodeSetAdd(m_result->nodesetval, node);
}

int XPathObj::IndexOf(xmlNodePtr node)
{
    CritSectLock lock(this);
    xmlNodeSetPtr set = NodeSet(m_result);
    if (!set)
        return -1;
    for (int i = 0; i < set->nodeNr; ++i)
        if (set->nodeTab[i] == node)
            return i;
    return -1;
}

void XPathObj::Reverse()
{
    // Swaps pairs from the ends inwards: with 5 entries 0 and 4, then 1 and 3, while the middle
    // stays. An empty set makes no pass, so count - 1 cannot wrap around. The set must not change
    // size meanwhile.
    unsigned count = GetCount();
    for (unsigned i = 0; i < count / 2; ++i) {
        xmlNodePtr front = GetNodeAt(i);
        xmlNodePtr back = GetNodeAt(count - 1 - i);
        GetNodeAt(i) = back;
        GetNodeAt(count - 1 - i) = front;
    }
}

// Reduces an existing result to the context node alone, or to an empty set when the context is
// null. Without a result it does nothing, so an expression that found no nodes stays without any.
void XPathObj::ResetToContext()
{
    CritSectLock lock(this);
    if (!m_result || !m_result->nodesetval)
        return;
    xmlXPathFreeNodeSet(m_result->nodesetval);
    m_result->nodesetval = xmlXPathNodeSetCreate(m_context);
}

// Drops the result and the context but keeps the expression; the destructor clears that
// separately.
void XPathObj::Clear()
{
    xmlXPathFreeObject(m_result);
    m_result = nullptr;
    m_context = nullptr;
}

int XPathObj::FindIndex(const char* elementName, const char* attrName, const char* value)
{
    CritSectLock lock(this);
    xmlNodeSetPtr set = NodeSet(m_result);
    for (int i = 0; set && i < set->nodeNr; ++i)
        if (XmlNodeMatches(set->nodeTab[i], elementName, attrName, value))
            return i;
    return -1;
}

// The position in the set decides, not the distance to the ancestor: the first entry with a match
// on itself or above it wins. Without an attribute name the first entry of a non-empty set is the
// answer.
int XPathObj::FindIndexByAncestorAttr(const char* attrName, const char* value)
{
    CritSectLock lock(this);
    xmlNodeSetPtr set = NodeSet(m_result);
    if (!set || set->nodeNr == 0)
        return -1;
    if (!attrName)
        return 0;
    for (int i = 0; i < set->nodeNr; ++i) {
        for (xmlNodePtr node = set->nodeTab[i]; node; node = node->parent)
            if (XmlNodeMatches(node, nullptr, attrName, value))
                return i;
    }
    return -1;
}

// Adds to whatever the target already holds, without clearing it; accepted nodes keep their source
// order, and those already in the target are not added again.
void FilterXPathObj(XPathObj& source, IXmlNodeFilterFunctor& view, XPathObj& target)
{
    unsigned count = source.GetCount();
    for (unsigned i = 0; i < count; ++i) {
        xmlNodePtr node = source.GetNodeAt(i);
        if (node && view.Accept(node))
            target.AddNode(node);
    }
}

// ---- XPathObjSorter ------------------------------------------------------------

XPathObjSorter::XPathObjSorter()
    : m_compare(DefaultCompare),
      m_value([](xmlNodePtr node, const std::string& key) { return EvalNodeProperty(node, key.c_str()); })
{
}

// The first differing key decides, and its direction flips the answer. Values compare as text, so
// "10" comes before "9"; the key type is not consulted. Records equal in all keys give false both
// ways, which std::stable_sort requires of its comparison.
bool XPathObjSorter::DefaultCompare(const SortRecord& a, const SortRecord& b)
{
    size_t n = std::min(a.values.size(), b.values.size());
    for (size_t i = 0; i < n; ++i) {
        int cmp = StrICmp(a.values[i].value.c_str(), b.values[i].value.c_str());
        if (cmp < 0)
            return a.values[i].ascending;
        if (cmp > 0)
            return !a.values[i].ascending;
    }
    return false;
}

// Fetches each key's value once per node, so comparisons need no further lookups. The values
// follow the order of m_keys, which lets the comparison pair them by index.
XPathObjSorter::SortRecord XPathObjSorter::MakeSortRecord(xmlNodePtr node)
{
    SortRecord record;
    record.node = node;
    record.values.reserve(m_keys.size());
    for (const SortKey& key : m_keys)
        record.values.push_back(KeyValue{m_value(node, key.name), key.ascending, key.type});
    return record;
}

void XPathObjSorter::Sort()
{
    if (!m_target)
        return;
    unsigned count = m_target->GetCount();
    std::vector<SortRecord> records;
    records.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        records.push_back(MakeSortRecord(m_target->GetNodeAt(i)));
    // A stable sort keeps the previous order of nodes that tie on all keys.
    std::stable_sort(records.begin(), records.end(), m_compare);
    for (unsigned i = 0; i < records.size(); ++i)
        m_target->GetNodeAt(i) = records[i].node;
}

// Moves the key to the front, and the earlier keys remain as tie-breakers: choosing "name" and
// then "date" sorts by date, then name. A key already present under another letter case is moved,
// not duplicated, and keeps its first spelling.
void XPathObjSorter::SetPrimarySortKey(const std::string& name, bool ascending, int32_t type)
{
    auto it = std::find_if(m_keys.begin(), m_keys.end(),
                           [&](const SortKey& key) { return StrICmp(key.name.c_str(), name.c_str()) == 0; });
    // Copied before the erase, which invalidates the iterator.
    SortKey key{it == m_keys.end() ? name : it->name, ascending, type};
    if (it != m_keys.end())
        m_keys.erase(it);
    m_keys.insert(m_keys.begin(), key);
}

void XPathObjSorter::SetTarget(XPathObj* target, const std::string& name, bool ascending, int32_t type)
{
    // Only the pointer is kept, so the target must still exist when Sort runs.
    m_target = target;
    SetPrimarySortKey(name, ascending, type);
}

void XPathObjSorter::SortBy(XPathObj* target, const std::string& name, bool ascending, int32_t type)
{
    SetTarget(target, name, ascending, type);
    Sort();
}

bool XPathObjSorter::IsAscending() const
{
    return m_keys.empty() ? true : m_keys.front().ascending;
}

// Changes the direction of the primary key only, and the order of the nodes follows at the next
// Sort. Without keys there is nothing to change, and IsAscending goes on answering true.
void XPathObjSorter::SetAscending(bool ascending)
{
    if (!m_keys.empty())
        m_keys.front().ascending = ascending;
}
