// The routing statistics: the counts in [JunkStats], their page compared whole with
// golden files, and the statistics window with its reset and saved placement.
#include "routing/FaiDialog.h"
#include "routing/FilterAnalysisInfo.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "settings/DataDirectory.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlDoc.h"
#include "store/IniSave.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/AppCommands.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <clocale>
#include <gtest/gtest.h>
#include <wx/html/htmlwin.h>

namespace {

// The C locale's dates and times, whatever the test process runs in.
class ScopedCTime {
public:
    ScopedCTime() : m_saved(std::setlocale(LC_TIME, nullptr)) { std::setlocale(LC_TIME, "C"); }
    ~ScopedCTime() { std::setlocale(LC_TIME, m_saved.c_str()); }

private:
    std::string m_saved;
};

struct Counts {
    int32_t mail, filter, rbi, junk, unclassified, avoided, falsePos, falseNeg;
};

void Store(FilterAnalysisInfo& info, const Counts& c)
{
    info.SetMailCount(c.mail);
    info.SetFilterCount(c.filter);
    info.SetRbiCount(c.rbi);
    info.SetJunkCount(c.junk);
    info.SetUnclassifiedCount(c.unclassified);
    info.SetFalsePosAvoided(c.avoided);
    info.SetJunkFalsePos(c.falsePos);
    info.SetJunkFalseNeg(c.falseNeg);
}

// Seconds between two local times (only near ones are compared).
int64_t SecondsApart(const SystemTime& a, const SystemTime& b)
{
    return int64_t(SystemTimeValue(a) / 10000000) - int64_t(SystemTimeValue(b) / 10000000);
}

class RoutingStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("statistics");
        testsupport::WriteFileText(m_dir + "/PELBO.INI", testsupport::Crlf("[Profile]\nBuild=32.1218\n"));
        ResetParams();
        InstallIniFileWriter();
        InitProgramPaths(m_program, m_dir.c_str());
        uitest::UseBuiltArchive();
    }
    void TearDown() override { ResetParams(); }

    std::string IniText() const { return testsupport::ReadFileText(m_dir + "/PELBO.INI"); }

    FilterAnalysisInfo info;
    std::string m_dir;
    const std::string m_program = ProgramFilePath();
    testsupport::ScopedProgramPaths m_paths;
    testsupport::ArchiveStrings m_strings;
};

TEST_F(RoutingStatisticsTest, ThePageMatchesItsGoldenFile)
{
    ScopedCTime cTime;
    SetParamString(PRM_JunkStats_StartDate, "2026-03-04T05:06:07.8");
    const struct {
        const char* file;
        Counts counts;
    } cases[] = {
        // Nothing received: every percentage and the accuracy read 100.0; no sentence
        // about avoided false positives at 0.
        {"no-mail", {0, 0, 0, 0, 0, 0, 0, 0}},
        // 2 false positives and 1 false negative of 10: 3 errors (30.0 %), 7 accurate
        // (70.0 %); one avoided false positive is told.
        {"ten-mails", {10, 2, 4, 3, 1, 1, 2, 1}},
        // Hand-edited negatives show as 0; more errors than mail take the accuracy
        // below 0 while the accurate count stays at 0.
        {"negative-counts", {4, -3, -1, 2, -7, -2, -1, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Store(info, c.counts);
        EXPECT_EQ(BuildRoutingStatisticsHtml(info),
                  testsupport::ReadFileText(testsupport::SourceDir() + "/tests/routing/fixtures/statistics/" +
                                            c.file + ".html"));
    }
}

TEST_F(RoutingStatisticsTest, DatesAreStoredReadAndShownInTheUsersFormat)
{
    const SystemTime when{2026, 3, 3, 4, 5, 6, 7, 8};
    info.SetStartDate(when);
    EXPECT_EQ(GetParamString(PRM_JunkStats_StartDate), "2026-03-04T05:06:07.8");
    EXPECT_EQ(info.GetStartDate(), when);
    info.SetEndDate(SystemTime{2027, 12, 5, 31, 23, 59, 58, 120});
    EXPECT_EQ(GetParamString(PRM_JunkStats_EndDate), "2027-12-31T23:59:58.120");

    // A date that is missing or does not read shows the present time.
    for (const char* stored : {"", "yesterday", "2026-13-40T99:00:00.0"}) {
        SetParamString(PRM_JunkStats_StartDate, stored);
        EXPECT_LE(std::abs(SecondsApart(info.GetStartDate(), LocalSystemTimeNow())), 2) << stored;
    }
    // The module's first start sets the date; later starts keep it.
    SetParamString(PRM_JunkStats_StartDate, "");
    info.SetStartDateOnce();
    const std::string first = GetParamString(PRM_JunkStats_StartDate);
    EXPECT_FALSE(first.empty());
    info.SetStartDate(when);
    info.SetStartDateOnce();
    EXPECT_EQ(GetParamString(PRM_JunkStats_StartDate), "2026-03-04T05:06:07.8");

    {
        ScopedCTime cTime;
        EXPECT_EQ(FormatLocalDateTime(when), "03/04/26 05:06:07");
    }
    testsupport::ScopedGermanLocale german;
    ASSERT_TRUE(german.Ok());
    EXPECT_EQ(FormatLocalDateTime(when), "04.03.2026 05:06:07");
}

TEST_F(RoutingStatisticsTest, ResetZeroesTheCountsKeepsTheEndDateAndIsSaved)
{
    Store(info, {10, 2, 4, 3, 1, 1, 2, 1});
    SetParamString(PRM_JunkStats_StartDate, "2020-01-02T03:04:05.6");
    SetParamString(PRM_JunkStats_EndDate, "2021-01-02T03:04:05.6");
    CommitParams();

    FaiDialog dialog(nullptr, info);
    wxHtmlWindow* page = dialog.GetPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(dialog.GetSize(), wxSize(405, 630));
    const std::string before = WxToAnsi(page->ToText());
    EXPECT_NE(before.find("70.0% Accuracy"), std::string::npos) << before;
    dialog.CallAfter([&dialog] {
        uitest::Screenshot(&dialog, "DLG_FAI");
        dialog.EndModal(ID_RESULT_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), ID_RESULT_OK);

    {
        // Declined: nothing changes.
        testsupport::ScriptedBoxes boxes;
        boxes.Answer(13389, ID_RESULT_NO);
        dialog.ResetStatistics();
        EXPECT_EQ(boxes.AskedIds(), std::vector<uint32_t>{13389});
        EXPECT_EQ(info.GetMailCount(), 10);
        EXPECT_EQ(GetParamString(PRM_JunkStats_StartDate), "2020-01-02T03:04:05.6");
        EXPECT_EQ(WxToAnsi(page->ToText()), before);
    }
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(13389, ID_RESULT_YES);
    dialog.ResetStatistics();
    for (int32_t count : {info.GetMailCount(), info.GetFilterCount(), info.GetRbiCount(), info.GetJunkCount(),
                          info.GetUnclassifiedCount(), info.GetFalsePosAvoided(), info.GetJunkFalsePos(),
                          info.GetJunkFalseNeg()})
        EXPECT_EQ(count, 0);
    EXPECT_LE(std::abs(SecondsApart(info.GetStartDate(), LocalSystemTimeNow())), 2);
    EXPECT_EQ(GetParamString(PRM_JunkStats_EndDate), "2021-01-02T03:04:05.6");
    // Saved at once, and the page shows the new start and zeros.
    const std::string ini = IniText();
    EXPECT_NE(ini.find("Mail=0\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("2020-01-02T03:04:05.6"), std::string::npos) << ini;
    const std::string after = WxToAnsi(page->ToText());
    EXPECT_NE(after.find(FormatLocalDateTime(info.GetStartDate()) + " to Current"), std::string::npos) << after;
    EXPECT_NE(after.find("100.0% Accuracy"), std::string::npos) << after;
    EXPECT_EQ(FormatConversions(Resources::GetString(13389)), "");  // a plain question
}

TEST_F(RoutingStatisticsTest, TheWindowOpensWhereItWasLeftAndTheCommandShowsIt)
{
    XmlDocNodeObj layouts("layouts");
    GetWindowLayoutManager().SetDocument(&layouts);
    std::vector<wxRect> shown;
    int runs = 0;
    const MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& request) {
        EXPECT_EQ(request.dialogName, "DLG_FAI");
        EXPECT_EQ(request.helpId, 13304);
        ++runs;
        if (request.parent) {
            shown.push_back(request.parent->GetRect());
            // The user moves and sizes it before closing.
            if (runs == 1)
                request.parent->SetSize(70, 80, 450, 600);
        }
        return int(ID_RESULT_OK);
    });

    ShowFaiDialog(info, nullptr);
    // The main window's statistics command opens the same window.
    AppCommandFn command = FindAppCommand(CM_ZMFAI);
    ASSERT_NE(command, nullptr);
    command();

    SetMessageBoxHook(previous);
    GetWindowLayoutManager().SetDocument(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].GetSize(), wxSize(405, 630));
    EXPECT_EQ(shown[1].GetSize(), wxSize(450, 600));
    EXPECT_EQ(shown[1].GetPosition(), wxPoint(70, 80));
}

} // namespace
