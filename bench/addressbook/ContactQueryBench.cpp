// Zone queries and display texts over a generated address book of 10,000 contacts
// (about 5 MB as a file), beside a plain walk of the same tree as the floor.
#include "addressbook/store/ZContact.h"
#include "settings/XmlDoc.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <libxml/tree.h>
#include <string>

namespace {

const char kZone[] = "0000002A";

// Every contact has a name or not, one to three addresses, one or two of 64
// folders (one the default), a phone, an address of three lines and a note.
XmlDocNodeObj& Book()
{
    static XmlDocNodeObj* book = [] {
        auto* doc = new XmlDocNodeObj("addressbook");
        XmlSetAttrString(doc->GetNode(), "version", "19");
        char text[256];
        for (unsigned i = 0; i < 10000; ++i) {
            xmlNodePtr c = xmlNewChild(doc->GetNode(), nullptr, BAD_CAST "contact", nullptr);
            snprintf(text, sizeof text, "%08x-1111-4222-8333-%012u", i, i * 7919u);
            XmlSetAttrString(c, "id", text);
            XmlSetAttrString(c, "createdate", "2024-05-06T07:08:09.10");
            XmlSetAttrString(c, "moddate", "2025-01-02T03:04:05.6");
            if (i % 5 != 0) {
                snprintf(text, sizeof text, "Person %05u Smith-Jones", i);
                XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "fn", nullptr), text);
            }
            for (unsigned e = 0; e <= i % 3; ++e) {
                snprintf(text, sizeof text, "person%u.%u@mail%u.example.com", i, e, i % 97);
                xmlNodePtr email = xmlNewChild(c, nullptr, BAD_CAST "email", nullptr);
                XmlSetNodeText(email, text);
                XmlSetAttrString(email, "context", e ? "Home" : "Work");
            }
            snprintf(text, sizeof text, "%08X", i % 64);
            xmlNodePtr folder = xmlNewChild(c, nullptr, BAD_CAST "folder", nullptr);
            XmlSetNodeText(folder, text);
            XmlSetAttrString(folder, "default", "true");
            if (i % 2) {
                snprintf(text, sizeof text, "%08X", (i / 64) % 64);
                XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "folder", nullptr), text);
            }
            snprintf(text, sizeof text, "+49 30 %07u", i);
            XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "tel", nullptr), text);
            snprintf(text, sizeof text, "Street %u\r\n%05u Town\r\nCountry", i, i * 3);
            XmlSetNodeText(xmlNewChild(xmlNewChild(c, nullptr, BAD_CAST "adr", nullptr), nullptr, BAD_CAST "value",
                                       nullptr),
                           text);
            snprintf(text, sizeof text, "Met at the conference of %u; prefers mail in the morning; knows %u others.",
                     2000 + i % 25, i % 300);
            XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "notes", nullptr), text);
        }
        return doc;
    }();
    return *book;
}

// The book's size as the file would hold it.
double BookBytes()
{
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(Book().GetDocument(), &bytes, &size, "utf-8", 1);
    xmlFree(bytes);
    return double(size);
}

void BM_ZoneContactQuery(benchmark::State& state)
{
    xmlNodePtr root = Book().GetNode();
    unsigned found = 0;
    for (auto _ : state) {
        Ptr<ZoneXPathObj> query = NewZoneContactQuery(root, kZone);
        found = query->GetCount();
        benchmark::DoNotOptimize(found);
    }
    state.counters["contacts"] = found;
    state.counters["book_bytes"] = BookBytes();
}
BENCHMARK(BM_ZoneContactQuery)->Unit(benchmark::kMillisecond);

// The query's XPath alone, without the zone filter: what the library's evaluation
// costs.
void BM_ZoneQueryXPathOnly(benchmark::State& state)
{
    xmlNodePtr root = Book().GetNode();
    std::string text = NewZoneContactQuery(root, kZone)->GetExpression();
    for (auto _ : state) {
        XPathObj query(root, text);
        benchmark::DoNotOptimize(query.GetCount());
    }
}
BENCHMARK(BM_ZoneQueryXPathOnly)->Unit(benchmark::kMillisecond);

// The floor: the contacts with a folder equal to the zone, by a walk of the tree.
void BM_ZoneContactWalkFloor(benchmark::State& state)
{
    xmlNodePtr root = Book().GetNode();
    for (auto _ : state) {
        unsigned found = 0;
        for (xmlNodePtr c = root->children; c; c = c->next)
            for (xmlNodePtr f = c->children; f; f = f->next)
                if (f->type == XML_ELEMENT_NODE && strcmp((const char*)f->name, "folder") == 0 && f->children &&
                    strcasecmp((const char*)f->children->content, kZone) == 0) {
                    ++found;
                    break;
                }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ZoneContactWalkFloor)->Unit(benchmark::kMillisecond);

void BM_DisplayTextOfAll(benchmark::State& state)
{
    xmlNodePtr root = Book().GetNode();
    for (auto _ : state) {
        size_t length = 0;
        for (xmlNodePtr c = root->children; c; c = c->next) {
            ZContact contact(c);
            length += contact.GetDisplayText().size();
            contact.Detach();
        }
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_DisplayTextOfAll)->Unit(benchmark::kMillisecond);

} // namespace
