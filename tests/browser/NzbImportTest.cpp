// NZB files in and out of folders: where an import puts each entry (the folders of its
// newsgroups, a new folder, the default folder, a target), what the options decide,
// a second file that joins the open options dialog, and the export with its append,
// cancel, failure and clipboard.
#include "tests/browser/DeskFixture.h"

#include "articles/ArticleList.h"
#include "articles/ArticleListAccess.h"
#include "articles/FolderEntryPoints.h"
#include "base/ModalHook.h"
#include "browser/FolderTree.h"
#include "browser/list/MessageListServices.h"
#include "browser/nzb/NzbDialogs.h"
#include "browser/nzb/NzbExport.h"
#include "browser/nzb/NzbMgr.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "store/SchemeMgr.h"
#include "base/Format.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgressDlg.h"
#include "ui/Resources.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/resources/XmlHandlers.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <filesystem>
#include <functional>
#include <map>

namespace browsertest {
namespace {

constexpr int kOptionsHelp = 20949;
constexpr int kAppendHelp = 20959;

std::string Entry(const std::string& subject, const std::vector<std::string>& groups,
                  const std::vector<std::string>& ids)
{
    std::string text = "<file poster=\"Poster &lt;p@x&gt;\" date=\"1700000000\" subject=\"" + subject + "\"><groups>";
    for (const std::string& group : groups)
        text += "<group>" + group + "</group>";
    text += "</groups><segments>";
    for (size_t i = 0; i < ids.size(); ++i)
        text += "<segment bytes=\"1000\" number=\"" + std::to_string(i + 1) + "\">" + ids[i] + "</segment>";
    return text + "</segments></file>\n";
}

std::string NzbText(const std::vector<std::string>& entries)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n";
    for (const std::string& entry : entries)
        text += entry;
    return text + "</nzb>\n";
}

// Runs a callback every few milliseconds while a modal loop runs.
class Ticker : public wxTimer {
public:
    explicit Ticker(std::function<void()> tick) : m_tick(std::move(tick)) { Start(20); }
    void Notify() override { m_tick(); }

private:
    std::function<void()> m_tick;
};

// The [NZB] settings and the folders of import and export put back afterwards.
const ParamId kSavedInts[] = {PRM_NZB_UseNewsgroup,      PRM_NZB_CreateFolder,      PRM_NZB_DefaultFolderUid,
                              PRM_NZB_PromptForOptions,  PRM_NZB_OverrideProperties, PRM_NZB_RetrieveMode,
                              PRM_NZB_FilterByExtension, PRM_NZB_ExportAppend,       PRM_NZB_ExportCopyToClipboard};
const ParamId kSavedTexts[] = {PRM_NZB_Extensions, PRM_NZB_ExtensionRegex, PRM_NZB_ParExtensions,
                               PRM_Directories_ImportNZB, PRM_Directories_ExportNZB, PRM_View_ImportNzbFilesPosition};

class NzbImportTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        // New folders get their files and properties as in the program.
        InstallArticleLists();
        for (ParamId id : kSavedInts)
            m_ints.emplace_back(id, GetParamInt(id));
        for (ParamId id : kSavedTexts)
            m_texts.emplace_back(id, GetParamString(id));
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        g_schemeMgr.Destroy();
        Load("", DeskXml(1, "All", 1, {}));
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) { return Answer(request); });
        m_previousFiles = SetFileDialogHook([this](const FileDialogRun& run) { return fileAnswer(run); });
        inbox = MakeFolder("Inbox");
        GetFolderMgr()->SetSpecialFolder(SFR_Inbox, inbox);
        imports = MakeFolder("Imports");
        SetParamInt(PRM_NZB_DefaultFolderUid, int32_t(imports));
        SetParamBool(PRM_NZB_PromptForOptions, false);
        SetParamBool(PRM_NZB_UseNewsgroup, true);
        SetParamBool(PRM_NZB_CreateFolder, false);
        SetParamBool(PRM_NZB_OverrideProperties, false);
        dir = testsupport::MakeTempDir("nzb-import");
    }
    void TearDown() override
    {
        SetFileDialogHook(m_previousFiles);
        SetMessageBoxHook(m_previousHook);
        g_schemeMgr.Destroy();
        DeskTest::TearDown();
        UninstallArticleLists();
        for (auto& [id, value] : m_ints)
            SetParamInt(id, value);
        for (auto& [id, text] : m_texts)
            SetParamString(id, text);
        std::filesystem::remove_all(dir);
    }

    FolderId MakeFolder(const std::string& name)
    {
        GroupPropsBase record(true);
        record.folderName = name;
        std::set<uint32_t> desks;
        int row = -1;
        return GetDeskMgr()->CreateFolder(record, 60, false, desks, 0, row, 0);
    }
    std::string WriteNzb(const std::string& name, const std::vector<std::string>& entries)
    {
        const std::string path = dir + "/" + name;
        testsupport::WriteFileText(path, NzbText(entries));
        return path;
    }
    // Queued as the commands queue it, and run as the program's idle time runs it (the
    // test application has no idle work of its own).
    void Import(const std::vector<std::string>& paths, FolderId target)
    {
        QueueNzbImport(paths, target);
        EXPECT_EQ(NzbMgrX::Get().QueuedRequests(), 1u);
        NzbMgrX::Get().OnIdle();
        EXPECT_EQ(NzbMgrX::Get().QueuedRequests(), 0u);
        EXPECT_FALSE(NzbMgrX::Get().IsBusy());
    }
    // The subjects of a folder's rows, in row order.
    static std::vector<std::string> Subjects(FolderId folder)
    {
        ArticleListView view(ArticleList::MakeKey(folder), true, false);
        std::vector<std::string> subjects;
        ArticleList& list = *view.GetArticleList();
        for (int32_t row = 0; row < list.GetRowCount(); ++row)
            subjects.push_back(list.GetRow(row, true).header->GetSubject());
        std::sort(subjects.begin(), subjects.end());
        return subjects;
    }
    static void SetFolderNzb(FolderId folder, int mode, bool filter)
    {
        GroupPropsBase props = GetFolderProps(ArticleList::MakeKey(folder), false);
        props.Set16(680, 0);  // the folder's own NZB settings
        props.Set16(682, uint16_t(mode));
        props.Set16(684, filter ? 1 : 0);
        SetFolderProps(ArticleList::MakeKey(folder), props);
    }

    int Answer(const MessageBoxRequest& request)
    {
        asked.push_back(request.MessageId());
        if (onBox)
            return onBox(request);
        return request.IsModalRun() ? int(ID_RESULT_OK) : int(ID_RESULT_YES);
    }
    bool WasAsked(long id) const { return std::find(asked.begin(), asked.end(), id) != asked.end(); }

    std::string dir;
    FolderId inbox = 0, imports = 0;
    std::vector<long> asked;
    std::function<int(const MessageBoxRequest&)> onBox;
    std::function<FileDialogAnswer(const FileDialogRun&)> fileAnswer = [](const FileDialogRun&) {
        return FileDialogAnswer{};
    };

private:
    std::vector<std::pair<ParamId, int32_t>> m_ints;
    std::vector<std::pair<ParamId, std::string>> m_texts;
    MessageBoxHook m_previousHook;
    FileDialogHook m_previousFiles;
};

// The groups decide where each entry goes; without a folder for any of its groups an
// entry goes to the default folder, or with create folder on into a new folder of its
// first group; a target folder takes every entry whatever its groups.
TEST_F(NzbImportTest, TheGroupsChooseTheFoldersAndATargetIgnoresThem)
{
    const FolderId group = MakeFolder("alt.a");
    const FolderId target = MakeFolder("Target");
    const std::string path = WriteNzb("four.nzb", {Entry("one.bin", {"alt.a"}, {"1@x"}),
                                                   Entry("two.bin", {"alt.none", "alt.a"}, {"2@x"}),
                                                   Entry("three.bin", {"alt.none"}, {"3@x"}),
                                                   Entry("four.bin", {}, {"4@x"})});
    Import({path}, 0);
    EXPECT_EQ(Subjects(group), (std::vector<std::string>{"one.bin", "two.bin"}));
    EXPECT_EQ(Subjects(imports), (std::vector<std::string>{"four.bin", "three.bin"}));

    SetParamBool(PRM_NZB_CreateFolder, true);
    Import({path}, 0);
    const FolderId made = GetFolderMgr()->FolderByName("alt.none");
    ASSERT_NE(made, 0u);
    EXPECT_EQ(Subjects(made), (std::vector<std::string>{"three.bin"}));
    EXPECT_EQ(GetFolderMgr()->GetNewsgroup(made), "alt.none");
    EXPECT_EQ(Subjects(group).size(), 4u);
    EXPECT_EQ(Subjects(imports).size(), 3u);

    Import({path}, target);
    EXPECT_EQ(Subjects(target), (std::vector<std::string>{"four.bin", "one.bin", "three.bin", "two.bin"}));
    EXPECT_EQ(Subjects(group).size(), 4u);
    EXPECT_EQ(Subjects(made).size(), 1u);
    EXPECT_TRUE(asked.empty());
}

// A missing group's folder is named by the desks' unique names.
TEST_F(NzbImportTest, AMissingGroupsFolderGetsAUniqueName)
{
    NzbFolderMap first;
    NzbFolderInfo* g = first.Lookup("g", false);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->folder, 0u);
    EXPECT_EQ(first.Lookup("G", true), g);  // the map ignores case
    MakeFolder("g");                        // made while the import ran
    first.CreateMissingFolders();
    EXPECT_EQ(GetFolderMgr()->GetFolderName(g->folder), "g [2]");

    NzbFolderMap second;
    NzbFolderInfo* k = second.Lookup("k", false);
    MakeFolder("k");
    MakeFolder("k [2]");
    second.CreateMissingFolders();
    EXPECT_EQ(GetFolderMgr()->GetFolderName(k->folder), "k [3]");
    EXPECT_EQ(second.CollectTargetFolders(imports), std::vector<FolderId>{k->folder});
    EXPECT_EQ(NzbFolderMap().CollectTargetFolders(imports), std::vector<FolderId>{});
}

// A second file opened while the options dialog of an import is open joins its list
// (a file given again is read once); OK adds the entries of both.
TEST_F(NzbImportTest, ASecondFileOpenedWhileTheOptionsAreOpenJoinsTheirList)
{
    SetParamBool(PRM_NZB_PromptForOptions, true);
    SetParamBool(PRM_NZB_UseNewsgroup, false);
    const std::string first = WriteNzb("first.nzb", {Entry("movie.part1.rar (1/2)", {"alt.x"}, {"m1@x", "m2@x"}),
                                                     Entry("movie.vol00+01.par2 (1/1)", {"alt.x"}, {"p@x"})});
    const std::string second = WriteNzb("second.nzb", {Entry("extra.bin (1/1)", {"alt.x"}, {"e@x"})});
    std::vector<int> rowsSeen;
    std::string sizeLine;
    onBox = [&](const MessageBoxRequest& request) {
        if (request.MessageId() != kOptionsHelp)
            return int(ID_RESULT_OK);
        auto* dialog = NzbMgrX::Get().GetOptionsDialog();
        EXPECT_NE(dialog, nullptr);
        int ticks = 0;
        bool done = false;
        Ticker ticker([&] {
            if (done)
                return;
            ++ticks;
            if (ticks == 1) {
                rowsSeen.push_back(dialog->GetRowCount());
                QueueNzbImport({second, first}, 0);
                EXPECT_TRUE(NzbMgrX::Get().IsBusy());
                EXPECT_TRUE(NzbMgrX::Get().IsDialogOpen());
                // The program's idle time, while the dialog runs its loop.
                NzbMgrX::Get().OnIdle();
            } else {
                done = true;
                rowsSeen.push_back(dialog->GetRowCount());
                sizeLine = dialog->GetControlText(NzbOptionsDlg::ID_SIZE_LINE);
                uitest::Screenshot(dialog, "DLG_IMPORTNZBFILEOPTIONS");
                uitest::ClickIn(dialog, wxID_OK);
            }
        });
        return request.runDialog();
    };
    Import({first}, 0);
    EXPECT_EQ(rowsSeen, (std::vector<int>{2, 3}));
    // 4000 bytes in all, the PAR file's 1000 among them.
    EXPECT_NE(sizeLine.find(FormatByteSize(4000, true, 0)), std::string::npos) << sizeLine;
    EXPECT_NE(sizeLine.find(FormatByteSize(1000, true, 0)), std::string::npos) << sizeLine;
    EXPECT_EQ(Subjects(imports), (std::vector<std::string>{"extra.bin (1/1)", "movie.part1.rar (*/2)",
                                                           "movie.vol00+01.par2 (1/1)"}));
    // The dialog stored its choices.
    EXPECT_FALSE(GetParamBool(PRM_NZB_UseNewsgroup));
    EXPECT_TRUE(GetParamBool(PRM_NZB_PromptForOptions));
}

// The options dialog decides over the folders' own settings only when it is shown;
// a default folder that does not exist is the Inbox, which the dialog's tip says.
TEST_F(NzbImportTest, TheOverrideHoldsOnlyWhenPrompted)
{
    SetParamBool(PRM_NZB_UseNewsgroup, false);
    SetParamBool(PRM_NZB_OverrideProperties, true);
    SetParamInt(PRM_NZB_RetrieveMode, NZB_MARK);
    SetParamBool(PRM_NZB_FilterByExtension, true);
    SetParamString(PRM_NZB_Extensions, "par2");
    const std::string path =
        WriteNzb("marks.nzb", {Entry("a.bin (1/1)", {}, {"a@x"}), Entry("a.vol0+1.par2 (1/1)", {}, {"b@x"})});
    auto marked = [](FolderId folder) {
        ArticleListView view(ArticleList::MakeKey(folder), true, false);
        std::map<std::string, bool> out;
        ArticleList& list = *view.GetArticleList();
        for (int32_t row = 0; row < list.GetRowCount(); ++row) {
            ArticleRow value = list.GetRow(row, true);
            out[value.header->GetSubject()] = value.GetBodyState() == ARS_Marked;
        }
        return out;
    };
    // Not prompted: the folder's own mode (0) holds.
    Import({path}, 0);
    EXPECT_EQ(marked(imports), (std::map<std::string, bool>{{"a.bin (1/1)", false}, {"a.vol0+1.par2 (1/1)", false}}));

    // Prompted, with a default folder that is gone: the Inbox, its tip, and the
    // override's mode for what its patterns leave in.
    SetParamBool(PRM_NZB_PromptForOptions, true);
    SetParamInt(PRM_NZB_DefaultFolderUid, 0x7777);
    std::vector<int> images;
    std::vector<std::string> targets;
    onBox = [&](const MessageBoxRequest& request) {
        if (request.MessageId() != kOptionsHelp)
            return int(ID_RESULT_OK);
        auto* dialog = NzbMgrX::Get().GetOptionsDialog();
        bool done = false;
        Ticker ticker([&] {
            if (done || !WasAsked(NzbOptionsDlg::ID_INBOX_TIP))
                return;
            done = true;
            for (int row = 0; row < dialog->GetRowCount(); ++row) {
                images.push_back(dialog->GetRowImage(row));
                targets.push_back(dialog->GetRowTarget(row));
            }
            uitest::ClickIn(dialog, wxID_OK);
        });
        return request.runDialog();
    };
    Import({path}, 0);
    EXPECT_TRUE(WasAsked(NzbOptionsDlg::ID_INBOX_TIP));
    EXPECT_EQ(images, (std::vector<int>{NZB_MARK - 1, -1}));
    EXPECT_EQ(targets, (std::vector<std::string>{"Inbox", "Inbox"}));
    EXPECT_EQ(marked(inbox), (std::map<std::string, bool>{{"a.bin (1/1)", true}, {"a.vol0+1.par2 (1/1)", false}}));
    EXPECT_EQ(GetParamInt(PRM_NZB_DefaultFolderUid), int32_t(inbox));
}

// Files that hold nothing say so; Cancel at a file's question ends the whole import.
TEST_F(NzbImportTest, NothingToImportAndCancel)
{
    const std::string empty = WriteNzb("empty.nzb", {Entry("no segments", {}, {})});
    Import({empty}, 0);
    EXPECT_TRUE(WasAsked(13689));

    const std::string good = WriteNzb("good.nzb", {Entry("kept.bin", {}, {"k@x"})});
    const std::string other = WriteNzb("other.nzb", {Entry("other.bin", {}, {"o@x"})});
    const std::string odd = dir + "/odd.nzb";
    testsupport::WriteFileText(odd, "not an nzb file\n");
    onBox = [](const MessageBoxRequest& request) {
        return request.MessageId() == 13736 ? int(ID_RESULT_CANCEL) : int(ID_RESULT_OK);
    };
    // The first file was read; Cancel at the second ends everything.
    Import({good, odd, good, other}, 0);
    EXPECT_TRUE(WasAsked(13736));
    EXPECT_TRUE(Subjects(imports).empty());
}

// ---- the export ----------------------------------------------------------------------

class NzbExportTest : public NzbImportTest {
protected:
    void SetUp() override
    {
        NzbImportTest::SetUp();
        m_view = std::make_unique<ArticleListView>(ArticleList::MakeKey(imports), true, false);
        const std::vector<NzbSegment> one{{1, 1000, "<new@x>"}};
        List().AddNzbMessage("new.bin (1/1)", "Poster <p@x>", 1700000000, 1000, 1, one, false);
        target = dir + "/out.nzb";
        SetParamBool(PRM_NZB_ExportCopyToClipboard, false);
        fileAnswer = [this](const FileDialogRun& run) {
            FileDialogAnswer answer;
            answer.result = wxID_OK;
            answer.path = target;
            if (run.extraPanel)
                run.extraPanel->SetCheck(ExportNzbDlg::ID_CLIPBOARD, clipboard);
            ++fileRuns;
            return answer;
        };
        onBox = [this](const MessageBoxRequest& request) {
            if (request.MessageId() == kAppendHelp) {
                auto* query = dynamic_cast<ExportNzbAppendQueryDlg*>(request.parent);
                EXPECT_NE(query, nullptr);
                if (!query)
                    return int(ID_RESULT_CANCEL);
                query->TransferDataToWindow();
                appendText = query->GetControlText(ExportNzbAppendQueryDlg::ID_TEXT);
                FRadioBox* choice = FRadioBox::Find(query, ExportNzbAppendQueryDlg::ID_CHOICE);
                choice->SetSelection(append ? 0 : 1);
                query->TransferDataFromWindow();
                return appendAnswer;
            }
            return int(ID_RESULT_OK);
        };
    }
    void TearDown() override
    {
        m_view.reset();
        NzbImportTest::TearDown();
    }
    ArticleList& List() { return *m_view->GetArticleList(); }
    void Export() { ExportNzb(List(), BitSet(0, true), nullptr); }

    std::string target;
    bool clipboard = false;
    bool append = true;
    int appendAnswer = ID_RESULT_OK;
    int fileRuns = 0;
    std::string appendText;
    std::unique_ptr<ArticleListView> m_view;
};

const char* const kNewElement = "\t<file subject=\"new.bin (1/1)\" poster=\"Poster &lt;p@x&gt;\" date=\"1700000000\">\r\n"
                                "\t\t<groups>\r\n\t\t</groups>\r\n\t\t<segments>\r\n"
                                "\t\t\t<segment bytes=\"912\" number=\"1\">new@x</segment>\r\n"
                                "\t\t</segments>\r\n\t</file>\r\n";
const char* const kHeadLines = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                               "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 0.9//EN\" "
                               "\"http://www.newzbin.com/DTD/nzb/nzb-0.9.dtd\">\r\n"
                               "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\r\n";

// A new file; then an append keeps the old elements first, rewritten in the
// program's layout without what it does not know; xmllint takes the result.
TEST_F(NzbExportTest, AnAppendKeepsTheOldElementsFirst)
{
    Export();
    EXPECT_EQ(testsupport::ReadFileText(target), std::string(kHeadLines) + kNewElement + "</nzb>\r\n");
    EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));

    testsupport::WriteFileText(target, "<?xml version=\"1.0\"?>\n<nzb><head><meta type=\"x\">y</meta></head>"
                                       "<file date=\"5\" poster=\"old\" subject=\"old.bin\" extra=\"1\">"
                                       "<groups><group>alt.old</group></groups><segments>"
                                       "<segment number=\"1\" bytes=\"7\">old@x</segment></segments></file></nzb>\n");
    Export();
    EXPECT_TRUE(WasAsked(kAppendHelp));
    EXPECT_NE(appendText.find("out.nzb"), std::string::npos) << appendText;
    EXPECT_EQ(testsupport::ReadFileText(target),
              std::string(kHeadLines) +
                  "\t<file subject=\"old.bin\" poster=\"old\" date=\"5\">\r\n"
                  "\t\t<groups>\r\n\t\t\t<group>alt.old</group>\r\n\t\t</groups>\r\n"
                  "\t\t<segments>\r\n\t\t\t<segment bytes=\"7\" number=\"1\">old@x</segment>\r\n\t\t</segments>\r\n"
                  "\t</file>\r\n" +
                  kNewElement + "</nzb>\r\n");
    const testsupport::ProgramResult lint = testsupport::RunProgram({"xmllint", "--noout", "--nonet", target});
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_TRUE(GetParamBool(PRM_NZB_ExportAppend));

    // Replace.
    append = false;
    Export();
    EXPECT_EQ(testsupport::ReadFileText(target), std::string(kHeadLines) + kNewElement + "</nzb>\r\n");
    EXPECT_FALSE(GetParamBool(PRM_NZB_ExportAppend));
}

// Cancel in the append question, the progress window's Cancel and a failed write all
// leave the old file byte for byte as it was.
TEST_F(NzbExportTest, ACancelOrAFailureLeavesTheOldFile)
{
    const std::string old = "<nzb><file date=\"5\" poster=\"old\" subject=\"old.bin\"><segments>"
                            "<segment number=\"1\" bytes=\"7\">old@x</segment></segments></file></nzb>\n";
    testsupport::WriteFileText(target, old);
    // The question's Cancel goes back to the file dialog, whose Cancel ends.
    appendAnswer = ID_RESULT_CANCEL;
    fileAnswer = [this, inner = fileAnswer](const FileDialogRun& run) {
        FileDialogAnswer answer = inner(run);
        if (fileRuns > 1)
            answer.result = wxID_CANCEL;
        return answer;
    };
    Export();
    EXPECT_EQ(fileRuns, 2);
    EXPECT_EQ(testsupport::ReadFileText(target), old);

    // Cancel in the progress window of a longer export.
    appendAnswer = ID_RESULT_OK;
    fileRuns = -100;
    BitSet rows;
    for (int i = 0; i < 30; ++i) {
        const std::vector<NzbSegment> one{{1, 1000, "<m@x>"}};
        List().AddNzbMessage("more.bin (1/1)", "p", 1, 1000, 1, one, false);
    }
    for (int i = 0; i < List().GetRowCount(); ++i)
        rows.Set(i);
    bool clicked = false;
    // Each row's progress lets events run: the ticker gets its turn.
    wxTheApp->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* progress = dynamic_cast<ProgressDlg*>(window); progress && !clicked) {
                progress->SendCancel();
                clicked = true;
            }
    });
    ExportNzb(List(), rows, nullptr);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(testsupport::ReadFileText(target), old);
    EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));

    // A write that fails: the disk takes no more than a few bytes of a file.
    {
        testsupport::ScopedFileSizeLimit limit(64);
        asked.clear();
        Export();
    }
    EXPECT_TRUE(WasAsked(11119));
    EXPECT_EQ(testsupport::ReadFileText(target), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// NZB files a user may meet, imported and appended to: every entry that can be read
// is kept, what is left out is said, and an append that would lose anything of the
// old file refuses, saying why, and leaves it byte for byte; a file of the user's
// beside it is never touched.
TEST_F(NzbExportTest, DamagedAndHostileFilesKeepEveryReadableEntry)
{
    const std::string good = Entry("good.bin (1/1)", {"alt.test"}, {"good@x"});
    const std::string after = Entry("after.bin (1/1)", {"alt.test"}, {"after@x"});
    const std::string id248(246, 'i');  // with "@x" and the brackets: 250 octets
    const std::string id249(247, 'i');
    std::string many = "<file poster=\"p\" date=\"1700000000\" subject=\"many.bin (1/100000)\"><segments>";
    for (int i = 1; i <= 100000; ++i)
        many += "<segment bytes=\"10\" number=\"" + std::to_string(i) + "\">s" + std::to_string(i) + "@x</segment>";
    many += "</segments></file>\n";
    const std::string badDate = Entry("bad.bin (1/1)", {}, {"bad@x"});
    std::string datd = badDate;
    datd.replace(datd.find("date="), 5, "datd=");
    std::string bytse = Entry("bytes.bin (1/1)", {}, {"bytes@x"});
    bytse.replace(bytse.find("bytes="), 6, "bytse=");

    const struct {
        const char* what;
        std::string text;
        int answer;                       // to the question about a file that is not well-formed
        std::vector<std::string> kept;    // the subjects an import keeps
        long said;                        // what the import says (0: nothing)
        std::string saidText;             // a part of what it says
        long appendSaid;                  // why an append refuses (0: it appends)
    } cases[] = {
        {"a well-formed file", NzbText({good, after}), ID_RESULT_YES, {"after.bin (1/1)", "good.bin (1/1)"}, 0, "", 0},
        {"a file element whose date attribute is damaged", NzbText({good, datd, after}), ID_RESULT_YES,
         {"after.bin (1/1)", "good.bin (1/1)"}, 13695, "file element without a subject, poster or date: 1", 13702},
        {"a segment whose bytes attribute is damaged", NzbText({good, bytse}), ID_RESULT_YES, {"good.bin (1/1)"}, 13695,
         "segment without its size, number or Message-ID: 1", 13702},
        {"Message-IDs of 250 and 251 octets",
         NzbText({Entry("long.bin (1/2)", {}, {id248 + "@x", id249 + "@x"}), good}), ID_RESULT_YES,
         {"good.bin (1/1)", "long.bin (1/2)"}, 13695, "Message-ID longer than 250 bytes: 1", 13702},
        {"100,000 segments: the first 8,000 kept", NzbText({many}), ID_RESULT_YES, {"many.bin (1/100000)"}, 13695,
         "segment numbered outside 1 to 8000: 92000", 13702},
        {"a NUL character reference, kept when the user agrees",
         NzbText({good, Entry("nul&#0;.bin (1/1)", {}, {"nul@x"}), after}), ID_RESULT_YES,
         {"after.bin (1/1)", "good.bin (1/1)", "nul.bin (1/1)"}, 13693, "line 4", 13694},
        {"an ESC byte, the file skipped when the user says No",
         NzbText({good, Entry("esc\x1B.bin (1/1)", {}, {"esc@x"}), after}), ID_RESULT_NO, {}, 13693, "line 4, column",
         13694},
        {"an entity the file never declares",
         NzbText({good, Entry("a&nbsp;b.bin (1/1)", {}, {"nbsp@x"}), after}), ID_RESULT_YES,
         {"ab.bin (1/1)", "after.bin (1/1)", "good.bin (1/1)"}, 13693, "line 4", 13694},
        {"internal entities are not expanded", "<?xml version=\"1.0\"?>\n<!DOCTYPE nzb [<!ENTITY e \"x\">]>\n" +
                                                 NzbText({good}).substr(NzbText({}).find('\n') + 1),
         ID_RESULT_YES, {"good.bin (1/1)"}, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/case.nzb";
        testsupport::WriteFileText(path, c.text);
        // The import, into a folder of its own.
        std::string text;
        onBox = [&](const MessageBoxRequest& request) {
            if (request.MessageId() == c.said)
                text = request.text;
            return request.MessageId() == 13693 ? c.answer : int(ID_RESULT_OK);
        };
        asked.clear();
        const FolderId folder = MakeFolder("Import " + std::to_string(&c - cases));
        Import({path}, folder);
        EXPECT_EQ(Subjects(folder), c.kept);
        if (c.said) {
            EXPECT_TRUE(WasAsked(c.said)) << ::testing::PrintToString(asked);
            EXPECT_NE(text.find(c.saidText), std::string::npos) << text;
        }
        EXPECT_EQ(WasAsked(13689), c.kept.empty() && c.answer == ID_RESULT_YES);
        if (!c.said) {
            EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
        }

        // The append to it, with a file of the user's named as temporaries once were.
        target = path;
        testsupport::WriteFileText(target + ".tmp", "the user's own");
        onBox = [this](const MessageBoxRequest& request) {
            if (request.MessageId() == kAppendHelp) {
                auto* query = dynamic_cast<ExportNzbAppendQueryDlg*>(request.parent);
                FRadioBox::Find(query, ExportNzbAppendQueryDlg::ID_CHOICE)->SetSelection(0);
                query->TransferDataFromWindow();
            }
            return int(ID_RESULT_OK);
        };
        asked.clear();
        Export();
        EXPECT_EQ(testsupport::ReadFileText(target + ".tmp"), "the user's own");
        if (c.appendSaid) {
            EXPECT_TRUE(WasAsked(c.appendSaid)) << ::testing::PrintToString(asked);
            EXPECT_EQ(testsupport::ReadFileText(target), c.text);
        } else {
            const std::string appended = testsupport::ReadFileText(target);
            EXPECT_NE(appended.find("subject=\"good.bin (1/1)\""), std::string::npos) << appended;
            EXPECT_NE(appended.find(kNewElement), std::string::npos) << appended;
        }
        EXPECT_FALSE(WasAsked(13692));
        // Nothing but the file and the user's: no temporary left.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
        std::filesystem::remove(target + ".tmp");
    }
}

// The clipboard option puts the file itself on the clipboard, as a file list.
TEST_F(NzbExportTest, TheClipboardOptionPutsTheFile)
{
    clipboard = true;
    append = false;
    Export();
    EXPECT_TRUE(GetParamBool(PRM_NZB_ExportCopyToClipboard));
    const uitest::ClipboardRead read = uitest::ReadClipboard("text/uri-list");
    ASSERT_TRUE(read.ok) << "xclip (Debian package xclip)";
    EXPECT_NE(read.bytes.find("file://" + target), std::string::npos) << read.bytes;
}

TEST(NzbExportName, FromTheFirstSubject)
{
    const struct {
        const char* subject;
        const char* name;
    } cases[] = {
        {"[01/10] - \"movie.part01.rar\" yEnc (*/50)", "movie.part01.rar.nzb"},
        {"Holiday pictures", "Holiday pictures.nzb"},
        {"a/b: c?", "a_b_ c_.nzb"},
        {"", "_.nzb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposedNzbFileName(c.subject), c.name) << c.subject;
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// The layouts and texts of the NZB windows: the controls their code uses, every text
// it formats taking exactly the arguments it is given; the small windows are shot for
// a look (PELBO_SCREENSHOT_DIR).
TEST(NzbLayouts, ControlsTextsAndScreenshots)
{
    Resources::Install();
    Resources::InitFrom({testsupport::BuildDir()}, "");
    const struct {
        uint32_t id;
        const char* conversions;
    } strings[] = {{13685, ""},  {13686, ""},     {13687, "s"},    {13689, ""},   {13690, ""},    {13691, "d"},
                   {13692, "s"}, {13693, "ssdd"}, {13694, "ssdd"}, {13695, "ss"}, {13696, ""},    {13697, ""},
                   {13698, ""},  {13699, ""},     {13700, ""},     {13701, ""},   {13702, "ssd"}, {13704, ""},
                   {13711, "s"}, {13720, ""},     {13736, "s"},    {13739, ""},   {11119, "ss"},  {11286, "s"}};
    for (const auto& s : strings) {
        const std::string text = Resources::GetString(s.id);
        EXPECT_FALSE(text.empty()) << s.id;
        EXPECT_EQ(FormatConversions(text), s.conversions) << s.id << ": " << text;
    }
    const struct {
        const char* layout;
        std::vector<int> controls;
        std::vector<std::pair<int, const char*>> texts;  // string resources (or control texts) and their conversions
    } layouts[] = {
        {"DLG_IMPORTINGMESSAGES", {7790, 7791, 7001, wxID_CANCEL}, {{7794, "dd"}, {7795, ""}, {7796, "dd"}, {7797, "dd"}}},
        {"DLG_EXPORTNZBAPPENDQUERY", {9138, 9139, wxID_OK, wxID_CANCEL, wxID_HELP}, {}},
        {"DLG_IMPORTNZBFILEOPTIONS",
         {9142, 9143, 9144, 9145, 9146, 9147, 9148, 9149, 9150, 9151, 9153, 9158, 9159, 9160, 9161, wxID_OK, wxID_CANCEL},
         {{9142, "ss"}, {9143, "d"}, {9162, ""}, {9163, ""}, {9164, ""}}},
    };
    for (const auto& layout : layouts) {
        FDialog dialog(nullptr, layout.layout, 0);
        for (int id : layout.controls)
            EXPECT_TRUE(dialog.HasControl(id)) << layout.layout << " " << id;
        for (const auto& [id, conversions] : layout.texts)
            EXPECT_EQ(FormatConversions(dialog.GetStringResource(id)), conversions) << layout.layout << " " << id;
    }
    for (const char* panel : {"DLG_IMPORTNZBFILESWIN95", "DLG_EXPORTNZBFILEWIN95"}) {
        wxFrame frame(nullptr, wxID_ANY, "panel");
        FPanel extra(&frame, panel, 0);
        EXPECT_TRUE(extra.HasControl(std::string(panel) == "DLG_EXPORTNZBFILEWIN95" ? 9137 : 9136)) << panel;
    }

    // The append question as the export shows it, and the progress of an import.
    ExportNzbAppendQueryDlg query(nullptr, "/home/user/Downloads/movie.part01.rar.nzb");
    EXPECT_EQ(query.GetControlText(ExportNzbAppendQueryDlg::ID_TEXT).find('%'), std::string::npos);
    query.CallAfter([&query] {
        uitest::Screenshot(&query, "DLG_EXPORTNZBAPPENDQUERY");
        query.EndModal(wxID_CANCEL);
    });
    MessageBoxHook previous = SetMessageBoxHook([](const MessageBoxRequest& request) { return request.runDialog(); });
    EXPECT_EQ(query.RunModal(), wxID_CANCEL);
    SetMessageBoxHook(previous);

    ProgressDlg dialog(nullptr, "DLG_IMPORTINGMESSAGES", 20240, 13691, true, std::string());
    NzbProgress progress(&dialog);
    progress.SetRange(10);
    progress.Show();
    progress.SetLines(FormatLayoutCounts(progress.LayoutString(7794), "%d %d", 2, 3),
                      "/home/user/Downloads/movie.part01.rar.nzb");
    progress.SetPosition(4);
    uitest::Pump(50);
    uitest::Screenshot(&dialog, "DLG_IMPORTINGMESSAGES");
    EXPECT_EQ(dialog.GetControlText(kNzbProgressLine1), "Reading file 2 of 3:");
    dialog.Hide();
}

} // namespace
} // namespace browsertest
