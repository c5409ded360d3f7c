// Body retrieval end to end: bodies of rows whose headers came from INN's nnrpd,
// fetched by the real task through the article list's entry points, and the cases a
// real server cannot show, against a scripted news server.
#include "tests/articles/BodyRetrievalFixture.h"
#include "tests/articles/ScriptedNntpPeer.h"

#include "base/Arena.h"
#include "base/Format.h"
#include "sessions/RetrievalParts.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <string>
#include <vector>

namespace bodye2etest {

using bodyfixture::EncodedFile;
using bodyfixture::GroupArticle;

constexpr int32_t kDate = 1262304000;  // 2010-01-01

// The group's articles: a plain text article (with a line that begins with a dot),
// a uuencoded and a yEnc file of one post each, and a yEnc file of five posts.
struct GroupPosts {
    EncodedFile uuencoded, yencSingle, yencParts;
    std::vector<GroupArticle> articles;

    static std::string PlainText()
    {
        return "From: Writer <writer@example.com>\nNewsgroups: local.test.group0\nSubject: Plain words\n\n"
               "First line.\n.A line that begins with a dot\n\nLast line.\n";
    }
    std::string PartId(size_t part) const { return Format("<big.%zu@example.com>", part + 1); }

    explicit GroupPosts(const std::string& dir)
    {
        const char* group = bodyfixture::NewsGroupFolder::kGroup;
        uuencoded = bodyfixture::Uuenview(dir, "notes.bin", 3000, "-u", 0, "Notes", group, 1);
        yencSingle = bodyfixture::Uuenview(dir, "small.bin", 5000, "-y", 0, "Small", group, 2);
        yencParts = bodyfixture::Uuenview(dir, "big.bin", 110000, "-y", 200, "Big", group, 3);
        uint64_t number = 1;
        int32_t date = kDate;
        articles.push_back({number++, "<plain@example.com>", ""});
        articles.back().text = bodyfixture::AsArticle(PlainText(), articles.back().msgId, date += 60);
        articles.push_back({number++, "<notes@example.com>", ""});
        articles.back().text = bodyfixture::AsArticle(uuencoded.posts.at(0), articles.back().msgId, date += 60);
        articles.push_back({number++, "<small@example.com>", ""});
        articles.back().text = bodyfixture::AsArticle(yencSingle.posts.at(0), articles.back().msgId, date += 60);
        for (size_t part = 0; part < yencParts.posts.size(); ++part) {
            articles.push_back({number++, PartId(part), ""});
            articles.back().text = bodyfixture::AsArticle(yencParts.posts[part], PartId(part), date += 60);
        }
    }
};

class BodyRetrievalE2ETest : public bodyfixture::NewsGroupFolder {};

// The fixture itself: uuenview's posts reach the folder as rows whose headers came
// from nnrpd's overview, each part located on server 1 by its article number; the
// five parts gathered into one row of five sections when the folder combines parts,
// five rows otherwise.
class UuenviewRowsTest : public bodyfixture::NewsGroupFolder, public ::testing::WithParamInterface<bool> {};

TEST_P(UuenviewRowsTest, PostsBecomeRowsLocatedOnTheServer)
{
    const bool combine = GetParam();
    GroupPosts posts(dir);
    ASSERT_EQ(posts.yencParts.posts.size(), 5u);
    ASSERT_EQ(posts.uuencoded.posts.size(), 1u);
    for (const std::string& post : posts.yencParts.posts)
        EXPECT_NE(post.find("=ypart begin="), std::string::npos);
    {
        FillGroup(posts.articles, combine);
        EXPECT_EQ(List().GetRowCount(), combine ? 4 : 8);
        for (const GroupArticle& article : posts.articles) {
            if (combine && article.msgId.rfind("<big.", 0) == 0 && article.msgId != posts.PartId(0))
                continue;
            int32_t row = RowOf(article.msgId);
            ASSERT_GE(row, 0) << article.msgId;
            EXPECT_FALSE(List().HasBody(row)) << article.msgId;
            NamePool pool;
            Arena arena;
            RetrievalPartList parts;
            int32_t size = 0;
            ASSERT_TRUE(List().GetRetrievalParts(row, pool, arena, parts, size, false));
            const bool sections = combine && article.msgId == posts.PartId(0);
            ASSERT_EQ(parts.GetCount(), sections ? 5u : 1u) << article.msgId;
            for (uint32_t i = 0; i < parts.GetCount(); ++i) {
                const GroupArticle& expected = sections ? posts.articles[3 + i] : article;
                EXPECT_STREQ(parts.parts[i].msgId, expected.msgId.c_str());
                ASSERT_EQ(parts.parts[i].locations.GetCount(), 1u);
                const XrefEntry& where = parts.parts[i].locations.GetEntry(0);
                EXPECT_EQ(where.GetServer(), 1u);
                EXPECT_STREQ(where.GetGroup(), kGroup);
                EXPECT_EQ(where.GetArticle(), expected.number);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PartsCombinedOrNot, UuenviewRowsTest, ::testing::Bool());

} // namespace bodye2etest
