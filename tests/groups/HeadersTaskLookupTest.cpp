// Header retrieval asks the group directory which servers carry a folder's group.
#include "groups/GroupDir.h"
#include "sessions/NewHeadersBuffer.h"
#include "settings/ProgramPaths.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskThread.h"
#include "tests/groups/GroupDirTestSupport.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace headerstasklookuptest {

// Stores the group lists of three servers through a directory, writes them out, and checks that
// looking a group up by name gives exactly the servers that listed it. SetUp points the home
// directory at a temporary one and swaps in a factory whose data knows servers 1 to 3; TearDown
// puts the earlier factory back.
class HeadersTaskLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetHomeDirectory(testsupport::MakeTempDir("headers-lookup") + "/");
        m_factory = GroupDirHolder::Instance().SetFactory([] {
            return std::make_unique<GroupDirData>([](ServerIndex& index) {
                for (uint32_t uid : {1u, 2u, 3u})
                    index.Add(uid, "server", 0);
                index.BuildDirect();
            });
        });
    }
    void TearDown() override
    {
        // A count above zero means something still holds the directory after the test body.
        EXPECT_EQ(GroupDirHolder::Instance().UseCount(), 0);
        TaskMgr::Get()->GetGroupDirThread().Stop();
        GroupDirHolder::Instance().SetFactory(m_factory);
    }

    GroupDirHolder::Factory m_factory;
    testsupport::ScopedProgramPaths m_paths;
};

TEST_F(HeadersTaskLookupTest, TheServersOfAGroupComeFromTheDirectoryWithoutRegardToCase)
{
    {
        BaseGroupDir directory;
        groupdirtest::Retrieve(directory, 2, {"alt.test", "comp.misc"});
        groupdirtest::Retrieve(directory, 3, {"alt.test"});
        groupdirtest::Retrieve(directory, 1, {"comp.misc"});
        directory.GetData()->Write();
    }
    // The directory was let go: the look-up reads the file.
    struct Case {
        const char* group;
        // Servers 2 and 3 listed alt.test, so ALT.TEST must give {2, 3}; an unknown group gives an
        // empty set.
        std::set<uint32_t> servers;
    } cases[] = {
        {"ALT.TEST", {2, 3}},
        {"comp.misc", {1, 2}},
        {"no.such.group", {}},
    };
    for (const Case& c : cases) {
        // A fresh set per case keeps one group's servers out of the next comparison.
        std::set<uint32_t> servers;
        GetServersOfGroup(c.group, servers);
        EXPECT_EQ(servers, c.servers) << c.group;
    }
}

} // namespace headerstasklookuptest
