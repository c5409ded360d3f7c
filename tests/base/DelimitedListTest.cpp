/*
 * Checks how delimiter-separated text is read into items, written back and edited. Tables pair a
 * text with the items expected from it, and the lists are compared as plain vectors. The writing
 * test parses its own output again, so reader and writer are held to the same quoting rules. The
 * editing test covers helpers that work straight on list text or add items to a set.
 */
#include "base/DelimitedList.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

typedef std::vector<std::string> Items;

namespace {
// Needs only begin() and end(), so one helper serves both list classes.
template <class List>
Items ToItems(const List& list)
{
    return Items(list.begin(), list.end());
}
} // namespace

TEST(CsvList, Reading)
{
    struct Case {
        const char* text;
        // With quotes set, a separator inside quote marks does not split and a doubled quote
        // stands for one. With keep also set, the marks and doubled quotes stay in the item as
        // written.
        bool quotes, keep;
        Items items;
    } cases[] = {
        {"a, \"b,c\" , \"say \"\"hi\"\"\"", true, false, {"a", "b,c", "say \"hi\""}},
        {"a, \"b,c\" , \"say \"\"hi\"\"\"", true, true, {"a", "\"b,c\"", "\"say \"\"hi\"\"\""}},
        {"a,\"b,c\"", false, false, {"a", "\"b", "c\""}},
        {"a,,b", true, false, {"a", "", "b"}},
        {"a,", true, false, {"a"}},
        {",a", true, false, {"", "a"}},
        {"   ", true, false, {""}},
        {"", true, false, {}},
        {"a,b\nc,d", true, false, {"a", "b"}},
        {"a,\"b,c", true, false, {"a", "b,c"}},
        {"\"x\ny\",z", true, false, {"x\ny", "z"}},
        // Blanks inside quotes are part of the item; those outside are not.
        {" \" a \" , b ", true, false, {" a ", "b"}},
        {"a,\"\"", true, false, {"a", ""}},
    };
    for (const Case& c : cases) {
        CsvList list(c.text, c.quotes, c.keep);
        EXPECT_EQ(ToItems(list), c.items) << c.text;
    }
}

TEST(CsvList, WritingReadsBack)
{
    CsvList joined("\"b,c\",d", true, false);
    // Join puts marks back only round the item that needs them and uses the separator it is given.
    EXPECT_EQ(joined.Join(", "), "\"b,c\", d");

    // Every list written with quote handling reads back as the same items.
    const std::vector<Items> lists = {
        {"plain", "with,comma", "with \"quote\"", " lead", "trail ", "\"", "", "x"},
        {"a", ""},
        {""},
        {"line\nfeed", "tab\t"},
        {},
    };
    for (const Items& items : lists) {
        CsvList list;
        list.Parse("", true, false);
        list.assign(items.begin(), items.end());
        CsvList back(list.ToString(), true, false);
        EXPECT_EQ(ToItems(back), items) << list.ToString();

        DelimitedTextList semi(";", ';', true);
        semi.assign(items.begin(), items.end());
        // Holds the list's own separator, so it comes back as one item only if Join quotes it.
        semi.push_back("has;semicolon");
        DelimitedTextList semiBack(semi.Join(), ';', true);
        EXPECT_EQ(ToItems(semiBack), ToItems(semi)) << semi.Join();
    }
}

TEST(CsvList, Edits)
{
    bool found = false;
    // The match ignores case and the blanks round an item, so "b" finds " B ". The new value
    // contains a comma and is therefore written in quotes.
    EXPECT_EQ(ReplaceInCsvText("a, B ,c", "b", "x,y", &found), "a,\"x,y\",c");
    EXPECT_TRUE(found);
    EXPECT_EQ(RemoveFromCsvText("a,b,c", "C", &found), "a,b");
    EXPECT_TRUE(found);
    EXPECT_EQ(RemoveFromCsvText("a,b", "z", &found), "a,b");
    EXPECT_FALSE(found);
    EXPECT_EQ(ReplaceInDelimitedText("a;b;c", ';', "b", "B", &found), "a;B;c");
    EXPECT_EQ(RemoveFromDelimitedText("a;b;c", ';', "a", &found), "b;c");

    std::set<std::string> set;
    AddCsvItemsToSet("x, y,x", set);
    AddDelimitedItemsToSet("z|y", '|', set);
    EXPECT_EQ(set, (std::set<std::string>{"x", "y", "z"}));

    CsvList list("a,b,c", true, false);
    EXPECT_EQ(list.FindNoCase("B"), 1);
    // An index outside the list changes nothing.
    list.RemoveAt(-1);
    EXPECT_EQ(list.size(), 3u);
    list.SetItem(0, "z");
    EXPECT_EQ(list.ToString(), "z,b,c");

    // A stream is read only to the end of its first line.
    std::istringstream in("p,q\nr");
    DelimitedTextList lines;
    lines.ParseStream(in, ',', true);
    EXPECT_EQ(ToItems(lines), (Items{"p", "q"}));
}
