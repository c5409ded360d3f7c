// Bringing a book written by an older version of the program to the current format:
// ordered steps, each for the books whose stored "version" is below its number, run
// once per start after the book was loaded. Every step works on the live document
// through queries; one that finds nothing does nothing.
//
// Values are copied and renamed as the document's own UTF-8 text, never through the
// program's 8-bit text, so that no character is lost on the way.
#include "addressbook/store/AddressBookFile.h"
#include "addressbook/store/ZabMgr.h"

#include "base/AddressText.h"
#include "base/Format.h"
#include "base/Uuid.h"
#include "settings/XmlNodeProps.h"
#include "settings/XmlTreeUtil.h"
#include "store/FolderMgr.h"

#include <cinttypes>
#include <libxml/tree.h>
#include <set>
#include <string>
#include <vector>

namespace zabupgrade {

// The version of the format the steps bring a book to.
constexpr int kCurrentVersion = 19;

std::string RawAttr(xmlNodePtr node, const char* name)
{
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

bool HasRawAttr(xmlNodePtr node, const char* name) { return xmlHasProp(node, BAD_CAST name) != nullptr; }

void SetRawAttr(xmlNodePtr node, const char* name, const std::string& utf8)
{
    xmlSetProp(node, BAD_CAST name, BAD_CAST utf8.c_str());
}

void RemoveRawAttr(xmlNodePtr node, const char* name) { xmlUnsetProp(node, BAD_CAST name); }

// The attribute takes the new name with its value; one of the new name that was
// there already is replaced. Nothing when the node has no such attribute.
void RenameAttr(xmlNodePtr node, const char* from, const char* to)
{
    if (!HasRawAttr(node, from))
        return;
    const std::string value = RawAttr(node, from);
    RemoveRawAttr(node, from);
    SetRawAttr(node, to, value);
}

const char* Name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

bool StartsWithXDash(const char* name) { return name && (name[0] == 'x' || name[0] == 'X') && name[1] == '-'; }

xmlNodePtr ContactOf(xmlNodePtr node) { return XmlFindAncestorOrSelf(node, "contact"); }

void FreeNode(xmlNodePtr node)
{
    CritSectLock global(GetXmlGlobalLock());
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

std::vector<xmlNodePtr> ChildElements(xmlNodePtr node)
{
    std::vector<xmlNodePtr> children;
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
    return children;
}

// ---- the steps, in their order ---------------------------------------------------------

// A: empty parts pruned; the list switches of old become contact kinds.
void MarkListKinds(xmlNodePtr root)
{
    for (xmlNodePtr contact : SelectNodes(root, "//*/contact"))
        XmlPruneEmpty(contact);
    const struct {
        const char* query;
        const char* attr;
        int kind;
    } lists[] = {
        {"//*/contact[@inboundmailinglist='true']", "inboundmailinglist", CONTACT_TYPE_INBOUND_MAILING_LIST},
        {"//*/contact[@outboundaddresslist='true']", "outboundaddresslist", CONTACT_TYPE_OUTBOUND_MAILING_LIST},
    };
    for (const auto& list : lists)
        for (xmlNodePtr contact : SelectNodes(root, list.query)) {
            SetContactTypeAttr(contact, "type", list.kind);
            RemoveRawAttr(contact, list.attr);
        }
}

// B: every contact has an id; a contact whose one address is a domain routes.
void GiveIdsAndRoutes(xmlNodePtr root)
{
    for (xmlNodePtr contact : SelectNodes(root, "//*/contact")) {
        if (!HasRawAttr(contact, "id"))
            XmlSetAttrString(contact, "id", NewUuidString());
        XmlPruneEmpty(contact);
    }
    for (xmlNodePtr email : SelectNodes(root, "//*/email")) {
        if (!IsDomainAddress(XmlGetNodeValue(email)))
            continue;
        xmlNodePtr contact = ContactOf(email);
        if (contact && SelectNodes(contact, "email").size() == 1)
            SetContactTypeAttr(contact, "type", CONTACT_TYPE_ROUTE);
    }
}

// C9: the first of each property (name and type) and each context (name) stays.
void RemoveDuplicateDefinitions(xmlNodePtr metadata)
{
    std::set<std::string, NoCaseLess> properties;
    std::set<std::string, NoCaseLess> contexts;
    for (xmlNodePtr child : ChildElements(metadata)) {
        bool duplicate = false;
        if (XmlNameIs(child->name, "property"))
            duplicate = !properties.insert(Format("%s&%s", RawAttr(child, "name").c_str(),
                                                  RawAttr(child, "type").c_str()))
                             .second;
        else if (XmlNameIs(child->name, "context"))
            duplicate = !contexts.insert(RawAttr(child, "name")).second;
        if (duplicate)
            FreeNode(child);
    }
}

// G: the persona remembered for a contact and the "zone" elements get their new names.
void RenamePersonasAndZones(xmlNodePtr root)
{
    for (xmlNodePtr node : SelectNodes(root, "//*/*[@mrupersonaid]")) {
        RenameAttr(node, "mrupersonaid", "mempersonaid");
        RemoveRawAttr(node, "mrufromaddress");
    }
    for (xmlNodePtr zone : SelectNodes(root, "//*/zone"))
        xmlNodeSetName(zone, BAD_CAST "folder");
}

// I: what the addresses remember, the contact remembers. A contact without a
// remembered persona takes the one its first address remembers: the older step that
// moved the persona onto the addresses left it there.
void LiftAddressMemories(xmlNodePtr root)
{
    for (xmlNodePtr email : SelectNodes(root, "//*/*/email[@junkdetect]"))
        if (xmlNodePtr contact = ContactOf(email)) {
            bool on = false;
            XmlGetAttrBool(email, "junkdetect", on);
            XmlSetAttrBool(contact, "junkdetect", on);
        }
    for (xmlNodePtr node : SelectNodes(root, "//*/*[@mempersonaid]"))
        if (xmlNodePtr contact = ContactOf(node))
            SetRawAttr(contact, "mempersonauid", RawAttr(node, "mempersonaid"));
    for (xmlNodePtr contact : SelectNodes(root, "//*/contact[not(@mempersonauid)]"))
        for (xmlNodePtr email : SelectNodes(contact, "email[@mempersonauid]")) {
            SetRawAttr(contact, "mempersonauid", RawAttr(email, "mempersonauid"));
            break;
        }
    for (xmlNodePtr node : SelectNodes(root, "//*/*[@mru]"))
        if (xmlNodePtr contact = ContactOf(node))
            SetRawAttr(contact, "mru", RawAttr(node, "mru"));
}

// J: one layout, inside the metadata, with the value column's width of today.
void FixLayout(xmlNodePtr root)
{
    std::vector<xmlNodePtr> rootLayouts = SelectNodes(root, "//addressbook/layout");
    if (!rootLayouts.empty())
        FreeNode(rootLayouts.front());
    for (xmlNodePtr layout : SelectNodes(root, "//*/metadata/layout")) {
        xmlNodePtr column = XmlFindChild(layout, "column");
        if (XmlFindChild(layout, "standard") && column)
            XmlSetAttrInt(column, "valuecolwidth", 214);
        else
            FreeNode(layout);
    }
    xmlNodePtr metadata = XmlFindChild(root, "metadata");
    if (SelectNodes(root, "//*/metadata/layout").empty() && metadata) {
        ContactLayout layout;
        xmlNodePtr copy = xmlDocCopyNode(layout.GetNode(), metadata->doc, 1);
        if (copy)
            xmlAddChild(metadata, copy);
    }
}

// N: folders named by their folder's id; a name or id that finds no folder keeps a
// reference that matches none.
void FoldersToIds(xmlNodePtr root)
{
    FolderMgrX* folders = GetFolderMgr();
    for (xmlNodePtr folder : SelectNodes(root, "//*/folder")) {
        const FolderId id = folders ? folders->FindFolder(XmlGetNodeValue(folder)) : 0;
        XmlSetNodeText(folder, Format("%08" PRIX32, uint32_t(id)));
    }
}

} // namespace zabupgrade

void ZabMgr::UpgradeMetaData(xmlNodePtr root)
{
    using namespace zabupgrade;
    // 1. The metadata exists on disk before anything is moved into it.
    xmlNodePtr metadata = XmlFindOrCreateChild(root, "metadata");
    SaveDocument();
    // 2, 3. The old attribute names of the definitions.
    for (xmlNodePtr property : SelectNodes(metadata, "property[not(starts-with(@name,'x-'))]")) {
        RenameAttr(property, "type", "datatype");
        RenameAttr(property, "subtype", "type");
    }
    std::vector<xmlNodePtr> userProperties = SelectNodes(root, "//property[starts-with(@name,'x-')]");
    for (xmlNodePtr property : userProperties)
        RenameAttr(property, "subtype", "datatype");
    // 4. The user's own definitions lose the prefix that marked them.
    for (xmlNodePtr property : ChildElements(metadata)) {
        if (!XmlNameIs(property->name, "property"))
            continue;
        const std::string name = RawAttr(property, "name");
        if (StartsWithXDash(name.c_str())) {
            SetRawAttr(property, "name", name.substr(2));
            SetRawAttr(property, "userdefined", "true");
        }
    }
    // 5, 6. The defaults, and a definition for whatever the contacts hold.
    {
        ContactMetaData definitions(metadata);
        for (xmlNodePtr contact : SelectNodes(root, "//*/contact")) {
            for (xmlNodePtr child : ChildElements(contact))
                if (StartsWithXDash(Name(child)))
                    xmlNodeSetName(child, BAD_CAST std::string(Name(child) + 2).c_str());
            definitions.LearnFromContact(contact);
        }
        definitions.Detach();
    }
    // 7. A user definition stays only while some contact holds such data.
    for (xmlNodePtr property : userProperties) {
        const std::string name = XmlGetAttrString(property, "name");
        const std::string bare = StartsWithXDash(name.c_str()) ? name.substr(2) : name;
        bool used = !SelectNodes(root, "//*/contact/*[name()=" + XPathLiteral(name) + "]").empty() ||
                    !SelectNodes(root, "//*/contact/*[name()=" + XPathLiteral(bare) + "]").empty();
        if (used) {
            XmlSetAttrString(property, "name", bare);
            SetRawAttr(property, "userdefined", "true");
        } else {
            FreeNode(property);
        }
    }
    // 8, 9.
    SaveDocument();
    RemoveDuplicateDefinitions(metadata);
}

bool ZabMgr::Upgrade()
{
    using namespace zabupgrade;
    Lock lock(*this);
    xmlNodePtr root = GetRoot();
    int version = 0;
    if (root && !XmlGetAttrInt(root, "version", version))
        version = 0;
    const bool upgrading = root && version < kCurrentVersion;
    if (upgrading) {
        // The book as it was stays beside the new one.
        if (!m_savesRefused)
            CopyAsideBrokenFile(m_fileName);
        if (version < 1)
            MarkListKinds(root);
        if (version < 2)
            GiveIdsAndRoutes(root);
        if (version < 3)
            UpgradeMetaData(root);
        if (version < 4)
            for (xmlNodePtr contact : SelectNodes(root, "//*/contact")) {
                XmlNodeObj wrapped(contact);
                const bool plain = wrapped.GetType() == CONTACT_TYPE_CONTACT;
                wrapped.Detach();
                if (plain) {
                    XmlRemoveEmptyAttrs(contact);
                    XmlPruneNoValue(contact);
                }
            }
        // (5: nothing changed in that version.)
        if (version < 6)
            for (xmlNodePtr contact : SelectNodes(root, "//*/contact[@mrupersona]")) {
                PersonaInfoList matches;
                m_personas->FindPersonas(XmlGetAttrString(contact, "mrupersona"), matches);
                const std::string persona = matches.size() == 1 ? matches.front()->GetId() : std::string();
                const bool hadMru = HasRawAttr(contact, "mru");
                const std::string mru = RawAttr(contact, "mru");
                RemoveRawAttr(contact, "mrupersona");
                RemoveRawAttr(contact, "mru");
                for (xmlNodePtr email : SelectNodes(contact, "email")) {
                    if (!persona.empty())
                        XmlSetAttrString(email, "mempersonauid", persona);
                    if (hadMru)
                        SetRawAttr(email, "mru", mru);
                }
            }
        if (version < 8)
            RenamePersonasAndZones(root);
        if (version < 9 && !XmlNameIs(root->name, kAddressBookRootName))
            xmlNodeSetName(root, BAD_CAST kAddressBookRootName);
        if (version < 10)
            LiftAddressMemories(root);
        if (version < 12)
            FixLayout(root);
        if (version < 13)
            for (xmlNodePtr node : SelectNodes(root, "//*[@formatttype]"))
                RenameAttr(node, "formatttype", "formattype");
        if (version < 16)
            for (xmlNodePtr contact : SelectNodes(root, "//*/contact[not(@type)]"))
                if (EvalNodePropFunctor(contact, "#RouteOnlyContact", nullptr))
                    SetContactTypeAttr(contact, "type", CONTACT_TYPE_ROUTE);
        if (version < 17)
            for (xmlNodePtr contact : SelectNodes(root, "//*/contact[@type='domain']"))
                SetContactTypeAttr(contact, "type", CONTACT_TYPE_ROUTE);
        FoldersToIds(root);
        XmlSetAttrString(root, "version", kAddressBookVersion);
        SaveDocument();
    }
    RebuildEmailIndex();
    RefreshAutoComplete();
    return upgrading;
}
