// A book file for the address-book benchmarks: count contacts, each with an id, a
// full name "<Word>%05u Jones" and one address "<word>%u@mail%u.example.com" (the
// word lower-cased, the second number the contact's modulo 97).
#pragma once

#include "addressbook/store/AddressBookFile.h"
#include "settings/XmlNodeObj.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <libxml/tree.h>
#include <string>

// A new directory under /tmp named after the prefix, holding the book as fileName.
inline std::string WriteBenchBook(const std::string& prefix, const char* fileName, unsigned count, std::string word)
{
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    const std::string dir = mkdtemp(pattern.data());
    std::string lower = word;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    XmlDocNodeObj doc("addressbook");
    XmlSetAttrString(doc.GetNode(), "version", "19");
    char text[256];
    for (unsigned i = 0; i < count; ++i) {
        xmlNodePtr c = xmlNewChild(doc.GetNode(), nullptr, BAD_CAST "contact", nullptr);
        snprintf(text, sizeof text, "%08x-1111-4222-8333-%012u", i, i * 7919u);
        XmlSetAttrString(c, "id", text);
        snprintf(text, sizeof text, "%s%05u Jones", word.c_str(), i);
        XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "fn", nullptr), text);
        snprintf(text, sizeof text, "%s%u@mail%u.example.com", lower.c_str(), i, i % 97);
        XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "email", nullptr), text);
    }
    AddMissingBookParts(doc.GetNode());
    doc.SaveAs(dir + "/" + fileName);
    return dir;
}
