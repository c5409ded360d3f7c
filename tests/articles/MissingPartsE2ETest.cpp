// A many-part yEnc file whose first, a middle and last part the news server no longer
// has, fetched by the real body retrieval from a scripted server while the folder
// saves attachments: the file keeps the size its header names and every good byte
// its offset, the missing parts stay holes, and the task's words and counts name what
// is missing.
#include "articles/bodies/BodyTask.h"
#include "articles/bodies/NzbSegment.h"
#include "base/Format.h"
#include "tests/articles/BodyRetrievalFixture.h"
#include "tests/articles/ScriptedNntpPeer.h"
#include "tests/support/DamagedYenc.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace missingpartstest {

using bodyfixture::GroupArticle;

constexpr int32_t kDate = 1262304000; // 2010-01-01
constexpr size_t kParts = 293;
constexpr size_t kPartBytes = 3000;
const char* const kName = "holes.bin";

// Part p (from 1) of the post as the server stores it.
GroupArticle PartArticle(const std::string& data, size_t p)
{
    const std::string id = Format("<holes.%zu@example.com>", p);
    return GroupArticle{p, id,
                        bodyfixture::AsArticle(Format("From: Poster <poster@example.com>\nNewsgroups: %s\n"
                                                      "Subject: Holes - %s (%zu/%zu)\n\n",
                                                      bodyfixture::NewsGroupFolder::kGroup, kName, p, kParts) +
                                                   damagedyenc::WholePart(data, p - 1, kParts, kName),
                                               id, kDate + int32_t(p) * 60)};
}

// The two ways a folder holds the post: an NZB row of its segments (as the NZB import
// makes it) asked for by Message-ID, or one row of the parts whose headers came from
// the group, asked for by number.
class MissingPartsTest : public bodyfixture::RetrievingFolder, public ::testing::WithParamInterface<bool> {};

TEST_P(MissingPartsTest, TheFileKeepsItsSizeItsGoodBytesTheirPlacesAndTheReportNamesTheGaps)
{
    const bool nzbRow = GetParam();
    const std::string data = damagedyenc::FileBytes(29, kParts * kPartBytes);
    const std::set<size_t> missing = {1, 150, kParts};
    std::vector<GroupArticle> articles;
    for (size_t p = 1; p <= kParts; ++p)
        articles.push_back(PartArticle(data, p));
    nntppeer::ScriptedNntpPeer peer(kGroup);
    for (const GroupArticle& a : articles)
        if (!missing.count(a.number))
            peer.Add(a.number, a.msgId, a.text);
    int32_t row = -1;
    if (nzbRow) {
        PrepareFolder(true);
        std::vector<NzbSegment> segments;
        for (const GroupArticle& a : articles)
            segments.push_back({int32_t(a.number), uint32_t(kPartBytes), a.msgId.c_str()});
        row = List().AddNzbMessage(Format("Holes - %s (1/%zu)", kName, kParts), "Poster <poster@example.com>", kDate,
                                   data.size(), uint32_t(kParts), segments, false);
    } else {
        FillGroup(articles, true);
        row = RowOf(articles[0].msgId);
    }
    ASSERT_GE(row, 0);
    UseServer(peer.Port(), nzbRow);
    recorder.log.Clear();
    EXPECT_EQ(Retrieve({row}), TaskBase::TR_FAILED);

    // Every part that came at the offset its =ypart line names; the missing ones are
    // holes of zeros, the last one too: the file is the size its header names.
    const std::string saved = Decoded(kName);
    ASSERT_EQ(saved.size(), data.size());
    for (size_t p = 1; p <= kParts; ++p) {
        const size_t at = (p - 1) * kPartBytes;
        const std::string expected = missing.count(p) ? std::string(kPartBytes, '\0') : data.substr(at, kPartBytes);
        ASSERT_TRUE(saved.compare(at, kPartBytes, expected) == 0) << "part " << p;
    }

    // The report names every missing part, the last one too, and nothing twice; the
    // counts say how many articles were not available.
    EXPECT_TRUE(HasLine("", "Retrieved 0, damaged 1, not available 3, cancelled 0"))
        << ::testing::PrintToString(Lines("tasklog "));
    ASSERT_EQ(CountLines("errorlog ", " is damaged: "), 1u) << ::testing::PrintToString(Lines("errorlog "));
    const std::string told = Lines("errorlog ")[0];
    const std::string expected = "The file " + attachDir + kName + " from body 1 for " + List().GetFolderPath() +
                                 " is damaged: bytes 1 to 3000 are missing (part 1); bytes 447001 to 450000 are "
                                 "missing (part 150); bytes 876001 to 879000 are missing (part 293). The file is kept.";
    EXPECT_NE(told.find(expected), std::string::npos) << told;
    EXPECT_EQ(told.find("short"), std::string::npos) << told;
    EXPECT_TRUE(TaskTempFilesGone());
}

INSTANTIATE_TEST_SUITE_P(NzbRowOrGroupedRows, MissingPartsTest, ::testing::Bool());

} // namespace missingpartstest
