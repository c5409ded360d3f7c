/*
 * Checks that a queue entry keeps its task alive with one counted reference and a copy of the id
 * taken when it was built.
 */
#include "store/TaskQueueEntry.h"

#include <gtest/gtest.h>

#include <list>
#include <stdexcept>

namespace taskqueueentrytest {

struct FakeTask {
    uint32_t id = 0;
    bool failId = false;
    uint32_t GetId() const
    {
        if (failId)
            throw std::runtime_error("no id");
        return id;
    }
};

TEST(TaskQueueEntryTest, AQueuedTaskHoldsOneReferenceAndItsIdAsQueued)
{
    Ptr<FakeTask> task(new FakeTask{41});
    std::list<TaskQueueEntry<FakeTask>> queue;
    {
        TaskQueueEntry<FakeTask> entry(task);
        queue.push_back(entry);
    }
    // One count is the local pointer, the other the queued copy; the scoped entry has already
    // released its own.
    EXPECT_EQ(task.UseCount(), 2u);
    task->id = 42;
    EXPECT_EQ(queue.front().GetId(), 41u);
    EXPECT_EQ(queue.front().GetTask().Get(), task.Get());
    queue.clear();
    EXPECT_EQ(task.UseCount(), 1u);

    task->failId = true;
    // The id lookup throws during construction, and no reference may leak.
    EXPECT_THROW(TaskQueueEntry<FakeTask>{task}, std::runtime_error);
    EXPECT_EQ(task.UseCount(), 1u);
}

} // namespace taskqueueentrytest
