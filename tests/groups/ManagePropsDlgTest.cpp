// Managing folders against their schemes, opened as the user opens it: the scheme
// dialog's Manage Folders button over a few folders whose records a double keeps.
// The list's marks and orders, the tip, removing own settings, assigning schemes by
// choice and automatically, editing one and several folders through the property
// dialog, and what reaches the folders at the scheme dialog's OK or Cancel. Dialogs
// are driven from inside their modal loops through the message-box hook by layout
// name; boxes and tips are answered by message id.
#include "tests/groups/PropPagesFixture.h"

#include "groups/props/FolderPropsRows.h"
#include "groups/props/GroupPropsDlg.h"
#include "groups/props/ManagePropsDlg.h"
#include "groups/props/SchemesDlg.h"
#include "settings/ParamValues.h"
#include "store/DefGroupProps.h"
#include "store/FolderIcons.h"
#include "store/FolderMgr.h"
#include "store/SchemeMgr.h"
#include "tests/store/PropsDoubles.h"
#include "ui/ResourceBitmap.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/NumEdit.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/store/SchemeComboBox.h"

#include <algorithm>
#include <filesystem>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

namespace browsertest {
namespace managepropstest {
namespace {

// Numbers of the schemes a first start makes.
constexpr SchemeUid kGeneral = 1, kEmail = 2, kNzb = 3, kNews = 4, kBinary = 5;
// Property groups the fixture's folders set for themselves: purging (kept equal to
// the scheme's) and the icon (made to differ from it).
constexpr int kPurgeGroup = 1, kIconGroup = 21;

class ManagePropsDlgTest : public PropPagesFixture {
protected:
    void SetUp() override
    {
        PropPagesFixture::SetUp();
        // The list's images come from the archive as the program reads it; put back
        // after, as later tests start their program paths without it.
        m_access = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        uitest::UseBuiltArchive();
        home = testsupport::MakeTempDir("manageprops-home");
        m_env = std::make_unique<testsupport::ScopedEnvironment>(
            std::initializer_list<std::pair<const char*, std::string>>{{"HOME", home}});
        g_defGroupProps.Destroy();
        g_schemeMgr.Destroy();
        InstallSchemeServices();
        g_schemeMgr.Get();
        m_folderProps = std::make_unique<storetest::FakeFolderProps>(*m_mgr);
    }
    void TearDown() override
    {
        m_folderProps.reset();
        UninstallSchemeServices();
        g_schemeMgr.Destroy();
        g_defGroupProps.Destroy();
        PropPagesFixture::TearDown();
        m_env.reset();
        Resources::SetArchiveAccess(m_access);
    }

    // The dialog of the layout runs the script inside its modal loop once what the
    // dialog posted to itself has run; it is cancelled after when still open.
    template <class D>
    void Script(const std::string& layout, std::function<void(D&)> script)
    {
        scripts[layout] = [script](const MessageBoxRequest& request) {
            auto* dialog = dynamic_cast<D*>(request.parent);
            EXPECT_NE(dialog, nullptr) << request.dialogName;
            if (!dialog)
                return int(ID_RESULT_CANCEL);
            dialog->CallAfter([dialog, script] {
                dialog->CallAfter([dialog, script] {
                    script(*dialog);
                    if (dialog->IsModal())
                        dialog->EndModal(wxID_CANCEL);
                });
            });
            return request.runDialog();
        };
    }
    // The scheme dialog with the script inside, then its closing id.
    int RunSchemes(const std::function<void(SchemesDlg&)>& script)
    {
        Script<SchemesDlg>("DLG_FOLDERSCHEMES", script);
        SchemesDlg dialog(nullptr, 0);
        return dialog.RunModal();
    }
    // Manage Folders clicked in the scheme dialog, with the script inside.
    void Manage(SchemesDlg& schemes, const std::function<void(ManagePropsDlg&)>& script)
    {
        Script<ManagePropsDlg>("DLG_MANAGEFOLDERPROPS", script);
        schemes.UpdateWindowUI();
        EXPECT_TRUE(schemes.FindWindow(SchemesDlg::ID_MANAGE)->IsEnabled());
        uitest::ClickIn(&schemes, SchemesDlg::ID_MANAGE);
    }

    // A folder at the top level using the scheme; the record may set own values.
    FolderId AddFolder(const std::string& name, SchemeUid scheme, bool ownDiffers = false, bool ownSame = false)
    {
        GroupPropsBase props(true);
        props.folderName = name;
        std::set<uint32_t> desks;
        int row = -1;
        FolderId id = GetDeskMgr()->CreateFolder(props, 60, false, desks, 0, row, 0);
        props.Set32(GP_SCHEME, scheme);
        // The values in force, so that an own group repeats the scheme's.
        props.ResolveInherited();
        if (ownSame)
            props.SetGroupFlag(kPurgeGroup, 0);
        if (ownDiffers) {
            props.SetGroupFlag(kIconGroup, 0);
            props.Set32(GP_ICON, FOLDER_ICON_BINARIES);
        }
        m_folderProps->records[id] = props;
        return id;
    }
    std::string Path(FolderId id) const { return m_mgr->GetFolderPath(id); }
    static void SelectFolders(ManagePropsDlg& dialog, const std::set<FolderId>& folders)
    {
        FListCtrl* list = dialog.GetList();
        const std::vector<FolderId> listed = dialog.ListedFolders();
        for (long item = 0; item < long(listed.size()); ++item) {
            const bool on = folders.count(listed[size_t(item)]) > 0;
            if (on != list->IsRowSelected(item))
                list->SelectRow(item, on); // sends the selection events the buttons follow
        }
    }
    static long ItemOf(ManagePropsDlg& dialog, FolderId id)
    {
        const std::vector<FolderId> listed = dialog.ListedFolders();
        auto it = std::find(listed.begin(), listed.end(), id);
        return it == listed.end() ? -1 : long(it - listed.begin());
    }
    // The list image of the folder's row (-1 none) and a cell.
    static int Image(ManagePropsDlg& dialog, FolderId id)
    {
        wxListItem item;
        item.SetId(ItemOf(dialog, id));
        item.SetMask(wxLIST_MASK_IMAGE);
        dialog.GetList()->GetItem(item);
        return item.GetImage();
    }
    static std::string Cell(ManagePropsDlg& dialog, FolderId id, int column)
    {
        return dialog.GetList()->GetCellText(ItemOf(dialog, id), column);
    }
    static const FolderPropsRow& RowOf(const FolderPropsRows& rows, FolderId id)
    {
        for (const FolderPropsRow& row : rows)
            if (row.folder == id)
                return row;
        static FolderPropsRow none;
        ADD_FAILURE() << "no row of " << id;
        return none;
    }
    int Count(const std::string& key) const { return int(std::count(asked.begin(), asked.end(), key)); }

    std::string home;
    std::unique_ptr<testsupport::ScopedEnvironment> m_env;
    std::unique_ptr<storetest::FakeFolderProps> m_folderProps;
    Resources::ArchiveAccess* m_access = nullptr;
    // The property dialogs opened: mode and title.
    std::vector<std::pair<int, std::string>> opened;
};

TEST_F(ManagePropsDlgTest, MarksTheOverridesAndEveryOrderSortsAsTabled)
{
    // One folder in each override state, named so that no two orders agree.
    const FolderId alpha = AddFolder("alpha", kGeneral);
    const FolderId beta = AddFolder("Beta", kEmail, true, false);
    const FolderId delta = AddFolder("Delta", kNews, true, true);
    const FolderId able = AddFolder("Able", 0, false, true);
    const std::string binaries = FolderIconPool::Get(FOLDER_ICON_BINARIES).GetName();
    const std::string none = Resources::GetString(12410);

    const struct {
        ManagePropsDlg::SORT sort;
        std::vector<FolderId> order;
    } kOrders[] = {
        {ManagePropsDlg::SORT_FOLDER, {able, alpha, beta, delta}},
        {ManagePropsDlg::SORT_FOLDER_DOWN, {delta, beta, alpha, able}},
        {ManagePropsDlg::SORT_STATE, {alpha, beta, delta, able}},
        {ManagePropsDlg::SORT_STATE_DOWN, {able, delta, beta, alpha}},
        // "(none)", "E-mail", "General", "Newsgroups"
        {ManagePropsDlg::SORT_SCHEME, {able, beta, alpha, delta}},
        {ManagePropsDlg::SORT_SCHEME_DOWN, {delta, alpha, beta, able}},
        // The binaries icon's name before the general folders'; equal icons by folder.
        {ManagePropsDlg::SORT_ICON, {beta, delta, able, alpha}},
        {ManagePropsDlg::SORT_ICON_DOWN, {alpha, able, delta, beta}},
    };
    int runs = 0;
    RunSchemes([&](SchemesDlg& schemes) {
        Manage(schemes, [&](ManagePropsDlg& dialog) {
            ++runs;
            EXPECT_EQ(dialog.GetSort(), ManagePropsDlg::SORT_FOLDER);
            EXPECT_EQ(Image(dialog, alpha), -1);
            EXPECT_EQ(Image(dialog, beta), 0);  // differs only
            EXPECT_EQ(Image(dialog, delta), 1); // both
            EXPECT_EQ(Image(dialog, able), 2);  // same only
            wxImageList* images = dialog.GetList()->GetImageList(wxIMAGE_LIST_SMALL);
            ASSERT_NE(images, nullptr);
            EXPECT_EQ(images->GetImageCount(), 3);
            for (const char* name : {"BITMAP_OVERRIDEUX", "BITMAP_OVERRIDEUU", "BITMAP_OVERRIDEXU"})
                EXPECT_TRUE(LoadResourceBitmap(name).IsOk()) << name;
            EXPECT_TRUE(images->GetBitmap(0).HasAlpha());
            EXPECT_EQ(Cell(dialog, able, ManagePropsDlg::COL_SCHEME), none);
            EXPECT_EQ(Cell(dialog, delta, ManagePropsDlg::COL_SCHEME), "Newsgroups");
            EXPECT_EQ(Cell(dialog, delta, ManagePropsDlg::COL_ICON), binaries);
            EXPECT_EQ(Cell(dialog, beta, ManagePropsDlg::COL_FOLDER), Path(beta));
            auto* choice = dialog.FindControlOf<EnumChoice<ManagePropsDlg::SORT>>(ManagePropsDlg::ID_SORT);
            ASSERT_NE(choice, nullptr);
            EXPECT_EQ(choice->GetCount(), 8u);
            for (const auto& row : kOrders) {
                SCOPED_TRACE(int(row.sort));
                choice->SelectEnum(row.sort);
                wxCommandEvent chosen(wxEVT_CHOICE, ManagePropsDlg::ID_SORT);
                chosen.SetEventObject(choice);
                choice->ProcessWindowEvent(chosen);
                EXPECT_EQ(dialog.GetSort(), row.sort);
                EXPECT_EQ(dialog.ListedFolders(), row.order);
            }
            // A click on the first key's column turns the order round; another
            // column sorts up by its key, and the choice follows.
            const struct {
                int column;
                ManagePropsDlg::SORT after;
            } kClicks[] = {{ManagePropsDlg::COL_STATE, ManagePropsDlg::SORT_STATE},
                           {ManagePropsDlg::COL_STATE, ManagePropsDlg::SORT_STATE_DOWN},
                           {ManagePropsDlg::COL_ICON, ManagePropsDlg::SORT_ICON},
                           {ManagePropsDlg::COL_SCHEME, ManagePropsDlg::SORT_SCHEME},
                           {ManagePropsDlg::COL_SCHEME, ManagePropsDlg::SORT_SCHEME_DOWN},
                           {ManagePropsDlg::COL_FOLDER, ManagePropsDlg::SORT_FOLDER},
                           {ManagePropsDlg::COL_FOLDER, ManagePropsDlg::SORT_FOLDER_DOWN}};
            choice->SelectEnum(ManagePropsDlg::SORT_ICON_DOWN);
            wxCommandEvent chosen(wxEVT_CHOICE, ManagePropsDlg::ID_SORT);
            chosen.SetEventObject(choice);
            choice->ProcessWindowEvent(chosen);
            for (const auto& click : kClicks) {
                wxListEvent event(wxEVT_LIST_COL_CLICK, ManagePropsDlg::ID_LIST);
                event.m_col = click.column;
                event.SetEventObject(dialog.GetList());
                dialog.GetList()->ProcessWindowEvent(event);
                EXPECT_EQ(dialog.GetSort(), click.after) << click.column;
                EXPECT_EQ(choice->GetSelectedEnum(), click.after);
            }
            uitest::Screenshot(&dialog, "DLG_MANAGEFOLDERPROPS");
            if (getenv("PELBO_SCREENSHOT_DIR")) {
                TipDlg tip(&dialog, "DLG_MANAGEFOLDERPROPSTIP", ManagePropsDlg::CMD_SHOW_TIP,
                           ManagePropsDlg::CMD_SHOW_TIP, std::string());
                tip.Show();
                uitest::Screenshot(&tip, "DLG_MANAGEFOLDERPROPSTIP");
                tip.Hide();
            }
            uitest::ClickIn(&dialog, wxID_CANCEL);
        });
        uitest::ClickIn(&schemes, wxID_CANCEL);
    });
    EXPECT_EQ(runs, 1);
    // The last order is kept for the next time.
    EXPECT_EQ(GetParamInt(PRM_View_ManagePropsSort), int(ManagePropsDlg::SORT_FOLDER_DOWN));

    // A stored value out of range opens with the first order.
    for (int stored : {9, -1, 8}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(ManagePropsDlg::SortFromParam(stored), ManagePropsDlg::SORT_FOLDER);
        SetParamInt(PRM_View_ManagePropsSort, stored);
        RunSchemes([&](SchemesDlg& schemes) {
            Manage(schemes, [&](ManagePropsDlg& dialog) {
                EXPECT_EQ(dialog.GetSort(), ManagePropsDlg::SORT_FOLDER);
                EXPECT_EQ(dialog.ListedFolders(), kOrders[0].order);
            });
        });
    }
}

TEST_F(ManagePropsDlgTest, TheTipComesOncePerOpeningAndRemovingOverridesAsksFirst)
{
    const FolderId plain = AddFolder("Plain", kGeneral);
    const FolderId same = AddFolder("Same", kGeneral, false, true);
    const FolderId both = AddFolder("Both", kGeneral, true, true);
    answers["13491"] = ID_RESULT_YES;
    answers["13490"] = ID_RESULT_NO;
    std::vector<int> tips;
    RunSchemes([&](SchemesDlg& schemes) {
        // First opening: an overriding folder, so the tip; the first row selected.
        Manage(schemes, [&](ManagePropsDlg& dialog) {
            tips.push_back(dialog.TipRequests());
            EXPECT_EQ(dialog.SelectedFolders(), (std::vector<FolderId>{both}));
            for (int id : {9029, 9030, 9032, 9033})
                EXPECT_TRUE(dialog.FindWindow(id)->IsEnabled()) << id;
            SelectFolders(dialog, {});
            for (int id : {9029, 9030, 9032, 9033})
                EXPECT_FALSE(dialog.FindWindow(id)->IsEnabled()) << id;

            // Redundant settings go; the differing icon of the other stays.
            SelectFolders(dialog, {same, both});
            uitest::ClickIn(&dialog, ManagePropsDlg::ID_REMOVE_REDUNDANT);
            EXPECT_EQ(Image(dialog, same), -1);
            EXPECT_EQ(Image(dialog, both), 0);
            EXPECT_FALSE(RowOf(dialog.GetRows(), same).props.HasOverrides());
            // Declined: nothing moves.
            uitest::ClickIn(&dialog, ManagePropsDlg::ID_REMOVE_ALL);
            EXPECT_EQ(Image(dialog, both), 0);
            EXPECT_EQ(RowOf(dialog.GetRows(), plain).changed, false);
            EXPECT_EQ(dialog.SelectedFolders().size(), 2u);
            uitest::ClickIn(&dialog, wxID_OK);
        });
        EXPECT_EQ(Count("DLG_MANAGEFOLDERPROPSTIP"), 1);
        EXPECT_EQ(Count("DLG_GENERICTIPINFO"), 1) << "the rows changed";
        EXPECT_TRUE(RowOf(schemes.Rows(), same).changed);
        EXPECT_EQ(schemes.ManagedSelection(), (std::set<FolderId>{same, both}));
        EXPECT_NE(schemes.ManagedFocus(), 0u);

        // Second opening: the selection as it was left; then every own setting goes.
        answers["13490"] = ID_RESULT_YES;
        Manage(schemes, [&](ManagePropsDlg& dialog) {
            tips.push_back(dialog.TipRequests());
            const std::vector<FolderId> selected = dialog.SelectedFolders();
            EXPECT_EQ(std::set<FolderId>(selected.begin(), selected.end()), (std::set<FolderId>{same, both}));
            uitest::ClickIn(&dialog, ManagePropsDlg::ID_SELECT_ALL);
            EXPECT_EQ(dialog.SelectedFolders().size(), 3u);
            uitest::ClickIn(&dialog, ManagePropsDlg::ID_REMOVE_ALL);
            for (FolderId id : {plain, same, both})
                EXPECT_EQ(Image(dialog, id), -1);
            uitest::ClickIn(&dialog, wxID_OK);
        });
        // Third opening: no folder overrides, so no tip.
        Manage(schemes, [&](ManagePropsDlg& dialog) { tips.push_back(dialog.TipRequests()); });
        uitest::ClickIn(&schemes, wxID_OK);
    });
    EXPECT_EQ(tips, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(Count("DLG_MANAGEFOLDERPROPSTIP"), 2);
    EXPECT_EQ(Count("13491"), 1);
    EXPECT_EQ(Count("13490"), 2);
    // Every row was marked changed, so each folder was written, without own values.
    ASSERT_EQ(m_folderProps->stored.size(), 3u);
    for (FolderId id : {plain, same, both})
        EXPECT_FALSE(m_folderProps->records[id].HasOverrides()) << id;
}

TEST_F(ManagePropsDlgTest, AssigningByChoiceOrAsNewFoldersGetThem)
{
    const FolderId general = AddFolder("Notes", kGeneral);
    const FolderId mail = AddFolder("Letters", kEmail); // the E-mail scheme gives the mail icon
    const FolderId binaries = AddFolder("alt.binaries.pictures", kGeneral);
    const FolderId comp = AddFolder("comp.lang.c", kGeneral);
    for (auto [id, group] : {std::pair{binaries, "alt.binaries.pictures"}, std::pair{comp, "comp.lang.c"}})
        m_folderProps->records[id].newsPlan.SetGroupName(true, group);
    ASSERT_EQ(FolderIconPool::Get(FOLDER_ICON_MAIL).number, 3u);
    const std::set<FolderId> all = {general, mail, binaries, comp};

    const struct {
        const char* name;
        bool automatic;
        bool rules;
        std::map<FolderId, SchemeUid> expected;
    } kCases[] = {
        {"chosen", false, true, {{general, kNzb}, {mail, kNzb}, {binaries, kNzb}, {comp, kNzb}}},
        // Newsgroups by the first matching rule, else the default news scheme; the
        // mail folder takes the e-mail default the scheme dialog shows (not the
        // stored one), others the general default it shows.
        {"automatic with rules", true, true, {{general, kNews}, {mail, kBinary}, {binaries, kBinary}, {comp, kNews}}},
        {"automatic without rules", true, false, {{general, kNews}, {mail, kBinary}, {binaries, kNews}, {comp, kNews}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetParamInt(PRM_Schemes_AssignMode, c.automatic ? 0 : 1);
        FolderPropsRows after;
        RunSchemes([&](SchemesDlg& schemes) {
            // The defaults as shown, not yet stored.
            schemes.FindControlOf<SchemeComboBox>(SchemesDlg::ID_DEFAULT_EMAIL)->Select(kBinary);
            schemes.FindControlOf<SchemeComboBox>(SchemesDlg::ID_DEFAULT_GENERAL)->Select(kNews);
            Manage(schemes, [&](ManagePropsDlg& dialog) {
                SelectFolders(dialog, all);
                Script<AssignSchemeDlg>("DLG_ASSIGNSCHEME", [&](AssignSchemeDlg& assign) {
                    // Opened with the stored mode, the first selected row's scheme.
                    EXPECT_EQ(assign.GetCheck(AssignSchemeDlg::ID_AUTOMATIC), !c.automatic);
                    auto* scheme = assign.FindControlOf<SchemeComboBox>(AssignSchemeDlg::ID_SCHEME);
                    EXPECT_EQ(scheme->GetSelectedScheme(), RowOf(dialog.GetRows(), dialog.SelectedFolders()[0]).Scheme());
                    const int mode = c.automatic ? AssignSchemeDlg::ID_AUTOMATIC : AssignSchemeDlg::ID_CHOSEN;
                    assign.SetCheck(mode, true);
                    wxCommandEvent clicked(wxEVT_RADIOBUTTON, mode);
                    clicked.SetEventObject(assign.FindWindow(mode));
                    assign.FindWindow(mode)->ProcessWindowEvent(clicked);
                    EXPECT_EQ(assign.FindWindow(AssignSchemeDlg::ID_SCHEME)->IsEnabled(), !c.automatic);
                    EXPECT_EQ(assign.FindWindow(AssignSchemeDlg::ID_SCHEME_LABEL)->IsEnabled(), !c.automatic);
                    EXPECT_EQ(assign.FindWindow(AssignSchemeDlg::ID_USE_RULES)->IsEnabled(), c.automatic);
                    scheme->Select(kNzb);
                    assign.SetCheck(AssignSchemeDlg::ID_USE_RULES, c.rules);
                    uitest::Screenshot(&assign, "DLG_ASSIGNSCHEME");
                    uitest::ClickIn(&assign, wxID_OK);
                });
                uitest::ClickIn(&dialog, ManagePropsDlg::ID_ASSIGN);
                for (FolderId id : all)
                    EXPECT_EQ(Cell(dialog, id, ManagePropsDlg::COL_SCHEME),
                              schemes.WorkingCopy().GetSchemeName(c.expected.at(id)));
                uitest::ClickIn(&dialog, wxID_OK);
            });
            after = schemes.Rows();
            uitest::ClickIn(&schemes, wxID_CANCEL);
        });
        for (FolderId id : all) {
            EXPECT_EQ(RowOf(after, id).Scheme(), c.expected.at(id)) << Path(id);
            EXPECT_TRUE(RowOf(after, id).changed);
        }
        EXPECT_EQ(GetParamInt(PRM_Schemes_AssignMode), c.automatic ? 1 : 0);
        EXPECT_EQ(GetParamBool(PRM_Schemes_AssignUseNewsName), c.rules);
        EXPECT_EQ(GetParamInt(PRM_Schemes_NewEmail), int(kEmail)) << "the shown default was not stored";
        // Cancel in the scheme dialog: the folders keep their schemes.
        EXPECT_TRUE(m_folderProps->stored.empty());
        EXPECT_EQ(m_folderProps->records[comp].Get32(GP_SCHEME), kGeneral);
    }
}

TEST_F(ManagePropsDlgTest, EditingTwoFoldersWritesExactlyTheirRowsAtTheSchemeDialogsOk)
{
    const FolderId first = AddFolder("First", kGeneral);
    const FolderId second = AddFolder("Second", kEmail);
    const FolderId third = AddFolder("Third", kGeneral);
    const std::string thirdBefore = RecordBytes(m_folderProps->records[third]);
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        opened.clear();
        m_folderProps->stored.clear();
        RunSchemes([&](SchemesDlg& schemes) {
            Manage(schemes, [&](ManagePropsDlg& dialog) {
                SelectFolders(dialog, {first, second});
                Script<GroupPropsDlgBase>("DLG_GROUPPROP", [&](GroupPropsDlgBase& props) {
                    opened.push_back({props.GetMode(), WxToAnsi(props.GetTitle())});
                    // Own purge settings for both: they repeat the schemes' values.
                    props.SelectItem(props.FindItem("12424|10571"));
                    OptionsPanel* page = props.GetCurrentPage();
                    uitest::TickIn(page->GetWindow(), GroupPropPanel::ID_OWN_SETTINGS, true);
                    uitest::ClickIn(&props, wxID_OK);
                });
                uitest::ClickIn(&dialog, ManagePropsDlg::ID_EDIT);
                EXPECT_EQ(Image(dialog, first), 2);
                EXPECT_EQ(Image(dialog, second), 2);
                EXPECT_EQ(Image(dialog, third), -1);
                uitest::ClickIn(&dialog, wxID_OK);
            });
            uitest::ClickIn(&schemes, confirm ? wxID_OK : wxID_CANCEL);
        });
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].first, 1);
        EXPECT_EQ(opened[0].second, Resources::GetString(10418));
        if (!confirm) {
            EXPECT_TRUE(m_folderProps->stored.empty());
            EXPECT_FALSE(m_folderProps->records[first].HasOverrides());
            continue;
        }
        std::set<FolderId> written;
        for (const auto& [id, saved] : m_folderProps->stored)
            written.insert(id);
        EXPECT_EQ(written, (std::set<FolderId>{first, second}));
        for (FolderId id : {first, second}) {
            EXPECT_EQ(m_folderProps->records[id].GetGroupFlag(kPurgeGroup), 0) << id;
            EXPECT_EQ(m_folderProps->records[id].baseScheme, nullptr);
        }
        EXPECT_EQ(m_folderProps->records[second].Get32(GP_SCHEME), kEmail) << "each keeps its scheme";
        EXPECT_EQ(RecordBytes(m_folderProps->records[third]), thirdBefore);
    }
}

TEST_F(ManagePropsDlgTest, OneFolderIsEditedUnderItsPathAndTrashNeverTrains)
{
    const FolderId work = AddFolder("Work", kGeneral);
    const FolderId trash = AddFolder("Deleted", kGeneral);
    m_mgr->SetSpecialFolder(SFR_Trash, trash);
    // Both records claim their own training switch; Trash must not keep it.
    for (FolderId id : {work, trash})
        m_folderProps->records[id].Set16(GP_TRAINING_SWITCH_FLAG, 0);
    const struct {
        FolderId folder;
        bool training;
    } kCases[] = {{work, true}, {trash, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(Path(c.folder));
        bool trainingPage = false;
        int mode = -1;
        std::string title;
        FolderPropsRows after;
        RunSchemes([&](SchemesDlg& schemes) {
            Manage(schemes, [&](ManagePropsDlg& dialog) {
                SelectFolders(dialog, {c.folder});
                Script<GroupPropsDlgBase>("DLG_GROUPPROP", [&](GroupPropsDlgBase& props) {
                    mode = props.GetMode();
                    title = WxToAnsi(props.GetTitle());
                    trainingPage =
                        dynamic_cast<TrainingPanel*>(props.FindPageByPath(props.GetRoot(), "12458|13318")) != nullptr;
                    uitest::ClickIn(&props, wxID_OK);
                });
                // Activating the row edits it, as the button does.
                wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, ManagePropsDlg::ID_LIST);
                activated.m_itemIndex = ItemOf(dialog, c.folder);
                activated.SetEventObject(dialog.GetList());
                dialog.GetList()->ProcessWindowEvent(activated);
                uitest::ClickIn(&dialog, wxID_OK);
            });
            after = schemes.Rows();
            uitest::ClickIn(&schemes, wxID_CANCEL);
        });
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(title, FormatMsg(11936, Path(c.folder).c_str()));
        EXPECT_EQ(trainingPage, c.training);
        EXPECT_TRUE(RowOf(after, c.folder).changed);
        EXPECT_EQ(RowOf(after, c.folder).props.Get16(GP_TRAINING_SWITCH_FLAG), c.training ? 0 : 1);
    }
}

} // namespace
} // namespace managepropstest
} // namespace browsertest
