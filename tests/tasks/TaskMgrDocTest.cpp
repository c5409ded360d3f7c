#include "base/RowMap.h"
#include "tasks/LogFile.h"
#include "tasks/TaskMgrDoc.h"
#include "tasks/TaskMsgs.h"
#include "tests/tasks/TaskTestSupport.h"

namespace tasktest {
namespace {

// A list's view of the document: keeps a selection of rows across reorders the way
// the list engine does, and counts the notices.
class SelectingView : public TaskMgrDocView {
public:
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override
    {
        if (hint == 1 && value == 1)
            selection = reinterpret_cast<const RowMap*>(data)->MapRows(selection);
        else
            ++rowNotices;
    }
    BitSet selection;
    int rowNotices = 0;
};

class TaskMgrDocTest : public TaskMgrFixture {
protected:
    std::vector<std::string> Names(TaskMgrDoc* doc)
    {
        std::vector<std::string> names;
        for (int32_t row = 0; row < doc->GetRowCount(); ++row)
            names.push_back(doc->GetRow(row).name);
        return names;
    }
};

TEST_F(TaskMgrDocTest, RowsFollowTheListAcrossReordersAndKeepTheSelectedTask)
{
    for (const char* name : {"a", "b", "c"})
        QueueTask(new FakeTask(name));
    SelectingView view;
    TaskMgrDoc* doc = view.GetDoc();
    ASSERT_EQ(TaskMgrDoc::Get(), doc);
    ASSERT_TRUE(PumpUntil([&] { return doc->GetRowCount() == 3; }));
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"a", "b", "c"}));

    view.selection.Set(2);  // "c"
    BitSet move;
    move.Set(2);
    doc->MoveRows(move, 0);
    ASSERT_TRUE(PumpUntil([&] { return doc->GetRow(0).name == "c"; }));
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(view.selection.Count(), 1);
    EXPECT_TRUE(view.selection.Test(0));
    EXPECT_EQ(doc->FindRow(doc->GetRow(2).id), 2);

    // A status for a task without a row changes nothing; one for a row tells the views.
    doc->SetStatus(999999, "nobody", 5);
    doc->SetState(999999, 1, true, 5);
    EXPECT_EQ(view.rowNotices, 0);
    doc->SetStatus(doc->GetRow(1).id, "working", 40);
    EXPECT_EQ(view.rowNotices, 1);
    EXPECT_EQ(doc->GetRow(1).statusText, "working");
    EXPECT_EQ(doc->GetRow(1).progress, 40);

    // Commands skip selected rows beyond the row count.
    BitSet cancel;
    cancel.Set(1);
    cancel.Set(7);
    doc->CancelRows(cancel);
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("a") == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return doc->GetRowCount() == 2; }));
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(FakeTask::Deleted().Lines(), std::vector<std::string>{"a"});
}

TEST_F(TaskMgrDocTest, ABurstOfNewTasksIsPublishedOnceAfterIt)
{
    SelectingView view;
    TaskMgrDoc* doc = view.GetDoc();
    int updates = 0;
    struct CountingView : TaskMgrDocView {
        explicit CountingView(int& n) : n(n) {}
        void OnDocChange(int32_t hint, int32_t, intptr_t) override { n += hint == 1; }
        int& n;
    } counter(updates);
    ASSERT_TRUE(PumpUntil([&] { return updates == 1; }));  // the document's first list
    {
        BackgroundLatch latch;  // the new tasks wait in the queue together
        for (int i = 0; i < 50; ++i)
            QueueTask(new FakeTask("t" + std::to_string(i)));
    }
    ASSERT_TRUE(PumpUntil([&] { return doc->GetRowCount() == 50; }));
    PumpFor(20);
    EXPECT_EQ(updates, 2);
}

// A task's error line goes through the UI thread into errorlog.xml, and the error
// log's document tells its views of the new row.
TEST_F(TaskMgrDocTest, AnErrorLineReachesTheErrorLogAndTheViewsOfItsDocument)
{
    mgr->SetLogWriter(nullptr);  // the task manager's own logs
    struct LogView : ErrorLogDocView {
        void OnDocChange(int32_t hint, int32_t value, intptr_t data) override
        {
            if (hint == 1 && value == 1)
                changes.push_back(*reinterpret_cast<const RowMap*>(data));
        }
        std::vector<RowMap> changes;
    } view;
    // The log has read its file once its thread runs a message.
    std::promise<void> loaded;
    ASSERT_TRUE(mgr->GetLogs().GetErrorLog().PostMsg(new CallMsg([&](TaskMgr*) { loaded.set_value(); })));
    ASSERT_EQ(loaded.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    int32_t before = view.GetDoc()->GetCount();
    RunOnBackground([](TaskMgr* m) {
        m->LogTask(TLF_ERRORLOG | TLF_QUIET, 42, 0, ChannelKey(ServerKey(SK_NNTP, 1), 1), "Get headers", "news",
                   "it broke", 0);
    });
    // A line logged earlier may have reached the document before its change reached
    // the view; the change for this line is the one that finds `before` rows.
    ASSERT_TRUE(PumpUntil([&] { return !view.changes.empty() && view.changes.back().GetCount() == before; }));
    EXPECT_EQ(view.GetDoc()->GetCount(), before + 1);
    const RowMap& change = view.changes.back();
    EXPECT_EQ(change.GetCount(), before);
    if (before > 0) {
        EXPECT_EQ(change.Get(0), 1);  // the new row comes first
    }
    ErrorLogRecord record;
    ASSERT_TRUE(ReadErrorLogItem(view.GetDoc(), 0, record));
    EXPECT_EQ(record.message, "it broke");
    EXPECT_EQ(record.task, "Get headers");
    EXPECT_EQ(record.server, "news");
}

} // namespace
} // namespace tasktest
