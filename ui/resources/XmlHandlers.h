// The framework's own layout classes: controls the window being built makes itself
// ("ParentBuiltControl"), texts a layout carries for its window's code ("String"),
// and the radio box whose items have ids of their own ("FRadioBox" and every enum
// radio box).
#pragma once

#include "ui/XmlRegistrar.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <wx/radiobox.h>

// A static table of {value, id} pairs: the id is a UI string (enum choices) or a
// radio item's layout id (enum radio boxes). Controls never own their tables.
struct EnumItem {
    uint32_t value;
    uint32_t id;
};

struct EnumItemTable {
    const EnumItem* items = nullptr;
    size_t count = 0;
};

template <size_t N>
constexpr EnumItemTable MakeEnumTable(const EnumItem (&items)[N])
{
    return EnumItemTable{items, N};
}

// Creates the control through the nearest ControlPanel among the node's parent
// windows (ControlPanel::MakeControl).
class ParentBuiltXmlHandler : public FXmlResourceHandler {
public:
    using FXmlResourceHandler::FXmlResourceHandler;
    wxObject* DoCreateResource() override;
};

// Adds the node's text to the parent ControlPanel's string resources; yields no
// object.
class StringResourceXmlHandler : public FXmlResourceHandler {
public:
    using FXmlResourceHandler::FXmlResourceHandler;
    wxObject* DoCreateResource() override;
};

// A radio box whose items carry the layout ids of their "item" nodes and, once a
// value map is installed, values.
class FRadioBox : public wxRadioBox {
public:
    struct Item {
        wxString label;
        int id;
    };

    FRadioBox() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size,
                const std::vector<Item>& items, int majorDimension, long style, const wxValidator& validator,
                const wxString& name);

    // Runs when the layout has created the box.
    virtual void OnCreated() {}

    // Each row's value goes to the item with the row's id, when there is one.
    void SetValueMap(const EnumItem* table, size_t count);
    // -1 when nothing is selected.
    int GetSelectedValue() const;
    int GetSelectedItemId() const;
    int FindValue(int value) const;
    // The item with the value, else the first item.
    void SelectValue(int value);
    void EnableValue(int value, bool enable);
    // Nothing when no item has the id.
    void SelectItemId(int itemId);
    int GetItemId(unsigned n) const { return n < m_items.size() ? m_items[n].second : -1; }
    int GetItemValue(unsigned n) const { return n < m_items.size() ? m_items[n].first : -1; }

    static FRadioBox* Find(wxWindow* window, int id);

private:
    std::vector<std::pair<int, int>> m_items;  // {value, item id} in item order
};

class FRadioBoxXmlHandler : public FXmlResourceHandler {
public:
    explicit FRadioBoxXmlHandler(const XmlRegistrarBase* registrar);
    bool CanHandle(wxXmlNode* node) override;
    wxObject* DoCreateResource() override;

private:
    bool m_insideBox = false;
    std::vector<FRadioBox::Item> m_items;
};

// A radio box bound to an enumeration through {value, item id} rows.
template <class E>
class EnumRadioBox : public FRadioBox {
public:
    EnumRadioBox() = default;
    explicit EnumRadioBox(EnumItemTable table) : m_table(table) {}
    void OnCreated() override { SetValueMap(m_table.items, m_table.count); }

    void SelectEnum(E value) { SelectValue(int(value)); }
    E GetSelectedEnum() const { return E(GetSelectedValue()); }

private:
    EnumItemTable m_table;
};

template <class E>
class EnumRadioBoxXmlRegistrar : public XmlRegistrar<EnumRadioBox<E>, FRadioBoxXmlHandler> {
public:
    EnumRadioBoxXmlRegistrar(const wxString& className, EnumItemTable table)
        : XmlRegistrar<EnumRadioBox<E>, FRadioBoxXmlHandler>(className), m_table(table)
    {
    }
    wxObject* CreateObject() const override { return new EnumRadioBox<E>(m_table); }

private:
    EnumItemTable m_table;
};
