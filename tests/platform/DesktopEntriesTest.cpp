#include "platform/DesktopEntries.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <gio/gio.h>
#include <memory>
#include <thread>

namespace {

using testsupport::RunProgram;
using testsupport::WriteFileText;

const char* const kMailto = "x-scheme-handler/mailto";
const char* const kNzb = "application/x-nzb";

// The desktop's folders and MIME database in a tree of the test's own, nothing of the
// system's; GLib and GIO follow them while the test runs.
class DesktopDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = testsupport::MakeTempDir("desk");
        m_folders = std::make_unique<testsupport::ScopedGlibFolders>(
            std::initializer_list<std::pair<const char*, std::string>>{{"XDG_CONFIG_HOME", root + "/config"},
                                                                       {"XDG_DATA_HOME", root + "/data"},
                                                                       {"XDG_CONFIG_DIRS", root + "/sysconfig"},
                                                                       {"XDG_DATA_DIRS", root + "/sys"},
                                                                       {"XDG_CURRENT_DESKTOP", ""},
                                                                       {"DESKTOP_SESSION", ""},
                                                                       {"KDE_FULL_SESSION", ""}});
        for (const char* folder : {"/config", "/data/applications", "/sys/applications", "/sys/mime"})
            std::filesystem::create_directories(root + folder);
        // An NZB file is XML, and XML is text.
        WriteFileText(root + "/sys/mime/subclasses", "application/x-nzb application/xml\napplication/xml text/plain\n");
        const std::string mime = root + "/sys/mime";
        const char* const folders[] = {mime.c_str(), nullptr};
        g_content_type_set_mime_dirs(folders);
    }
    void TearDown() override
    {
        m_folders.reset();
        g_content_type_set_mime_dirs(nullptr);
    }

    // A desktop entry in <root>/<folder>/applications opening the types.
    void Entry(const std::string& folder, const std::string& id, const std::string& types)
    {
        WriteFileText(root + "/" + folder + "/applications/" + id, "[Desktop Entry]\nType=Application\nName=" + id +
                                                                       "\nExec=/bin/true %u\nMimeType=" + types + "\n");
    }

    std::string root;

private:
    std::unique_ptr<testsupport::ScopedGlibFolders> m_folders;
};

// Who holds a type: the installed entry a mimeapps.list names for it (whether or not
// it lists the type), else one listed for the type itself; a program for a parent
// type only does not hold it.
TEST_F(DesktopDefaultsTest, TheHolderIsNamedOrListedForTheTypeItself)
{
    Entry("sys", "editor.desktop", "text/plain;application/xml;");
    Entry("sys", "mail.desktop", "x-scheme-handler/mailto;");
    Entry("sys", "viewer.desktop", "image/png;");
    WriteFileText(root + "/sys/applications/mimeinfo.cache",
                  "[MIME Cache]\ntext/plain=editor.desktop;\napplication/xml=editor.desktop;\n"
                  "x-scheme-handler/mailto=mail.desktop;\nimage/png=viewer.desktop;\n");
    int status = -1;
    // Listed for mailto:, and nothing named.
    EXPECT_EQ(platform::QueryDesktopDefault(kMailto, &status), "mail.desktop");
    EXPECT_EQ(status, 0);
    // Only the parent types have a program.
    EXPECT_EQ(platform::QueryDesktopDefault(kNzb, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(platform::QueryDesktopDefault("x-scheme-handler/nntp", &status), "");

    // Named: a missing entry is passed over; one that does not list the type holds it.
    WriteFileText(root + "/config/mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/mailto=gone.desktop;viewer.desktop;\n"
                  "application/x-nzb=viewer.desktop\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // GIO learns of another program's change from its file monitor.
    while (platform::QueryDesktopDefault(kMailto, &status) != "viewer.desktop" &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(platform::QueryDesktopDefault(kMailto, &status), "viewer.desktop");
    EXPECT_EQ(platform::QueryDesktopDefault(kNzb, &status), "viewer.desktop");
    EXPECT_EQ(platform::QueryDesktopDefault("", &status), "");
    EXPECT_EQ(status, -1);
}

// An entry written and made the default after GIO has read the folders is the default
// at once, for this process and for xdg-mime; a default another program sets is
// seen too.
TEST_F(DesktopDefaultsTest, ASetDefaultIsReadBackAtOnceAndByTheDesktopsTools)
{
    Entry("sys", "mail.desktop", "x-scheme-handler/mailto;");
    WriteFileText(root + "/config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=mail.desktop\n");
    int status = -1;
    ASSERT_EQ(platform::QueryDesktopDefault(kMailto, &status), "mail.desktop");

    for (int round = 0; round < 3; ++round) {
        const std::string id = "pelbo-" + std::to_string(round) + ".desktop";
        bool changed = false;
        ASSERT_TRUE(platform::InstallDesktopEntry(id,
                                                  "[Desktop Entry]\nType=Application\nName=P\nNoDisplay=true\n"
                                                  "MimeType=x-scheme-handler/mailto;\nExec=/bin/true %u\n",
                                                  &changed));
        EXPECT_TRUE(changed);
        ASSERT_EQ(platform::SetDesktopDefault(id, kMailto), 0) << id;
        EXPECT_EQ(platform::QueryDesktopDefault(kMailto, &status), id);
    }
    EXPECT_EQ(RunProgram({"xdg-mime", "query", "default", kMailto}).output, "pelbo-2.desktop\n");
    // The same bytes again are not written.
    bool changed = true;
    ASSERT_TRUE(platform::InstallDesktopEntry("pelbo-2.desktop",
                                              "[Desktop Entry]\nType=Application\nName=P\nNoDisplay=true\n"
                                              "MimeType=x-scheme-handler/mailto;\nExec=/bin/true %u\n",
                                              &changed));
    EXPECT_FALSE(changed);
    // No entry of that id anywhere: nothing is set.
    EXPECT_NE(platform::SetDesktopDefault("nowhere.desktop", kMailto), 0);

    ASSERT_EQ(RunProgram({"xdg-mime", "default", "mail.desktop", kMailto}).status, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (platform::QueryDesktopDefault(kMailto, &status) != "mail.desktop" &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(platform::QueryDesktopDefault(kMailto, &status), "mail.desktop");
}

} // namespace
