// Column layouts of report lists kept in XML: under a layout element one "column"
// element per column holds its position ("order"), for lists of property columns the
// expression it shows ("property"), its heading ("name"), width and alignment
// ("format": 0 left, 1 right, 2 centre). Saving writes them from the live list;
// loading deletes every column and inserts them again from the elements. Works on
// the program's property lists (PropNameListCtrl) and on the toolkit's wxListCtrl.
#pragma once

#include "dialogs/PropNameListCtrl.h"

#include <string>
#include <wx/string.h>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class wxListCtrl;

// One attribute of an element, written from and read into a value of one type.
class IXmlSerializer {
public:
    // value points to the serializer's value type.
    virtual void Write(xmlNodePtr node, const void* value) = 0;
    // False (value unchanged) when the attribute is missing.
    virtual bool Read(xmlNodePtr node, void* value) = 0;

protected:
    ~IXmlSerializer() = default;
};

template <class T>
class XmlPropertySerializer : public IXmlSerializer {
public:
    explicit XmlPropertySerializer(std::string name) : m_name(std::move(name)) {}
    virtual ~XmlPropertySerializer() = default;
    void Write(xmlNodePtr node, const void* value) override;
    bool Read(xmlNodePtr node, void* value) override;
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

template <> void XmlPropertySerializer<unsigned>::Write(xmlNodePtr, const void*);
template <> bool XmlPropertySerializer<unsigned>::Read(xmlNodePtr, void*);
template <> void XmlPropertySerializer<long>::Write(xmlNodePtr, const void*);
template <> bool XmlPropertySerializer<long>::Read(xmlNodePtr, void*);
template <> void XmlPropertySerializer<int>::Write(xmlNodePtr, const void*);
template <> bool XmlPropertySerializer<int>::Read(xmlNodePtr, void*);
template <> void XmlPropertySerializer<wxString>::Write(xmlNodePtr, const void*);
template <> bool XmlPropertySerializer<wxString>::Read(xmlNodePtr, void*);
template <> void XmlPropertySerializer<std::string>::Write(xmlNodePtr, const void*);
template <> bool XmlPropertySerializer<std::string>::Read(xmlNodePtr, void*);

// The columns of a list as the layout code sees them (one adapter per kind of list).
class ListColumnAccess;

class ListCtrlLayoutSerializer {
public:
    ListCtrlLayoutSerializer();
    // Appends one "column" element per column.
    void WriteLayout(xmlNodePtr layout, wxListCtrl* list);
    void WriteLayout(xmlNodePtr layout, PropNameListCtrl* list);
    // Replaces every column by those the "column" children describe.
    void ReadLayout(xmlNodePtr layout, wxListCtrl* list);
    void ReadLayout(xmlNodePtr layout, PropNameListCtrl* list);

private:
    void Write(xmlNodePtr layout, ListColumnAccess& list);
    void Read(xmlNodePtr layout, ListColumnAccess& list);

    XmlPropertySerializer<unsigned> m_order;
    XmlPropertySerializer<long> m_id;
    XmlPropertySerializer<wxString> m_name;
    XmlPropertySerializer<int> m_width;
    XmlPropertySerializer<int> m_format;
    XmlPropertySerializer<std::string> m_property;
};

// The new layout element: any child of that name (ignoring case) is removed first,
// and a new last child of that name is written. The caller saves the document.
xmlNodePtr SaveListLayout(PropNameListCtrl* list, xmlNodePtr parent, const char* name);
xmlNodePtr SaveListLayout(wxListCtrl* list, xmlNodePtr parent, const char* name);
// The child of that name, applied to the list; null (list unchanged) when missing.
xmlNodePtr LoadListLayout(PropNameListCtrl* list, xmlNodePtr parent, const char* name);
xmlNodePtr LoadListLayout(wxListCtrl* list, xmlNodePtr parent, const char* name);
// Rebuilds the columns from their own headings, widths, alignments and records:
// anything else set on a column (a header image) is dropped.
void ReapplyListLayout(PropNameListCtrl* list);
void ReapplyListLayout(wxListCtrl* list);

// Exactly that row selected and focused, and in view; nothing for a row outside.
void SelectOnlyRow(PropNameListCtrl* list, long row);
void SelectOnlyRow(wxListCtrl* list, long row);

// False (out unchanged) when the attribute is missing.
bool XmlGetAttrWxString(xmlNodePtr node, const char* name, wxString& out);
// The same characters, as the program's text.
std::string WxToStdString(const wxString& text);
