/*
 * Checks the streams that write into and read from a TextBuf. Output empties the buffer on
 * opening, collects bytes in blocks of 512 and adds the final line break when the stream is
 * destroyed, so the tests close it in an inner scope before looking at the result. Input leaves
 * out that final break unless a range says otherwise, and can step back a limited way after a
 * refill.
 */
#include "display/text/TextBufStream.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextBufStream, OutputReplacesTheTextAndEndsItWithOneBreak)
{
    struct Case {
        std::string written, result;
    } cases[] = {
        {"abc", "abc\r\n"},
        {"abc\r\n", "abc\r\n"},
        {"", "\r\n"},
    };
    for (const Case& c : cases) {
        TextBuf buf;
        buf.Load("old text that goes");
        {
            OTextBufStream out(buf);
            EXPECT_EQ(0, buf.GetLength());  // emptied at once, not even a line break
            out << c.written;
        }
        EXPECT_EQ(c.result, buf.Text());
    }
}

TEST(TextBufStream, OutputReachesTheBufferInTransfers)
{
    TextBuf buf;
    {
        OTextBufStream out(buf);
        for (int i = 0; i < 512; ++i)
            out.put(char('a' + i % 26));
        EXPECT_EQ(0, buf.GetLength());
        out.put('x');  // the 513th flushes the first 512
        EXPECT_EQ(512, buf.GetLength());
        for (int i = 513; i < 1000; ++i)
            out.put('y');
        // The position counts waiting bytes too: 512 are in the buffer and 488 still wait.
        EXPECT_EQ(1000, out.tellp());
        out.seekp(0);
        EXPECT_TRUE(out.fail());  // only the position can be asked for
        // Without this the failed state would make the write below do nothing.
        out.clear();
        // A block write flushes what waits and goes straight in.
        out.write("0123456789", 10);
        EXPECT_EQ(1010, buf.GetLength());
        EXPECT_EQ(1010, out.tellp());
    }
    // The 1010 bytes written plus the closing CR LF.
    EXPECT_EQ(1012, buf.GetLength());
}

TEST(TextBufStream, InputReadsARange)
{
    TextBuf empty;
    // An empty buffer still holds its CR LF, yet the reader is at the end at once.
    ITextBufStream none(empty);
    EXPECT_EQ(std::char_traits<char>::eof(), none.get());

    TextBuf buf;
    buf.Load("ab\r\ncd\r\n");
    ITextBufStream in(buf);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("ab\r\ncd", all);

    // The end is exclusive: positions 1 to 4 are read.
    ITextBufStream part(buf, 1, 5);
    std::string some((std::istreambuf_iterator<char>(part)), std::istreambuf_iterator<char>());
    EXPECT_EQ("b\r\nc", some);

    std::string line;
    ITextBufStream lines(buf);
    std::getline(lines, line);
    EXPECT_EQ("ab\r", line);
}

TEST(TextBufStream, PutBackAfterARefill)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += char('A' + i % 50);
    TextBuf buf;
    buf.Load(text);
    ITextBufStream in(buf);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(text[i], in.get());
    ASSERT_EQ(text[512], in.peek());  // the refill
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(in.unget()) << i;
        EXPECT_EQ(text[511 - i], in.peek());
    }
    EXPECT_FALSE(in.unget());  // the 33rd
    in.clear();
    // putback of another character stores it.
    std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 32 steps back from 512 give 480; the refused one moved nothing.
    EXPECT_EQ(text.substr(480), tail);
}
