/*
 * Starts and shuts down the zone module over temporary data folders and checks what a start reads,
 * converts, copies and registers, and what a shut-down saves. The module's state is one
 * ZonePelboStatics shared by the whole process, so the tests start it several times in a row to
 * see what carries over and what must not. Parameters a start should see are set before
 * InitZoneModule; later changes go through CommitParams. ScriptedBoxes stands in for message
 * boxes, and an unexpected question fails the test. The address-book tests add recording windows
 * to follow the module's dealings with an open window until it closes.
 */
#include "routing/ZoneModule.h"

#include "articles/folder/Refilter.h"
#include "base/Format.h"
#include "base/HeaderFieldList.h"
#include "settings/AddressBookServices.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/RoutingServices.h"
#include "shell/app/AppSteps.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <ctime>
#include <dirent.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

// True for a file or a folder; any failure of stat, not just a missing path, reads as false.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The names in the folder that begin with the prefix.
std::vector<std::string> Named(const std::string& dir, const std::string& prefix)
{
    // A folder that cannot be opened gives an empty list. The order is whatever readdir yields, so
    // callers compare counts or take a sole entry.
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        // rfind with position 0 can match only at the start of the name, which makes it a prefix
        // test.
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Gives each test default parameters and an empty data folder, and puts the process-wide
// registrations back afterwards. The module is not started here, so a test can set parameters and
// place files first.
class ZoneModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetParams();
        m_dir = testsupport::MakeTempDir("zonemodule");
        // The routing log of these starts stays in the test's folder.
        SetParamString(PRM_EMailFilters_LogPath, m_dir + "/log/");
        // SetZabMgr returns the book registered before, so setting null and then the result reads
        // the current registration without changing it.
        m_book = SetZabMgr(nullptr);
        SetZabMgr(m_book);
    }
    void TearDown() override
    {
        // Shut-down comes first, while the test's parameters and registrations are still in place.
        // Tests that have already shut down make this a repeated call, so ShutdownZoneModule has
        // to accept one.
        ShutdownZoneModule();
        SetZoneFilter(nullptr);
        SetJunkAnalysis(nullptr);
        SetZabMgr(m_book);
        ResetParams();
    }
    std::string m_dir;
    ZabMgrInterface* m_book = nullptr;
};

TEST_F(ZoneModuleTest, AFreshDataFolderStartsQuietlyAndRegistersRouting)
{
    // Set before the start, because InitZoneModule is what carries the parameters into the junk
    // filter and the router configuration.
    SetParamString(PRM_JunkFilter_SigWords, "23");
    SetParamInt(PRM_Rbi_AnalyzeContent, 1);
    testsupport::ScriptedBoxes boxes; // any box fails the test

    EXPECT_TRUE(InitZoneModule(m_dir));
    ZonePelboStatics& module = GetZonePelboStatics();
    EXPECT_EQ(23, module.junkFilter.cfg.SigWords());
    EXPECT_TRUE(module.routerCfg.IsZoneContentAnalysis());
    EXPECT_TRUE(module.routerCfg.IsZoneRouting());
    EXPECT_EQ(&module.router, GetZoneRouter());
    EXPECT_NE(nullptr, NewZoneMsgRouter());
    // The registered zone filter is the module's contentView, not its contentFilter object.
    EXPECT_EQ(&module.contentView, GetZoneFilter());
    EXPECT_TRUE(boxes.AskedIds().empty());
    EXPECT_FALSE(Exists(m_dir + "/junk.zf"));
    EXPECT_FALSE(Exists(m_dir + "/content.zf")); // nothing to carry over, nothing made
    // The program's book is the data folder's, with the module's import and export.
    EXPECT_TRUE(Exists(m_dir + "/contact.xml"));
    EXPECT_EQ(GetZabMgr(), &ZabMgr::Program());
    EXPECT_EQ(ZabMgr::Program().GetImportExportMgr(), &module.importExport);
    EXPECT_EQ(GetRouterLogMgr()->GetLogDir(), m_dir + "/log/");

    // The statistics begin now, once: a later start keeps the date.
    const std::string started = GetParamString(PRM_JunkStats_StartDate);
    // Only the date and the T are compared, so the time of day at which the module started does
    // not matter. The date is local time.
    char today[16];
    const time_t now = time(nullptr);
    strftime(today, sizeof today, "%Y-%m-%dT", localtime(&now));
    EXPECT_EQ(started.rfind(today, 0), 0u) << started;
    // Nineteen characters hold the date, the T and the time to the second, so index 19 is the
    // point and at least one digit of the fraction must follow.
    ASSERT_GE(started.size(), 21u);
    EXPECT_EQ(started[19], '.') << started;
    // A date far from today shows a rewrite at once: if the second start set the date again, the
    // comparison below would fail.
    SetParamString(PRM_JunkStats_StartDate, "2001-02-03T04:05:06.7");
    InitZoneModule(m_dir);
    EXPECT_EQ(GetParamString(PRM_JunkStats_StartDate), "2001-02-03T04:05:06.7");

    // The window settings document starts in the settings file with the screen's
    // metrics, is the layouts' document, and what a window stores is saved at exit.
    EXPECT_NE(GetIniXmlBlock("AddressBook").value_or("").find("<screeninfo cxscreen="), std::string::npos);
    ASSERT_EQ(GetWindowLayoutManager().GetDocument(), &module.zabHelper);
    // The true argument makes the missing node. It lives in the module's document in memory, and
    // the settings file is checked for it only after the shut-down.
    GetWindowLayoutManager().GetLayoutNode("zonemoduletestwindow", true);

    // At shut-down no further retrieval routes.
    ShutdownZoneModule();
    EXPECT_EQ(nullptr, NewZoneMsgRouter());
    EXPECT_NE(GetIniXmlBlock("AddressBook").value_or("").find("<zonemoduletestwindow"), std::string::npos);
}

TEST_F(ZoneModuleTest, ADamagedClassifierFileIsKeptAsideReportedOnceAndGone)
{
    // One classifier is damaged at a time and the other file is absent, so exactly one message,
    // the damaged file's own, may appear.
    const struct {
        const char* file;
        uint32_t message;
    } cases[] = {{"junk.zf", 13841}, {"content.zf", 13842}};
    testsupport::ArchiveStrings strings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string dir = testsupport::MakeTempDir("zonedamaged");
        const std::string path = dir + "/" + c.file;
        // The 43 bytes are 40 characters of markup, the bytes 0x01 and 0xFF, and the literal's
        // closing zero. The copy kept aside must match them all, so text handling that stops at a
        // zero would be noticed.
        const std::string bytes = std::string("<?xml version=\"1.0\"?><not-a-classifier/>\x01\xff", 43);
        testsupport::WriteFileText(path, bytes);
        {
            // The inner scope ends this script before the next start sets up its own, so the two
            // starts' questions stay apart.
            testsupport::ScriptedBoxes boxes;
            boxes.Answer(c.message, ID_RESULT_OK);
            InitZoneModule(dir);
            ASSERT_EQ(std::vector<uint32_t>{c.message}, boxes.AskedIds());
            EXPECT_NE(std::string::npos, boxes.seen[0].text.find(path)) << "[" << boxes.seen[0].text << "]";
        }
        EXPECT_FALSE(Exists(path));
        // The name is searched by prefix because the part after ".damaged-" is chosen at run time.
        const std::vector<std::string> copies = Named(dir, std::string(c.file) + ".damaged-");
        ASSERT_EQ(1u, copies.size());
        EXPECT_EQ(bytes, testsupport::ReadFileText(dir + "/" + copies[0]));

        // The next start finds no file and says nothing.
        testsupport::ScriptedBoxes again;
        InitZoneModule(dir);
        EXPECT_TRUE(again.AskedIds().empty());
        // Still one copy: the second start must not set anything aside again.
        EXPECT_EQ(1u, Named(dir, std::string(c.file) + ".damaged-").size());
    }
}

TEST_F(ZoneModuleTest, TheOlderContentFileIsCopiedOnlyWhenThereIsNoNewOne)
{
    // The category tells the files apart once loaded: 0000000A comes from zone.zf, 0000000B from a
    // content.zf that was already there.
    ZoneFilter trained;
    std::istringstream message("Subject: budget\n\nquarterly budget figures attached\n");
    trained.Train(message, "0000000A", false);
    ASSERT_TRUE(trained.SaveAs(m_dir + "/zone.zf"));
    const std::string old = testsupport::ReadFileText(m_dir + "/zone.zf");

    const struct {
        const char* name;
        bool newFileThere;
    } cases[] = {{"no content.zf", false}, {"content.zf present", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = testsupport::MakeTempDir("zonecopy");
        testsupport::WriteFileText(dir + "/zone.zf", old);
        ZoneFilter empty;
        empty.Train(message, "0000000B", false);
        if (c.newFileThere) {
            ASSERT_TRUE(empty.SaveAs(dir + "/content.zf"));
        }
        // With a content.zf present its own bytes must survive the start; without one, the new
        // file must equal zone.zf byte for byte.
        const std::string before = c.newFileThere ? testsupport::ReadFileText(dir + "/content.zf") : old;

        testsupport::ScriptedBoxes boxes;
        InitZoneModule(dir);
        EXPECT_EQ(before, testsupport::ReadFileText(dir + "/content.zf"));
        EXPECT_EQ(old, testsupport::ReadFileText(dir + "/zone.zf")); // the older file stays
        ZoneFilter& loaded = GetZonePelboStatics().contentFilter;
        // Exactly one of the two categories may be found. Both together would mean the older file
        // was merged into the newer one.
        EXPECT_EQ(c.newFileThere ? 1 : 0, loaded.FindCategory("0000000B") >= 0 ? 1 : 0);
        EXPECT_EQ(c.newFileThere ? 0 : 1, loaded.FindCategory("0000000A") >= 0 ? 1 : 0);
    }
}

TEST_F(ZoneModuleTest, ShutDownSavesWhatWasTrained)
{
    testsupport::ScriptedBoxes boxes;
    InitZoneModule(m_dir);
    ZonePelboStatics& module = GetZonePelboStatics();
    // The training goes to the module's filters in memory; the files are read only after the
    // shut-down below.
    std::istringstream junk("Subject: win\n\ncasino jackpot winner claim now\n");
    module.junkFilter.Train(junk, dictionaryWord::Junk, AnnoyFilter::Add);
    std::istringstream mail("Subject: minutes\n\nthe minutes of the meeting\n");
    module.contentFilter.Train(mail, "0000000C", false);

    ShutdownZoneModule();
    // Separate filter objects read the files back, so the checks see what was saved and not what
    // the module still holds in memory.
    AnnoyFilter junkRead;
    ASSERT_TRUE(junkRead.LoadDictionary(m_dir + "/junk.zf"));
    EXPECT_NE(junkRead.GetDictionary().words.end(), junkRead.GetDictionary().words.find("jackpot"));
    ZoneFilter contentRead;
    ASSERT_TRUE(contentRead.Load(m_dir + "/content.zf", nullptr));
    EXPECT_GE(contentRead.FindCategory("0000000C"), 0);

    // A start over a data folder that holds no filter files begins with empty
    // filters, whatever the earlier start in the same process learnt.
    const std::string fresh = testsupport::MakeTempDir("zonefresh");
    InitZoneModule(fresh);
    // Both counts are unsigned, so a sum of zero means that neither junk nor mail training is
    // left.
    EXPECT_EQ(0u, module.junkFilter.GetDictionary().nJunkMessages + module.junkFilter.GetDictionary().nMailMessages);
    EXPECT_EQ(module.junkFilter.GetDictionary().words.end(), module.junkFilter.GetDictionary().words.find("jackpot"));
    EXPECT_LT(module.contentFilter.FindCategory("0000000C"), 0);
    ShutdownZoneModule();
    // Nothing of the first folder's training was written into the second.
    AnnoyFilter saved;
    // A shut-down with nothing trained need not leave a file, so a failed load is accepted; a file
    // that does load must hold no junk training.
    if (saved.LoadDictionary(fresh + "/junk.zf")) {
        EXPECT_EQ(0u, saved.GetDictionary().nJunkMessages);
    }
}

// ---- older settings files -----------------------------------------------------------

TEST_F(ZoneModuleTest, AnOlderJunkFilterSettingsFileIsConvertedOnceWhileItsMarkerReadsFalse)
{
    // Kept as a named string because the table stores bare pointers: its buffer must outlive the
    // loop that reads the cases.
    const std::string unmarked = "<?xml version=\"1.0\"?>\n<bayesfiltercfg sigwords=\"31\"/>\n";
    const struct {
        const char* name;
        const char* file;  // null: no file
        bool converted;
    } cases[] = {
        {"marker false", "<?xml version=\"1.0\"?>\n<bayesfiltercfg converted=\"false\" sigwords=\"31\" "
                         "trainalways=\"false\" minjunkprob=\"0.2\"/>\n", true},
        {"marker reads false as 0", "<?xml version=\"1.0\"?>\n<bayesfiltercfg converted=\"0\" sigwords=\"31\" "
                                    "trainalways=\"false\" minjunkprob=\"0.2\"/>\n", true},
        {"no marker", unmarked.c_str(), false},
        {"marker true", "<?xml version=\"1.0\"?>\n<bayesfiltercfg converted=\"true\" sigwords=\"31\"/>\n", false},
        {"not XML", "<bayesfiltercfg converted=\"false\" sigwords=\"31\"", false},
        {"no file", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A converted case writes its settings into the program's parameters, so every case starts
        // from the defaults again. The reset also drops the log folder, which is therefore set
        // once more.
        ResetParams();
        SetParamString(PRM_EMailFilters_LogPath, m_dir + "/log/");
        const std::string dir = testsupport::MakeTempDir("zoneconvert");
        const std::string path = dir + "/junkfilter.xml";
        if (c.file)
            testsupport::WriteFileText(path, c.file);
        // An older routing settings file is never read, whatever its marker says.
        const std::string router = "<?xml version=\"1.0\"?>\n<routercfg converted=\"false\" analyzecontent=\"true\" "
                                   "sigwords=\"44\"/>\n";
        testsupport::WriteFileText(dir + "/routercfg.xml", router);
        testsupport::ScriptedBoxes boxes;

        InitZoneModule(dir);
        EXPECT_EQ(testsupport::ReadFileText(dir + "/routercfg.xml"), router);
        EXPECT_FALSE(GetParamBool(PRM_Rbi_AnalyzeContent));
        ZonePelboStatics& module = GetZonePelboStatics();
        if (!c.converted) {
            // 15 is the default. The 31 in the files that are not converted must not reach the
            // parameter or the filter.
            EXPECT_EQ(GetParamString(PRM_JunkFilter_SigWords), "15");
            EXPECT_EQ(module.junkFilter.cfg.SigWords(), 15);
            // A file that is not converted stays byte for byte as it was, even the one that is not
            // well-formed XML.
            if (c.file)
                EXPECT_EQ(testsupport::ReadFileText(path), c.file);
            else
                EXPECT_FALSE(Exists(path));
            continue;
        }
        // The file's settings are the program's, a missing one at its default.
        EXPECT_EQ(GetParamString(PRM_JunkFilter_SigWords), "31");
        EXPECT_FALSE(GetParamBool(PRM_JunkFilter_TrainAlways));
        EXPECT_EQ(GetParamString(PRM_JunkFilter_MinJunkProb), "0.2");
        EXPECT_EQ(GetParamString(PRM_JunkFilter_UnknownWordProb), "0.5");
        EXPECT_EQ(module.junkFilter.cfg.SigWords(), 31);
        // The file is parsed again because the conversion rewrites it: the marker must now read
        // true and the settings must still be there.
        xmlDocPtr saved = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
        ASSERT_NE(saved, nullptr);
        xmlNodePtr root = xmlDocGetRootElement(saved);
        EXPECT_EQ(XmlGetAttrString(root, "converted"), "true");
        EXPECT_EQ(XmlGetAttrString(root, "sigwords"), "31");
        EXPECT_FALSE(XmlHasAttrNamed(root, "docfilename"));
        xmlFreeDoc(saved);

        // Converted once: the next start leaves the user's later choice alone.
        const std::string after = testsupport::ReadFileText(path);
        // The file still says 31, so a second conversion would overwrite this 12.
        SetParamString(PRM_JunkFilter_SigWords, "12");
        InitZoneModule(dir);
        EXPECT_EQ(GetParamString(PRM_JunkFilter_SigWords), "12");
        EXPECT_EQ(testsupport::ReadFileText(path), after);
    }
}

// ---- parameters changed while the program runs --------------------------------------

TEST_F(ZoneModuleTest, CommittedSettingsReachJunkFilterAndRouterAtOnceAndTheContentClassifierAtTheNextStart)
{
    SetParamInt(PRM_Rbi_IsContentTieBreakOnly, 0);
    SetParamInt(PRM_Rbi_FilterJunk, 0); // the stage asked about comes after the junk check
    testsupport::ScriptedBoxes boxes;
    InitZoneModule(m_dir);
    ZonePelboStatics& module = GetZonePelboStatics();
    ASSERT_EQ(module.junkFilter.cfg.SigWords(), 15);
    ASSERT_EQ(module.contentFilter.GetSigWords(), 15u);

    // What the next routed message's decision says of the content stage.
    auto contentStage = [&module] {
        // Message and info are new for each call, so the detail text describes this decision
        // alone. The module's own routerCfg is passed in, which is how a committed change shows in
        // the next decision.
        std::istringstream message("From: someone@nowhere.example\r\nSubject: s\r\n\r\nbudget figures\r\n");
        ZoneRouteInfo info;
        HeaderFieldList headers;
        module.router.Decide(message, true, module.routerCfg, false, info, headers);
        if (info.detail.find("Content analysis turned off") != std::string::npos)
            return std::string("off");
        // If neither text is found the whole detail is returned, so a failed comparison prints
        // what the router said.
        return info.detail.find("Content - Minimum probability") != std::string::npos ? std::string("ran")
                                                                                       : info.detail;
    };
    EXPECT_EQ(contentStage(), "off");

    // 40 and 41 differ from each other and from the default 15, so a value that reached the wrong
    // filter would be recognised.
    SetParamString(PRM_JunkFilter_SigWords, "40");
    SetParamString(PRM_ContentFilter_SigWords, "41");
    SetParamBool(PRM_Rbi_AnalyzeContent, true);
    CommitParams();
    EXPECT_EQ(module.junkFilter.cfg.SigWords(), 40);
    EXPECT_EQ(module.contentFilter.GetSigWords(), 15u);
    EXPECT_EQ(contentStage(), "ran");

    // A commit that names none of the module's groups pushes nothing: a hand-set
    // value stays until its own parameter changes.
    module.junkFilter.cfg.SetSigWords(7);
    // The value is inverted so that the commit carries a real change, whatever the default is.
    SetParamBool(PRM_View_ShowStatusBar, !GetParamBool(PRM_View_ShowStatusBar));
    CommitParams();
    EXPECT_EQ(module.junkFilter.cfg.SigWords(), 7);

    // The content classifier takes its parameter at a start, so only now does the committed 41
    // replace 15.
    ShutdownZoneModule();
    InitZoneModule(m_dir);
    EXPECT_EQ(module.contentFilter.GetSigWords(), 41u);
}

// ---- the address-book window --------------------------------------------------------

// The window as the module sees it: what it was asked, and the answers it gives.
class RecordingWindow : public AddressBookWindow {
public:
    void BringToFront() override { ++raised; }
    bool HasUnsavedEditors() override { return unsaved; }
    bool CloseEditors(bool save) override
    {
        // The call is recorded before the answer is given, so a refused close is visible too. The
        // value tells save (true) from discard (false).
        closed.push_back(save);
        return closes;
    }
    void QueryCloseEditors() override { ++queried; }
    void SaveDividers() override { ++dividersSaved; }
    // Only counted: the object belongs to the fixture, so a test can still inspect it after the
    // module has destroyed its window.
    void DestroyWindow() override { ++destroyed; }

    // These two are the answers a test sets; the members after them record what the module asked.
    bool unsaved = false;
    bool closes = true;
    int raised = 0;
    std::vector<bool> closed;
    int queried = 0;
    int dividersSaved = 0;
    int destroyed = 0;
};

// Starts the module and registers a maker that hands out recording windows. Each call of the maker
// adds one entry to books, places and windows, so their sizes tell how many windows were made.
class AddressBookWindowTest : public ZoneModuleTest {
protected:
    void SetUp() override
    {
        ZoneModuleTest::SetUp();
        testsupport::ScriptedBoxes none;
        InitZoneModule(m_dir);
        m_previous = SetAddressBookWindowMaker([this](ZabMgr& book, const AddressBookWindowPlace& p) {
            books.push_back(&book);
            // The placement is flattened to caption, position, size and icon, so one string
            // comparison covers it all.
            places.push_back(Format("%s %d,%d %dx%d %s", p.caption.c_str(), p.x, p.y, p.width, p.height,
                                    p.icon.c_str()));
            // Held by pointer, so the address given to the module stays valid when the vector
            // grows. The fixture owns the window and the module gets a plain pointer.
            windows.push_back(std::make_unique<RecordingWindow>());
            return windows.back().get();
        });
    }
    void TearDown() override
    {
        // The module lets go of a window it still holds before the doubles go.
        ShutdownZoneModule();
        // The registered maker captures this fixture, so the earlier one has to be back before the
        // fixture is gone.
        SetAddressBookWindowMaker(m_previous);
        ZoneModuleTest::TearDown();
    }
    std::vector<ZabMgr*> books;
    std::vector<std::string> places;
    std::vector<std::unique_ptr<RecordingWindow>> windows;

private:
    AddressBookWindowMaker m_previous;
};

TEST_F(ZoneModuleTest, WithoutAnAddressBookWindowNothingOpensAndTheProgramMayClose)
{
    testsupport::ScriptedBoxes boxes; // any question fails the test
    InitZoneModule(m_dir);
    // With no maker there is nothing to build a window from, so Show must leave the module's
    // pointer null and the close queries must agree without asking.
    AddressBookWindowMaker previous = SetAddressBookWindowMaker(nullptr);
    ShowAddressBookWindow();
    EXPECT_EQ(GetZonePelboStatics().addressBookWindow, nullptr);
    EXPECT_TRUE(QueryCloseAddressBook());
    EXPECT_TRUE(MayExitNow());
    SetAddressBookWindowMaker(previous);
}

TEST_F(AddressBookWindowTest, ShowingTwiceMakesOneWindowAndBringsItForward)
{
    ShowAddressBookWindow();
    ShowAddressBookWindow();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(books, std::vector<ZabMgr*>{&ZabMgr::Program()});
    EXPECT_EQ(places, std::vector<std::string>{"Pelbo 100,100 800x600 ICON_ADRSBOOK"});
    // The first Show makes the window without raising it; only the second calls BringToFront,
    // hence one and not two.
    EXPECT_EQ(windows[0]->raised, 1);
    EXPECT_TRUE(windows[0]->IsSubscribed(&GetZonePelboStatics()));

    // Only the closing notice lets the module forget it; the next Show makes a new one.
    windows[0]->Notify(AddressBookWindow::kClosing + 1);
    // A different notice must leave the window registered; kClosing below clears the pointer and
    // ends the subscription.
    EXPECT_EQ(GetZonePelboStatics().addressBookWindow, windows[0].get());
    windows[0]->Notify(AddressBookWindow::kClosing);
    EXPECT_EQ(GetZonePelboStatics().addressBookWindow, nullptr);
    EXPECT_FALSE(windows[0]->IsSubscribed(&GetZonePelboStatics()));
    EXPECT_EQ(windows[0]->destroyed, 0); // the window closes itself
    ShowAddressBookWindow();
    EXPECT_EQ(windows.size(), 2u);
}

TEST_F(AddressBookWindowTest, ClosingTheProgramAsksAboutUnsavedEditorsOnly)
{
    const struct {
        const char* name;
        bool unsaved;
        // 0 doubles as the mark for an unexpected question, so this works only while none of the
        // reply codes used below is 0.
        int answer;      // 0: no question expected
        bool closes;     // the editors close when asked
        bool mayExit;
        std::vector<bool> closed;
    } cases[] = {
        {"nothing unsaved", false, 0, true, true, {}},
        {"cancel", true, ID_RESULT_CANCEL, true, false, {}},
        {"yes saves", true, ID_RESULT_YES, true, true, {true}},
        {"no discards", true, ID_RESULT_NO, true, true, {false}},
        {"an editor refuses", true, ID_RESULT_YES, false, false, {true}},
    };
    testsupport::ArchiveStrings strings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes a new window each time, because the closing notice at the end of the previous pass
        // let the module forget the last one. Without that notice the old window would be raised
        // again, with its old record of closes.
        ShowAddressBookWindow();
        RecordingWindow& window = *windows.back();
        window.unsaved = c.unsaved;
        window.closes = c.closes;
        testsupport::ScriptedBoxes boxes;
        if (c.answer)
            boxes.Answer(13647, c.answer);
        // The application's close query is the module's.
        EXPECT_EQ(MayExitNow(), c.mayExit);
        // Cancel must not reach CloseEditors at all, so its list is empty. When an editor refuses,
        // the list holds the attempt although the program may not exit.
        EXPECT_EQ(window.closed, c.closed);
        if (c.answer) {
            ASSERT_EQ(boxes.AskedIds(), std::vector<uint32_t>{13647});
            EXPECT_EQ(boxes.seen[0].title, GetAppTitleText());
            // The box must offer Cancel, since that answer is what keeps the program open with the
            // editors untouched.
            EXPECT_NE(boxes.seen[0].style & wxCANCEL, 0);
            EXPECT_NE(boxes.seen[0].style & wxICON_QUESTION, 0);
        } else {
            EXPECT_TRUE(boxes.AskedIds().empty());
        }
        window.Notify(AddressBookWindow::kClosing);
    }
}

TEST_F(AddressBookWindowTest, ShutDownClosesTheOpenWindowAfterItsEditors)
{
    ShowAddressBookWindow();
    // The reference stays good after the shut-down, because DestroyWindow on the double only
    // counts and the fixture still owns the object.
    RecordingWindow& window = *windows[0];
    ShutdownZoneModule();
    EXPECT_EQ(window.queried, 1);
    EXPECT_EQ(window.dividersSaved, 1);
    EXPECT_EQ(window.destroyed, 1);
    EXPECT_EQ(GetZonePelboStatics().addressBookWindow, nullptr);
    EXPECT_FALSE(window.IsSubscribed(&GetZonePelboStatics()));
}

TEST_F(ZoneModuleTest, TheAddressBooksImportAndExportRunTheRegisteredDialogs)
{
    testsupport::ScriptedBoxes boxes;
    InitZoneModule(m_dir);
    IImportExportMgr* service = ZabMgr::Program().GetImportExportMgr();
    ASSERT_NE(service, nullptr);
    std::vector<std::string> runs;
    // An invented address that is only compared, never dereferenced. It shows that the service
    // hands the caller's parent window through to the dialog unchanged.
    wxWindow* const parent = reinterpret_cast<wxWindow*>(0x1000);
    // The setters return the runner registered before. These lambdas refer to local variables, so
    // they must be unregistered before the test ends.
    AddressTransferRunner importer = SetAddressImportRunner([&](wxWindow* w) { runs.push_back(w == parent ? "import" : "?"); });
    AddressTransferRunner exporter = SetAddressExportRunner([&](wxWindow* w) { runs.push_back(w == parent ? "export" : "?"); });
    service->ImportAddresses(parent);
    service->ExportAddressBook(parent);
    EXPECT_EQ(runs, (std::vector<std::string>{"import", "export"}));
    // Without dialogs, nothing happens.
    SetAddressImportRunner(nullptr);
    SetAddressExportRunner(nullptr);
    service->ImportAddresses(parent);
    service->ExportAddressBook(parent);
    // The count is still 2: with null runners both calls return without running anything.
    EXPECT_EQ(runs.size(), 2u);
    SetAddressImportRunner(importer);
    SetAddressExportRunner(exporter);
}

// ---- the routing log at start-up ----------------------------------------------------

TEST_F(ZoneModuleTest, StartUpPrunesTheRoutingLogInItsFolder)
{
    const std::string logDir = m_dir + "/routing log";
    ASSERT_EQ(::mkdir(logDir.c_str(), 0700), 0);
    // Builds the name of the log file for a local date the given number of days back, the form the
    // pruning has to recognise.
    auto dayFile = [&](int daysAgo) {
        const time_t when = time(nullptr) - time_t(daysAgo) * 86400;
        char day[16];
        strftime(day, sizeof day, "%Y-%m-%d", localtime(&when));
        return logDir + "/RouterLog-" + day + ".xml";
    };
    const std::string record = "<?xml version=\"1.0\"?>\n<routerlog><routeinfo logid=\"x\"/></routerlog>\n";
    // The ages sit on both sides of the limit of 2 days: 0 and 2 must stay, while 3, the first day
    // past it, and 9 must go.
    for (int daysAgo : {0, 2, 3, 9})
        testsupport::WriteFileText(dayFile(daysAgo), record);
    // Given without a closing slash; the log manager adds it, as the check of GetLogDir shows.
    SetParamString(PRM_EMailFilters_LogPath, logDir);
    SetParamInt(PRM_EMailFilters_LogDaysToKeep, 2);

    testsupport::ScriptedBoxes boxes;
    InitZoneModule(m_dir);
    EXPECT_EQ(GetRouterLogMgr()->GetLogDir(), logDir + "/");
    EXPECT_TRUE(Exists(dayFile(0)));
    EXPECT_TRUE(Exists(dayFile(2)));
    EXPECT_FALSE(Exists(dayFile(3)));
    EXPECT_FALSE(Exists(dayFile(9)));
}

TEST(ZoneModuleStrings, TheModulesMessagesTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    // The texts are loaded at run time, so the compiler cannot match their conversions to the
    // arguments. "ss" means two strings, as the two damaged-file messages need; the
    // unsaved-editors question takes none.
    const struct {
        uint32_t id;
        const char* conversions;
    } cases[] = {{13841, "ss"}, {13842, "ss"}, {13647, ""}};
    for (const auto& c : cases) {
        const std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

} // namespace
