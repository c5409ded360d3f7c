#include "base/TextFit.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

// Every character is 10 pixels wide.
class FixedWidth : public TextMeasure {
public:
    bool Measure(std::string_view text, int& width) override
    {
        ++calls;
        width = int(text.size()) * 10;
        return !fail;
    }
    bool fail = false;
    int calls = 0;
};

std::string Fit(int characters, int mode, const std::string& text)
{
    FixedWidth measure;
    return FitText(measure, characters * 10, mode, text);
}

TEST(TextFit, TextThatFitsIsUnchangedInEveryMode)
{
    for (int mode = 0; mode <= 4; ++mode) {
        EXPECT_EQ(Fit(11, mode, "comp.lang.c"), "comp.lang.c");
        EXPECT_EQ(Fit(0, mode, ""), "");
    }
    FixedWidth unmeasurable;
    unmeasurable.fail = true;
    EXPECT_EQ(FitText(unmeasurable, 10, 3, "a long text"), "a long text");
}

TEST(TextFit, Modes)
{
    struct Case {
        int characters;
        int mode;
        const char* text;
        const char* fitted;
    } cases[] = {
        // Cut anywhere: the longest head that fits with "...", at least 3 characters.
        {10, FIT_End, "abcdefghijklmnop", "abcdefg..."},
        {2, FIT_End, "abcdefghijklmnop", "abc..."},
        {2, 7, "abcdefghijklmnop", "abc..."},  // any other mode number
        {1, FIT_End, "ab\tcd", "ab\t..."},
        // Words: cut at a blank or tab, never inside a word while one remains.
        {15, FIT_Words, "one two three four", "one two..."},
        {9, FIT_Words, "one two three four", "one..."},
        {6, FIT_Words, "one two three", "one..."},
        {8, FIT_Words, "abcdefghij klm", "abc..."},  // the only blank is too far on
        {5, FIT_Words, "abcdefghijklmno", "abc..."},
        // Paths: the file name stays whole, the folders before it are cut.
        {20, FIT_Path, "/home/user/documents/report.txt", "/home/.../report.txt"},
        {17, FIT_Path, "/home/user/documents/report.txt", "/ho.../report.txt"},
        {14, FIT_Path, "/home/user/documents/report.txt", "/home/user/..."},  // the tail does not fit
        {8, FIT_Path, "/home/user/documents/report.txt", "/home..."},
        {8, FIT_Path, "C:\\dir\\file-with-long-name", "C:\\di..."},
        // Dotted names: components abbreviated from the left, then the dots dropped.
        {18, FIT_DottedName, "comp.lang.c.moderated", "c.lang.c.moderated"},
        {16, FIT_DottedName, "comp.lang.c.moderated", "c.l.c.moderated"},
        {13, FIT_DottedName, "comp.lang.c.moderated", "clc.moderated"},
        {10, FIT_DottedName, "comp.lang.c.moderated", "clc.mod..."},
        {24, FIT_DottedName, "in comp.lang.c.moderated (5)", "in c.l.c.moderated (5)"},
        {8, FIT_DottedName, "no dotted name", "no do..."},  // without one: cut anywhere
        {12, FIT_DottedName, "alt.binaries.x", "a.binaries.x"},
        {6, FIT_DottedName, "alt.binaries.x", "a.b.x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fit(c.characters, c.mode, c.text), c.fitted) << c.mode << " " << c.text << " in " << c.characters;
}

} // namespace

namespace {

// Every character 10 pixels wide, counted as the ANSI page counts them.
class FixedCharacterWidth : public TextMeasure {
public:
    bool Measure(std::string_view text, int& width) override
    {
        width = int(platform::CodePage::Active().CharCount(text)) * 10;
        return true;
    }
};

} // namespace

TEST(TextFit, CutsFallBetweenCharacters)
{
    const unsigned previous = platform::CodePage::SetActiveForTest(65001);
    const std::string text = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE6\x97\xA5\xE6\x9C\xAC";  // Привет 日本
    FixedCharacterWidth measure;
    for (int mode = 0; mode <= 4; ++mode)
        for (int characters = 0; characters <= 10; ++characters) {
            const std::string fitted = FitText(measure, characters * 10, mode, text);
            EXPECT_TRUE(platform::IsUtf8OrAscii(fitted)) << mode << " " << characters << " " << fitted;
        }
    EXPECT_EQ(FitText(measure, 60, FIT_End, text), "\xD0\x9F\xD1\x80\xD0\xB8...");
    platform::CodePage::SetActiveForTest(previous);
}
