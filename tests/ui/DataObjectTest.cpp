// What the program offers to other programs: the formats of each data object, the
// joined file list, virtual files written into the private folder under safe names,
// and the clipboard as another program (xclip) reads it.
#include "platform/OsPath.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dnd/DataObject.h"
#include "ui/dnd/DragParams.h"
#include "ui/dnd/DropTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <wx/clipbrd.h>

namespace dataobjecttest {

// Keeps the order of GetFormats, so a comparison against the result checks the order of the
// formats as well as their names.
std::vector<std::string> FormatNames(const FDataObject& data)
{
    std::vector<std::string> names;
    for (const wxDataFormat& format : data.GetFormats())
        names.push_back(format.GetId().utf8_string());
    return names;
}

// A refused format comes back as "(none)", which keeps it apart from a format that renders
// successfully to zero bytes.
std::string Render(const FDataObject& data, const wxDataFormat& format)
{
    std::string bytes;
    return data.RenderFormat(format, bytes) ? bytes : "(none)";
}

// Virtual files whose item 1 fails while `failing` is set.
class FlakyFiles : public FileData {
public:
    // Public, so that a test can let the first request fail and the next one on the same object
    // succeed.
    bool failing = true;

protected:
    // Index 0 still goes to the base class, so the failure at index 1 can come when a file has
    // already been written.
    bool WriteItem(size_t index, std::ostream& out) override
    {
        if (index == 1 && failing)
            throw std::runtime_error("decoding failed");
        return FileData::WriteItem(index, out);
    }
};

// The files are a member of the object that offers them, so both live equally long and a test can
// reach the failing switch and the folder through it.
class FlakyObject : public FDataObject {
public:
    FlakyObject()
    {
        files.AddItem("one.txt", "1");
        files.AddItem("two.txt", "2");
        files.AddTo(*this);
    }
    FlakyFiles files;
};

class MixedObject : public FDataObject {
public:
    explicit MixedObject(const std::string& realPath)
    {
        real.AddPath(realPath);
        // Each name tests one rule for file names: a path that climbs out, a leading dash, two
        // names that become equal once the directory part is gone, and a name made of dots only.
        virtualFiles.AddItem("../../x", "escaped?");
        virtualFiles.AddItem("-rf", "dash");
        virtualFiles.AddItem("a.txt", "first");
        virtualFiles.AddItem("sub\\a.txt", "second");
        virtualFiles.AddItem("..", "dots");
        virtualFiles.AddItem("empty");  // no content: not offered
        // The order of the two AddTo calls is the order in the joined list: the real path first,
        // then the virtual files.
        real.AddTo(*this);
        virtualFiles.AddTo(*this);
    }
    DropFiles real;
    FileData virtualFiles;
};

class DataObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        temp = testsupport::MakeTempDir("dnd");
        // From here until TearDown the temporary folder of the process is the test's own, so
        // folders made for virtual files appear below temp.
        env = std::make_unique<testsupport::ScopedEnvironment>(
            std::initializer_list<std::pair<const char*, std::string>>{{"TMPDIR", temp}});
    }
    void TearDown() override
    {
        // Clearing the clipboard drops the object Offer put there while TMPDIR still names the
        // test's folder, so this comes before env is reset.
        if (wxTheClipboard->Open()) {
            wxTheClipboard->Clear();
            wxTheClipboard->Close();
        }
        env.reset();
    }
    // Puts the object on the clipboard (which owns it from then on).
    void Offer(wxDataObject* data)
    {
        // A failed ASSERT in a helper leaves only the helper, and the calling test goes on.
        ASSERT_TRUE(wxTheClipboard->Open());
        ASSERT_TRUE(wxTheClipboard->SetData(data));
        wxTheClipboard->Close();
    }
    std::vector<std::string> Targets()
    {
        // TARGETS is the X11 request for the list of offered formats, which arrives as text with
        // one name per line.
        uitest::ClipboardRead read = uitest::ReadClipboard("TARGETS");
        EXPECT_TRUE(read.ok);
        std::vector<std::string> lines;
        size_t pos = 0;
        while (pos < read.bytes.size()) {
            size_t end = read.bytes.find('\n', pos);
            // The last line needs no newline. "A\nB" gives A with pos moving to 2, then B with end
            // 3 and pos 4, which ends the loop. A closing newline adds no empty entry.
            if (end == std::string::npos)
                end = read.bytes.size();
            lines.push_back(read.bytes.substr(pos, end - pos));
            pos = end + 1;
        }
        return lines;
    }
    static bool Has(const std::vector<std::string>& list, const std::string& item)
    {
        // Compares whole names, so "text/plain" would not be found in a list that has only
        // "text/plain;charset=utf-8".
        return std::find(list.begin(), list.end(), item) != list.end();
    }

    std::string temp;
    std::unique_ptr<testsupport::ScopedEnvironment> env;
};

TEST_F(DataObjectTest, EachObjectOffersItsFormatsInOrder)
{
    // The program's text holds the accented letter as the single byte E9. ToOsPath converts the
    // path for the disk, and the expected list carries the letter as its UTF-8 bytes C3 A9,
    // percent-encoded.
    const std::string path = temp + "/report \xE9t\xE9.nzb";
    testsupport::WriteFileText(platform::ToOsPath(path), "nzb");
    struct Case {
        const char* what;
        std::unique_ptr<FDataObject> data;
        std::vector<std::string> formats;
        std::string list, text;
    };
    // Filled by push_back because a Case holds a unique_ptr, which cannot be moved out of an
    // initializer list.
    std::vector<Case> cases;
    cases.push_back({"a real file", std::make_unique<DropFilesDataObject>(path), {"text/uri-list"},
                     "file://" + temp + "/report%20%C3%A9t%C3%A9.nzb\r\n", "(none)"});
    // The file list takes the third argument, the bare address, while the text formats take the
    // first one with its leading "see".
    cases.push_back({"a URL", std::make_unique<UrlDataObject>("see http://a.example/x", "A page", "http://a.example/x"),
                     {"text/uri-list", "UTF8_STRING", "text/plain;charset=utf-8"},
                     "http://a.example/x\r\n", "see http://a.example/x"});
    cases.push_back({"text in the code page", std::make_unique<TextDataObject>("caf\xE9"),
                     {"UTF8_STRING", "text/plain;charset=utf-8"}, "(none)", "caf\xC3\xA9"});
    auto withPrivate = std::make_unique<TextDataObject>("moved");
    // The length is passed because the third byte is zero, where a C string would end.
    withPrivate->SetPrivateData("\x01\x02\x00\x03", 4);
    cases.push_back({"the editor's drag", std::move(withPrivate),
                     {"UTF8_STRING", "text/plain;charset=utf-8", "application/x-QuarnPelboMsg"}, "(none)", "moved"});
    const DragParams& params = DragParams::Get();
    for (const Case& c : cases) {
        EXPECT_EQ(c.formats, FormatNames(*c.data)) << c.what;
        EXPECT_EQ(c.list, Render(*c.data, params.fileList)) << c.what;
        // Both text formats must give the same UTF-8 bytes. An object without text refuses both.
        EXPECT_EQ(c.text, Render(*c.data, params.text)) << c.what;
        EXPECT_EQ(c.text, Render(*c.data, params.utf8Text)) << c.what;
    }
    // Relies on the order of the cases: index 3 carries private data, index 2 is plain text
    // without it. The expected string is built with length 4 to keep its zero byte.
    EXPECT_EQ(std::string("\x01\x02\x00\x03", 4), Render(*cases[3].data, GetPrivateDragFormat()));
    EXPECT_EQ("(none)", Render(*cases[2].data, GetPrivateDragFormat()));
}

TEST_F(DataObjectTest, VirtualFilesLandInsideThePrivateFolderUnderSafeNames)
{
    const std::string real = temp + "/real.bin";
    testsupport::WriteFileText(real, "real");
    MixedObject data(real);
    // Real and virtual files come from two members but share one format, which is therefore listed
    // once.
    EXPECT_EQ(std::vector<std::string>{"text/uri-list"}, FormatNames(data));
    const std::string list = Render(data, DragParams::Get().fileList);
    // Read after the request, since it is the request that writes the files.
    const std::string folder = data.virtualFiles.GetDirectory();
    ASSERT_FALSE(folder.empty());
    // Under the user's own temporary folder, reachable by the user only.
    EXPECT_EQ(0u, folder.rfind(temp + "/pelbo-", 0)) << folder;
    struct stat info {};
    ASSERT_EQ(0, stat(folder.c_str(), &info));
    // The mask 0777 drops the file type bits from st_mode and leaves the permissions: everything
    // for the owner, nothing for group and others.
    EXPECT_EQ(0700u, info.st_mode & 0777);

    DropFileList files;
    ASSERT_TRUE(files.Attach(list));
    // "../../x" keeps only x. "sub\a.txt" loses its directory, meets the a.txt already there and
    // becomes a-2.txt. ".." becomes an underscore. The item without content has no entry.
    const std::vector<std::string> expected = {real,
                                               folder + "/x",
                                               folder + "/-rf",
                                               folder + "/a.txt",
                                               folder + "/a-2.txt",
                                               folder + "/_"};
    EXPECT_EQ(expected, files.Names());
    const char* contents[] = {"real", "escaped?", "dash", "first", "second", "dots"};
    // Bounded by both lengths, because the EXPECT above does not stop the test when the lists
    // differ in size.
    for (size_t i = 0; i < expected.size() && i < files.Names().size(); ++i)
        EXPECT_EQ(contents[i], testsupport::ReadFileText(files.Names()[i])) << expected[i];
    // Nothing anywhere else: the real file and the user's temporary folder beside it.
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(temp), {}));
    // Six virtual items less the one without content.
    EXPECT_EQ(5, std::distance(std::filesystem::directory_iterator(folder), {}));
    // A second request lists the same files.
    EXPECT_EQ(list, Render(data, DragParams::Get().fileList));
}

TEST_F(DataObjectTest, AFailedItemOffersNoListAndLeavesNoFile)
{
    FlakyObject data;
    // One failed item withdraws the whole list, although the first item could be written.
    EXPECT_EQ("(none)", Render(data, DragParams::Get().fileList));
    const std::string folder = data.files.GetDirectory();
    ASSERT_FALSE(folder.empty());
    // The folder itself stays, but the file of the first item is gone from it.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // The next request tries again.
    data.files.failing = false;
    DropFileList files;
    ASSERT_TRUE(files.Attach(Render(data, DragParams::Get().fileList)));
    // Compared with the folder read after the failure, so the second attempt must use the same
    // folder again.
    EXPECT_EQ((std::vector<std::string>{folder + "/one.txt", folder + "/two.txt"}), files.Names());
}

TEST_F(DataObjectTest, TheStartRemovesOnlyTheFoldersOfEndedRuns)
{
    FlakyObject data;
    data.files.failing = false;
    ASSERT_NE("(none)", Render(data, DragParams::Get().fileList));
    const std::filesystem::path own = data.files.GetDirectory();
    // Taken from the object's own folder, so the made-up folders lie where the clean-up looks.
    const std::filesystem::path parent = own.parent_path();
    // A process number no process has (above the kernel's limit), and one that runs.
    const std::filesystem::path ended = parent / "drag-99999999-abcdef", running = parent / "drag-1-abcdef",
                                other = parent / "kept";
    // Each folder gets a file, so removing the ended one must also remove its content, and the
    // others must keep theirs.
    for (const auto& dir : {ended, running, other}) {
        std::filesystem::create_directory(dir);
        testsupport::WriteFileText((dir / "file").string(), "x");
    }
    RemoveStaleDragFolders();
    EXPECT_FALSE(std::filesystem::exists(ended));
    EXPECT_TRUE(std::filesystem::exists(running / "file"));
    EXPECT_TRUE(std::filesystem::exists(other / "file"));
    EXPECT_TRUE(std::filesystem::exists(own / "one.txt")) << "this run's own folder stays";
}

TEST_F(DataObjectTest, AnotherProgramReadsTheClipboard)
{
    // Text.
    Offer(new TextDataObject("caf\xE9 au lait"));
    std::vector<std::string> targets = Targets();
    EXPECT_TRUE(Has(targets, "UTF8_STRING"));
    EXPECT_TRUE(Has(targets, "text/plain;charset=utf-8"));
    EXPECT_FALSE(Has(targets, "text/uri-list"));
    uitest::ClipboardRead text = uitest::ReadClipboard("UTF8_STRING");
    EXPECT_TRUE(text.ok);
    EXPECT_EQ("caf\xC3\xA9 au lait", text.bytes);

    // A file.
    const std::string path = temp + "/a file.txt";
    testsupport::WriteFileText(path, "x");
    // The new offer replaces the text, which is why UTF8_STRING must be gone from the targets
    // below.
    Offer(new DropFilesDataObject(path));
    targets = Targets();
    EXPECT_TRUE(Has(targets, "text/uri-list"));
    EXPECT_FALSE(Has(targets, "UTF8_STRING"));
    uitest::ClipboardRead list = uitest::ReadClipboard("text/uri-list");
    EXPECT_TRUE(list.ok);
    EXPECT_EQ("file://" + temp + "/a%20file.txt\r\n", list.bytes);

    // Virtual files: written once, the same list for every request.
    Offer(new MixedObject(path));
    uitest::ClipboardRead first = uitest::ReadClipboard("text/uri-list");
    uitest::ClipboardRead second = uitest::ReadClipboard("text/uri-list");
    DropFileList files;
    ASSERT_TRUE(files.Attach(first.bytes));
    // One real path and five virtual files. Index 1 is the first virtual one, after the real path.
    ASSERT_EQ(6u, files.Names().size());
    EXPECT_EQ("escaped?", testsupport::ReadFileText(files.Names()[1]));
    EXPECT_EQ(first.bytes, second.bytes);
}

} // namespace dataobjecttest
