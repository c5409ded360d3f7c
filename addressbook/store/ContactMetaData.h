// The kinds of data a contact can hold and how the contact editor lays them out:
// the "metadata" element of the address book with its "property" definitions and
// "context" names, and the "layout" element inside it with the editor's standard
// rows and column widths. The objects usually work on detached copies that the
// address-book manager hands out and stores back whole.
#pragma once

#include "settings/XmlNodeObj.h"
#include "settings/XmlNodeProps.h"

#include <string>

// The definitions and contexts a book starts with, and the editor's default layout:
// whole XML documents (declaration, CR LF line ends), parsed whenever a default is
// needed.
extern const char kDefaultMetaDataText[];
extern const char kDefaultLayoutText[];

// Parses one of the default texts without touching the XML library's process-wide
// settings (blank text between elements is dropped by the parse options, never by a
// global switch). The caller frees the document; null when memory runs out.
xmlDocPtr ParseDefaultXmlText(const char* text);

// The queries of the look-ups below. Outside text goes in as XPath literals: it
// matches exactly, whatever quotes it holds, and never changes what is selected.
std::string PropertyQueryText(const std::string& name, const std::string* type);
std::string DisplayNameQueryText(const std::string& displayName);
std::string ContextQueryText(const std::string& name);

// 0 when x and y both equal the preferred text (ignoring case), -1 when only x does,
// 1 when only y does; otherwise, and without a preferred text, x and y compared
// ignoring case. Data that matches a definition sorts first, the rest alphabetically.
int ComparePreferred(const char* preferred, const std::string& x, const std::string& y);

// One "property": a definition of "metadata" or a standard row of the layout.
class ContactProperty : public XmlNodeObj {
public:
    // A new standalone "property" element.
    ContactProperty();
    explicit ContactProperty(xmlNodePtr node);
    ~ContactProperty() override = default;

    // A missing attribute gives "" and a report on the XML error channel.
    std::string GetName();
    std::string GetType();
    std::string GetContext();
    bool HasType() { return HasAttr("type"); }
    bool HasContext() { return HasAttr("context"); }
    // The row also gathers further data of its name that it does not match itself.
    bool IsGroup();
    void SetGroup(bool group);
    // The editor shows a blank row for it when the contact has no data it matches
    // ("showifblank"; true when absent).
    bool ShowIfBlank();

    // The element's name is the definition's name (ignoring case); where the
    // definition has a "type" (or "context") the element's one (empty when absent)
    // is equal, ignoring case, both empty included. A definition without the
    // attribute accepts any.
    bool Matches(xmlNodePtr element);
    // Data of the definition's own name, type and context first, then by name,
    // type, context and value, each ignoring case.
    int CompareData(xmlNodePtr a, xmlNodePtr b);
    // The node's children that Matches accepts, in order.
    XmlNodePtrList CollectMatching(xmlNodePtr node);

private:
    std::string ReadMember(const char* attribute, const char* member);
};

class ContactMetaData : public XmlNodeObj {
public:
    // Takes the "metadata" element (a new standalone one for null) and adds the
    // default definitions and contexts it lacks.
    explicit ContactMetaData(xmlNodePtr metadata = nullptr);
    ~ContactMetaData() override = default;

    // Appends each default definition (matched by name, and by type where the
    // default has one) and each default context (by name) that the element lacks,
    // in the default order.
    void MergeDefaults();

    XmlNodePtrList GetProperties();
    XmlNodePtrList GetContexts();

    // The first "property" anywhere below the element (the layout's rows included)
    // with that name and, when a type is given, that type; names and types match
    // exactly. Null when none.
    xmlNodePtr FindProperty(const std::string& name, const std::string* type = nullptr);
    // By the data element's name and its "type" when it has one (an empty "type" is
    // searched as an empty type). Null for null.
    xmlNodePtr FindPropertyFor(xmlNodePtr element);
    xmlNodePtr FindPropertyByDisplayName(const std::string& displayName);
    xmlNodePtr FindContext(const std::string& name);

    // Appends a user-defined definition. Without a display name it is the name with
    // only its first letter in upper case; type and datatype are set when not empty.
    xmlNodePtr AddProperty(const std::string& name, const std::string& displayName = std::string(),
                           const std::string& type = std::string(), const std::string& dataType = std::string());
    xmlNodePtr AddContext(const std::string& name);

    // Adds a definition for each data element of the contact that none describes
    // (a text field of as many lines as its value needs, 3 to 10, for a value of
    // several lines) and each context it names that is missing.
    void LearnFromContact(xmlNodePtr contact);

private:
    xmlNodePtr FindFirst(const std::string& expression);
};

class ContactLayout : public XmlNodeObj {
public:
    // Takes the "layout" element; with null, the default layout.
    explicit ContactLayout(xmlNodePtr layout = nullptr);
    ~ContactLayout() override = default;

    // Holds a new standalone copy of the default layout.
    void LoadDefault();
};
