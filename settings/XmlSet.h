// Settings records kept as trees of the program's own XML (settings/XmlTree.h) in
// XML blocks of PELBO.INI: personas, signatures, server lists, bookmarks and the like.
//
// XmlItem is a light handle on one record element with typed access to its named
// values; it never owns the element. XmlSetBase is a record element holding item
// elements that carry a numeric "Uid", unique within the set, and a user-visible
// "Name". XmlSet<T> hands its items out as the record class T; XmlBase<T> owns the
// root element of a set and is loaded from and saved to one XML block.
//
// A handle stays valid while its element exists: erasing an element invalidates the
// handles into it, adding elements does not. Sets guard nothing themselves; their
// owners use them on one thread.
#pragma once

#include "settings/Params.h"
#include "settings/XmlTree.h"

#include <cstdint>
#include <string>
#include <string_view>

class XmlSetBase;

class XmlItem {
public:
    using Position = XmlElement::Position;

    // Bound to the element at the position of the owner's element; unbound when the
    // position is the end of the owner's children. Without an owner the position must
    // be an element's.
    XmlItem(XmlSetBase* owner, Position position);
    XmlItem(XmlSetBase* owner, XmlElement* element) : m_owner(owner), m_element(element) {}
    virtual ~XmlItem() = default;

    // Erases the child element at the position from this item's element.
    virtual bool RemoveElement(Position position);

    bool IsValid() const { return m_element != nullptr; }
    XmlElement* GetElement() const { return m_element; }
    Position GetPosition() const { return m_position; }
    XmlSetBase* GetOwner() const { return m_owner; }

    // An unbound item reads defaults (0, empty text) and ignores writes.
    uint32_t GetUid() const;
    void SetUid(uint32_t uid);
    std::string GetName() const;
    void SetName(std::string_view name);
    std::string GetString(std::string_view name) const;
    void SetString(std::string_view name, std::string_view text);
    uint32_t GetNumber(std::string_view name, uint32_t defaultValue, uint32_t maximum) const;
    void SetNumber(std::string_view name, uint32_t value);
    int32_t GetLong(std::string_view name, int32_t defaultValue, int32_t minimum, int32_t maximum) const;
    void SetLong(std::string_view name, int32_t value);
    bool GetBool(std::string_view name, bool defaultValue) const;
    void SetBool(std::string_view name, bool value);
    bool HasAttr(std::string_view name) const;

    // The position of the named value's element, added when missing (bound items only).
    Position FindOrAddValue(std::string_view name);
    bool RemoveValue(std::string_view name);
    // Empties the element's text and children.
    void Clear();
    // Asks the owner to erase this item's element; the handle becomes unbound.
    void Remove();
    // Takes the name when no other item of the owner has it (ignoring case).
    bool RenameIfUnique(std::string_view name);

protected:
    XmlSetBase* m_owner = nullptr;
    Position m_position{};
    XmlElement* m_element = nullptr;
};

class XmlSetBase : public XmlItem {
public:
    XmlSetBase(XmlSetBase* owner, Position position, std::string itemTag)
        : XmlItem(owner, position), m_itemTag(std::move(itemTag))
    {
    }
    XmlSetBase(XmlSetBase* owner, XmlElement* element, std::string itemTag)
        : XmlItem(owner, element), m_itemTag(std::move(itemTag))
    {
    }

    // The first candidate from the next uid on that is not 0, not in use and
    // accepted; the next uid then follows it. The count wraps past 4294967295.
    virtual uint32_t AllocateUid();
    // A derived set may refuse uids reserved elsewhere.
    virtual bool AcceptUid(uint32_t) { return true; }
    // Next uid := the largest of start and every item's uid + 1 (called after
    // loading, so that uids are never reused, not even across runs).
    uint32_t UpdateNextUid(uint32_t start);
    uint32_t GetNextUid() const { return m_nextUid; }
    const std::string& GetItemTag() const { return m_itemTag; }

    Position End() const { return m_element->End(); }
    // A new item element with a freshly allocated uid.
    Position AddNewItem();
    // Appends an item element, with that uid when it is not 0.
    Position NewItemElement(uint32_t uid);
    Position FindByUid(uint32_t uid) const;
    std::string GetNameByUid(uint32_t uid) const;
    // Names compare ignoring case.
    Position FindByName(std::string_view name) const;
    uint32_t GetUidByName(std::string_view name) const;
    Position FirstItem() const;
    // The first item in the order of the names.
    Position FirstItemByName() const;
    size_t GetCount() const { return m_element ? m_element->GetChildCount() : 0; }

    // No child element but the item's own (item may be null) has the name.
    bool IsNameUnique(const XmlItem* item, std::string_view name) const;
    // The name when unique, else the first unique "<name cut to 200> [n]", n = 2, 3 …
    std::string MakeUniqueName(const XmlItem* item, std::string_view name) const;
    // Takes the other set's item tag, next uid, text and child elements.
    void Assign(const XmlSetBase& other);

    // The master-set pattern of sets kept in PELBO.INI, for a set whose element is an
    // unnamed root (XmlBase): the XML block under the tag is
    // parsed into this set's element when present, then the next uid is updated from
    // the parameter.
    void LoadIniBlock(std::string_view tag, ParamId nextUidParam);
    // Stores the element's content as the XML block and the next uid in its
    // parameter, marks the notice id and commits the parameters (CommitParams passes
    // its XError out).
    void SaveIniBlock(std::string_view tag, ParamId nextUidParam, ParamId noticeId);

protected:
    std::string m_itemTag;
    uint32_t m_nextUid = 1;
};

template <class T>
class XmlSet : public XmlSetBase {
public:
    using XmlSetBase::XmlSetBase;

    // Items as the record class (unbound for the end position).
    T GetItem(Position position) { return T(this, position); }
    T AddItem() { return T(this, AddNewItem()); }
    T GetItemByUid(uint32_t uid) { return T(this, FindByUid(uid)); }
    T GetItemByName(std::string_view name) { return T(this, FindByName(name)); }
};

// A set that owns its root element (with an empty name, so that only the items are
// written, each at depth 1).
template <class T>
class XmlBase : public XmlSet<T> {
public:
    explicit XmlBase(std::string itemTag) : XmlSet<T>(nullptr, &m_root, std::move(itemTag)) {}
    XmlBase(const XmlBase&) = delete;
    XmlBase& operator=(const XmlBase&) = delete;

    XmlElement& GetRoot() { return m_root; }
    const XmlElement& GetRoot() const { return m_root; }
    // A null text changes nothing.
    void Load(const char* text) { m_root.Parse("", text); }
    void Write(std::ostream& out) const { m_root.Write(out, 0); }
    bool IsEqual(const XmlBase& other) const { return m_root == other.m_root; }
    void CopyFrom(const XmlBase& other) { this->Assign(other); }

private:
    XmlElement m_root;
};
