/*
 * Turns desks into the text of their settings block and back. LoadDesksText takes each Desk
 * element, ReadDesk its fields and ReadFolders its folder ids, which are looked up in the
 * registered folder tree, so that tree must exist before loading. Unknown elements are skipped
 * whole. The repair flag is set but not cleared here, so the caller has to start it as false.
 */
#include "browser/Desk.h"

#include "browser/DeskIds.h"
#include "settings/XmlTree.h"
#include "store/FolderMgr.h"

#include <cstdlib>
#include <sstream>

namespace deskblock {

// The folder's node when it is a top-level folder of the registered tree.
Ptr<FolderTree> TopLevelNode(FolderId folder)
{
    FolderTree* node = GetFolderNode(folder);
    FolderTree* root = GetFolderTreeRoot();
    if (!node || !root || node->GetParent() != root)
        return Ptr<FolderTree>();
    // Hands out the tree's own Ptr from the child list instead of wrapping the raw pointer in a
    // new one.
    return root->GetChildren()[root->FindChildPosition(node)];
}

FolderId ParseHexId(const std::string& text)
{
    // strtoul alone would accept signs, leading blanks and "0x"; this check turns them into 0.
    // Eight digits at most keep the value within 32 bits: "1F" gives 31, "0x1F" gives 0.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return 0;
    return FolderId(strtoul(text.c_str(), nullptr, 16));
}

void ReadFolders(XmlReader& reader, Desk& desk)
{
    for (;;) {
        const int token = reader.ReadText();
        // Child elements are consumed whole below, so an end tag met here closes Folders itself.
        if (token == XmlReader::EndOfInput || token == XmlReader::EndTag)
            return;
        if (token != XmlReader::StartTag)
            continue;
        if (!reader.CompareTag("U")) {
            reader.SkipElement();
            continue;
        }
        // An id that is not a top-level folder yields an empty Ptr and adds nothing; Add refuses a
        // repeated one.
        if (Ptr<FolderTree> node = TopLevelNode(ParseHexId(reader.ReadElementText())))
            desk.folders->Add(node);
    }
}

// Reads one Desk element after its start tag.
void ReadDesk(XmlReader& reader, Desk& desk, bool& repaired)
{
    for (;;) {
        const int token = reader.ReadText();
        if (token == XmlReader::EndOfInput || token == XmlReader::EndTag)
            return;
        if (token != XmlReader::StartTag)
            continue;
        if (reader.CompareTag("UID")) {
            desk.uid = reader.ReadElementULong();
        } else if (reader.CompareTag("Name")) {
            desk.name = reader.ReadElementText();
        } else if (reader.CompareTag("Type")) {
            const long type = strtol(reader.ReadElementText().c_str(), nullptr, 10);
            // 7 becomes 4 and -1 becomes 0, both noted as repairs; text that is no number reads as
            // 0 and is not noted.
            desk.type = DeskType(type < 0 ? 0 : type > 4 ? 4 : type);
            repaired = repaired || type < 0 || type > 4;
        } else if (reader.CompareTag("Folders")) {
            ReadFolders(reader, desk);
        } else {
            reader.SkipElement();
        }
    }
}

} // namespace deskblock

void LoadDesksText(const std::string& text, std::vector<Desk>& desks, bool& modified)
{
    std::istringstream in(text);
    XmlReader reader(in);
    for (;;) {
        const int token = reader.ReadText();
        if (token == XmlReader::EndOfInput)
            break;
        if (token != XmlReader::StartTag)
            continue;
        if (!reader.CompareTag("Desk")) {
            reader.SkipElement();
            continue;
        }
        Desk desk;
        deskblock::ReadDesk(reader, desk, modified);
        // Built from the desks kept so far, so the UID of a dropped desk stays free for a later
        // one.
        std::set<uint32_t> used;
        for (const Desk& earlier : desks)
            used.insert(earlier.uid);
        if (desk.uid == 0 || used.count(desk.uid)) {
            desk.uid = NewDeskUid(used);
            modified = true;
        }
        if (desk.name.empty()) {
            modified = true;
            continue;
        }
        desks.push_back(desk);
    }
    // Runs after the loop, so a desk dropped for its missing name cannot claim a type. Types 2, 0,
    // 2 become 2, 0, 0. Indexing the array relies on the clamp in ReadDesk.
    bool typeTaken[5] = {};
    for (Desk& desk : desks) {
        if (desk.type != DESK_PLAIN && typeTaken[desk.type]) {
            desk.type = DESK_PLAIN;
            modified = true;
        }
        typeTaken[desk.type] = true;
    }
}

std::string SaveDesksText(const std::vector<Desk>& desks)
{
    std::ostringstream out;
    XmlWriter writer(out);
    for (const Desk& desk : desks) {
        writer.BeginElement("Desk", 1, true, true);
        writer.WriteTextElement("UID", desk.uid, 2, true);
        writer.WriteTextElement("Name", std::string_view(desk.name), 2, true);
        writer.WriteTextElement("Type", int32_t(desk.type), 2, true);
        writer.BeginElement("Folders", 2, true, true);
        // Ids are written as hexadecimal because ParseHexId reads them that way.
        for (const Ptr<FolderTree>& node : desk.folders->GetNodes())
            writer.WriteTextElement("U", std::string_view(FormatHex8(node->GetFolder())), 3, true);
        writer.EndElement();
        writer.EndElement();
    }
    return out.str();
}
