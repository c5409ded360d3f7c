// Storing a composed message into a folder's block file with the composition's own line
// writer, signatures and product texts: the stored bytes against a reviewed fixture,
// the part table for the shapes a composition takes, and the part-size arithmetic.
#include "content/ComposedStore.h"

#include "base/Endian.h"
#include "base/XError.h"
#include "content/Attachment.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"
#include "tests/compose/IdentityTest.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace composedstoretest {

// The byte fixture holds this value as 00f15365 at offset 18, which is 0x6553F100 in little-endian
// order, and again as text in the Date field, so a new value has to be carried into both places.
constexpr uint32_t kTime = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT

// Each test gets a new block file. Store writes one message and returns the raw record; Table
// decodes the part table from those bytes at fixed offsets of its own, so a change of the stored
// layout has to be followed here as well.
class ComposedStoreTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        StartWithFile(Fixture("PELBO.INI"));  // signature 3 is the text of reply.sig
        testsupport::WriteFileText(PathOf("reply.sig"), "Regards,\nAnn\n");
        // The Date line of the byte fixture ends in +0000, so it needs dates in GMT whatever the
        // time zone of the machine.
        SetParamInt(PRM_Message_GMTDates2, 1);
        m_file = std::make_unique<BlkFile>(PathOf("msgs.DAT"), 512, true);
    }
    void TearDown() override
    {
        m_file.reset();
        IdentityTest::TearDown();
    }

    std::string File(const std::string& name, const std::string& data)
    {
        testsupport::WriteFileText(PathOf(name), data);
        return PathOf(name);
    }
    static Attachment Part(const std::string& path, uint16_t disposition, const std::string& type)
    {
        return Attachment(PART_DATA, 0, 0, 0, 0, 0, disposition, 0, false, path, "", type, "");
    }

    // Stores the message and reads the whole record back.
    std::string Store(const std::string& body, AttachmentList& parts, uint32_t signature, uint32_t& lines)
    {
        MsgFields fields;
        fields.SetByName("From", "Ann <ann@example.test>", 0);
        fields.SetByName("Newsgroups", "alt.test , alt.test2", 0);
        fields.SetByName("Subject", "Hello", 0);
        fields.SetByName("X-Attachment", "  ", 0);
        MsgPropsLine props;
        props.signatureId = signature;
        std::istringstream in(body);
        ComposedMessage message;
        message.fields = &fields;
        message.body = &in;
        message.bodyLength = body.size();
        message.parts = &parts;
        message.props = &props;
        message.time = kTime;
        // The list is normalised by the caller, before the write. The message only points at the
        // fields, so the change still reaches it and "alt.test , alt.test2" is stored without the
        // spaces.
        fields.NormalizeList(MsgField::Newsgroups);
        // The index line is 5 bytes with its line end, so after the 32-byte head the article
        // starts at 32 + 5 = 37.
        ComposedResult result = WriteComposedMessage(*m_file, "IDX\r\n", message);
        lines = result.lines;
        StoreReader reader(m_file.get(), result.streamId);
        std::string bytes(reader.GetLength(), '\0');
        reader.Read(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }
    // The part table read back.
    AttachmentList Table(const std::string& stored)
    {
        AttachmentList table;
        // The head keeps the offset of the table at byte 8. The table runs from there to the end
        // of the record, so the loop needs no record count.
        const uint32_t offset = GetLE32(reinterpret_cast<const uint8_t*>(stored.data()) + 8);
        size_t at = offset;
        while (at + Attachment::kRecordBytes <= stored.size()) {
            // A record is 32 fixed bytes and then its strings, whose total size, terminators
            // included, stands at byte 20. In the text-only fixture record 0 has 29 bytes of
            // strings: three empty ones (3), "multipart/single" (17) and "us-ascii" (9), so record
            // 1 starts at 208 + 32 + 29 = 269.
            const uint16_t strings = GetLE16(reinterpret_cast<const uint8_t*>(stored.data()) + at + 20);
            Attachment record;
            record.start = GetLE32(reinterpret_cast<const uint8_t*>(stored.data()) + at + 4);
            record.length = GetLE32(reinterpret_cast<const uint8_t*>(stored.data()) + at + 8);
            record.kind = GetLE16(reinterpret_cast<const uint8_t*>(stored.data()) + at + 18);
            record.encoding = uint8_t(stored[at + 22]);
            // name, description, path, content type, charset
            std::istringstream texts(stored.substr(at + 32, strings));
            // An empty string still counts as one item for getline, so the content type is at
            // index 3 even when name, description and path are empty.
            std::string text;
            for (int i = 0; i < 5 && std::getline(texts, text, '\0'); ++i)
                if (i == 3)
                    record.contentType = text;
            table.Append(record);
            at += 32 + strings;
        }
        return table;
    }

    std::unique_ptr<BlkFile> m_file;
};

std::string Hex(const std::string& bytes)
{
    std::string out;
    char buffer[4];
    // The loop variable is unsigned because a negative char would be widened with its sign: 0xd0
    // would print as ffffffd0 and be cut to fff by the 4-byte buffer.
    for (unsigned char c : bytes) {
        snprintf(buffer, sizeof buffer, "%02x", c);
        out += buffer;
    }
    return out;
}

// A reviewed fixture: the head (marker, two records, index-line length 5, table offset
// 208, article start 37, no flags, the time of storing at 18, the composed source id
// 0xFFFFFFFF at 22), the index line, the header with the normalised Newsgroups and the
// generated Date and program fields (the blank X-Attachment is gone), the text, then
// record 0 ("multipart/single" over the header) and record 1 (the text, encoding 7).
TEST_F(ComposedStoreTest, AMessageWithTextOnlyIsStoredByteForByte)
{
    AttachmentList parts(true);
    uint32_t lines = 0;
    const std::string stored = Store("Hello\r\nWorld\r\n", parts, 0, lines);
    EXPECT_EQ(lines, 2u);
    // The offsets depend on each other: the header starts at 0x25 (37) and takes 0x9d (157) bytes,
    // so the text starts at 0xc2 (194), and its 14 bytes end at 0xd0 (208), where the table
    // begins. One more byte in the header changes 9d, c2 and d0 together.
    EXPECT_EQ(Hex(stored),
              "0019000002000500d000000025000000000000f15365ffffffff000000000000"
              "4944580d0a"
              "46726f6d3a20416e6e203c616e6e406578616d706c652e746573743e0d0a"
              "4e65777367726f7570733a20616c742e746573742c616c742e74657374320d0a"
              "5375626a6563743a2048656c6c6f0d0a"
              "446174653a205475652c203134204e6f7620323032332032323a31333a3230202b303030300d0a"
              "557365722d4167656e743a20517561726e2050656c626f2f372e32302e33322e313231380d0a0d0a"
              "48656c6c6f0d0a576f726c640d0a"
              "00000000250000009d00000000000000010000001d0000000000000000000000"
              "000000"
              "6d756c7469706172742f73696e676c650075732d617363696900"
              "00000000c20000000e00000000000000010002000f0007000100000000000000000000"
              "746578742f706c61696e0000");
}

// The shapes a composition takes: the header record's type follows the number of MIME
// parts, the text part is written only when needed, inline text parts leave their
// placeholder (not counted), and the signature and the tag line add their lines.
TEST_F(ComposedStoreTest, ThePartTableFollowsTheCompositionsShape)
{
    const std::string file = File("data.bin", std::string(300, 'x'));
    const std::string inlineText = File("notes.txt", "a\r\nb\r\n");
    // textWritten says whether record 1 has any length, since the record itself is expected in
    // each case. The line counts include what is added to the text: One, Regards, and Ann make 3
    // with the signature; One, an empty line and the tag make 3 with the tag line.
    struct Case {
        const char* name;
        std::string body;
        std::vector<Attachment> parts;
        uint32_t signature;
        bool tagline;
        const char* headerType;
        bool textWritten;
        uint32_t lines;
    } cases[] = {
        {"text only", "One\r\nTwo\r\n", {}, 0, false, "multipart/single", true, 2},
        {"an empty text and a file", "\r\n", {Part(file, DISP_ATTACHMENT, "application/octet-stream")}, 0, false,
         "multipart/single", false, 0},
        {"text and a file", "One\r\n", {Part(file, DISP_ATTACHMENT, "application/octet-stream")}, 0, false,
         "multipart/mixed", true, 1},
        {"an inline text part alone", "", {Part(inlineText, DISP_COMPOSED_TEXT, "text/plain")}, 0, false,
         "multipart/single", true, 0},
        {"signature", "One\r\n", {}, 3, false, "multipart/single", true, 3},
        {"tag line", "One\r\n", {}, 0, true, "multipart/single", true, 3},
    };
    for (auto& c : cases) {
        // Set in both directions in each round, because the parameter outlives the case and the
        // next one must not inherit the tag line.
        SetParamInt(PRM_Message_SendTagLine, c.tagline ? 1 : 0);
        AttachmentList parts(true);
        for (const Attachment& part : c.parts)
            parts.Append(part);
        uint32_t lines = 0;
        const std::string stored = Store(c.body, parts, c.signature, lines);
        AttachmentList table = Table(stored);
        // The header and text records come before the parts, so one file gives 3. A mismatch ends
        // the test here, as the reads at fixed indexes below need these records.
        ASSERT_EQ(table.GetTotal(), int32_t(2 + c.parts.size())) << c.name;
        EXPECT_EQ(table.GetAt(0).contentType, c.headerType) << c.name;
        const Attachment& text = table.GetAt(1);
        // A body of one empty line counts as no text when a file is there: record 1 keeps its
        // place with length 0.
        EXPECT_EQ(text.length != 0, c.textWritten) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        const std::string body = stored.substr(text.start, text.length);
        for (int32_t i = 2; i < table.GetTotal(); ++i) {
            EXPECT_EQ(table.GetAt(i).start, text.start + text.length) << c.name;  // the data stays in the file
            EXPECT_EQ(table.GetAt(i).length, 0u) << c.name;
        }
        // The placeholder names the path, while the two lines of notes.txt are neither copied nor
        // added to the line count, which stays 0.
        if (c.parts.size() == 1 && c.parts[0].disposition == DISP_COMPOSED_TEXT) {
            EXPECT_EQ(body, "[Inline text: " + inlineText + "]\r\n") << c.name;
        }
        if (c.signature) {
            EXPECT_EQ(body, "One\r\nRegards,\r\nAnn\r\n") << c.name;
        }
        if (c.tagline) {
            EXPECT_EQ(body.substr(0, 5), "One\r\n") << c.name;
            EXPECT_EQ(body.substr(5, 15), "\r\n[Posted with ") << c.name;
            EXPECT_EQ(body.substr(body.size() - 4), ".]\r\n") << c.name;
            EXPECT_NE(body.find(" 7.20. For info, email "), std::string::npos) << body;
        }
    }
}

TEST_F(ComposedStoreTest, PartSizesDecideTheMimeParts)
{
    const std::string text = File("a.txt", std::string(100, 't'));
    const std::string binary = File("b.bin", std::string(300, 'b'));
    const Attachment message(PART_MESSAGE, 0, 0, 0, 0, 0, DISP_ATTACHMENT, 0, false, "no-such-locator", "",
                             "message/rfc822", "");
    // The format is 0 for MIME and 1 for uuencode. The count includes the text part when one is
    // needed: text and two messages make 3 parts, or 2 when the messages are grouped. A
    // composition with nothing in it still needs a text part and counts 1.
    struct Case {
        const char* name;
        std::vector<Attachment> parts;
        int format;
        bool hasText;
        bool group;
        bool needsText;
        int32_t count;
        int64_t textBytes;
        // A value of -1 leaves the exact size open and asks only for more than the 100 bytes of
        // the file, as the encoded form is longer.
        int64_t otherBytes;
    } cases[] = {
        {"text only", {}, 0, true, false, true, 1, 0, 0},
        {"nothing at all", {}, 0, false, false, true, 1, 0, 0},
        {"one file, no text", {Part(binary, DISP_ATTACHMENT, "application/octet-stream")}, 0, false, false, false, 1,
         0, 410},  // base64: 300 bytes in lines of 57 become 400 and 5 line ends
        {"a text file in MIME stays as it is", {Part(text, DISP_ATTACHMENT, "text/plain")}, 0, true, false, true, 2,
         0, 100},
        {"a text file in uuencode is encoded", {Part(text, DISP_ATTACHMENT, "text/plain")}, 1, false, false, false, 1,
         0, -1},
        {"an inline text part joins the text", {Part(text, DISP_COMPOSED_TEXT, "text/plain")}, 1, false, false, true,
         1, 100, 0},
        {"grouped messages travel in one part", {message, message}, 0, true, true, true, 2, 0, 0},
        {"ungrouped messages are a part each", {message, message}, 0, true, false, true, 3, 0, 0},
    };
    for (const auto& c : cases) {
        AttachmentList parts(true);
        for (const Attachment& part : c.parts)
            parts.Append(part);
        const AttachmentList::PartSizes sizes = parts.CountSizes(c.format, c.hasText, c.group, true);
        EXPECT_EQ(sizes.needsTextPart, c.needsText) << c.name;
        EXPECT_EQ(sizes.partCount, c.count) << c.name;
        EXPECT_EQ(sizes.defaultTextBytes, c.textBytes) << c.name;
        if (c.otherBytes >= 0)
            EXPECT_EQ(sizes.otherBytes, c.otherBytes) << c.name;
        else
            EXPECT_GT(sizes.otherBytes, 100) << c.name;
    }
}

TEST_F(ComposedStoreTest, AFileThatIsGoneCountsNothingOrRaises)
{
    const Attachment gone = Part(PathOf("gone.bin"), DISP_ATTACHMENT, "application/octet-stream");
    EXPECT_EQ(gone.GetFileSize(false), 0);
    // Caught by hand and not with EXPECT_THROW, because the error text has to name the file;
    // without the added failure a call that simply returns would pass.
    try {
        gone.GetFileSize(true);
        ADD_FAILURE() << "no error";
    } catch (const XError& error) {
        EXPECT_NE(error.GetText().find("gone.bin"), std::string::npos) << error.GetText();
    }
    AttachmentList parts(true);
    parts.Append(gone);
    EXPECT_THROW(parts.CountSizes(0, true, false, false), XError);
    // Storing never stops at it: the formatter reports the file when it sends.
    uint32_t lines = 0;
    EXPECT_EQ(Table(Store("x\r\n", parts, 0, lines)).GetTotal(), 3);
}

} // namespace composedstoretest
