/*
 * Checks that document notices posted from a worker thread reach the views on the thread that made
 * them. The worker posts, the test thread pumps the queue, and each view writes what it got, and
 * where, into a shared journal that the test compares.
 */
#include "tasks/DocViewTaskMsg.h"

#include "tests/tasks/TaskTestSupport.h"

#include <thread>

using namespace tasktest;

namespace docviewtaskmsgtest {

constexpr uint32_t kWatchedKind = 9101;

class WatchedEntry : public DocIndexEntry {
public:
    WatchedEntry() : DocIndexEntry(kWatchedKind) {}
    Document* CreateDocument(const DocKey&) override { return new Doc; }

private:
    class Doc : public Document {};
};

WatchedEntry g_entry;

// Journals each notice with whether it ran on the thread that made the view.
class ThreadView : public View {
public:
    ThreadView(Journal& journal, const char* name)
        : View(DocKey(kWatchedKind, 0, 1)), m_journal(journal), m_name(name), m_owner(std::this_thread::get_id())
    {
    }
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override
    {
        // The view is built on the test's thread, so its id stands for the UI thread.
        bool home = std::this_thread::get_id() == m_owner;
        m_journal.Add(m_name + " " + std::to_string(hint) + " " + std::to_string(value) + " " +
                      std::to_string(data) + (home ? " ui" : " elsewhere"));
    }

private:
    Journal& m_journal;
    std::string m_name;
    std::thread::id m_owner;
};

class DocViewTaskMsgTest : public TaskMgrFixture {};

TEST_F(DocViewTaskMsgTest, NoticesFromAWorkerReachTheViewsOnTheUiThread)
{
    Journal journal;
    ThreadView first(journal, "first");
    ThreadView second(journal, "second");
    std::thread worker([&] {
        PostForeground(new DocViewTaskMsg(DocKey(kWatchedKind, 0, 1), 0, 1, 2, 3));
        PostForeground(new DocViewTaskMsg(first, 4, 5, 6));
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return journal.Lines().size() == 3; }));
    // The notice addressed by key reaches both views, the one made last first; the notice
    // addressed to a view reaches that view alone. Two posts therefore give three lines.
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"second 1 2 3 ui", "first 1 2 3 ui", "first 4 5 6 ui"}));

    // A notice for a document that nobody shows any more finds no view.
    DocKey gone(kWatchedKind, 0, 2);
    PostForeground(new DocViewTaskMsg(gone, 0, 7, 0, 0));
    // Nothing signals that a notice found no view, so the test pumps for a fixed while and then
    // checks that the journal has not grown.
    PumpFor(20);
    EXPECT_EQ(journal.Lines().size(), 3u);
    EXPECT_FALSE(DocMgrX::Get()->IsDocumentOpen(gone));
}

} // namespace docviewtaskmsgtest
