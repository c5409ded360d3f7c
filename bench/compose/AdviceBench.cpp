// The persona and filing analysis a mail window runs whenever its recipients change,
// over a book of 10,000 contacts (two addresses, a folder and a member persona each):
// 200 recipients, 20 of them full names. Target: < 150 ms. Names are found through
// the book's name index, addresses through its e-mail index.
#include "addressbook/store/AddressBookFile.h"
#include "addressbook/store/ZabMgr.h"
#include "compose/address/OutboundAdvice.h"
#include "settings/XmlNodeObj.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <libxml/tree.h>
#include <string>

namespace {

// Builds a 10,000-contact address book on disk once, loads it and times the recipient analysis
// over it; a second benchmark does comparable look-ups over plain arrays. The two share no data,
// only text patterns: book, recipient items and floor arrays are formatted alike, so a change to
// one snprintf has to be made in the others or items stop matching. Both prepare their input
// before the timed loop, and in both 160 items are known addresses, 20 known names and 20
// strangers.
ZabMgr& AdviceBook()
{
    // The static's initializer runs on the first call only. The benchmark library may enter a
    // benchmark function several times while it settles the iteration count, and later entries get
    // the same book.
    static ZabMgr* book = [] {
        char pattern[] = "/tmp/advicebenchXXXXXX";
        const std::string dir = mkdtemp(pattern);
        XmlDocNodeObj doc("addressbook");
        XmlSetAttrString(doc.GetNode(), "version", "19");
        char text[128];
        for (unsigned i = 0; i < 10000; ++i) {
            xmlNodePtr c = xmlNewChild(doc.GetNode(), nullptr, BAD_CAST "contact", nullptr);
            snprintf(text, sizeof text, "%08x-1111-4222-8333-%012u", i, i * 7919u);
            XmlSetAttrString(c, "id", text);
            // Contacts 0, 3, 6 and so on get "2" and the rest "1", so the recipients' personas do
            // not all agree.
            XmlSetAttrString(c, "mempersonauid", i % 3 ? "1" : "2");
            snprintf(text, sizeof text, "Person%05u Smith", i);
            XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "fn", nullptr), text);
            for (unsigned e = 0; e < 2; ++e) {
                snprintf(text, sizeof text, "person%u.%u@mail%u.example.com", i, e, i % 97);
                XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "email", nullptr), text);
            }
            // The 64 folder values repeat through the book: contact 407 gets 407 % 64 = 23,
            // written 00000017.
            snprintf(text, sizeof text, "%08X", i % 64);
            XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "folder", nullptr), text);
        }
        AddMissingBookParts(doc.GetNode());
        doc.SaveAs(dir + "/contact.xml");
        auto* loaded = new ZabMgr;
        loaded->Load(dir, nullptr, nullptr);
        return loaded;
    }();
    return *book;
}

void BM_AnalyseRecipients(benchmark::State& state)
{
    ZabMgr& book = AdviceBook();
    AdviceInput input;
    input.personaAuto = true;
    input.folderAuto = true;
    for (unsigned i = 0; i < 200; ++i) {
        char item[64];
        const unsigned contact = i * 37 % 10000;
        if (i % 10 == 0)
            snprintf(item, sizeof item, "Person%05u Smith", contact);
        else if (i % 10 == 9)
            snprintf(item, sizeof item, "stranger%u@elsewhere.example.org", i);
        else
            snprintf(item, sizeof item, "person%u.%u@mail%u.example.com", contact, i % 2, contact % 97);
        // Even items go to To and odd ones to Cc, which puts all the full names in To and all the
        // strangers in Cc.
        std::string& field = i % 2 ? input.cc : input.to;
        if (!field.empty())
            field += ", ";
        field += item;
    }
    // Done before the loop so that this rebuild is not counted in the analysis time.
    book.RebuildEmailIndex();
    for (auto _ : state) {
        OutboundAnalysis analysis;
        AnalyseRecipients(input, &book, analysis);
        benchmark::DoNotOptimize(analysis.advisorMessage);
    }
}
BENCHMARK(BM_AnalyseRecipients)->Unit(benchmark::kMillisecond);

// The floor: the same look-ups in plain C over arrays of the same texts: a binary
// search of the sorted addresses for each address item, a scan of the full names for
// each name item.
int CompareText(const void* a, const void* b) { return strcasecmp(*(const char* const*)a, *(const char* const*)b); }

void BM_AnalyseRecipientsFloor(benchmark::State& state)
{
    static char names[10000][32];
    static char addresses[20000][48];
    static const char* sorted[20000];
    for (unsigned i = 0; i < 10000; ++i) {
        snprintf(names[i], sizeof names[i], "Person%05u Smith", i);
        for (unsigned e = 0; e < 2; ++e) {
            snprintf(addresses[2 * i + e], sizeof addresses[0], "person%u.%u@mail%u.example.com", i, e, i % 97);
            sorted[2 * i + e] = addresses[2 * i + e];
        }
    }
    // The search below needs this same comparison, as bsearch only works on an array ordered by
    // the comparison it is given.
    qsort(sorted, 20000, sizeof sorted[0], CompareText);
    char items[200][64];
    for (unsigned i = 0; i < 200; ++i) {
        const unsigned contact = i * 37 % 10000;
        if (i % 10 == 0)
            snprintf(items[i], sizeof items[i], "Person%05u Smith", contact);
        else if (i % 10 == 9)
            snprintf(items[i], sizeof items[i], "stranger%u@elsewhere.example.org", i);
        else
            snprintf(items[i], sizeof items[i], "person%u.%u@mail%u.example.com", contact, i % 2, contact % 97);
    }
    for (auto _ : state) {
        unsigned found = 0;
        for (unsigned i = 0; i < 200; ++i) {
            if (strchr(items[i], '@')) {
                const char* key = items[i];
                found += bsearch(&key, sorted, 20000, sizeof sorted[0], CompareText) != nullptr;
            } else {
                // The scan goes on after a match, so the 20 names cost 200,000 comparisons per
                // iteration. Names are unique, so each adds one, and found ends at 180.
                for (unsigned n = 0; n < 10000; ++n)
                    found += strcasecmp(names[n], items[i]) == 0;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_AnalyseRecipientsFloor)->Unit(benchmark::kMillisecond);

} // namespace
