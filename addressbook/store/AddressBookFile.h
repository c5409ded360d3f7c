// The address book file, "contact.xml" in the data directory: one XML document
// whose root "addressbook" holds the "metadata" (definitions of contact data,
// contexts and the editor's "layout") and the "contact" elements. Element and
// attribute names and word values are lower case; queries match them exactly.
//
//   addressbook  version="19", pbdimport, autoimport (dates of the old book's
//                conversion and of the last import offer)
//     metadata   property (name, type, displayname, datatype, userdefined),
//                context (name), layout
//       layout   standard (showstandard; property rows: name, type, context,
//                group), column (namecolwidth, valuecolwidth, contextcolwidth)
//     contact    id, type, persona, createdate, moddate, mru, mempersonauid,
//                junkdetect, imagedownload, source, excludefrompicker;
//                children fn, nickname, email, folder (default="true" on one),
//                notes, outboundaddresslist, fieldtext (usefieldtext), n, and
//                data elements (tel, adr, org …) with type, context,
//                displayname, standard
//
// Dates are ZabDateTime texts in UTC (addressbook/store/ZabDateTime.h); contact
// ids are new UUID texts; a folder is named by its zone id, the folder's 32-bit
// id as 8 upper-case hexadecimal digits.
#pragma once

#include <string>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class XmlDocNodeObj;

extern const char kAddressBookFileName[];  // "contact.xml"
extern const char kAddressBookRootName[];  // "addressbook"
// The format the program writes; older books are brought to it by the upgrade.
extern const char kAddressBookVersion[];  // "19"

// Gives the root what a book must hold after loading: "metadata" with the default
// definitions and contexts when the root has none (stored metadata is not
// changed), and the default "layout" inside the metadata when that has none. True
// when anything was added.
bool AddMissingBookParts(xmlNodePtr root);

// Replaces the document by a new book: the root with its version, the default
// metadata with its contexts, and the default layout inside the metadata.
void MakeNewAddressBook(XmlDocNodeObj& doc);
// The same, saved as the file (temporary file, fsync, rename). False when it could
// not be written.
bool CreateAddressBookFile(XmlDocNodeObj& doc, const std::string& path);
