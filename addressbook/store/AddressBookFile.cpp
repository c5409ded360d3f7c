#include "addressbook/store/AddressBookFile.h"

#include "addressbook/store/ContactMetaData.h"
#include "settings/XmlDoc.h"

#include <libxml/tree.h>

const char kAddressBookFileName[] = "contact.xml";
const char kAddressBookRootName[] = "addressbook";
const char kAddressBookVersion[] = "19";

bool AddMissingBookParts(xmlNodePtr root)
{
    if (!root)
        return false;
    bool added = false;
    // Stored metadata is left as it is: the defaults it lacks come with every copy
    // handed out and reach the file when such a copy is stored back.
    xmlNodePtr metadata = XmlFindChild(root, "metadata");
    if (!metadata) {
        ContactMetaData defaults;
        metadata = xmlDocCopyNode(defaults.GetNode(), root->doc, 1);
        if (!metadata)
            return false;
        xmlAddChild(root, metadata);
        added = true;
    }
    if (!XmlFindChild(metadata, "layout")) {
        ContactLayout layout;
        xmlNodePtr copy = xmlDocCopyNode(layout.GetNode(), metadata->doc, 1);
        if (copy)
            xmlAddChild(metadata, copy);
        added = true;
    }
    return added;
}

void MakeNewAddressBook(XmlDocNodeObj& doc)
{
    doc.CreateNew(kAddressBookRootName);
    XmlSetAttrString(doc.GetNode(), "version", kAddressBookVersion);
    AddMissingBookParts(doc.GetNode());
}

bool CreateAddressBookFile(XmlDocNodeObj& doc, const std::string& path)
{
    MakeNewAddressBook(doc);
    return doc.SaveAs(path);
}
