/*
 * Writes message records into a block file and checks what the header reader gets back from them.
 * The records come in two layouts: an indexed one with a 32-byte binary lead, index lines, an
 * article and a trailing table, and a plain one made of an index line with optional text after it.
 * Lead and Indexed build the first kind; the cases then pass through StoreWriter, and
 * ReadStoredMessageHeader finds each record again by its first block. The last part reads through
 * the reader installed for the store.
 */
#include "content/StoredMessage.h"

#include "store/BlkFile.h"
#include "store/StoreStream.h"
#include "store/StoredHeader.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace storedmessagetest {

// The 32-byte lead of the indexed layout.
std::string Lead(uint16_t lineLength, uint32_t articleEnd, uint32_t articleStart)
{
    std::string lead(32, '\0');
    // Numbers go in low byte first whatever the host's byte order: 0x1900 over two bytes is stored
    // as 00 19.
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            lead[at + size_t(i)] = char(v >> (8 * i));
    };
    put(0, 0x1900, 2);
    put(6, lineLength, 2);
    put(8, articleEnd, 4);
    put(12, articleStart, 4);
    return lead;
}

std::string Indexed(const std::string& lines, const std::string& article)
{
    // Offsets count from the start of the record. The 52-byte line and 19-byte article of the test
    // below give a start of 84 and an end of 103, so the table behind the article stays out of the
    // body size.
    uint32_t start = uint32_t(32 + lines.size());
    return Lead(uint16_t(lines.size()), start + uint32_t(article.size()), start) + lines + article +
           "part table";
}

TEST(StoredMessageTest, ReadsTheHeadOfBothLayouts)
{
    const std::string line = "Subject\tAuthor\t<id@x>\t# 1 1a2b\t0\t$alt.test #3 1200\r\n";
    const std::string article = "From: a@b\r\n\r\nbody\r\n";
    struct Case {
        const char* name;
        std::string record;
        bool parsed;
        std::string subject, author, msgId, servers;
        bool hasBody;
        uint32_t bodySize;
        uint32_t sections;
    };
    // The plain record that announces three sections holds one section line, so 1 is expected, and
    // that line is not taken for a body.
    const Case cases[] = {
        {"indexed", Indexed(line, article), true, "Subject", "Author", "<id@x>", "$alt.test #3 1200", true,
         uint32_t(article.size()), 0},
        {"indexed with sections", Indexed("S\tA\t<i>\t\t2\t\r\n0\t0\t|\t|\t|\t\t1\t4\t$@0 #3 1\r\n1\t0\tx\r\n", article), true,
         "S", "A", "<i>", "", true, uint32_t(article.size()), 2},
        {"plain with text", line + article, true, "Subject", "Author", "<id@x>", "$alt.test #3 1200", true,
         uint32_t(article.size()), 0},
        {"plain, index line only", line, true, "Subject", "Author", "<id@x>", "$alt.test #3 1200", false, 0, 0},
        {"plain announcing sections", "S\tA\t<i>\t\t3\r\nsection\r\n", true, "S", "A", "<i>", "", false, 0, 1},
        {"old one-server line", "S\tA\t<i>\t\r\n", true, "S", "A", "<i>", "", false, 0, 0},
        {"a CR ends the line's text", "S\rX\tA\t<i>\r\nbody", true, "S", "", "", "", true, 4, 0},
        {"shorter than the lead", "x", true, "x", "", "", "", false, 0, 0},
        {"no index line", "\nbody", false, "", "", "", "", false, 0, 0},
        {"empty", "", false, "", "", "", "", false, 0, 0},
    };
    std::string dir = testsupport::MakeTempDir("content");
    BlkFile file(dir + "/msgs.DAT", 2048, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreWriter writer;
        writer.Open(&file);
        writer.Write(c.record.data(), uint32_t(c.record.size()));
        writer.Commit();

        StoredHeader header;
        ReadStoredMessageHeader(file, writer.GetFirstBlock(), header);
        EXPECT_EQ(header.parsed, c.parsed);
        EXPECT_EQ(header.subject, c.subject);
        EXPECT_EQ(header.author, c.author);
        EXPECT_EQ(header.msgId, c.msgId);
        EXPECT_EQ(header.servers, c.servers);
        EXPECT_EQ(header.hasBody, c.hasBody);
        EXPECT_EQ(header.bodySize, c.bodySize);
        EXPECT_EQ(header.sections, c.sections);
    }

    // Installed, it is the store's reader of message heads.
    StoreWriter writer;
    writer.Open(&file);
    writer.Write(line.data(), uint32_t(line.size()));
    writer.Commit();
    // The reader set here outlasts the test, so the one found is kept and put back at the end.
    // With none installed the header stays unparsed, which shows that the later success comes from
    // the install.
    StoredHeaderReader previous = SetStoredHeaderReader(nullptr);
    StoredHeader header;
    ReadStoredHeader(file, writer.GetFirstBlock(), header);
    EXPECT_FALSE(header.parsed);
    InstallStoredMessageReader();
    ReadStoredHeader(file, writer.GetFirstBlock(), header);
    EXPECT_EQ(header.msgId, "<id@x>");
    SetStoredHeaderReader(previous);
}

} // namespace storedmessagetest
