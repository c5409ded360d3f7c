/*
 * Checks the conversion between date texts and SystemTime in both directions, then the same
 * conversion through XML attributes. Expected values come from Moment, whose trip through file
 * time fills in the day of the week, so whole structures can be compared. Texts that form no valid
 * date are compared field by field instead, and the present time is checked by bracketing it
 * between two clock readings.
 */
#include "addressbook/store/ZabDateTime.h"

#include "settings/XmlNodeObj.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

namespace {

// Going to file time and back derives dayOfWeek from the date. Without it the field would stay as
// initialised and equality with a parsed time could fail. Only valid dates may be passed, as a
// failed conversion fails the test.
SystemTime Moment(int year, int month, int day, int hour, int minute, int second, int ms)
{
    SystemTime t{.year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second,
                 .milliseconds = ms};
    uint64_t fileTime = 0;
    EXPECT_TRUE(SystemTimeToFileTime(t, fileTime));
    EXPECT_TRUE(FileTimeToSystemTime(fileTime, t));
    return t;
}

// Turns a moment into a single number, so that two moments can be ordered with one comparison.
uint64_t FileTimeOf(const SystemTime& t)
{
    uint64_t fileTime = 0;
    EXPECT_TRUE(SystemTimeToFileTime(t, fileTime));
    return fileTime;
}

TEST(ZabDateTime, TextsAndTheirMoments)
{
    struct Case {
        const char* text;
        SystemTime time;
    } cases[] = {
        // Milliseconds are written without leading zeros, and read back the same.
        {"2026-03-04T09:05:01.7", Moment(2026, 3, 4, 9, 5, 1, 7)},
        {"1999-12-31T23:59:59.999", Moment(1999, 12, 31, 23, 59, 59, 999)},
        {"1900-01-01T00:00:00.0", Moment(1900, 1, 1, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // The part after the dot is a count of milliseconds, not a decimal fraction: ".7" stands
        // for 7 ms, not 700.
        EXPECT_EQ(FormatZabDateTime(c.time), c.text);
        SystemTime read;
        ParseZabDateTime(c.text, read);
        EXPECT_EQ(read, c.time) << c.text;
    }
    // Fields the writer pads are read whatever their width; the day of the week
    // always follows from the date.
    struct Read {
        const char* text;
        SystemTime time;
    } reads[] = {
        {"2026-03-04", Moment(2026, 3, 4, 0, 0, 0, 0)},
        {"1900-01-01T00:00:00.000", Moment(1900, 1, 1, 0, 0, 0, 0)},
        {"2026-3-4T9:5:1.070", Moment(2026, 3, 4, 9, 5, 1, 70)},
        {"2026-03-04T09:05:01.7.99", Moment(2026, 3, 4, 9, 5, 1, 7)},
    };
    for (const Read& r : reads) {
        SystemTime read;
        ParseZabDateTime(r.text, read);
        EXPECT_EQ(read, r.time) << r.text;
    }
}

TEST(ZabDateTime, NoValidDateKeepsItsFieldsAsRead)
{
    // Nothing is normalised: February 30 stays month 2, day 30, and does not roll over into March.
    struct Case {
        const char* text;
        int year, month, day, hour;
    } cases[] = {
        {"2026-13-01T10:00:00.0", 2026, 13, 1, 10},
        {"2026-02-00", 2026, 2, 0, 0},
        {"2026-02-30T25", 2026, 2, 30, 25},
        {"junk", 0, 0, 0, 0},
        {"99999999999999-1-1", 999999999, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SystemTime read;
        // Starts from a nonzero day so that the 0 expected below shows the parser overwrote it.
        read.dayOfWeek = 6;
        ParseZabDateTime(c.text, read);
        EXPECT_EQ(read.year, c.year) << c.text;
        EXPECT_EQ(read.month, c.month) << c.text;
        EXPECT_EQ(read.day, c.day) << c.text;
        EXPECT_EQ(read.hour, c.hour) << c.text;
        EXPECT_EQ(read.dayOfWeek, 0) << c.text;
    }
}

TEST(ZabDateTime, AnEmptyTextIsThePresentLocalTime)
{
    SystemTime before = LocalSystemTimeNow();
    SystemTime read;
    ParseZabDateTime("", read);
    SystemTime after = LocalSystemTimeNow();
    EXPECT_LE(FileTimeOf(before), FileTimeOf(read));
    EXPECT_LE(FileTimeOf(read), FileTimeOf(after));
    // Rebuilding the moment from its own fields matches only if the parser also set the right day
    // of the week.
    EXPECT_EQ(read, Moment(read.year, read.month, read.day, read.hour, read.minute, read.second, read.milliseconds));
}

TEST(ZabDateTime, Attributes)
{
    xmlNodePtr contact = xmlNewNode(nullptr, BAD_CAST "contact");
    SystemTime untouched = Moment(2001, 1, 1, 0, 0, 0, 0);
    SystemTime read = untouched;
    EXPECT_FALSE(XmlGetDateTime(contact, "moddate", read));
    EXPECT_EQ(read, untouched);

    XmlSetDateTime(contact, "moddate", Moment(2026, 3, 4, 9, 5, 1, 7));
    EXPECT_EQ(XmlGetAttrString(contact, "moddate"), "2026-03-04T09:05:01.7");
    EXPECT_TRUE(XmlGetDateTime(contact, "moddate", read));
    EXPECT_EQ(read, Moment(2026, 3, 4, 9, 5, 1, 7));

    // A present but empty attribute reads as now, not as absent.
    XmlSetAttrString(contact, "mru", "");
    // Goes back to 2001 because the value left by the previous read, March 2026, would pass the
    // check below even if nothing were written.
    read = untouched;
    EXPECT_TRUE(XmlGetDateTime(contact, "mru", read));
    EXPECT_GT(FileTimeOf(read), FileTimeOf(Moment(2026, 1, 1, 0, 0, 0, 0)));
    xmlFreeNode(contact);
}

} // namespace
