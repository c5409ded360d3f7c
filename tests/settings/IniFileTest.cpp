/*
 * Exercises the in-memory INI image: lookup, change marks, section listings, XML blocks and
 * saving. Values, sections and blocks raise marks when they change; Save hands the image to the
 * registered writer only if something is marked, and clears the marks once that succeeds. Tests
 * therefore call ClearModified or SetModified after their preparation, to see the effect of the
 * next step alone. The writer is shared by the process, so the save test puts the former one back.
 */
#include "base/XError.h"
#include "settings/IniFile.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Counts the saves and can be told to fail. It does not register itself; the test does that and
// must unregister it before it goes out of scope.
class CountingWriter : public IniFileWriter {
public:
    void Write(IniFile&, const char*, const char*) override
    {
        // Counted before the throw, so a failed attempt is included.
        ++calls;
        if (failing)
            throw XError(MakeXErrorCode(2, 104, 738), -1, "cannot replace");
    }
    int calls = 0;
    bool failing = false;
};

// The buffer of a ReadSection call as a text with each NUL shown as '|'.
std::string Listed(const char* buffer, size_t n)
{
    // ReadSection leaves the final NUL out of its count, so one byte more is taken to make it
    // visible. The buffer must hold n + 1 bytes.
    std::string s(buffer, n + 1);
    for (char& c : s) {
        if (c == '\0')
            c = '|';
    }
    return s;
}

TEST(IniValue, ChangesMarkOnlyStoredValues)
{
    IniFile ini;
    // The last argument, false, makes a stored value, which starts out modified. The pointer stays
    // usable for later changes.
    IniValue* value = ini.SetValue("View", "Title", "Pelbo", false);
    EXPECT_TRUE(value->IsModified());
    value->SetModified(false);
    // Setting the same text is no change. The comparison is exact, so the added blank below does
    // count.
    value->Set("Pelbo");
    EXPECT_FALSE(value->IsModified());
    value->Set("Pelbo ");
    EXPECT_TRUE(value->IsModified());
    EXPECT_EQ(value->GetText(), "Pelbo ");

    // A transient value takes new text like any other but never reports itself as modified.
    IniValue* transient = ini.SetValue("Servers", "NNTPPort", "119", true);
    EXPECT_FALSE(transient->IsModified());
    transient->Set("563");
    EXPECT_FALSE(transient->IsModified());
    EXPECT_EQ(transient->GetText(), "563");
}

TEST(IniFile, SectionsAndKeysIgnoreCase)
{
    IniFile ini;
    ini.SetValue("Online", "Retry", "1", false);
    ASSERT_NE(ini.GetText("ONLINE", "retry"), nullptr);
    EXPECT_EQ(*ini.GetText("online", "RETRY"), "1");
    // Setting through another spelling changes the one value.
    ini.SetValue("oNLINE", "rETRY", "0", false);
    EXPECT_EQ(ini.Sections().size(), 1u);
    EXPECT_EQ(ini.FindSection("Online")->Count(), 1u);
    EXPECT_EQ(*ini.GetText("Online", "Retry"), "0");
    // A missing key and a missing section both give null, so callers must test the pointer before
    // reading through it.
    EXPECT_EQ(ini.GetText("Online", "Missing"), nullptr);
    EXPECT_EQ(ini.GetText("Missing", "Retry"), nullptr);
}

TEST(IniFile, ReadSectionFollowsTheProfileCall)
{
    IniFile ini;
    ini.SetValue("MIMETypes", "zeta", "z", false);
    ini.SetValue("MIMETypes", "alpha", "a long value", false);
    ini.SetValue("MIMETypes", "mid", "m", false);
    char buffer[32];

    // A key: the value or the default, cut to size - 1.
    EXPECT_EQ(ini.ReadSection("MIMETypes", "alpha", "", buffer, sizeof buffer), 12u);
    EXPECT_STREQ(buffer, "a long value");
    // Size 7 leaves room for 6 characters and the NUL, so "a long value" is cut to "a long" and 6
    // is returned.
    EXPECT_EQ(ini.ReadSection("MIMETypes", "alpha", "", buffer, 7), 6u);
    EXPECT_STREQ(buffer, "a long");
    ini.ReadSection("MIMETypes", "none", "dflt", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "dflt");
    ini.ReadSection("Nowhere", "none", "dflt", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "dflt");

    // No key: the keys in insertion order, then one more NUL.
    size_t n = ini.ReadSection("MIMETypes", nullptr, nullptr, buffer, sizeof buffer);
    EXPECT_EQ(Listed(buffer, n), "zeta|alpha|mid||");
    // Stops before the first key that does not fit in size - 1 bytes.
    n = ini.ReadSection("MIMETypes", nullptr, nullptr, buffer, 12);
    EXPECT_EQ(Listed(buffer, n), "zeta|alpha||");
    // With a limit of 10, "alpha" no longer fits and the list ends. "mid" would still fit (5 + 4 =
    // 9) but is not tried, so the result is always a leading part of the keys.
    n = ini.ReadSection("MIMETypes", nullptr, nullptr, buffer, 11);
    EXPECT_EQ(Listed(buffer, n), "zeta||");
    // The marker shows whether the call wrote: an unknown section must still leave an empty list,
    // whereas size 0 must leave the buffer alone.
    buffer[0] = 'x';
    EXPECT_EQ(ini.ReadSection("Nowhere", nullptr, nullptr, buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], '\0');
    buffer[0] = 'x';
    EXPECT_EQ(ini.ReadSection("MIMETypes", nullptr, nullptr, buffer, 0), 0u);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(IniFile, ClearSectionEmptiesAndMarksIt)
{
    IniFile ini;
    ini.SetValue("ViewFilters", "1", "a", false);
    ini.SetValue("ViewFilters", "2", "b", false);
    // Removes the marks left by the two new values, so that the next one can only come from
    // ClearSection.
    ini.ClearModified();
    EXPECT_FALSE(ini.IsModified());
    ini.ClearSection("ViewFilters");
    EXPECT_TRUE(ini.IsModified());
    EXPECT_EQ(ini.FindSection("viewfilters")->Count(), 0u);
    EXPECT_TRUE(ini.FindSection("ViewFilters")->IsCleared());
    ini.SetValue("ViewFilters", "x", "new", false);
    EXPECT_EQ(*ini.GetText("ViewFilters", "x"), "new");
    // A missing section is created cleared.
    ini.ClearSection("SearchHistory");
    EXPECT_TRUE(ini.FindSection("SearchHistory")->IsCleared());
    ini.ClearModified();
    EXPECT_FALSE(ini.IsModified());
}

TEST(IniFile, XmlBlocks)
{
    IniFile ini;
    // Null means that the block was never set; a block set to empty text is found and gives "".
    EXPECT_EQ(ini.GetXmlBlock("Personas"), nullptr);
    std::string text = "<x>";
    EXPECT_FALSE(ini.AppendXmlBlock("Personas", text));
    ini.SetXmlBlock("Personas", "<Persona/>\n");
    EXPECT_TRUE(ini.IsModified());
    ASSERT_NE(ini.GetXmlBlock("personas"), nullptr);
    // Appends behind the text already there. When the block is missing, the call returns false.
    EXPECT_TRUE(ini.AppendXmlBlock("Personas", text));
    EXPECT_EQ(text, "<x><Persona/>\n");
    ini.ClearModified();
    ini.SetXmlBlock("Personas", "<Persona/>\n");
    EXPECT_FALSE(ini.IsModified());
    ini.SetXmlBlock("Personas", "");
    EXPECT_TRUE(ini.IsModified());
    EXPECT_EQ(*ini.GetXmlBlock("Personas"), "");
}

TEST(IniFile, SaveWritesOnlyWhatChanged)
{
    CountingWriter writer;
    // Only EXPECT checks follow, so a failure still reaches the last line. An early return would
    // leave a pointer to the dead local writer.
    IniFileWriter* previous = SetIniFileWriter(&writer);
    IniFile ini;
    ini.SetPath("/data/PELBO.INI");
    EXPECT_FALSE(ini.Save("pelboini.bak", "pelboini.tmp"));
    EXPECT_EQ(writer.calls, 0);

    ini.SetValue("Online", "Retry", "1", false);
    ini.SetValue("Servers", "NNTPPort", "119", true);
    writer.failing = true;
    EXPECT_THROW(ini.Save("pelboini.bak", "pelboini.tmp"), XError);
    // A failed save keeps the marks, so the same changes are written by the next attempt.
    EXPECT_TRUE(ini.IsModified());
    writer.failing = false;
    EXPECT_TRUE(ini.Save("pelboini.bak", "pelboini.tmp"));
    // Two calls: the one that threw and the one that succeeded.
    EXPECT_EQ(writer.calls, 2);
    EXPECT_FALSE(ini.IsModified());

    // Only a transient value changed: nothing to write.
    ini.FindValue("Servers", "NNTPPort")->Set("563");
    EXPECT_FALSE(ini.Save("pelboini.bak", "pelboini.tmp"));
    EXPECT_EQ(writer.calls, 2);

    // Without a writer a file cannot be saved; the changes stay.
    SetIniFileWriter(nullptr);
    ini.SetValue("Online", "Retry", "0", false);
    EXPECT_THROW(ini.Save("pelboini.bak", "pelboini.tmp"), XError);
    EXPECT_TRUE(ini.IsModified());
    SetIniFileWriter(previous);
}

TEST(IniFile, ImageWithoutFileIsKeptInMemory)
{
    IniFile ini;
    ini.SetValue("Online", "Retry", "1", false);
    // No path was set. Save still reports true and clears the marks, and the values stay readable.
    EXPECT_TRUE(ini.Save("pelboini.bak", "pelboini.tmp"));
    EXPECT_FALSE(ini.IsModified());
    EXPECT_EQ(*ini.GetText("Online", "Retry"), "1");
}

} // namespace
