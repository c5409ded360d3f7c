/*
 * Feeds log lines and status calls to a task status display and checks what it passes on to a
 * status bar that writes each call down as text. The fixture joins the two, and Take empties the
 * record, so an expectation covers only the calls since the previous Take. The tests depend on the
 * first task being set explicitly: its status is shown, while other tasks' statuses are only
 * stored.
 */
#include "base/Format.h"
#include "tasks/TaskStatusDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FakeStatusBar : public TaskStatusBar {
public:
    void ShowTaskStatus(const std::string& text, int percent, bool highlight) override
    {
        calls.push_back(Format("show '%s' %d%s", text.c_str(), percent, highlight ? " hi" : ""));
    }
    void SetTaskProgress(int percent) override { calls.push_back(Format("gauge %d", percent)); }
    std::vector<std::string> calls;
};

TaskLogEntry Line(uint32_t taskId, uint32_t flags, const std::string& text)
{
    TaskLogEntry entry;
    entry.taskId = taskId;
    entry.flags = flags;
    entry.text = text;
    return entry;
}

class StatusDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { display.SetStatusBar(&bar); }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(bar.calls);
        return out;
    }
    // Declared before the display and so destroyed after it; the pointer given to SetStatusBar
    // stays valid for as long as the display exists.
    FakeStatusBar bar;
    TaskStatusDisplay display;
};

TEST_F(StatusDisplayTest, OnlyTheFirstTasksStatusReachesTheStatusBar)
{
    display.SetFirstTask(1);
    display.OnLogLine(Line(2, TLF_STATUS, "second task"));
    display.SetStatusText(2, "second, later", 30);
    display.SetProgress(2, 40);
    EXPECT_TRUE(Take().empty());
    display.OnLogLine(Line(0, TLF_STATUS, "no task"));
    EXPECT_TRUE(Take().empty());

    display.OnLogLine(Line(1, TLF_STATUS | TLF_HIGHLIGHT, "connecting"));
    display.SetStatusText(1, "fetching", 20);
    display.SetProgress(1, 25);
    EXPECT_EQ(Take(), (std::vector<std::string>{"show 'connecting' 0 hi", "show 'fetching' 20", "gauge 25"}));

    // The first task changes: the new one's stored status is shown at once.
    display.SetFirstTask(2);
    // Task 2's calls were stored while it was hidden: the later text replaced the log line, and
    // progress 40 replaced 30. Both come out in one show call.
    EXPECT_EQ(Take(), std::vector<std::string>{"show 'second, later' 40"});
    display.SetFirstTask(3);  // no status yet
    EXPECT_TRUE(Take().empty());
}

TEST_F(StatusDisplayTest, TheLastStatusEndingHidesTheGaugeUnlessItLeavesAText)
{
    struct Case {
        const char* what;
        uint32_t finalFlags;  // a line before the end; 0 none
        std::string endText;
        std::vector<std::string> expected;
    } cases[] = {
        {"empty removal", 0, "", {"show '' -1", "gauge -1"}},
        {"removal with a text", 0, "done", {"show 'done' -1"}},
        {"after a final line", TLF_STATUS | TLF_COMMIT, "done", {"show '' -1", "gauge -1"}},
    };
    for (const Case& c : cases) {
        TaskStatusDisplay fresh;
        fresh.SetStatusBar(&bar);
        fresh.SetFirstTask(5);
        fresh.SetStatusText(5, "working", 50);
        if (c.finalFlags)
            fresh.OnLogLine(Line(5, c.finalFlags, "failed"));
        // Drops the calls made for "working" and the final line, so that only the effect of the
        // end is compared.
        Take();
        fresh.OnLogLine(Line(5, TLF_ENDED | TLF_STATUS, c.endText));
        EXPECT_EQ(Take(), c.expected) << c.what;
        EXPECT_EQ(fresh.GetEntryCount(), 0u) << c.what;
        fresh.OnLogLine(Line(5, TLF_ENDED | TLF_STATUS, "again"));  // no entry: nothing
        EXPECT_TRUE(Take().empty()) << c.what;
    }
}

TEST_F(StatusDisplayTest, AnEndingTaskAmongOthersShowsTheFirstTasksStatus)
{
    display.SetStatusText(1, "first", 10);
    display.SetStatusText(2, "second", 60);
    display.SetFirstTask(1);
    Take();
    display.OnLogLine(Line(2, TLF_ENDED | TLF_STATUS, ""));
    // The ended task was not the first one, yet the bar is written again, with the status of the
    // task that remains.
    EXPECT_EQ(Take(), std::vector<std::string>{"show 'first' 10"});
    EXPECT_EQ(display.GetEntryCount(), 1u);
}

} // namespace
