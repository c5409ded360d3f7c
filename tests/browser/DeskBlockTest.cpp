// The settings block of the desks: golden text and the repairs of a damaged block.
#include "browser/Desk.h"
#include "tests/browser/TreeFixture.h"

namespace browsertest {
namespace {

// Folders 1 and 2 stand at the top level and 42 below 2. The folder entries of a block are
// hexadecimal, so 42 is written there as 0000002A.
class DeskBlockTest : public FolderTreeTest {
protected:
    void SetUp() override
    {
        FolderTreeTest::SetUp();
        Add(1, "One");
        Add(2, "Two");
        Add(42, "Sub");
        m_root->AddFolder(1);
        m_root->AddFolder(2)->AddFolder(42);
    }
    // Flattens desks to uid:name:type[folders], with folder numbers in decimal and in list order,
    // so one string comparison covers the fields, the order of the desks and the order of their
    // folders.
    static std::string Summary(const std::vector<Desk>& desks)
    {
        std::string text;
        for (const Desk& desk : desks) {
            text += Format("%u:%s:%d[", desk.uid, desk.name.c_str(), int(desk.type));
            for (const Ptr<FolderTree>& node : desk.folders->GetNodes())
                text += Format("%u;", node->GetFolder());
            text += "]";
        }
        return text;
    }
};

// Saving is compared with this text character by character, so tabs, element order, the escaped
// ampersand, eight-digit folder numbers and the empty Folders element all count. Folder 2 stands
// before 1 to show that the desk's own order survives, and 4294967295 is the largest 32-bit UID.
const char kDesksGolden[] = "\t<Desk>\n"
                            "\t\t<UID>3</UID>\n"
                            "\t\t<Name>All &amp; more</Name>\n"
                            "\t\t<Type>1</Type>\n"
                            "\t\t<Folders>\n"
                            "\t\t\t<U>00000002</U>\n"
                            "\t\t\t<U>00000001</U>\n"
                            "\t\t</Folders>\n"
                            "\t</Desk>\n"
                            "\t<Desk>\n"
                            "\t\t<UID>4294967295</UID>\n"
                            "\t\t<Name>Mine</Name>\n"
                            "\t\t<Type>0</Type>\n"
                            "\t\t<Folders>\n"
                            "\t\t</Folders>\n"
                            "\t</Desk>\n";

TEST_F(DeskBlockTest, RoundTrip)
{
    bool modified = false;
    std::vector<Desk> desks;
    LoadDesksText(kDesksGolden, desks, modified);
    EXPECT_FALSE(modified);
    EXPECT_EQ(Summary(desks), "3:All & more:1[2;1;]4294967295:Mine:0[]");
    EXPECT_EQ(SaveDesksText(desks), kDesksGolden);
}

TEST_F(DeskBlockTest, DamagedBlocksAreRepaired)
{
    struct Case {
        const char* name;
        const char* block;
        const char* summary;
        bool modified;
    };
    // A repeated UID 5 becomes 6 and UID 0 becomes 1, while a desk without a name is dropped. Type
    // 9 turns into 4, or into 0 when an earlier desk already has type 4. In the last case "2" and
    // "00000002" both name folder 2, so one entry stays, and the unknown element X is skipped;
    // none of this sets the modified flag.
    const Case cases[] = {
        {"missing", "", "", false},
        {"duplicate UID", "<Desk><UID>5</UID><Name>A</Name></Desk><Desk><UID>5</UID><Name>B</Name></Desk>",
         "5:A:0[]6:B:0[]", true},
        {"UID 0", "<Desk><UID>0</UID><Name>A</Name></Desk>", "1:A:0[]", true},
        {"empty name", "<Desk><UID>5</UID><Name></Name></Desk><Desk><UID>6</UID><Name>B</Name></Desk>",
         "6:B:0[]", true},
        {"type 9", "<Desk><UID>1</UID><Name>A</Name><Type>9</Type></Desk>", "1:A:4[]", true},
        {"type 9 after a type 4",
         "<Desk><UID>1</UID><Name>A</Name><Type>4</Type></Desk><Desk><UID>2</UID><Name>B</Name><Type>9</Type>"
         "</Desk>",
         "1:A:4[]2:B:0[]", true},
        // Unknown folders, subfolders and repeats lose their entries silently.
        {"folders", "<Desk><UID>1</UID><Name>A</Name><X>y</X><Folders><U>0000002A</U><U>00000077</U><U>2</U>"
                    "<U>00000002</U><U>zz</U></Folders></Desk>",
         "1:A:0[2;]", false},
    };
    for (const Case& c : cases) {
        // The flag and the list start fresh for each case, so no result carries over from the case
        // before.
        bool modified = false;
        std::vector<Desk> desks;
        LoadDesksText(c.block, desks, modified);
        EXPECT_EQ(Summary(desks), c.summary) << c.name;
        EXPECT_EQ(modified, c.modified) << c.name;
    }
}

} // namespace
} // namespace browsertest
