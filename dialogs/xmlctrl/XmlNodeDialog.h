// The form that edits one XML record field by field. The fields, their labels and
// their kinds of editor come from a metadata element whose children each describe a
// property ("name", "displayname", "type": string[:columns,lines], bool, file,
// password, long:<least>,<most> (a whole number in that range); "attribute"); the
// record's other non-empty attributes and its children with a non-empty "value"
// follow as plain text fields. Values move only when the dialog transfers its data
// (OK).
#pragma once

#include "base/Format.h"

#include <set>
#include <string>
#include <vector>
#include <wx/dialog.h>
#include <wx/panel.h>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class wxFlexGridSizer;
class wxSizer;

// Property names already shown, compared ignoring case.
struct PropertyNameLess {
    bool operator()(const std::string& a, const std::string& b) const { return StrICmp(a.c_str(), b.c_str()) < 0; }
};
using UsedPropertyNames = std::set<std::string, PropertyNameLess>;

class XmlNodePanel : public wxPanel {
public:
    XmlNodePanel(xmlNodePtr record, xmlNodePtr metadata, wxWindow* parent, wxWindowID id,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxTAB_TRAVERSAL);

    // Fills the form; a title puts the fields in a box with that title.
    void BuildFields(const std::string& title, UsedPropertyNames& used);
    const std::vector<wxWindow*>& GetFieldControls() const { return m_fieldControls; }

    virtual void AddPropertyBox(wxSizer* outer, const std::string& title, UsedPropertyNames& used);
    virtual void AddFields(wxFlexGridSizer* grid, UsedPropertyNames& used);

    // "nickname" → "Nickname:".
    static std::string FieldLabel(const std::string& text);

private:
    void AddField(xmlNodePtr description, wxFlexGridSizer* grid);
    void AddLabel(wxFlexGridSizer* grid, const std::string& text);

    xmlNodePtr m_record;
    xmlNodePtr m_metadata;
    std::vector<wxWindow*> m_fieldControls;
};

class XmlNodeDialog : public wxDialog {
public:
    // Without metadata the record kind's built-in metadata (if any) is used.
    XmlNodeDialog(xmlNodePtr record, xmlNodePtr metadata, wxWindow* parent, const std::string& boxTitle);
    XmlNodePanel* GetPanel() const { return m_panel; }

private:
    XmlNodePanel* m_panel = nullptr;
};
