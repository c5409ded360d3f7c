/*
 * Gives typed access to settings records stored as XML elements, and manages sets of such records.
 * An item handle forwards each read and write to its element, whose named values are child
 * elements, and falls back to defaults when it is bound to none. A set is itself such a handle: it
 * looks its items up by scanning the element's children, numbers new ones from a running counter
 * and checks names for clashes. Loading replaces the children first and then moves the counter
 * past the uids found; saving stores both the children and the counter.
 */
#include "settings/XmlSet.h"

#include "base/Format.h"
#include "settings/IniFile.h"

#include <algorithm>
#include <optional>
#include <sstream>

namespace {

constexpr const char* kUidValue = "Uid";
constexpr const char* kNameValue = "Name";

// A missing, empty or unreadable uid reads as 0, which therefore means "no uid" throughout the
// set.
uint32_t UidOf(const XmlElement& element) { return element.GetAttrULong(kUidValue, 0, UINT32_MAX); }

} // namespace

// ---- XmlItem --------------------------------------------------------------------

XmlItem::XmlItem(XmlSetBase* owner, Position position) : m_owner(owner), m_position(position)
{
    // The end position must be ruled out before the dereference. If the owner has no element, the
    // position is not looked at and the item stays unbound.
    if (!owner || (owner->GetElement() && position != owner->GetElement()->End()))
        m_element = &*position;
}

bool XmlItem::RemoveElement(Position position)
{
    if (!m_element)
        return false;
    m_element->EraseChild(position);
    return true;
}

uint32_t XmlItem::GetUid() const { return m_element ? UidOf(*m_element) : 0; }

void XmlItem::SetUid(uint32_t uid) { SetNumber(kUidValue, uid); }

std::string XmlItem::GetName() const { return GetString(kNameValue); }

void XmlItem::SetName(std::string_view name) { SetString(kNameValue, name); }

std::string XmlItem::GetString(std::string_view name) const
{
    return m_element ? m_element->GetAttr(name) : std::string();
}

void XmlItem::SetString(std::string_view name, std::string_view text)
{
    if (m_element)
        m_element->SetAttr(name, text);
}

uint32_t XmlItem::GetNumber(std::string_view name, uint32_t defaultValue, uint32_t maximum) const
{
    return m_element ? m_element->GetAttrULong(name, defaultValue, maximum) : defaultValue;
}

void XmlItem::SetNumber(std::string_view name, uint32_t value)
{
    if (m_element)
        m_element->SetAttrULong(name, value);
}

int32_t XmlItem::GetLong(std::string_view name, int32_t defaultValue, int32_t minimum, int32_t maximum) const
{
    return m_element ? m_element->GetAttrLong(name, defaultValue, minimum, maximum) : defaultValue;
}

void XmlItem::SetLong(std::string_view name, int32_t value)
{
    if (m_element)
        m_element->SetAttrLong(name, value);
}

bool XmlItem::GetBool(std::string_view name, bool defaultValue) const
{
    return m_element ? m_element->GetAttrBool(name, defaultValue) : defaultValue;
}

void XmlItem::SetBool(std::string_view name, bool value)
{
    if (m_element)
        m_element->SetAttrBool(name, value);
}

bool XmlItem::HasAttr(std::string_view name) const { return m_element && m_element->HasAttr(name); }

XmlItem::Position XmlItem::FindOrAddValue(std::string_view name) { return m_element->FindOrAddChild(name); }

bool XmlItem::RemoveValue(std::string_view name) { return m_element && m_element->RemoveAttr(name); }

void XmlItem::Clear()
{
    if (m_element)
        m_element->Clear();
}

void XmlItem::Remove()
{
    if (!m_element || !m_owner)
        return;
    // The owner's children hold the element, so the erasing has to go through the owner. The
    // element is gone afterwards, and the pointer is cleared so that later calls on this handle
    // read defaults.
    m_owner->RemoveElement(m_position);
    m_element = nullptr;
}

bool XmlItem::RenameIfUnique(std::string_view name)
{
    if (!m_element || (m_owner && !m_owner->IsNameUnique(this, name)))
        return false;
    SetName(name);
    return true;
}

// ---- XmlSetBase -----------------------------------------------------------------

uint32_t XmlSetBase::AllocateUid()
{
    // With a next uid of 7 and uids 7 and 8 in use, this returns 9 and leaves 10 as the next uid.
    // The loop counter has 64 bits because a 32-bit one could never exceed UINT32_MAX and end the
    // loop.
    uint32_t candidate = m_nextUid;
    // Every candidate of the 32-bit range once at most.
    for (uint64_t tried = 0; tried <= UINT32_MAX; ++tried, ++candidate) {
        if (candidate != 0 && FindByUid(candidate) == End() && AcceptUid(candidate)) {
            // After 4294967295 this wraps to 0, which the next call passes over.
            m_nextUid = candidate + 1;
            return candidate;
        }
    }
    // No uid is free; AddNewItem then adds an item without one.
    return 0;
}

uint32_t XmlSetBase::UpdateNextUid(uint32_t start)
{
    // The old counter is dropped, not compared. With start 5 and items 3 and 9 the result is 10;
    // with start 12 it stays 12.
    m_nextUid = start;
    for (const XmlElement& child : m_element->GetChildren())
        m_nextUid = std::max(m_nextUid, UidOf(child) + 1);
    return m_nextUid;
}

XmlSetBase::Position XmlSetBase::AddNewItem() { return NewItemElement(AllocateUid()); }

XmlSetBase::Position XmlSetBase::NewItemElement(uint32_t uid)
{
    Position item = m_element->AddChild(m_itemTag);
    if (uid != 0)
        item->SetAttrULong(kUidValue, uid);
    return item;
}

XmlSetBase::Position XmlSetBase::FindByUid(uint32_t uid) const
{
    XmlElement::Children& children = m_element->GetChildren();
    // All children are searched, whatever their tag. Asking for 0 finds the first child without a
    // usable uid.
    return std::find_if(children.begin(), children.end(), [&](const XmlElement& child) { return UidOf(child) == uid; });
}

std::string XmlSetBase::GetNameByUid(uint32_t uid) const
{
    Position item = FindByUid(uid);
    // The result is empty both for an unknown uid and for an item without a name.
    return item == End() ? std::string() : item->GetAttr(kNameValue);
}

XmlSetBase::Position XmlSetBase::FindByName(std::string_view name) const
{
    // StrICmp needs terminated text, which a view does not promise, hence the copy.
    std::string wanted(name);
    XmlElement::Children& children = m_element->GetChildren();
    return std::find_if(children.begin(), children.end(), [&](const XmlElement& child) {
        return StrICmp(child.GetAttr(kNameValue).c_str(), wanted.c_str()) == 0;
    });
}

uint32_t XmlSetBase::GetUidByName(std::string_view name) const
{
    Position item = FindByName(name);
    return item == End() ? 0 : UidOf(*item);
}

XmlSetBase::Position XmlSetBase::FirstItem() const { return m_element->FindChild(m_itemTag); }

XmlSetBase::Position XmlSetBase::FirstItemByName() const { return m_element->FirstChildByName(m_itemTag); }

bool XmlSetBase::IsNameUnique(const XmlItem* item, std::string_view name) const
{
    // The item is told apart by its element's address, so it may change just the case of its own
    // name, "Work" to "WORK". With a null item every child is compared.
    const XmlElement* own = item ? item->GetElement() : nullptr;
    std::string wanted(name);
    for (const XmlElement& child : m_element->GetChildren()) {
        if (&child != own && StrICmp(child.GetAttr(kNameValue).c_str(), wanted.c_str()) == 0)
            return false;
    }
    return true;
}

std::string XmlSetBase::MakeUniqueName(const XmlItem* item, std::string_view name) const
{
    if (IsNameUnique(item, name))
        return std::string(name);
    std::string base(name);
    // If "Work" is taken, "Work [2]" is tried, then "Work [3]". The number follows the cut, so
    // long names still give different candidates, and as the children are finite one of them is
    // free.
    for (uint32_t n = 2;; ++n) {
        std::string candidate = Format("%.200s [%u]", base.c_str(), n);
        if (IsNameUnique(item, candidate))
            return candidate;
    }
}

void XmlSetBase::Assign(const XmlSetBase& other)
{
    m_itemTag = other.m_itemTag;
    m_nextUid = other.m_nextUid;
    // The text too, so that a copy compares equal to its source.
    if (m_element != other.m_element) {
        m_element->SetText(other.m_element->GetText());
        // The children are replaced, so handles on this set's earlier items must not be used
        // afterwards. The element keeps its own name.
        m_element->GetChildren() = other.m_element->GetChildren();
    }
}

void XmlSetBase::LoadIniBlock(std::string_view tag, ParamId nextUidParam)
{
    // Parse sets the name it is given, so the element's own name is passed to keep it. Without a
    // block the present children stay.
    if (std::optional<std::string> block = GetIniXmlBlock(tag))
        m_element->Parse(m_element->GetName(), block->c_str());
    // This must follow the parse, since it reads the uids of the loaded items. The parameter still
    // counts uids whose items were deleted: with 12 stored and 8 the highest uid left, the next
    // uid is 12.
    UpdateNextUid(uint32_t(GetParamInt(nextUidParam)));
}

void XmlSetBase::SaveIniBlock(std::string_view tag, ParamId nextUidParam, ParamId noticeId)
{
    std::ostringstream text;
    m_element->Write(text, 0);
    SetIniXmlBlock(tag, text.str());
    // The counter is stored through a signed parameter and cast back on loading, so 2147483648
    // travels as -2147483648 and returns unchanged.
    SetParamInt(nextUidParam, int32_t(m_nextUid));
    MarkParamModified(noticeId);
    CommitParams();
}
