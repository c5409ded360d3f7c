#include "base/ModalHook.h"
#include "settings/XmlDoc.h"
#include "settings/XmlError.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <random>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using xmltest::ReadFile;
using xmltest::RunProgram;
using xmltest::WriteFile;

namespace {

const char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

bool XmllintAccepts(const std::string& path)
{
    return RunProgram({"xmllint", "--noout", path}).status == 0;
}

// A document of n contacts whose texts all carry the tag.
void FillBook(XmlDocNodeObj& doc, int n, const std::string& tag)
{
    doc.CreateNew("addressbook");
    for (int i = 0; i < n; ++i) {
        xmlNodePtr c = xmlNewChild(doc.GetNode(), nullptr, BAD_CAST "contact", nullptr);
        XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "fn", nullptr), tag + " " + std::to_string(i));
        XmlSetAttrString(c, "id", std::to_string(i));
    }
}

struct BoxRecorder {
    std::vector<MessageBoxRequest> boxes;
    MessageBoxHook previous;
    BoxRecorder()
    {
        previous = SetMessageBoxHook([this](const MessageBoxRequest& r) {
            boxes.push_back(r);
            return int(ID_RESULT_OK);
        });
    }
    ~BoxRecorder() { SetMessageBoxHook(previous); }
};

} // namespace

TEST(XmlDoc, MutexNames)
{
    EXPECT_EQ(MutexNameFromPath("C:\\a\\b.xml"), "C:$a$b.xml");
    EXPECT_EQ(MutexNameFromPath("C:/a/b.xml"), "C:$a$b.xml");
    EXPECT_EQ(MutexNameFromPath("/home/u/x.xml"), "$home$u$x.xml");
}

TEST(XmlDoc, SaveLoadAndFileName)
{
    // The program's text here is Windows-1252 (the tree is UTF-8 whatever the page).
    testsupport::ScopedAnsiCodePage windows(1252);
    std::string dir = testsupport::MakeTempDir("xmldoc");
    std::string path = dir + "/book.xml";
    XmlDocNodeObj doc("addressbook");
    XmlNodeObj contact(xmlNewChild(doc.GetNode(), nullptr, BAD_CAST "contact", nullptr));
    contact.SetAttr("name", "O'Brien \x80 <&>");
    contact.SetText("ctl\x01" "x");
    doc.SetModified();
    ASSERT_TRUE(doc.SaveAs(path));
    EXPECT_FALSE(doc.IsModified());

    // On disk: no file-name attribute; a control character XML cannot hold is '?'.
    std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes, std::string(kHeader) +
                         "<addressbook>\n  <contact name=\"O'Brien \xE2\x82\xAC &lt;&amp;&gt;\">ctl?x</contact>\n"
                         "</addressbook>\n");
    EXPECT_EQ(XmlGetAttrString(doc.GetNode(), "docfilename"), path);
    EXPECT_EQ(doc.GetDocFileName(), path);
    EXPECT_TRUE(XmllintAccepts(path));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    XmlDocNodeObj loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(XmlGetAttrString(xmlFirstElementChild(loaded.GetNode()), "name"), "O'Brien \x80 <&>");
    EXPECT_FALSE(loaded.IsFileChanged());

    // Another process rewrote it: changed. Deleted: a missing file never counts.
    struct timespec later[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_TRUE(loaded.IsFileChanged());
    EXPECT_TRUE(loaded.ReloadIfChanged());
    EXPECT_FALSE(loaded.IsFileChanged());
    unlink(path.c_str());
    EXPECT_FALSE(loaded.IsFileChanged());

    XmlDocNodeObj none;
    EXPECT_FALSE(none.SaveAs(path));
    EXPECT_FALSE(SaveDocument(nullptr, path.c_str()));
    EXPECT_FALSE(SaveDocument(doc.GetDocument(), ""));
}

TEST(XmlDoc, LoadErrorsAreCollectedAndKeepTheDocument)
{
    std::string dir = testsupport::MakeTempDir("xmlerr");
    std::string good = dir + "/good.xml", bad = dir + "/bad.xml";
    WriteFile(good, "<a><b/></a>");
    WriteFile(bad, "<a><b></a>");
    XmlDocNodeObj doc;
    ASSERT_TRUE(doc.Load(good));
    xmlNodePtr root = doc.GetNode();

    XmlErrorHandler errors;
    EXPECT_FALSE(doc.LoadFile(bad, &errors));
    SetXmlErrorFunc(nullptr);
    EXPECT_NE(errors.GetText().find("parser error"), std::string::npos) << errors.GetText();
    EXPECT_EQ(doc.GetNode(), root);
    EXPECT_FALSE(doc.Load(bad)); // without a handler the messages are dropped

    // A path with a percent sign is shown as it is.
    XmlErrorHandler missing;
    SetXmlErrorFunc(&missing);
    EXPECT_FALSE(doc.Load(dir + "/100%s.xml"));
    SetXmlErrorFunc(nullptr);
    EXPECT_EQ(missing.GetText(), "Unable to open " + dir + "/100%s.xml\n");

    // Reporting: nothing collected shows nothing; else one box, then empty.
    BoxRecorder recorder;
    XmlErrorHandler empty;
    EXPECT_FALSE(empty.Report());
    EXPECT_TRUE(errors.Report(nullptr, "Contacts: "));
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].title, "XML Processing Error");
    EXPECT_EQ(recorder.boxes[0].text.rfind("Contacts: ", 0), 0u);
    EXPECT_EQ(errors.GetText(), "");

    // Reload keeping the document on error, and handing out the old one on success.
    std::string text;
    XmlDocNodeObj reload;
    ASSERT_TRUE(reload.Load(good));
    xmlNodePtr before = reload.GetNode();
    WriteFile(good, "<a>");
    EXPECT_EQ(reload.ReloadKeepingOnError(text), nullptr);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(reload.GetNode(), before);
    WriteFile(good, "<z/>");
    xmlNodePtr old = reload.ReloadKeepingOnError(text);
    EXPECT_EQ(old, before);
    EXPECT_EQ(text, "");
    EXPECT_STREQ(reinterpret_cast<const char*>(reload.GetNode()->name), "z");
    xmlFreeDoc(old->doc);
}

TEST(XmlDoc, ParsingLoadsNothingFromOutside)
{
    std::string dir = testsupport::MakeTempDir("xmlxxe");
    WriteFile(dir + "/secret.txt", "TOPSECRET");
    std::string path = dir + "/x.xml";
    WriteFile(path, "<!DOCTYPE r [<!ENTITY s SYSTEM \"secret.txt\">]><r>&s;</r>");
    XmlDocNodeObj doc;
    doc.Load(path);
    std::string text;
    if (doc.GetNode())
        GetXmlNodeText(doc.GetNode(), text);
    EXPECT_EQ(text.find("TOPSECRET"), std::string::npos);
}

TEST(XmlDoc, CreateAppendAndFallBack)
{
    std::string dir = testsupport::MakeTempDir("xmlappend");
    std::string path = dir + "/log.xml";
    XmlDocNodeObj doc;
    ASSERT_TRUE(doc.LoadOrCreate(path, "log", nullptr));
    EXPECT_EQ(ReadFile(path), std::string(kHeader) + "<log/>\n");

    // Into an empty root: the whole file is written.
    doc.AddAndStore(xmlNewNode(nullptr, BAD_CAST "entry"));
    EXPECT_EQ(ReadFile(path), std::string(kHeader) + "<log>\n  <entry/>\n</log>\n");

    // Into a root with children: in place, before the closing tag.
    xmlNodePtr second = xmlNewNode(nullptr, BAD_CAST "entry");
    xmlNewChild(second, nullptr, BAD_CAST "n", BAD_CAST "2");
    doc.AddAndStore(second);
    EXPECT_EQ(ReadFile(path),
              std::string(kHeader) + "<log>\n  <entry/>\n<entry>\n    <n>2</n>\n  </entry>\n</log>\n");
    EXPECT_TRUE(XmllintAccepts(path));
    EXPECT_FALSE(doc.IsFileChanged());

    // A file that does not end with the root's closing tag is written whole.
    WriteFile(path, std::string(kHeader) + "<log/>\n");
    doc.AddAndStore(xmlNewNode(nullptr, BAD_CAST "third"));
    EXPECT_EQ(ReadFile(path), std::string(kHeader) + "<log>\n  <entry/>\n  <entry>\n    <n>2</n>\n  </entry>\n"
                                                     "  <third/>\n</log>\n");
    WriteFile(path, "");
    doc.AddAndStore(xmlNewNode(nullptr, BAD_CAST "fourth"));
    EXPECT_TRUE(XmllintAccepts(path));
    XmlDocNodeObj reread;
    ASSERT_TRUE(reread.Load(path));
    EXPECT_EQ(xmlChildElementCount(reread.GetNode()), 4u);
}

// An append in place that cannot be written whole (the disk is full, the file may
// not grow) must leave the file as it was, not cut off inside the new element.
TEST(XmlDoc, AFailedAppendLeavesTheFileAsItWas)
{
    std::string path = testsupport::MakeTempDir("xmlappendfail") + "/log.xml";
    XmlDocNodeObj doc;
    ASSERT_TRUE(doc.LoadOrCreate(path, "log", nullptr));
    doc.AddAndStore(xmlNewNode(nullptr, BAD_CAST "entry"));
    std::string oldBytes = ReadFile(path);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {rlim_t(oldBytes.size() + 8), rlim_t(oldBytes.size() + 8)};
        setrlimit(RLIMIT_FSIZE, &limit);
        xmlNodePtr entry = xmlNewNode(nullptr, BAD_CAST "entry");
        xmlNewChild(entry, nullptr, BAD_CAST "n", BAD_CAST "more than the file may grow by");
        doc.AddAndStore(entry);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(path), oldBytes);
}

TEST(XmlDoc, CopyAsideBrokenFile)
{
    EXPECT_EQ(CopyAsideBrokenFile(""), "");
    std::string dir = testsupport::MakeTempDir("xmlaside");
    std::string path = dir + "/contact.dat";
    WriteFile(path, "<broken");
    BoxRecorder recorder;
    ReportBrokenFile("\"" + path + "\"", "The address book could not be read.");
    ASSERT_EQ(recorder.boxes.size(), 1u);
    std::smatch m;
    std::string text = recorder.boxes[0].text;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("will now be copied to\n\n\t(.*)\n\nto allow")));
    std::string copy = m[1];
    EXPECT_TRUE(std::regex_match(copy, std::regex(dir + "/contact_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.xml")));
    EXPECT_EQ(ReadFile(copy), "<broken");
    EXPECT_EQ(recorder.boxes[0].title, "Load Error");
    EXPECT_EQ(text, "The address book could not be read.\n\nThe file:\n\t" + path + "\n\nwill now be copied to\n\n\t" +
                        copy + "\n\nto allow you to correct the errors.\n\n.");
}

TEST(XmlDoc, TwoProcessesSavingStayWellFormed)
{
    std::string dir = testsupport::MakeTempDir("xmlrace");
    std::string path = dir + "/book.xml";
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
        children[k] = fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            XmlDocNodeObj doc;
            FillBook(doc, 200 + 300 * k, k ? "second" : "first");
            bool ok = true;
            for (int i = 0; i < 40; ++i)
                ok = doc.SaveAs(path) && ok;
            _exit(ok ? 0 : 1);
        }
    }
    int checks = 0;
    for (bool running = true; running;) {
        running = false;
        for (pid_t child : children)
            running = running || waitpid(child, nullptr, WNOHANG) == 0;
        if (access(path.c_str(), F_OK) == 0) {
            EXPECT_TRUE(XmllintAccepts(path));
            ++checks;
        }
    }
    EXPECT_GT(checks, 0);
    EXPECT_TRUE(XmllintAccepts(path));
}

TEST(XmlDoc, KillDuringSaveLeavesOldOrNew)
{
    std::string dir = testsupport::MakeTempDir("xmlkill");
    std::string path = dir + "/book.xml";
    XmlDocNodeObj first, second;
    FillBook(first, 20000, "old");
    FillBook(second, 20000, "new");
    ASSERT_TRUE(first.SaveAs(dir + "/old.xml"));
    ASSERT_TRUE(second.SaveAs(dir + "/new.xml"));
    std::string oldBytes = ReadFile(dir + "/old.xml"), newBytes = ReadFile(dir + "/new.xml");
    ASSERT_TRUE(first.SaveAs(path));

    // Killed in the middle of writing: the file size limit stops the process with
    // SIGXFSZ when half the new file is written.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {rlim_t(newBytes.size() / 2), rlim_t(newBytes.size() / 2)};
        setrlimit(RLIMIT_FSIZE, &limit);
        second.SaveAs(path);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(ReadFile(path), oldBytes);

    // Killed at other moments.
    for (int round = 0; round < 4; ++round) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                second.SaveAs(path);
                first.SaveAs(path);
            }
        }
        usleep(useconds_t(3000 + round * 9000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::string now = ReadFile(path);
        EXPECT_TRUE(now == oldBytes || now == newBytes) << "round " << round << ": " << now.size() << " bytes";
    }

    // Each kill left its temporary file under the one name the next save reuses.
    ASSERT_TRUE(first.SaveAs(path));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_LE(names.size(), 4u);
    for (const std::string& name : names)
        EXPECT_TRUE(name == "old.xml" || name == "new.xml" || name == "book.xml" || name == "book.xml.tmp") << name;
}

// Only a file that is not there is created: one that exists but cannot be read is
// an error and stays as it is.
TEST(XmlDoc, LoadOrCreateCreatesOnlyAMissingFile)
{
    int failed = testsupport::RunAsUser([](const std::string& dir) {
        std::string path = dir + "/log.xml";
        WriteFile(path, std::string(kHeader) + "<log><entry/></log>\n");
        chmod(path.c_str(), 0200);
        XmlDocNodeObj doc;
        if (doc.LoadOrCreate(path, "log", nullptr))
            return 1;
        chmod(path.c_str(), 0600);
        if (ReadFile(path) != std::string(kHeader) + "<log><entry/></log>\n")
            return 2;
        if (!doc.LoadOrCreate(path, "log", nullptr) || xmlChildElementCount(doc.GetNode()) != 1)
            return 3;
        std::string fresh = dir + "/new.xml";
        if (!doc.LoadOrCreate(fresh, "log", nullptr) || ReadFile(fresh) != std::string(kHeader) + "<log/>\n")
            return 4;
        return 0;
    });
    EXPECT_EQ(failed, 0);
}

// A few hundred random byte mutations of a document: loading never crashes; a file
// that does not load whole is left exactly as it is, and one that loads saves and
// loads again to the same tree.
TEST(XmlDoc, MutatedDocumentsAreLoadedWholeOrLeftAlone)
{
    std::string path = testsupport::MakeTempDir("xmlfuzz") + "/book.xml";
    XmlDocNodeObj book;
    FillBook(book, 30, "fuzz");
    ASSERT_TRUE(book.SaveAs(path));
    const std::string intact = ReadFile(path);
    std::mt19937 random(2123);
    int rounds = testsupport::MutationRounds(100);
    int loaded = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::string damaged = testsupport::Mutate(intact, random);
        WriteFile(path, damaged);
        XmlErrorHandler handler;
        XmlDocNodeObj doc;
        bool ok = doc.LoadOrCreate(path, "addressbook", &handler);
        SetXmlErrorFunc(nullptr);
        if (!ok) {
            EXPECT_EQ(ReadFile(path), damaged);
            continue;
        }
        ++loaded;
        ASSERT_TRUE(doc.Save());
        XmlDocNodeObj again;
        ASSERT_TRUE(again.Load(path));
        EXPECT_EQ(xmltest::Dump(again.GetNode()), xmltest::Dump(doc.GetNode()));
    }
    std::printf("XML: %d mutations, %d still loaded\n", rounds, loaded);
}

// The file name lives in the object and, while a node is held, in the root's
// "docfilename" attribute; whichever was set last wins on the next read.
TEST(XmlDoc, FileNameAttributeWriteBackAndRemoval)
{
    XmlDocNodeObj doc("log");
    EXPECT_FALSE(doc.HasDocFileName());
    // Nothing was set: the (empty) object name is written back as the attribute.
    EXPECT_TRUE(XmlHasAttrNamed(doc.GetNode(), "docfilename"));
    EXPECT_EQ(XmlGetAttrString(doc.GetNode(), "docfilename"), "");

    doc.SetDocFileName("/a/log.xml");
    EXPECT_TRUE(doc.HasDocFileName());
    EXPECT_EQ(doc.ReadAttrString("docfilename"), "/a/log.xml");
    EXPECT_EQ(doc.ReadAttrString("missing"), "");

    // An attribute changed in the tree is taken up by the object, twice alike.
    XmlSetAttrString(doc.GetNode(), "docfilename", "/b/other.xml");
    EXPECT_EQ(doc.GetDocFileName(), "/b/other.xml");
    EXPECT_EQ(doc.GetDocFileName(), "/b/other.xml");

    // An empty path removes the attribute; the next read writes the empty name back.
    doc.SetDocFileName("");
    EXPECT_FALSE(XmlHasAttrNamed(doc.GetNode(), "docfilename"));
    EXPECT_FALSE(doc.HasDocFileName());
    EXPECT_TRUE(XmlHasAttrNamed(doc.GetNode(), "docfilename"));

    // Without a node only the object keeps the name.
    XmlDocNodeObj bare;
    bare.SetDocFileName("/c/x.xml");
    EXPECT_EQ(bare.GetDocFileName(), "/c/x.xml");
    EXPECT_EQ(bare.GetDocument(), nullptr);
    EXPECT_NE(doc.GetDocument(), nullptr);
}

// A log whose document is not in memory still appends in place when it is told
// the root's name, and leaves a file alone that does not end with that root.
TEST(XmlDoc, AppendWithoutDocumentUsesTheGivenRoot)
{
    std::string dir = testsupport::MakeTempDir("xmlappendbare");
    std::string path = dir + "/idx.xml";
    WriteFile(path, std::string(kHeader) + "<log>\n  <entry/>\n</log>\n");
    XmlDocNodeObj bare;
    bare.SetDocFileName(path);
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "entry");
    XmlSetAttrString(node, "n", "2");
    bare.AppendToFile(node, "log");
    EXPECT_EQ(ReadFile(path), std::string(kHeader) + "<log>\n  <entry/>\n<entry n=\"2\"/>\n</log>\n");
    EXPECT_TRUE(XmllintAccepts(path));

    std::string other = std::string(kHeader) + "<other>\n  <entry/>\n</other>\n";
    WriteFile(path, other);
    bare.AppendToFile(node, "log");
    EXPECT_EQ(ReadFile(path), other);
    xmlFreeNode(node);
}

TEST(XmlDoc, ErrorHandlerTellsWhetherItCollectedAnything)
{
    std::string dir = testsupport::MakeTempDir("xmlerrors");
    std::string path = dir + "/bad.xml";
    WriteFile(path, "<a><b></a>");
    XmlErrorHandler errors;
    EXPECT_FALSE(errors.HasErrors());
    XmlDocNodeObj doc;
    EXPECT_FALSE(doc.LoadFile(path, &errors));
    SetXmlErrorFunc(nullptr);
    EXPECT_TRUE(errors.HasErrors());
    errors.Clear();
    EXPECT_FALSE(errors.HasErrors());
}
