/*
 * Exercises the stored form of a message's part table: writing it, reading it back, loading chains
 * whose table is absent or damaged, and copying messages. Fixture tests put raw or indexed chains
 * into a temporary block file and use the first block's number as the message id. They then load a
 * Message by that id and compare its records, streams and bytes. A replacement body parser splits
 * unindexed articles into two records while a fixture test runs. Later tests cover composed parts,
 * file names, decoded sizes and iteration, with global services swapped in and put back.
 */
#include "content/Attachment.h"
#include "content/BodyStreams.h"
#include "content/CharsetMgr.h"
#include "content/Message.h"
#include "content/MimeTypes.h"
#include "content/MsgFields.h"
#include "base/ModalHook.h"
#include "settings/IniFile.h"
#include "settings/ParamsStatics.h"
#include "store/BlkFile.h"
#include "store/ChainFormat.h"
#include "store/StoreStream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace parttabletest {

// Turns binary into text so that a failed comparison prints readably. The loop variable is
// unsigned because a plain char such as 0xFF can be negative, and the shift would then index in
// front of the digit table.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Characters that are not hex digits are skipped, so expected bytes can be grouped by field with
// spaces. Digits are paired after that filtering, and an unpaired last digit is dropped: "00 19 3"
// gives the two bytes 00 19.
std::string FromHex(const std::string& hex)
{
    std::string out;
    std::string digits;
    for (char c : hex)
        if (isxdigit(uint8_t(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

// A stand-in for the body tasks' parser: a header record up to the blank line and one
// text record after it, with the offsets the stream reports; the header's bytes are
// passed before the after-header event, the rest after it.
class FakeParser : public BodyParser {
public:
    // Holds a reference to the stream, which therefore has to outlive the parser. The records
    // built in Finish go into the stream's own part list, so nothing has to be fetched from the
    // parser afterwards.
    explicit FakeParser(BodyStreamBase& stream) : m_stream(stream) {}
    void Input(const char* data, size_t n) override
    {
        // Counts calls, not bytes, so a test can tell whether an article arrived in one piece.
        ++pieces;
        m_text.append(data, n);
    }
    void Finish() override
    {
        size_t blank = m_text.find("\r\n\r\n");
        // The header keeps the line end of its last line and leaves the empty line to the body.
        // For kArticle the match is at 81, so the header is 83 bytes and the rest 13. Without an
        // empty line the whole text is header and the text record stays empty.
        size_t headerEnd = blank == std::string::npos ? m_text.size() : blank + 2;
        uint32_t start = uint32_t(m_stream.GetPosition());
        m_stream.Passed(m_text.data(), headerEnd);
        // The event has to come between the two Passed calls: the copy test expects the extra
        // header after the last header line and before the empty line, which is exactly this
        // point.
        m_stream.OnAfterHeader();
        Attachment header(PART_HEADER, 0, start, 0, 0, 0, DISP_INLINE, 0, false, "", "", "multipart/single",
                          "us-ascii");
        header.SetEnd(uint32_t(m_stream.GetPosition()));
        m_stream.GetParts().Append(header);
        m_stream.Passed(m_text.data() + headerEnd, m_text.size() - headerEnd);
        // Counted back from the position after the body has passed, so bytes that the event may
        // have added in between do not fall into the text record.
        uint32_t textStart = uint32_t(m_stream.GetPosition()) - uint32_t(m_text.size() - headerEnd);
        // The length is given as 0 here and follows from SetEnd below, once the end position is
        // known.
        Attachment text(PART_DATA, 0, textStart, 0, 0, 1, DISP_INLINE, 1, false, "", "", "text/plain", "");
        text.SetEnd(uint32_t(m_stream.GetPosition()));
        m_stream.GetParts().Append(text);
    }
    // Static because the parsers are created through the factory and the tests hold no instance to
    // ask. SetUp sets it back to 0, so the count covers one test.
    static int pieces;

private:
    BodyStreamBase& m_stream;
    std::string m_text;
};
int FakeParser::pieces = 0;

std::unique_ptr<BodyParser> MakeFakeParser(BodyStreamBase& stream) { return std::make_unique<FakeParser>(stream); }

// Gives each test its own block file and the fake parser. Message objects in the tests hold a raw
// pointer to m_file; being locals of the test body, they are gone before TearDown closes the file.
class PartTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("parttable");
        m_file = std::make_unique<BlkFile>(m_dir + "/msgs.DAT", 512, true);
        // The factory is global to the process, so the former one is kept for TearDown to put
        // back.
        m_previousFactory = SetBodyParserFactory(&MakeFakeParser);
        FakeParser::pieces = 0;
        // Cleared before the manager is reset, so that type entries left in the settings by
        // another test cannot influence the content types expected here.
        GetParamsStatics().Ini().ClearSection("MIMETypes");
        ResetGlobalMimeMgrForTest();
    }
    void TearDown() override
    {
        SetBodyParserFactory(m_previousFactory);
        ResetGlobalMimeMgrForTest();
        m_file.reset();
    }
    // Writes the bytes as one chain exactly as given, with no head and no table, which is how the
    // tests make plain or deliberately damaged messages. The returned first block number is the id
    // that Message and StoreReader take. Without a file argument it uses the fixture's file.
    uint32_t Store(const std::string& bytes, BlkFile* file = nullptr)
    {
        StoreWriter writer;
        writer.Open(file ? file : m_file.get());
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.CommitAndSync();
        return writer.GetFirstBlock();
    }
    // Returns the whole chain, including head, blobs and table where present, so offsets into the
    // result are the stored offsets that the records use.
    std::string Read(uint32_t id, BlkFile* file = nullptr)
    {
        StoreReader reader(file ? file : m_file.get(), id);
        std::string bytes(reader.GetLength(), '\0');
        reader.Read(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }
    // An indexed message written the way the retrieval writes it: head, index line,
    // article, part table.
    uint32_t StoreIndexed(const std::string& indexLine, const std::string& article, AttachmentList& parts,
                          uint32_t time, uint32_t source)
    {
        StoreWriter writer;
        writer.Open(m_file.get());
        // Room for the head. Its values are not known until the table is written, and
        // WritePartTable fills them in; the byte comparison in
        // AStoredMessageReadsBackThroughMessage shows the result.
        writer.Write(std::string(32, '\0').data(), 32);
        writer.Write(indexLine.data(), uint32_t(indexLine.size()));
        // The writer's length at this moment is the article's offset, 32 plus the index line. It
        // has to be taken before the article is written.
        uint32_t articleStart = writer.GetLength();
        writer.Write(article.data(), uint32_t(article.size()));
        parts.WritePartTable(writer, int32_t(indexLine.size()), articleStart, time, source);
        writer.CommitAndSync();
        return writer.GetFirstBlock();
    }

    std::string m_dir;
    std::unique_ptr<BlkFile> m_file;
    BodyParserFactory m_previousFactory = nullptr;
};

// 55 bytes long, the 0x37 that the expected head shows as the index area's length. In the indexed
// layout the article therefore starts at 32 + 55 = 87.
const std::string kIndexLine = "Subject line\tAuthor <a@example.org>\t<id@example.org>\t\r\n";
// 96 bytes: 85 up to and including the empty line, then 11 of body. In the indexed layout the
// article ends at 87 + 96 = 183, where blobs or the part table follow.
const std::string kArticle =
    "From: Author <a@example.org>\r\nSubject: Subject line\r\nMessage-ID: <id@example.org>\r\n\r\nBody text\r\n";

TEST_F(PartTableTest, RecordBytesAreTheFormat)
{
    // The values are chosen to show byte order and field position: 0x11223344 must come out as 44
    // 33 22 11. The fixed part takes 32 bytes. The strings follow in the order name, description,
    // path, content type, charset, each with a closing zero: 6 + 5 + 11 + 11 + 9 = 42, the 2a00 at
    // offset 20.
    Attachment a(PART_DATA, 0x11223344, 0x100, 0x2A, 7, 3, DISP_INLINE, 2, true, "a.jpg", "Desc", "image/jpeg",
                 "us-ascii");
    a.path = "/tmp/a.jpg";
    a.external = true;
    a.status = 4;
    a.size = -1;
    // The locale (7 here) is an in-memory reference: offset 12 is written 0.
    const std::string golden = FromHex(
        "44332211 00010000 2a000000 00000000 0100 0200 2a00 03 01 0200 01 04 ffffffff"
        "612e6a706700 4465736300 2f746d702f612e6a706700 696d6167652f6a70656700 75732d617363696900");
    EXPECT_EQ(Hex(a.FormatRecord()), Hex(golden));
    // The fixture file holds the same bytes, for other readers of the format.
    EXPECT_EQ(Hex(testsupport::ReadFileText(testsupport::SourceDir() + "/tests/content/fixtures/parts/record.bin")),
              Hex(golden));

    // One whole record followed by the first 40 bytes of another. The second has its complete
    // 32-byte fixed part, announcing 42 bytes of strings, but only 8 of them are there.
    uint32_t id = Store(golden + golden.substr(0, 40));
    StoreReader reader(m_file.get(), id);
    Attachment back;
    ASSERT_TRUE(back.ReadRecord(reader));
    // Formatting the record again and comparing all bytes covers every stored field at once. The
    // checks below add what the bytes do not say directly: the locale comes back as 0 and the size
    // stays signed.
    EXPECT_EQ(Hex(back.FormatRecord()), Hex(golden));
    EXPECT_EQ(back.locale, 0u);
    EXPECT_EQ(back.size, -1);
    EXPECT_TRUE(back.alternative);
    // A record whose strings are cut short does not read.
    EXPECT_FALSE(back.ReadRecord(reader));
}

TEST_F(PartTableTest, LongStringsAreCutSoTheirSumStaysSixteenBits)
{
    // The string area's length is a 16-bit field, which the 70000-character description alone
    // would overflow. The content type is exactly 4096 characters, the longest that is kept whole.
    Attachment a;
    a.name = std::string(20000, 'n');
    a.description = std::string(70000, 'd');
    a.path = std::string(5000, 'p');
    a.contentType = std::string(4096, 't');
    a.charset = "utf-8";
    std::string bytes = a.FormatRecord();
    // Put together from offsets 20 and 21, low byte first. The casts to uint8_t keep a byte of
    // 0x80 or more from being sign-extended into the result.
    uint16_t stringBytes = uint16_t(uint8_t(bytes[20]) | uint8_t(bytes[21]) << 8);
    // Four strings cut to 4096 characters plus a zero byte each, and "utf-8" with its zero: 16388
    // + 6 = 16394. The cut falls on characters, and the closing zero comes on top of it.
    EXPECT_EQ(stringBytes, 4 * 4097 + 6);
    EXPECT_EQ(bytes.size(), 32u + stringBytes);
    uint32_t id = Store(bytes);
    StoreReader reader(m_file.get(), id);
    Attachment back;
    ASSERT_TRUE(back.ReadRecord(reader));
    EXPECT_EQ(back.name, std::string(4096, 'n'));
    EXPECT_EQ(back.description, std::string(4096, 'd'));
    EXPECT_EQ(back.contentType, std::string(4096, 't'));
    // The charset is the last string, so reading it correctly proves that the cut strings before
    // it kept their closing zeros and the fields did not slide into each other.
    EXPECT_EQ(back.charset, "utf-8");
}

TEST_F(PartTableTest, AStoredMessageReadsBackThroughMessage)
{
    AttachmentList parts;
    uint32_t articleStart = 32 + uint32_t(kIndexLine.size());
    // Here the header record includes the empty line (find + 4 = 85), unlike the fake parser's,
    // which stops two bytes earlier. The records are stored as given, so the loaded header stream
    // must be 85 bytes too.
    size_t headerLength = kArticle.find("\r\n\r\n") + 4;
    parts.Append(Attachment(PART_HEADER, 0, articleStart, uint32_t(headerLength), 0, 0, DISP_INLINE, 0, false, "",
                            "", "multipart/mixed", "us-ascii"));
    parts.Append(Attachment(PART_DATA, 0, articleStart + uint32_t(headerLength),
                            uint32_t(kArticle.size() - headerLength), 0, 1, DISP_INLINE, 1, false, "", "",
                            "text/plain", "us-ascii"));
    // Encoding 3 with an attachment disposition is what sets both bits of the head's flags. The
    // part starts at the article's end with length 0, so it adds a record without claiming article
    // bytes.
    Attachment file(PART_DATA, 0, articleStart + uint32_t(kArticle.size()), 0, 0, 3, DISP_ATTACHMENT, 1, false,
                    "pic.png", "A picture", "image/png", "");
    parts.Append(file);
    uint32_t id = StoreIndexed(kIndexLine, kArticle, parts, 0x5F5E1000, storedlayout::kComposedSource);
    std::string stored = Read(id);
    // 87 + 96 = 183, or 0xB7. The expected head below writes the article start as a single byte
    // followed by zeros, which holds as long as the index line keeps it under 256.
    uint32_t tableOffset = articleStart + uint32_t(kArticle.size());
    // The head, byte for byte: marker, 3 records, index area, table offset, article
    // start, flags (a saveable part still in the store; a part not shown inline),
    // time and source unaligned at 18 and 22, six zero bytes.
    std::string head = FromHex("0019 0000 0300 3700") + std::string{char(tableOffset), char(tableOffset >> 8), 0, 0} +
                       std::string{char(articleStart), 0, 0, 0} + FromHex("0500 00105e5f ffffffff 000000000000");
    EXPECT_EQ(Hex(stored.substr(0, 32)), Hex(head));
    EXPECT_EQ(stored.substr(32, kIndexLine.size()), kIndexLine);
    EXPECT_EQ(stored.substr(articleStart, kArticle.size()), kArticle);
    // The table is the records' own bytes back to back, with no separator and nothing after the
    // last one.
    EXPECT_EQ(stored.substr(tableOffset), parts.GetAt(0).FormatRecord() + parts.GetAt(1).FormatRecord() +
                                              parts.GetAt(2).FormatRecord());

    // From here on the data comes from the store: the message is given only the file and the id,
    // and the list used for writing is not involved.
    Message message(nullptr, m_file.get(), true, false, id, 0, false);
    ASSERT_TRUE(message.IsStored());
    const AttachmentList& loaded = message.GetParts();
    EXPECT_TRUE(loaded.hasTable);
    ASSERT_EQ(loaded.GetCount(), 3);
    EXPECT_EQ(loaded.GetAtConst(2).name, "pic.png");
    EXPECT_EQ(loaded.GetAtConst(2).description, "A picture");
    EXPECT_EQ(loaded.articleStart, articleStart);
    EXPECT_EQ(loaded.tableOffset, tableOffset);
    EXPECT_EQ(loaded.storedTime, 0x5F5E1000u);
    EXPECT_EQ(loaded.sourceId, 0xFFFFFFFFu);
    EXPECT_EQ(message.GetFields().Get(MsgField::Subject), "Subject line");
    EXPECT_EQ(message.GetFields().Get(MsgField::MessageId), "<id@example.org>");
    std::unique_ptr<IStreamStore> stream = message.OpenStreamFromFirstPart();
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function. The stream buffer iterators also keep white space, which formatted
    // reading with >> would skip.
    std::string text((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, kArticle);
    stream = message.OpenFirstPartStream();
    text.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
    // This stream covers the first record's range only, while the one above runs from the first
    // part to the end of the article.
    EXPECT_EQ(text, kArticle.substr(0, headerLength));
    MsgFields fields;
    EXPECT_TRUE(message.LoadFields(fields));
    EXPECT_EQ(fields.Get(MsgField::From), "Author <a@example.org>");

    StoreReader reader(m_file.get(), id);
    PartHeaderInfo info = ReadPartHeaderInfo(reader);
    EXPECT_TRUE(info.indexed);
    EXPECT_EQ(info.flags, 5);
    EXPECT_EQ(info.indexLength, kIndexLine.size());
    // Reading the head uses up exactly its 32 bytes, so the reader is left at the index line and a
    // caller can go on from there.
    EXPECT_EQ(reader.GetPosition(), 32u);
}

TEST_F(PartTableTest, TruncatedTableKeepsTheRecordsBeforeTheDamage)
{
    AttachmentList parts;
    for (int i = 0; i < 5; ++i)
        parts.Append(Attachment(PART_DATA, 0, 100, 10, 0, 0, DISP_INLINE, 1, false, "name" + std::to_string(i),
                                "description", "text/plain", ""));
    uint32_t id = StoreIndexed(kIndexLine, kArticle, parts, 1, 0);
    std::string bytes = Read(id);
    // Cut the chain inside the third record's strings.
    size_t table = 32 + kIndexLine.size() + kArticle.size();
    // Works as the size of all five records because the names "name0" to "name4" have the same
    // length.
    size_t recordSize = parts.GetAt(0).FormatRecord().size();
    // Keeps two whole records, the third's 32-byte fixed part and 8 bytes of its strings: "name2"
    // with its zero and the first two letters of the description. The head still announces five
    // records, so the loader has to stop at the chain's end rather than trust the count.
    uint32_t cut = Store(bytes.substr(0, table + 2 * recordSize + 32 + 8));
    Message message(nullptr, m_file.get(), false, false, cut, 0, false);
    EXPECT_EQ(message.GetParts().GetCount(), 2);
    EXPECT_EQ(message.GetParts().GetAtConst(1).name, "name1");
}

TEST_F(PartTableTest, TailBlobsFollowTheArticleAndAreNotCounted)
{
    AttachmentList parts;
    for (int i = 0; i < 3; ++i)
        parts.Append(Attachment(PART_DATA, 0, 100, 10, 0, 0, DISP_INLINE, 1, false, "", "", "text/plain", ""));
    uint32_t id = StoreIndexed(kIndexLine, kArticle, parts, 1, 0);
    uint32_t articleEnd = 32 + uint32_t(kIndexLine.size() + kArticle.size());
    {
        Message message(nullptr, m_file.get(), false, false, id, 0, false);
        // The input holds 9, 7 and 10 bytes, matching the blob lengths below. A negative length
        // means that many input bytes are passed over and not stored.
        std::istringstream input("IMAGE-ONE" "skipped" "IMAGE-TWO!");
        std::vector<AttachmentList::TailBlob> blobs = {
            {"one.png", "image/png", 9}, {"gap", "", -7}, {"two.gif", "image/gif", 10}};
        std::map<int32_t, size_t> map;
        message.GetParts().AppendTailParts(m_file.get(), blobs, input, &map, nullptr);
        // Maps the new record's index to the blob's index in the vector. The skipped blob still
        // takes record 4 but has no entry, so the third blob is record 5 and not 4.
        EXPECT_EQ(map, (std::map<int32_t, size_t>{{3, 0}, {5, 2}}));
    }
    // The first message went out of scope above, so this one sees what was written to the store
    // and not the list in memory.
    Message message(nullptr, m_file.get(), false, false, id, 0, false);
    const AttachmentList& loaded = message.GetParts();
    // GetCount leaves the tail records out while GetTotal includes them: 3 and 3 + 3. Tail records
    // are addressed by the indexes after the counted ones, here 3 to 5.
    EXPECT_EQ(loaded.GetCount(), 3);
    EXPECT_EQ(loaded.GetTotal(), 6);
    EXPECT_EQ(loaded.tailCount, 3);
    EXPECT_EQ(loaded.articleEnd, articleEnd);
    // The blobs lie between the article and the table, so the table moved by the stored 9 + 10
    // bytes. The 7 skipped bytes do not count.
    EXPECT_EQ(loaded.tableOffset, articleEnd + 19);
    EXPECT_EQ(loaded.FindTailByName("two.gif"), 5);
    // The name comparison is case-sensitive, and -1 means not found.
    EXPECT_EQ(loaded.FindTailByName("TWO.GIF"), -1);
    EXPECT_EQ(loaded.GetAtConst(3).owner, id);
    EXPECT_EQ(loaded.GetAtConst(4).length, 0u);
    EXPECT_EQ(Read(id).substr(articleEnd, 19), "IMAGE-ONEIMAGE-TWO!");
    // The article reader ends where the blobs begin.
    std::unique_ptr<IStreamStore> stream = message.OpenStreamFromFirstPart();
    std::string text((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
    // The first record was created with start 100, so the stream begins there and not at the
    // article's real start, 87: 183 - 100 = 83 bytes.
    EXPECT_EQ(text.size(), articleEnd - 100);
}

TEST_F(PartTableTest, PlainLayoutsAreIndexedByTheBodyParser)
{
    // Shorter than the head, a first u16 that is no marker, and a plain message.
    for (const std::string& plain : {std::string("x\n"), std::string("\x19\x00 not indexed\n", 15) + kArticle,
                                     kIndexLine + kArticle}) {
        uint32_t id = Store(plain);
        Message message(nullptr, m_file.get(), false, false, id, 0, false);
        const AttachmentList& parts = message.GetParts();
        EXPECT_FALSE(parts.hasTable);
        // In a plain chain the first line is the index line and the article begins right after it:
        // offset 2 for "x\n", 15 for the second text and 55 for the last.
        uint32_t lineEnd = uint32_t(plain.find('\n') + 1);
        EXPECT_EQ(parts.articleStart, lineEnd);
        // Without a table its offset is the chain's end, so a save can put the new table there.
        // This is also the end of the article.
        EXPECT_EQ(parts.tableOffset, plain.size());
        // Even the chain with no article gives two records, both empty, because the parser's
        // Finish runs without a preceding Input.
        ASSERT_EQ(parts.GetCount(), 2);
        // The parser ran over the article in one piece; offsets are stored offsets.
        EXPECT_EQ(parts.GetAtConst(0).start, lineEnd);
        EXPECT_EQ(parts.GetAtConst(1).start + parts.GetAtConst(1).length, plain.size());
    }
    EXPECT_EQ(FakeParser::pieces, 2);  // "x\n" has no article to feed

    // Stream id 0: one text record over the whole chain.
    uint32_t id = Store("no line end at all");
    StoreReader reader(m_file.get(), id);
    AttachmentList list;
    // False reports that the records were made up or parsed and not read from a stored table.
    EXPECT_FALSE(list.Load(0, reader, false, false, nullptr));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAtConst(0).kind, PART_HEADER);
    EXPECT_EQ(list.GetAtConst(0).length, 18u);
    EXPECT_EQ(list.GetAtConst(0).contentType, "text/plain");
    EXPECT_EQ(list.GetAtConst(0).charset, "us-ascii");
}

TEST_F(PartTableTest, SavingThePartTableOfAPlainMessageAddsTheHead)
{
    // An inline chain, and one of several blocks.
    for (const std::string& article : {kArticle, kArticle + std::string(3000, 'b') + "\r\n"}) {
        SCOPED_TRACE(article.size());
        uint32_t id = Store(kIndexLine + article);
        {
            Message message(nullptr, m_file.get(), false, false, id, 0, false);
            // Changes a record first, so the reload below can tell the saved table from one the
            // parser would produce again.
            message.GetParts().GetAt(1).SetSaved("/tmp/saved.txt", 10, 2);
            message.GetParts().SavePartTable(m_file.get());
        }
        std::string stored = Read(id);
        // The marker bytes in stored order. The message keeps its id although 32 bytes were put in
        // front of its contents, so references to it stay valid.
        EXPECT_EQ(stored.substr(0, 2), std::string("\x00\x19", 2));
        EXPECT_EQ(stored.substr(32, kIndexLine.size() + article.size()), kIndexLine + article);
        Message message(nullptr, m_file.get(), false, false, id, 0, false);
        AttachmentList& parts = message.GetParts();
        EXPECT_TRUE(parts.hasTable);
        EXPECT_EQ(parts.articleStart, 32 + kIndexLine.size());
        EXPECT_EQ(parts.tableOffset, 32 + kIndexLine.size() + article.size());
        ASSERT_EQ(parts.GetCount(), 2);
        // Offsets found in the plain layout have to move with the text: the header record was at
        // 55 and must be saved as 32 + 55 = 87, or the streams would start inside the index line.
        EXPECT_EQ(parts.GetAtConst(0).start, 32 + kIndexLine.size());
        EXPECT_EQ(parts.GetAtConst(1).path, "/tmp/saved.txt");
        EXPECT_EQ(message.GetFields().Get(MsgField::Subject), "Subject line");
        // Saving again replaces the table in place.
        parts.GetAt(1).SetSaved("/tmp/again.txt", 11, 0);
        parts.SavePartTable(m_file.get());
        EXPECT_EQ(Read(id).size(), stored.size());
        Message reloaded(nullptr, m_file.get(), false, false, id, 0, false);
        EXPECT_EQ(reloaded.GetParts().GetAtConst(1).path, "/tmp/again.txt");
    }
}

TEST_F(PartTableTest, TablesAreAddedWithoutASecondHeadOrOverwritingTheIndexLine)
{
    // A plain message that gets tail blobs first gets the head.
    uint32_t plain = Store(kIndexLine + kArticle);
    {
        Message message(nullptr, m_file.get(), false, false, plain, 0, false);
        std::istringstream input("BLOB");
        // Adding a tail to a plain message has to do the same as a save: put the head in front and
        // move the offsets, then write blob and table. Both map and last argument may be null.
        message.GetParts().AppendTailParts(m_file.get(), {{"b.png", "image/png", 4}}, input, nullptr, nullptr);
    }
    std::string stored = Read(plain);
    EXPECT_EQ(stored.substr(32, kIndexLine.size() + kArticle.size() + 4), kIndexLine + kArticle + "BLOB");
    Message withTail(nullptr, m_file.get(), false, false, plain, 0, false);
    EXPECT_EQ(withTail.GetParts().GetCount(), 2);
    // The body parser's two records come first, so the only tail record has index 2.
    EXPECT_EQ(withTail.GetParts().FindTailByName("b.png"), 2);
    EXPECT_EQ(withTail.GetFields().Get(MsgField::Subject), "Subject line");

    // An indexed message whose table holds no record, and one whose head names offsets
    // past the chain's end: the head stays the only one and the index line stays.
    AttachmentList none;
    uint32_t empty = StoreIndexed(kIndexLine, kArticle, none, 9, 0);
    // Taken before the loop, because saving the part table there changes the chain behind `empty`.
    std::string damagedHead = Read(empty);
    // Offset 8 holds the table offset, low byte first. With three bytes of 0x7F it becomes
    // 0x007F7F7F, far beyond the 183 bytes of this chain, while the marker and the index length
    // stay valid.
    damagedHead[8] = damagedHead[9] = damagedHead[10] = char(0x7F);
    uint32_t damaged = Store(damagedHead);
    for (uint32_t id : {empty, damaged}) {
        {
            Message message(nullptr, m_file.get(), false, false, id, 0, false);
            // A damaged offset has to be brought back within the chain on loading, since the save
            // below writes at that place.
            EXPECT_LE(message.GetParts().tableOffset, 32 + kIndexLine.size() + kArticle.size());
            ASSERT_EQ(message.GetParts().GetCount(), 2);  // found by the body parser
            message.GetParts().SavePartTable(m_file.get());
        }
        std::string bytes = Read(id);
        EXPECT_EQ(bytes.substr(0, 2), std::string("\x00\x19", 2));
        // A second head would push the index line from 32 to 64, and a table written at a wrong
        // offset could overwrite it. Finding it unchanged at 32 excludes both.
        EXPECT_EQ(bytes.substr(32, kIndexLine.size()), kIndexLine);
        Message again(nullptr, m_file.get(), false, false, id, 0, false);
        EXPECT_TRUE(again.GetParts().hasTable);
        EXPECT_EQ(again.GetParts().GetCount(), 2);
    }
}

TEST_F(PartTableTest, CopyingStoredMessages)
{
    BlkFile destination(m_dir + "/other.DAT", 512, true);
    AttachmentList parts;
    parts.Append(Attachment(PART_HEADER, 0, 32 + uint32_t(kIndexLine.size()), 10, 0, 0, DISP_INLINE, 0, false, "",
                            "", "multipart/single", "us-ascii"));
    uint32_t indexed = StoreIndexed(kIndexLine, kArticle, parts, 1000, 0);
    // Kept as the reference for both copies below; the source message was stored with time 1000
    // and source id 0.
    std::string source = Read(indexed);

    // Without the convert flag every byte is copied.
    uint32_t same = CopyStoredMessage(m_file.get(), indexed, "X-Pelbo-Group: g\r\n", 77, false, false, &destination,
                                      nullptr);
    EXPECT_EQ(Hex(Read(same, &destination)), Hex(source));

    // With it, only the time (18) and the source id (22) change.
    uint32_t before = uint32_t(time(nullptr));
    uint32_t converted = CopyStoredMessage(m_file.get(), indexed, "X-Pelbo-Group: g\r\n", 77, true, false,
                                           &destination, nullptr);
    std::string copy = Read(converted, &destination);
    // Equal sizes also show that the extra header is not inserted into a message already in the
    // indexed layout. It has to be an assertion, since the loop indexes both strings by the copy's
    // length.
    ASSERT_EQ(copy.size(), source.size());
    for (size_t i = 0; i < copy.size(); ++i)
        if (i < 18 || i >= 26) {
            EXPECT_EQ(copy[i], source[i]) << i;
        }
    uint32_t stamped = GetLE32(reinterpret_cast<const uint8_t*>(copy.data()) + 18);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, uint32_t(time(nullptr)));
    EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(copy.data()) + 22), 77u);

    // A plain message is stored again in the indexed layout, the extra header among
    // its header lines.
    uint32_t plain = Store(kIndexLine + kArticle);
    // This conversion runs the article through the body parser, so the table in the copy holds the
    // fake parser's two records.
    uint32_t rebuilt = CopyStoredMessage(m_file.get(), plain, "X-Pelbo-Group: g\r\n", 77, true, false, &destination,
                                         nullptr);
    Message message(nullptr, &destination, false, false, rebuilt, 0, false);
    EXPECT_TRUE(message.GetParts().hasTable);
    EXPECT_EQ(message.GetParts().sourceId, 77u);
    EXPECT_EQ(message.GetParts().GetCount(), 2);
    EXPECT_EQ(message.GetFields().GetByName("X-Pelbo-Group"), "g");
    std::unique_ptr<IStreamStore> stream = message.OpenStreamFromFirstPart();
    std::string text((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
    // Offset 83, just after the last header line. The extra header is inserted there as it stands,
    // so it must bring its own line end or it would run into the empty line.
    size_t blank = kArticle.find("\r\n\r\n") + 2;
    EXPECT_EQ(text, kArticle.substr(0, blank) + "X-Pelbo-Group: g\r\n" + kArticle.substr(blank));

    // With an empty extra header the header is unchanged.
    uint32_t plainCopy = CopyStoredMessage(m_file.get(), plain, "", 0, true, false, &destination, nullptr);
    Message again(nullptr, &destination, false, false, plainCopy, 0, false);
    stream = again.OpenStreamFromFirstPart();
    text.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, kArticle);
}

TEST_F(PartTableTest, ReducingToTheIndexLine)
{
    uint32_t plain = Store(kIndexLine + kArticle);
    // The result is a chain of its own, read through the returned id, and consists of the 55 bytes
    // of the index line without the article.
    uint32_t reduced = ReduceToIndexLine(m_file.get(), plain, true);
    EXPECT_EQ(Read(reduced), kIndexLine);

    AttachmentList parts;
    parts.Append(Attachment());
    // The index area may hold more than one line. For an indexed message its length comes from the
    // head, so both lines are kept, and the 32-byte head itself is not part of the result.
    std::string lines = kIndexLine + "section line\r\n";
    uint32_t indexed = StoreIndexed(lines, kArticle, parts, 5, 0);
    reduced = ReduceToIndexLine(m_file.get(), indexed, false);
    EXPECT_EQ(Read(reduced), lines);

    StoreReader reader(m_file.get(), Store(kIndexLine + kArticle));
    // Leaves the reader's position at the article's first byte, so length minus position is the
    // article's size: 151 - 55 = 96.
    SetRangeToArticle(reader, reader.GetFirstBlock());
    std::string text(reader.GetLength() - reader.GetPosition(), '\0');
    reader.Read(text.data(), uint32_t(text.size()));
    EXPECT_EQ(text, kArticle);
}

TEST_F(PartTableTest, EditableCopyOfAStoredOutgoingMessage)
{
    // The body carries two two-byte marks. A CR followed by 1 is a soft break, which becomes a
    // space in the editable text; a CR followed by 2 ends the text, so "tail" must not appear.
    std::string article = "Subject: Again\r\nTo: b@example.org\r\n\r\nfirst\r\x01line\r\nsecond\r\x02tail\r\n";
    uint32_t id = Store(kIndexLine + article);
    Message stored(nullptr, m_file.get(), true, true, id, 0, false);
    ASSERT_EQ(stored.GetParts().GetCount(), 2);
    // The fake parser gives its text record encoding 1, so the 7 is set by the way this message is
    // loaded.
    EXPECT_EQ(stored.GetParts().GetAtConst(1).encoding, 7);
    // A file that does not exist, added to make the copy ask its question.
    stored.GetParts().Append(Attachment::FileAtOffset(0, m_dir + "/gone.bin"));

    MessageBoxHook previous = SetMessageBoxHook([](const MessageBoxRequest& r) {
        // Answers Yes to the question about missing attachments and Cancel to any other box, so an
        // unexpected question would make the copy stop and the test fail.
        return r.textId == 11188 ? int(ID_RESULT_YES) : int(ID_RESULT_CANCEL);
    });
    // Starts at 9, a value the copy does not use, so the 0 expected below proves that it was
    // written.
    uint8_t cancelled = 9;
    Message copy(stored, &cancelled);
    SetMessageBoxHook(previous);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(copy.IsComposing());
    EXPECT_FALSE(copy.IsStored());
    EXPECT_EQ(copy.GetParts().GetCount(), 1);  // the missing file was dropped
    EXPECT_EQ(copy.GetFields().Get(MsgField::Subject), "Again");
    ASSERT_NE(copy.GetText(), nullptr);
    // The end mark writes a line end, which ends the text: no blank line follows.
    EXPECT_EQ(*copy.GetText(), "first line\r\nsecond\r\n");
    // A stored text ends with its own line end, and gets one when it has none.
    for (const auto& [body, text] : {std::pair<std::string, std::string>{"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
                                     {"one\r\n\r\n", "one\r\n\r\n"},
                                     {"one\r\ntwo", "one\r\ntwo\r\n"},
                                     {"", "\r\n"}}) {
        Message plain(nullptr, m_file.get(), true, true, Store(kIndexLine + "Subject: s\r\n\r\n" + body), 0, false);
        // The second argument may be null when the caller does not need to know about a cancel.
        // The temporary message lives until the comparison is finished, so using its text here is
        // valid.
        EXPECT_EQ(*Message(plain, nullptr).GetText(), text) << body;
    }

    // A message without parts reads nothing.
    Message empty;
    EXPECT_EQ(empty.GetFields().Count(), 0u);
    MsgFields target;
    EXPECT_FALSE(empty.LoadFields(target));
}

TEST_F(PartTableTest, SentFormMessagesWithAnAttachmentField)
{
    std::string article = "Subject: s\r\nX-Attachment: /home/u/report.txt\r\n\r\ntext\r\n";
    uint32_t id = Store(kIndexLine + article);
    Message sent(nullptr, m_file.get(), true, true, id, 0, false);
    const AttachmentList& parts = sent.GetParts();
    ASSERT_EQ(parts.GetCount(), 3);
    // Start of the body as a stored offset: 55 for the index line plus 48 for the header with its
    // empty line, 103. The chain is plain, so there is no 32-byte head to add.
    uint32_t x = uint32_t(kIndexLine.size() + article.find("\r\n\r\n") + 4);
    EXPECT_EQ(parts.GetAtConst(0).contentType, "multipart/mixed");
    EXPECT_EQ(parts.GetAtConst(0).length, x - kIndexLine.size());
    EXPECT_EQ(parts.GetAtConst(1).start, x);
    EXPECT_EQ(parts.GetAtConst(1).length, kIndexLine.size() + article.size() - x);
    // The third record comes from the X-Attachment field. It refers to a file outside the store
    // and keeps the full path as its name.
    EXPECT_EQ(parts.GetAtConst(2).name, "/home/u/report.txt");
    EXPECT_EQ(parts.GetAtConst(2).contentType, "text/plain");
    EXPECT_TRUE(parts.GetAtConst(2).external);

    // The same chain loaded with other flags gives two records. The field now describes the body
    // record itself, which gets the full path and, as its name, the last path component.
    Message plain(nullptr, m_file.get(), true, false, id, 0, true);
    ASSERT_EQ(plain.GetParts().GetCount(), 2);
    EXPECT_EQ(plain.GetParts().GetAtConst(1).encoding, 4);
    EXPECT_EQ(plain.GetParts().GetAtConst(1).path, "/home/u/report.txt");
    EXPECT_EQ(plain.GetParts().GetAtConst(1).name, "report.txt");
}

TEST_F(PartTableTest, ContentIdOfAnImage)
{
    std::string article = "Content-Type: multipart/related\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n<img>\r\n"
                          "--b\r\nContent-Type: image/png\r\nContent-ID: <img1@x>\r\n\r\nPNGDATA\r\n"
                          "--b\r\nContent-Type: image/gif\r\nContent-ID: <>\r\n\r\nGIF\r\n--b--\r\n";
    // Converts a piece of the article into its stored offset, the first match counting. The search
    // is case-sensitive, so "GIF" finds the image data and not the "image/gif" line before it.
    auto at = [&](const char* text) { return uint32_t(32 + kIndexLine.size() + article.find(text)); };
    AttachmentList parts;
    parts.Append(Attachment(PART_HEADER, 0, at("Content-Type: multipart"), 35, 0, 0, 1, 0, false, "", "",
                            "multipart/related", ""));
    // The data parts start after their own header lines, so a Content-ID lies in front of the
    // recorded range. GetContentId therefore needs the file as well as the index.
    parts.Append(Attachment(PART_DATA, 0, at("<img>"), 7, 0, 0, 1, 1, false, "", "", "text/html", ""));
    parts.Append(Attachment(PART_DATA, 0, at("PNGDATA"), 9, 0, 3, 1, 1, false, "", "", "image/png", ""));
    parts.Append(Attachment(PART_DATA, 0, at("GIF"), 5, 0, 3, 1, 1, false, "", "", "image/gif", ""));
    uint32_t id = StoreIndexed(kIndexLine, article, parts, 1, 0);
    Message message(nullptr, m_file.get(), false, false, id, 0, false);
    // The angle brackets are removed. An empty pair and a part without the field both give an
    // empty string; part 1 must not pick up the id of the image that follows it.
    EXPECT_EQ(message.GetParts().GetContentId(m_file.get(), 2), "img1@x");
    EXPECT_EQ(message.GetParts().GetContentId(m_file.get(), 3), "");
    EXPECT_EQ(message.GetParts().GetContentId(m_file.get(), 1), "");
    // A related container hides its images from the first-image search.
    EXPECT_EQ(message.GetParts().FindFirstImage(), -1);
}

// Registrations for the extensions the file-name cases need.
class SavingRegistry : public MimeRegistry {
public:
    std::string GetOpenCommand(const std::string& extension) override
    {
        // An empty command marks an extension as not registered, so names in the file-name test
        // can get jpg, txt or htm from a content type.
        return extension == "jpg" || extension == "txt" || extension == "htm" ? "open %1" : "";
    }
    std::string GetDescription(const std::string&) override { return {}; }
    std::string GetIconFile(const std::string&) override { return {}; }
};

// The article lists' answers about attached messages: one stored message, "msg:1".
class FakeAttachedMessages : public AttachedMessageServices {
public:
    explicit FakeAttachedMessages(BlkFile* file, uint32_t id) : m_file(file), m_id(id) {}
    std::string GetLocator(ArticleList*, uint32_t position) override { return "msg:" + std::to_string(position); }
    bool Exists(const std::string& locator) override { return locator == "msg:1"; }
    // The 42 is unrelated to the 10 bytes stored in the test, so a size of 42 shows that the
    // answer came from this service and not from the chain.
    int64_t GetArticleLength(const std::string& locator) override { return Exists(locator) ? 42 : -1; }
    std::string GetSubject(const std::string& locator) override { return Exists(locator) ? "Attached" : ""; }
    std::string GetAuthor(const std::string& locator) override { return Exists(locator) ? "Someone" : ""; }
    std::string GetDate(const std::string&) override { return {}; }
    std::unique_ptr<std::istream> OpenArticle(const std::string& locator) override
    {
        if (!Exists(locator))
            return nullptr;
        ++opened;
        // Opens 5 bytes from offset 3 of the chain, so "0123456789" reads as "34567".
        return std::make_unique<AttachedMsgStream>(std::make_shared<int>(0), m_file, m_id, 3, 5);
    }
    int opened = 0;

private:
    BlkFile* m_file;
    uint32_t m_id;
};

TEST_F(PartTableTest, CompositionPartsOpenTheirData)
{
    // The text shown in place of the subject when a message has none.
    testsupport::ScopedStrings strings({{10643, "No subject"}});
    FakeAttachedMessages services(m_file.get(), Store("0123456789"));
    AttachedMessageServices* previous = SetAttachedMessageServices(&services);
    testsupport::WriteFileText(m_dir + "/notes.txt", "file data");

    Message composing(true, Ptr<MsgFields>(new MsgFields()), Ptr<std::string>(new std::string()), 0);
    // Position 1 exists and position 2 does not. They are given as 2, 1, yet the records come out
    // with "msg:1" first.
    composing.AttachMessages(nullptr, {2, 1});
    AttachmentList& parts = composing.GetParts();
    parts.Append(Attachment::FileAtOffset(0, m_dir + "/notes.txt"));
    parts.Append(Attachment::FileAtOffset(0, m_dir + "/gone.txt"));
    // The composition starts with one record of its own, so the two messages are at 1 and 2 and
    // the two files at 3 and 4.
    ASSERT_EQ(parts.GetCount(), 5);
    EXPECT_EQ(parts.GetAt(1).name, "msg:1");
    EXPECT_EQ(parts.GetAt(1).GetDisplayText(), "Attached (message/rfc822)");
    EXPECT_EQ(parts.GetAt(2).GetDisplayText(), "[No subject] (message/rfc822)");
    EXPECT_EQ(parts.GetAt(1).GetMessageAuthor(), "Someone");
    EXPECT_EQ(Attachment::StoredFormOf(7, parts.GetAt(1)).size, 42);
    EXPECT_EQ(parts.GetAt(1).GetReferencedSize(), 42);
    // A message that no longer exists has size -1, which keeps it apart from an empty one.
    EXPECT_EQ(parts.GetAt(2).GetReferencedSize(), -1);

    std::unique_ptr<std::istream> in = parts.GetAt(1).OpenDataStream();
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>()), "34567");
    EXPECT_EQ(services.opened, 1);
    in = parts.GetAt(3).OpenDataStream();
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>()), "file data");
    // A part whose data is missing still returns a stream object, but one in the failed state.
    // Callers test the stream and not the pointer.
    EXPECT_TRUE(parts.GetAt(4).OpenDataStream()->fail());
    EXPECT_TRUE(parts.GetAt(2).OpenDataStream()->fail());

    // An editable copy asks once about the missing message and file; No keeps them,
    // Cancel stops.
    for (int answer : {int(ID_RESULT_NO), int(ID_RESULT_CANCEL)}) {
        int asked = 0;
        MessageBoxHook hook = SetMessageBoxHook([&](const MessageBoxRequest& r) {
            // Adds 1 for the question about missing attachments and 0 for other boxes. One
            // question has to cover both the missing message and the missing file.
            asked += r.textId == 11188;
            return answer;
        });
        uint8_t cancelled = 9;
        Message copy(composing, &cancelled);
        // The hook refers to locals of this loop pass, so it is taken out before they go out of
        // scope.
        SetMessageBoxHook(hook);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(cancelled, answer == ID_RESULT_CANCEL ? 1 : 0);
        if (answer == ID_RESULT_NO) {
            // Four records against five in the original, with notes.txt now at index 2 and not 3:
            // even after No, one record does not come over.
            EXPECT_EQ(copy.GetParts().GetCount(), 1 + 3);
            // The composition copy of a stored file part takes its path back as name.
            EXPECT_EQ(copy.GetParts().GetAt(2).name, m_dir + "/notes.txt");
            EXPECT_EQ(copy.GetParts().GetAt(2).path, "notes.txt");
        }
    }
    SetAttachedMessageServices(previous);
}

TEST(AttachmentTest, FileNamesForSavingParts)
{
    SavingRegistry registry;
    // The registry is a local object behind a global pointer, so the former one is put back at the
    // end. The MIME manager is reset after each exchange so it does not go on with the other
    // registry's answers.
    MimeRegistry* previous = SetMimeRegistry(&registry);
    GetParamsStatics().Ini().ClearSection("MIMETypes");
    ResetGlobalMimeMgrForTest();
    // One attachment name with its content type and fallback, and the file name they must give.
    // Directories are removed first, "../../x" becoming "x" and then "x.dat" for want of an
    // extension. A leading dot or dash gets an underscore in front, and characters such as ':' and
    // '?' become underscores. An empty name takes the fallback or "data", with an extension from
    // the type: "fallback.htm", "data.jpg".
    struct Case {
        const char* name;
        const char* type;
        const char* fallback;
        // Some literals are split, as in "\xDF" "e.txt", because a hex escape takes in all hex
        // digits that follow it; 'e' and 'f' would otherwise become part of the escape.
        const char* expected;
    } cases[] = {
        {"../../x", "", "", "x.dat"},
        {"..\\..\\x", "", "", "x.dat"},
        {"C:\\dir\\x.jpg", "", "", "x.jpg"},
        {".bashrc", "", "", "_.bashrc"},
        {".hidden.txt", "", "", "_.hidden.txt"},
        {"-rf", "", "", "_-rf.dat"},
        {"", "image/jpeg", "", "data.jpg"},
        {"", "application/x-none", "", "data.dat"},
        {".", "", "", "data.dat"},
        {"..", "", "", "data.dat"},
        {"dir/..", "", "", "data.dat"},
        {"report.", "text/plain", "", "report.txt"},
        {"", "text/html", "fallback", "fallback.htm"},
        {"a:b?c.txt", "", "", "a_b_c.txt"},
        // Names as senders write them: encoded words decoded before the rules above,
        // names in 8-bit UTF-8 read as UTF-8, and no bidirectional controls left to
        // make "fdp.exe" read as "exe.pdf".
        {"=?UTF-8?B?R3LDvMOfZS50eHQ=?=", "", "", "Gr\xFC\xDF" "e.txt"},
        {"=?utf-8?q?Gr=C3=BC=C3=9Fe_2.txt?=", "", "", "Gr\xFC\xDF" "e 2.txt"},
        {"=?iso-8859-1?Q?caf=E9?= =?iso-8859-1?Q?_au_lait.txt?=", "", "", "caf\xE9 au lait.txt"},
        {"Gr\xC3\xBC\xC3\x9F" "e.txt", "", "", "Gr\xFC\xDF" "e.txt"},
        {"caf\xE9.txt", "", "", "caf\xE9.txt"},  // not UTF-8: already the program's text
        {"=?UTF-8?B?cmVwb3J0LeKArmZkcC5leGU=?=", "", "", "report-fdp.exe"},
        {"report-\xE2\x80\xAE" "fdp.exe", "", "", "report-fdp.exe"},
        {"=?utf-8?B?4oGneOKBqSDigI95LnR4dA==?=", "", "", "x y.txt"},
        {"=?utf-8?Q?..=2F..=2Fetc=2Fpasswd?=", "", "", "passwd.dat"},
        {"=?utf-8?Q?a=0D=0Ab.txt?=", "", "", "a  b.txt"},
    };
    {
        // The names above are the program's text in Windows-1252.
        testsupport::ScopedAnsiCodePage windows(1252);
        for (const Case& c : cases) {
            Attachment a(PART_DATA, 0, 0, 0, 0, 3, DISP_ATTACHMENT, 1, false, c.name, "", c.type, "");
            // Decoding has to come before the path rules: "=2F" in an encoded word is a slash, and
            // "..=2F..=2Fetc=2Fpasswd" must still end as "passwd.dat". An encoded CR and LF become
            // one space each.
            EXPECT_EQ(a.MakeFileName(c.fallback), c.expected) << c.name;
        }
    }
    // Under UTF-8 a name keeps every character the sender wrote, in any charset; a raw
    // name that is no UTF-8 reads as Windows-1252.
    const Case utf8[] = {
        {"=?UTF-8?B?R3LDvMOfZS50eHQ=?=", "", "", "Gr\xC3\xBC\xC3\x9F" "e.txt"},
        {"=?iso-8859-1?Q?caf=E9?= =?iso-8859-1?Q?_au_lait.txt?=", "", "", "caf\xC3\xA9 au lait.txt"},
        {"Gr\xC3\xBC\xC3\x9F" "e.txt", "", "", "Gr\xC3\xBC\xC3\x9F" "e.txt"},
        {"caf\xE9.txt", "", "", "caf\xC3\xA9.txt"},
        {"=?UTF-8?B?8J+YgC5wbmc=?=", "", "", "\xF0\x9F\x98\x80.png"},
        {"=?UTF-8?B?cmVwb3J0LeKArmZkcC5leGU=?=", "", "", "report-fdp.exe"},
    };
    {
        testsupport::ScopedAnsiCodePage unicode(65001);
        // Done after the code page is changed, so the charset manager works with UTF-8 and does
        // not keep what it set up under the previous page.
        ResetCharsetMgrForTest();
        for (const Case& c : utf8) {
            Attachment a(PART_DATA, 0, 0, 0, 0, 3, DISP_ATTACHMENT, 1, false, c.name, "", c.type, "");
            // A lone 0xE9 is not valid UTF-8, so it is read as Windows-1252 and comes out as the
            // two bytes C3 A9.
            EXPECT_EQ(a.MakeFileName(c.fallback), c.expected) << c.name;
        }
    }
    // Comes after the scope that restores the code page, so later tests do not meet a manager set
    // up for UTF-8.
    ResetCharsetMgrForTest();
    SetMimeRegistry(previous);
    ResetGlobalMimeMgrForTest();
}

TEST(AttachmentTest, SizesAndIteration)
{
    // Decoded size estimated from 7800 stored bytes. Encodings 3 and 7 count 57 bytes for 78
    // stored, 7800 / 78 * 57 = 5700. Encodings 4 and 5 count five sevenths, 7800 * 5 / 7 = 5571
    // rounded down. The other four in the table keep the stored length.
    const struct {
        uint8_t encoding;
        int64_t size;
    } cases[] = {{0, 7800}, {1, 7800}, {2, 7800}, {8, 7800}, {3, 5700}, {4, 5571}, {5, 5571}, {7, 5700}};
    for (const auto& c : cases) {
        Attachment a(PART_DATA, 0, 0, 7800, 0, c.encoding, 0, 1, false, "", "", "", "");
        // The encoding is converted to int for the failure message, since a uint8_t would be
        // printed as a character.
        EXPECT_EQ(a.GetSize(), c.size) << int(c.encoding);
    }
    Attachment external = Attachment::FileAtOffset(0, "/nonexistent/file.bin");
    // With no path there is no file to measure, and the size is reported as -1.
    external.path.clear();
    EXPECT_EQ(external.GetSize(), -1);

    // A list made with true already holds one record, so the three appended below get the indexes
    // 1 to 3.
    AttachmentList list(true);
    list.Append(Attachment::FileAtOffset(0, "/tmp/a.bin"));
    list.Append(Attachment(PART_MESSAGE, 0, 0, 0, 0, 0, DISP_INLINE, 0, false, "loc", "", "message/rfc822", ""));
    list.Append(Attachment());
    std::vector<int> kinds;
    for (PartIterator it(list, PartIterator::FILES | PartIterator::MESSAGES); it.Current(); it.Advance())
        kinds.push_back(it.Current()->kind);
    // Neither the list's own first record nor the default-constructed one counts as a file or a
    // message, so two of the four remain, in list order.
    EXPECT_EQ(kinds, (std::vector<int>{PART_DATA, PART_MESSAGE}));
    PartIterator text(list, PartIterator::COMPOSED_TEXT);
    ASSERT_NE(text.Current(), nullptr);
    // Compares addresses: the iterator gives access to the list's own record, not a copy. A
    // default-constructed Attachment is what COMPOSED_TEXT matches.
    EXPECT_EQ(text.Current(), &list.GetAt(3));
    // With a second index this moves the record and does not drop it: the text goes from 3 to 1,
    // and the file that was at 1 is now at 2.
    list.RemoveAt(3, 1);
    EXPECT_EQ(list.GetAt(1).disposition, DISP_COMPOSED_TEXT);
    EXPECT_EQ(list.GetAt(2).kind, PART_DATA);
}

} // namespace parttabletest
