// The desk manager over a real folder manager: loading and repairing the blocks,
// rows, row maps and the hints of the desks document, the desk look-ups and the
// target texts of bookmarks.
#include "tests/browser/DeskFixture.h"

#include "browser/DeskIds.h"

#include "settings/IniFile.h"
#include "store/IniSave.h"
#include "tests/ui/ShownText.h"
#include "ui/WxText.h"

#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>

namespace browsertest {
namespace {

// Checks how the desk manager turns the FolderTree and Desks blocks into rows, repairs them,
// writes them back and reports changes. Most tests call Load with a tree text and a desks text,
// then compare the layout, where a dot marks each level below a desk's own folders. Row numbers
// run through all desks in order, desk rows included, so one folder can own several rows. Tests
// that watch notices create DeskHints after Load, so that it listens to the manager just loaded.
const char kDeskTreeGolden[] = "\t<Folder>\n"
                           "\t\t<U>00000001</U>\n"
                           "\t\t<Children>\n"
                           "\t\t\t<Folder>\n"
                           "\t\t\t\t<U>00000003</U>\n"
                           "\t\t\t</Folder>\n"
                           "\t\t</Children>\n"
                           "\t</Folder>\n"
                           "\t<Folder>\n"
                           "\t\t<U>00000002</U>\n"
                           "\t</Folder>\n";

// Desk 7 lists folder 2 before folder 1, against the order of the tree, so the round trip shows
// that a desk keeps its own order. The ampersand in the second name checks the escaping.
const char kDeskMgrGolden[] = "\t<Desk>\n"
                            "\t\t<UID>7</UID>\n"
                            "\t\t<Name>All</Name>\n"
                            "\t\t<Type>1</Type>\n"
                            "\t\t<Folders>\n"
                            "\t\t\t<U>00000002</U>\n"
                            "\t\t\t<U>00000001</U>\n"
                            "\t\t</Folders>\n"
                            "\t</Desk>\n"
                            "\t<Desk>\n"
                            "\t\t<UID>9</UID>\n"
                            "\t\t<Name>Work &amp; play</Name>\n"
                            "\t\t<Type>0</Type>\n"
                            "\t\t<Folders>\n"
                            "\t\t\t<U>00000001</U>\n"
                            "\t\t</Folders>\n"
                            "\t</Desk>\n";

// Gives each test three known folders; the golden tree puts 3 beneath 1, and folder 2 has no
// subfolders. The last number is the unread count, which the subtree sums build on.
class DeskMgrTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        Add(1, "A", 10, 4);
        Add(2, "B", 20, 5);
        Add(3, "Sub", 30, 6);
    }
};

TEST_F(DeskMgrTest, StoredBlocksRoundTrip)
{
    DeskMgrX* desks = Load(kDeskTreeGolden, kDeskMgrGolden);
    EXPECT_FALSE(desks->WasModified());
    EXPECT_EQ(DeskNotices(), 0);
    EXPECT_EQ(Layout(), "[All] B A .Sub [Work & play] A .Sub");
    // Rows: the desk row, then each folder's subtree; parents by row.
    const std::vector<DeskRow>& rows = desks->GetRows();
    ASSERT_EQ(rows.size(), 7u);
    // The rows are 0 [All], 1 B, 2 A, 3 Sub, 4 [Work & play], 5 A, 6 Sub. Desk rows have parent
    // -1, and Sub's parent is the A of the same desk: row 2 the first time, row 5 the second.
    const int parents[] = {-1, 0, 0, 2, -1, 4, 5};
    for (size_t row = 0; row < rows.size(); ++row)
        EXPECT_EQ(rows[row].parentRow, parents[row]) << row;
    EXPECT_EQ(GetFolderNode(3)->GetRows(), (std::vector<int>{3, 6}));
    // With several rows to choose from, the single number is that of the later one, 6 and not 3.
    EXPECT_EQ(GetFolderNode(3)->GetRowNumber(), 6);
    EXPECT_EQ(GetFolderRowOnDesk(9, 3), 6);
    EXPECT_EQ(GetFolderRowOnDesk(7, 3), 3);
    // Folder 2 exists but is not on desk 9, which is answered with -1.
    EXPECT_EQ(GetFolderRowOnDesk(9, 2), -1);

    // Saving writes both blocks byte for byte and tells the listeners once.
    desks->Save();
    EXPECT_EQ(GetIniXmlBlock("FolderTree").value_or(""), kDeskTreeGolden);
    EXPECT_EQ(GetIniXmlBlock("Desks").value_or(""), kDeskMgrGolden);
    EXPECT_EQ(DeskNotices(), 1);

    // Through the settings file and back: the blocks keep every byte.
    const std::string path = m_dir + "/PELBO.INI";
    testsupport::WriteFileText(path, "[View]\r\nLayout=1\r\n");
    // The writer in place is set aside while InstallIniFileWriter registers another for this save;
    // the SetIniFileWriter call after the block puts it back for the tests that follow.
    IniFileWriter* previousWriter = SetIniFileWriter(nullptr);
    InstallIniFileWriter();
    {
        IniFile image;
        ASSERT_TRUE(image.Read(path));
        image.SetXmlBlock("FolderTree", *GetIniXmlBlock("FolderTree"));
        image.SetXmlBlock("Desks", *GetIniXmlBlock("Desks"));
        EXPECT_TRUE(image.Save("pelboini.bak", "pelboini.tmp"));
    }
    SetIniFileWriter(previousWriter);
    // Stepping by 2 passes the inserted '\r' and the '\n' it pushed along. For "a\nb" the break is
    // found at 1, the text becomes "a\r\nb" and the search goes on at 3; a smaller step would find
    // the same '\n' again without end.
    auto crlf = [](std::string text) {
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
            text.insert(at, 1, '\r');
        return text;
    };
    // In memory the blocks have plain '\n' breaks, in the file CRLF. Each block follows a blank
    // line, and Desks comes before FolderTree although it was set second.
    EXPECT_EQ(testsupport::ReadFileText(path), "[View]\r\nLayout=1\r\n\r\n<Desks>\r\n" + crlf(kDeskMgrGolden) +
                                                  "</Desks>\r\n\r\n<FolderTree>\r\n" + crlf(kDeskTreeGolden) +
                                                  "</FolderTree>\r\n");
    IniFile reread;
    ASSERT_TRUE(reread.Read(path));
    ASSERT_TRUE(reread.GetXmlBlock("FolderTree") && reread.GetXmlBlock("Desks"));
    EXPECT_EQ(*reread.GetXmlBlock("FolderTree"), kDeskTreeGolden);
    EXPECT_EQ(*reread.GetXmlBlock("Desks"), kDeskMgrGolden);
    DeskMgrX* again = Load(*reread.GetXmlBlock("FolderTree"), *reread.GetXmlBlock("Desks"));
    EXPECT_FALSE(again->WasModified());
    EXPECT_EQ(Layout(), "[All] B A .Sub [Work & play] A .Sub");
    // The second Load made another manager, so the checks on the registered tree must compare with
    // that one.
    desks = again;

    // The registered tree is the desk manager's.
    EXPECT_EQ(GetFolderTreeRoot(), desks->GetRoot());
    EXPECT_EQ(m_mgr->FolderByPath("A/Sub"), 3u);
    std::vector<FolderId> ancestry;
    CollectAncestry(ancestry, 3);
    // The ancestry starts with the folder itself and climbs to the top level.
    EXPECT_EQ(ancestry, (std::vector<FolderId>{3, 1}));
}

TEST_F(DeskMgrTest, DamagedOrMissingBlocksAreRepairedAndSavedAtOnce)
{
    // The saved flag stands for two results: WasModified after loading, and one notice to the
    // listeners as against none.
    struct Case {
        const char* name;
        std::string desks;
        const char* layout;
        bool saved;
    };
    // The tree is whole in each case and only the desks text varies. Sub never needs an entry of
    // its own, as it comes along with A. A desk with an empty name is dropped, one with an unknown
    // type stays, and a second desk with UID 4 stays too. Dropped folder entries alone do not
    // count as a modification, so {3, 0x77, 2} leaves just B and saves nothing.
    const Case cases[] = {
        {"missing", "", "[All] A .Sub B", true},
        {"complete", DeskXml(4, "All", 1, {1, 2}), "[All] A .Sub B", false},
        {"all-folders desk lacks a folder", DeskXml(4, "All", 1, {1}), "[All] A .Sub B", true},
        {"duplicate UID", DeskXml(4, "All", 1, {1, 2}) + DeskXml(4, "Mine", 0, {2}), "[All] A .Sub B [Mine] B", true},
        {"empty name", DeskXml(4, "All", 1, {1, 2}) + DeskXml(5, "", 0, {2}), "[All] A .Sub B", true},
        {"type 9", DeskXml(4, "All", 1, {1, 2}) + DeskXml(5, "Mine", 9, {}), "[All] A .Sub B [Mine]", true},
        // A subfolder or an unknown folder on a desk loses its entry silently.
        {"not top-level", DeskXml(4, "All", 1, {1, 2}) + DeskXml(5, "Mine", 0, {3, 0x77, 2}),
         "[All] A .Sub B [Mine] B", false},
        // No all-folders desk: one is made at the end.
        {"no all-folders desk", DeskXml(5, "Mine", 0, {2}), "[Mine] B [All] A .Sub B", true},
    };
    for (const Case& c : cases) {
        DeskMgrX* desks = Load(kDeskTreeGolden, c.desks);
        EXPECT_EQ(Layout(), c.layout) << c.name;
        EXPECT_EQ(desks->WasModified(), c.saved) << c.name;
        // The notice count starts anew with each Load; otherwise the second case, which expects 0,
        // would still see the notice of the first.
        EXPECT_EQ(DeskNotices(), c.saved ? 1 : 0) << c.name;
        if (c.saved) {
            // What was saved loads again unchanged.
            const std::string saved = GetIniXmlBlock("Desks").value_or("");
            // A repair has to settle in one pass, or each start would find the desks modified and
            // save them again.
            DeskMgrX* again = Load(kDeskTreeGolden, saved);
            EXPECT_FALSE(again->WasModified()) << c.name;
            EXPECT_EQ(Layout(), c.layout) << c.name;
        }
    }
    // The renumbered duplicate keeps its place with a new UID.
    Load(kDeskTreeGolden, DeskXml(4, "All", 1, {1, 2}) + DeskXml(4, "Mine", 0, {}));
    // The first desk with UID 4 keeps it, and the second moves to 5, so references to 4 still lead
    // to "All".
    EXPECT_EQ(GetDeskName(4), "All");
    EXPECT_EQ(GetDeskName(5), "Mine");
}

TEST_F(DeskMgrTest, FoldersRebuiltFromTheirFilesGoOnTheFoundFoldersDesk)
{
    // Neither folder is in the golden tree; they are known only to the folder manager, and loading
    // has to place them at the top level.
    Add(5, "Rebuilt", 0, 0, FOLDER_REBUILT);
    Add(6, "Also rebuilt", 0, 0, FOLDER_REBUILT);
    // Folder 6 is on the all-folders desk already: it is not new there.
    DeskMgrX* desks = Load(kDeskTreeGolden, DeskXml(4, "All", 1, {1, 2, 6}));
    // Folder 6 keeps its listed place on the all-folders desk. Folder 5 is on no desk, so it is
    // appended there and also put on the new found-folders desk.
    EXPECT_EQ(Layout(), "[All] A .Sub B Also rebuilt Rebuilt [Found] Rebuilt");
    EXPECT_TRUE(desks->WasModified());
    EXPECT_EQ(GetDeskUidOfType(DESK_FOUNDFOLDERS), 5u);
    // Saved at once: the next start finds nothing to repair.
    EXPECT_FALSE(Load(kDeskTreeGolden, GetIniXmlBlock("Desks").value_or(""))->WasModified());
}

TEST_F(DeskMgrTest, TheConvertingStartSortsFoldersOntoNewsgroupAndLocalDesks)
{
    // Builds the record by hand because the sorting depends on isFolder and subscribed, and
    // inserts it while holding the manager's lock.
    auto converted = [&](FolderId id, const char* name, bool isFolder, bool subscribed) {
        FolderRec rec;
        rec.id = id;
        rec.name = name;
        rec.state = FOLDER_CONVERTED;
        rec.isFolder = isFolder;
        rec.subscribed = subscribed;
        CritSectLock lock(m_mgr->GetLock());
        m_mgr->InsertRecord(rec);
    };
    // The first has only subscribed set, the second only isFolder, the third neither. The layout
    // below shows the first two on the News desk and the third on the Local desk.
    converted(10, "comp.lang", false, true);
    converted(11, "Mail", true, false);
    converted(12, "alt.old", false, false);
    // Emptied first, since the pass fills in the UID of the News desk only where nothing is
    // stored; the 9 set further down survives the second pass.
    SetParamString(PRM_Groups_GetNewHeadersDesks, "");
    DeskMgrX* desks = Load(kDeskTreeGolden, DeskXml(4, "All", 1, {1, 2}));
    EXPECT_TRUE(desks->AddConvertedStoreDesks());
    // Adding the desks does not stand for new row numbers here: each pass is followed by its own
    // RebuildRows before the layout is read.
    desks->RebuildRows();
    // The newsgroups desk at the front, the local-folders desk right after it.
    EXPECT_EQ(Layout(), "[News] comp.lang Mail [Local] alt.old [All] A .Sub B alt.old comp.lang Mail");
    EXPECT_EQ(GetParamString(PRM_Groups_GetNewHeadersDesks), "5");
    // A second pass finds the desks and adds nothing but the local list again.
    EXPECT_EQ(desks->GetDesks()[0].uid, 5u);
    // The new desks take UIDs above the existing 4 although they stand in front of it, so a UID
    // says nothing about a desk's position.
    EXPECT_EQ(desks->GetDesks()[1].uid, 6u);
    SetParamString(PRM_Groups_GetNewHeadersDesks, "9");
    desks->AddConvertedStoreDesks();
    desks->RebuildRows();
    EXPECT_EQ(Layout(), "[News] comp.lang Mail [Local] alt.old [All] A .Sub B alt.old comp.lang Mail");
    EXPECT_EQ(GetParamString(PRM_Groups_GetNewHeadersDesks), "9");
}

TEST_F(DeskMgrTest, LookupsAndTheHiddenAllFoldersDesk)
{
    Load(kDeskTreeGolden, DeskXml(4, "All", 1, {1, 2}) + DeskXml(6, "Mine", 0, {2}));
    EXPECT_EQ(GetAllFoldersDeskUid(), 4u);
    EXPECT_EQ(GetAllFoldersDeskName(), "All");
    // 0 is the answer for "no such desk".
    EXPECT_EQ(GetDeskUidOfType(DESK_NEWSGROUPS), 0u);
    EXPECT_TRUE(IsDeskUid(6));
    EXPECT_FALSE(IsDeskUid(5));
    EXPECT_EQ(ValidDeskOrAllFolders(6), 6u);
    // An unknown UID, such as one left in a stored setting, falls back to the all-folders desk.
    EXPECT_EQ(ValidDeskOrAllFolders(5), 4u);
    std::set<uint32_t> uids;
    GetAllDeskUids(uids);
    EXPECT_EQ(uids, (std::set<uint32_t>{4, 6}));
    EXPECT_TRUE(GetDeskMgr()->IsNameFreeForNewDesk("Other"));
    // Desk names are compared without regard to case, so "MINE" clashes with "Mine".
    EXPECT_FALSE(GetDeskMgr()->IsNameFreeForNewDesk("MINE"));

    std::vector<FolderId> visited;
    VisitDeskFolders(4, [&](FolderTree& node) { visited.push_back(node.GetFolder()); });
    // A folder is visited before its subfolders, and these before its next sibling: 1, then 3
    // beneath it, then 2. An unknown desk gives no visit and no error.
    EXPECT_EQ(visited, (std::vector<FolderId>{1, 3, 2}));
    visited.clear();
    VisitDeskFolders(5, [&](FolderTree& node) { visited.push_back(node.GetFolder()); });
    EXPECT_TRUE(visited.empty());

    // The found-folders desk is made on first demand, saved, and found afterwards.
    const uint32_t found = GetFoundFoldersDesk();
    // The new UID is one above the highest in use, 6, and does not fill the gap at 5.
    EXPECT_EQ(found, 7u);
    EXPECT_EQ(GetDeskName(found), "Found");
    EXPECT_EQ(GetFoundFoldersDesk(), found);
    // Two calls, one notice: the second finds the desk and saves nothing.
    EXPECT_EQ(DeskNotices(), 1);

    // Hiding needs two desks; the flag goes to [View] and reaches the views.
    DeskHints hints;
    EXPECT_FALSE(IsAllFoldersDeskHidden());
    SetHideAllFoldersDesk(true);
    EXPECT_TRUE(IsAllFoldersDeskHidden());
    EXPECT_TRUE(GetParamBool(PRM_View_HideAllFoldersDesk));
    ASSERT_EQ(hints.maps.size(), 1u);
    // The map leaves all seven rows where they are. Hiding changes what the views show, not the
    // row numbers of the table, so row 0 is still the hidden desk.
    EXPECT_EQ(hints.maps[0], (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // Setting the same value again sends no further map.
    SetHideAllFoldersDesk(true);
    EXPECT_EQ(hints.maps.size(), 1u);
}

TEST_F(DeskMgrTest, DocumentRelaysRenamesAndCounts)
{
    Load(kDeskTreeGolden, DeskXml(4, "All", 1, {1, 2}) + DeskXml(5, "Two", 0, {1}) + DeskXml(6, "Three", 0, {1}));
    EXPECT_EQ(Layout(), "[All] A .Sub B [Two] A .Sub [Three] A .Sub");
    DeskHints hints;
    DeskTable* table = hints.GetDeskTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(GetDeskMgr()->GetDocument(), table);

    // A folder on three desks: three notices, one per row.
    ASSERT_TRUE(table->IsNameValidForRow(2, "Lower"));
    // "sub" differs from the row's present name only in case and is refused.
    EXPECT_FALSE(table->IsNameValidForRow(2, "sub"));
    table->RenameRow(2, "Lower");
    // The second number of each pair is the row. Sub is on rows 2, 6 and 9, and a rename through
    // any one of them must reach all three.
    EXPECT_EQ(hints.seen, (std::vector<std::pair<int32_t, int>>{{4, 2}, {4, 6}, {4, 9}}));
    EXPECT_EQ(Layout(), "[All] A .Lower B [Two] A .Lower [Three] A .Lower");
    EXPECT_EQ(FindFolderByPath("A/lower")->GetFolder(), 3u);

    hints.seen.clear();
    m_mgr->UpdateCounters(3, 31, 7, 0, false);
    // Only the folder's own rows are reported, not those of A, although A's unread sum changes as
    // well.
    EXPECT_EQ(hints.seen, (std::vector<std::pair<int32_t, int>>{{5, 2}, {5, 6}, {5, 9}}));
    const DeskRowInfo info = table->GetRowInfo(1);
    EXPECT_EQ(info.kind, 1);
    EXPECT_EQ(info.name, "A");
    EXPECT_EQ(info.depth, 1u);
    EXPECT_TRUE(info.hasChildren);
    // A's own 4 unread plus the 7 just set for Sub.
    EXPECT_EQ(info.subtreeUnread, 11u);
    EXPECT_EQ(table->GetRowInfo(0).type, DESK_ALLFOLDERS);
    // A row past the end is answered with kind 2, apart from the 1 of a folder row, and not
    // treated as an error.
    EXPECT_EQ(table->GetRowInfo(99).kind, 2);

    // A desk's name: saved, one notice on its row.
    hints.seen.clear();
    // Row 4 is the desk "Two"; the name is taken by the third desk, again without regard to case.
    EXPECT_FALSE(table->IsNameValidForRow(4, "three"));
    EXPECT_TRUE(table->IsNameValidForRow(4, "Second"));
    table->RenameRow(4, "Second");
    EXPECT_EQ(hints.seen, (std::vector<std::pair<int32_t, int>>{{4, 4}}));
    EXPECT_NE(GetIniXmlBlock("Desks").value_or("").find("<Name>Second</Name>"), std::string::npos);

    // Types: one desk per kind; the old holder becomes plain; nothing saved.
    hints.seen.clear();
    // The rename above saved the desks, so the count is cleared to show that the change of type
    // does not.
    DeskNotices() = 0;
    GetDeskMgr()->SetDeskType(6, DESK_ALLFOLDERS);
    // Both desk rows are reported: row 0 loses the type and row 7 gains it.
    EXPECT_EQ(hints.seen, (std::vector<std::pair<int32_t, int>>{{0, 0}, {0, 7}}));
    EXPECT_EQ(GetAllFoldersDeskUid(), 6u);
    EXPECT_EQ(DeskNotices(), 0);

    // Row keys name the folder's list with the desk and the row as data.
    const DocKey key = table->GetRowKey(6);
    // Row 6 is Sub on desk 5. The comparison ignores elements 4 and 5, so the same folder on two
    // desks has equal keys; code that needs the desk or the row must read those elements itself.
    EXPECT_EQ(key, DocKey(DK_ArticleList, 0, 3));
    EXPECT_EQ(key[4], 5u);
    EXPECT_EQ(key[5], 6u);
    EXPECT_TRUE(table->GetRowKey(-1).IsEmpty());
}

TEST_F(DeskMgrTest, RowQueries)
{
    Load(kDeskTreeGolden, DeskXml(4, "All", 1, {1, 2}) + DeskXml(5, "Two", 0, {1}));
    DeskHints hints;
    DeskTable* table = hints.GetDeskTable();
    EXPECT_EQ(table->GetRowCount(), 7);
    EXPECT_EQ(table->GetDeskCount(), 2);
    // GetDeskRow takes the desk's place in the order, not its UID: place 1 is desk 5, at row 4,
    // and place 2 does not exist.
    EXPECT_EQ(table->GetDeskRow(1), 4);
    EXPECT_EQ(table->GetDeskRow(2), -1);
    EXPECT_TRUE(table->IsDeskRow(4));
    EXPECT_FALSE(table->IsDeskRow(5));
    // With seven rows the last is 6, so 7 tests the first number past the end.
    EXPECT_FALSE(table->IsDeskRow(7));
    EXPECT_EQ(table->GetRowDeskUid(6), 5u);
    EXPECT_EQ(table->GetParentRow(6), 5);
    EXPECT_EQ(table->GetParentRow(4), -1);

    auto bits = [](const BitSet& set) {
        std::vector<int> rows;
        BitSetIterator it(set);
        for (int row; (row = it.Next()) != BitSetIterator::End;)
            rows.push_back(row);
        return rows;
    };
    const std::set<uint32_t> two = {5};
    // Desk rows 0 and 4 are never in the answer. A null set stands for all desks.
    EXPECT_EQ(bits(table->GetFolderRowsOfDesks(&two)), (std::vector<int>{5, 6}));
    EXPECT_EQ(bits(table->GetFolderRowsOfDesks(nullptr)), (std::vector<int>{1, 2, 3, 5, 6}));
    // With false each folder comes up once, on rows 1 to 3; true adds its repeated rows on the
    // second desk.
    EXPECT_EQ(bits(table->GetFolderRows(false)), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(bits(table->GetFolderRows(true)), (std::vector<int>{1, 2, 3, 5, 6}));
    BitSet selection;
    selection.Set(1);
    selection.Set(5);
    // Row 1 brings in row 2 and row 5 brings in row 6, each within its own desk. The result tells
    // whether a row was added, so the second call returns false.
    EXPECT_TRUE(table->ExtendToSubfolders(selection));
    EXPECT_EQ(bits(selection), (std::vector<int>{1, 2, 5, 6}));
    EXPECT_FALSE(table->ExtendToSubfolders(selection));
    std::set<FolderId> folders;
    table->GetSelectedFolders(selection, folders);
    // Four selected rows come down to two folders, since A and Sub are each selected on both
    // desks.
    EXPECT_EQ(folders, (std::set<FolderId>{1, 3}));
}

TEST_F(DeskMgrTest, DeskControls)
{
    Load(kDeskTreeGolden, DeskXml(4, "All", 1, {1, 2}) + DeskXml(6, "Q&A", 0, {2}) + DeskXml(8, "Mine", 0, {}));
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "desks");
    auto* list = new wxListBox(frame, wxID_ANY);
    auto* checks = new wxCheckListBox(frame, wxID_ANY);
    auto* choice = new wxChoice(frame, wxID_ANY);
    auto items = [](wxControlWithItems* control) {
        std::vector<std::string> texts;
        for (unsigned i = 0; i < control->GetCount(); ++i)
            texts.push_back(WxToAnsi(control->GetString(i)));
        return texts;
    };
    // The UID is stored in the client data pointer itself, so it is cast back and never followed.
    auto data = [](wxControlWithItems* control) {
        std::vector<uint32_t> uids;
        for (unsigned i = 0; i < control->GetCount(); ++i)
            uids.push_back(uint32_t(reinterpret_cast<uintptr_t>(control->GetClientData(i))));
        return uids;
    };

    // A list: the none item, no all-folders desk, UIDs as client data.
    FillDeskControl(list, true, false, nullptr);
    EXPECT_EQ(items(list), (std::vector<std::string>{"(None)", "Q&A", "Mine"}));
    // The none item carries UID 0, the same value the look-ups use for no desk.
    EXPECT_EQ(data(list), (std::vector<uint32_t>{0, 6, 8}));
    // A check list shows each name as it was typed; the UIDs go to the caller's list.
    std::vector<uint32_t> uids;
    FillDeskControl(checks, false, true, &uids);
    EXPECT_EQ(uitest::ShownRows(checks), (std::vector<std::string>{"All", "Q&A", "Mine"}));
    EXPECT_EQ(uitest::ShownRows(list), (std::vector<std::string>{"(None)", "Q&A", "Mine"}));
    EXPECT_EQ(uids, (std::vector<uint32_t>{4, 6, 8}));
    // ListDesks puts in the all-folders desk and no none item, with the UIDs as client data.
    ListDesks(choice);
    EXPECT_EQ(items(choice), (std::vector<std::string>{"All", "Q&A", "Mine"}));
    EXPECT_EQ(data(choice), (std::vector<uint32_t>{4, 6, 8}));
    frame->Destroy();
}

// Knows a single message, "abc", and answers with article 99 in the folder of the key it is given.
// Any other text gets an empty key, which stands for not found.
class FakeLookup : public DeskTargetMessageLookup {
public:
    DocKey FindMessage(const DocKey& folderKey, const std::string& text, bool) override
    {
        asked = text;
        return text == "abc" ? DocKey(DK_Article, 0, folderKey[2], 99) : DocKey();
    }
    std::string asked;
};

TEST_F(DeskMgrTest, TargetTexts)
{
    Add(42, "Forty-two");
    Load("", DeskXml(4, "All", 1, {}) + DeskXml(7, "Seven", 0, {}));
    FakeLookup lookup;
    DeskTargetMessageLookup* previous = SetDeskTargetMessageLookup(&lookup);
    // A desk of 0 means that the key's desk is not checked in that case.
    struct Case {
        const char* text;
        DocKey key;
        uint32_t desk;
        const char* message;
    };
    // The full form is "d", the desk, the folder and the message text. A message that is found
    // gives an article key; one that is not falls back to the folder's list, and the text is still
    // handed back. With no folder, or with the unknown folder 43, the key is empty.
    const Case cases[] = {
        {"d7,42,abc", DocKey(DK_Article, 0, 42, 99), 0, "abc"},
        {"d7,42,", DocKey(DK_ArticleList, 0, 42), 7, ""},
        {"d7,42,nothing", DocKey(DK_ArticleList, 0, 42), 7, "nothing"},
        // Without a desk (or with an unknown one): the all-folders desk, as there
        // is no newsgroups desk.
        {"42,", DocKey(DK_ArticleList, 0, 42), 4, ""},
        {"d99,42,", DocKey(DK_ArticleList, 0, 42), 4, ""},
        {"d7", DocKey(), 0, ""},
        {"", DocKey(), 0, ""},
        {"d7,43,", DocKey(), 0, ""},
    };
    for (const Case& c : cases) {
        std::string message = "unset";
        const DocKey key = ParseDeskTarget(c.text, true, &message);
        EXPECT_EQ(key, c.key) << c.text;
        if (c.desk) {
            // Checked on its own because comparing keys leaves the desk out.
            EXPECT_EQ(key[4], c.desk) << c.text;
        }
        // For an empty key the message is left unchecked; elsewhere a remaining "unset" would show
        // that the parser did not write it.
        if (!c.key.IsEmpty()) {
            EXPECT_EQ(message, c.message) << c.text;
        }
    }
    EXPECT_EQ(FormatDeskTarget(7, 42, "abc"), "d7,42,abc");
    // The look-up is a local object, so its pointer must be taken out before the test returns.
    SetDeskTargetMessageLookup(previous);
}

} // namespace
} // namespace browsertest
