// The rows behind the contact editor's property grid: each row is one data element of
// the edited contact (an address, a telephone number, any other property), its three
// columns the property's display name, its value and its context. The table works on
// the contact element itself (the editor dialog's copy); the grid only shows it.
//
// Rows follow the address book's layout: its standard rows first (exact matches in
// the layout's order, the other data of a group row's name after them, a blank row
// for a standard property the contact has no data for), then the rest sorted by name,
// type, context and value. Standard rows carry standard="true" while the editor is
// open; the editor removes the mark before it stores the contact.
#pragma once

#include "dialogs/xmlctrl/XmlValueCtrls.h"

#include <deque>
#include <string>
#include <wx/grid.h>

class ContactLayout;
class ContactMetaData;

class ContactGridTable : public wxGridTableBase, public IIsModified {
public:
    enum Column { COL_NAME = 0, COL_VALUE = 1, COL_CONTEXT = 2, COL_COUNT = 3 };

    // Takes the contact's rows and places the standard ones; a blank row is added to
    // the contact for each standard property without data. The metadata learns the
    // properties and contexts it does not know yet (stored only when the editor's
    // opener saves it). None of the three is owned.
    ContactGridTable(xmlNodePtr contact, ContactMetaData& metadata, ContactLayout& layout);
    ~ContactGridTable() override = default;

    int GetNumberRows() override { return int(m_rows.size()); }
    int GetNumberCols() override { return COL_COUNT; }
    bool IsEmptyCell(int, int) override { return false; }
    // Name: the row label; value: the element's value; context: its "context". Empty
    // outside the table and for a row whose element is gone.
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    // "string", or for a value the datatype of the row's definition.
    wxString GetTypeName(int row, int col) override;
    bool CanGetValueAs(int row, int col, const wxString& typeName) override;
    bool CanSetValueAs(int row, int col, const wxString& typeName) override;
    long GetValueAsLong(int row, int col) override;
    double GetValueAsDouble(int row, int col) override;
    bool GetValueAsBool(int row, int col) override;
    // These write the row element's own text whatever the column.
    void SetValueAsLong(int row, int col, long value) override;
    void SetValueAsDouble(int row, int col, double value) override;
    void SetValueAsBool(int row, int col, bool value) override;
    void* GetValueAsCustom(int, int, const wxString&) override { return nullptr; }
    void SetValueAsCustom(int, int, const wxString&, void*) override {}
    void Clear() override {}
    // One new "tag" element as the last row, whatever the count; its name and
    // context cells complete from the grid's sources. Needs a view; leaves the
    // modified flag alone (a blank row is no change).
    bool AppendRows(size_t count = 1) override;
    // Removes and frees the row's element (one row, whatever the count) and sets the
    // modified flag: a deletion is a change the editor asks about.
    bool DeleteRows(size_t pos = 0, size_t count = 1) override;
    wxString GetRowLabelValue(int row) override;
    wxString GetColLabelValue(int col) override;
    void SetRowLabelValue(int, const wxString&) override {}
    void SetColLabelValue(int, const wxString&) override {}

    bool IsModified() override { return m_modified; }

    // Frees the elements of rows without any value; the rows stay, empty, so the row
    // count does not change.
    void RemoveEmptyRows();

    // The row's element; null outside the table or when it was removed.
    xmlNodePtr GetRowNode(int row) const;
    // The row's display name: its own "displayname", else its definition's, else the
    // element's name.
    std::string GetRowLabel(int row);
    xmlNodePtr GetContact() const { return m_contact; }
    ContactMetaData& GetMetaData() { return m_metadata; }

private:
    void PlaceStandardRows();
    void MoveRow(size_t from, size_t to);
    std::string CellText(int row, int col);
    void SetName(int row, xmlNodePtr element, const std::string& text);
    void SetOwnText(int row, const std::string& text);

    xmlNodePtr m_contact;
    ContactMetaData& m_metadata;
    ContactLayout& m_layout;
    std::deque<xmlNodePtr> m_rows;
    bool m_modified = false;
};
