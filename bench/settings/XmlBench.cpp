// XPath over an address book of 10,000 contacts, and sorting those contacts by a
// node property.
#include "settings/XPathObj.h"
#include "settings/XmlDoc.h"
#include "settings/XmlNodeObj.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <libxml/tree.h>

namespace {

// Names in a scrambled order, so the sort has work to do.
XmlDocNodeObj& Book()
{
    static XmlDocNodeObj* book = [] {
        auto* doc = new XmlDocNodeObj("addressbook");
        for (int i = 0; i < 10000; ++i) {
            // 7919 shares no factor with 10000, so k takes each value from 0 to 9999 exactly once:
            // 0, 7919, 5838, 3757 and so on. The largest product, about 79 million, fits in an
            // unsigned int.
            unsigned k = unsigned(i) * 7919u % 10000u;
            char text[64];
            xmlNodePtr c = xmlNewChild(doc->GetNode(), nullptr, BAD_CAST "contact", nullptr);
            snprintf(text, sizeof text, "%u", k);
            XmlSetAttrString(c, "id", text);
            // Padding to five digits makes the text order of the names the same as their number
            // order.
            snprintf(text, sizeof text, "Person %05u Smith", k);
            XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "fn", nullptr), text);
            snprintf(text, sizeof text, "person%u@example.com", k);
            XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "email", nullptr), text);
            if (k % 3 == 0) {
                snprintf(text, sizeof text, "p%u@work.example", k);
                xmlNodePtr e = xmlNewChild(c, nullptr, BAD_CAST "email", nullptr);
                XmlSetNodeText(e, text);
                XmlSetAttrString(e, "default", "true");
            }
        }
        return doc;
    }();
    return *book;
}

void BM_EmailQuery(benchmark::State& state)
{
    // The book is built here if no benchmark has used it yet, outside the timed loop.
    xmlNodePtr root = Book().GetNode();
    for (auto _ : state) {
        XPathObj query(root, "//*/email");
        benchmark::DoNotOptimize(query.GetCount());
    }
}
BENCHMARK(BM_EmailQuery)->Unit(benchmark::kMillisecond);

void BM_SortContacts(benchmark::State& state, const char* property)
{
    xmlNodePtr root = Book().GetNode();
    for (auto _ : state) {
        // The query is made anew with the clock stopped, so each pass sorts a fresh result and
        // only SortBy and the final access are timed.
        state.PauseTiming();
        XPathObj contacts(root, "contact");
        XPathObjSorter sorter;
        state.ResumeTiming();
        sorter.SortBy(&contacts, property, true, 0);
        benchmark::DoNotOptimize(contacts.GetNodeAt(0));
    }
}
BENCHMARK_CAPTURE(BM_SortContacts, fn, "fn")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortContacts, display_name, "#ContactDisplayName")->Unit(benchmark::kMillisecond);

} // namespace
