/*
 * Lets a test build a folder, merge new headers into its open list and read back the resulting
 * order. NewRecord stores a message in the opened folder's data file and returns its record; the
 * test adds that to the buffer double, and Merge hands the buffer to the list together with the
 * fixture's two bit sets. OpenFolder has to come first, because the other helpers work through the
 * view it creates. Set-up replaces four purge parameters shared by the whole program, and
 * tear-down puts the saved values back.
 */
#include "tests/articles/MergeFixture.h"

#include "base/AbsDate.h"
#include "base/Hash.h"
#include "base/XError.h"
#include "articles/headers/SubjectKey.h"
#include "content/MsgHeader.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/FileArray.h"
#include "store/StoreStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace mergefixture {

namespace {
constexpr ParamId kPurgeParams[4] = {PRM_Purging_PurgeOnNewHeaders, PRM_Purging_PurgeByNumber,
                                     PRM_Purging_QuickAndDirtyMirrorPurge, PRM_Purging_AlwaysPurgeUnavailable2};
}

int32_t DaysAgo(int days) { return int32_t(AbsDate::NowUtc().ToTimeT() - int64_t(days) * 86400); }

bool MergeBuffer::IsAvailable(const MsgHeader& header)
{
    // Counts each question, also one answered with no, so that a test can check how often the
    // merge asked.
    ++availabilityReads;
    return available.count(header.GetMsgId()) != 0;
}

void MergeBuffer::ReadMergedRows(ArticleRec* rows, int32_t count)
{
    if (readDelayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(readDelayMs));
    // The size test must come before the copy, which steps back from the end. With 5 rows in the
    // file, a count of 3 copies rows 2 to 4 and a count of 6 throws.
    if (failRead || size_t(count) > file.size())
        throw XError(0x025C121C, 11303, "The file 0000002A-5.tmp cannot be read.");
    std::copy(file.end() - count, file.end(), rows);
    // The rows can be read once; another read of one or more rows throws until AppendKeptRows
    // fills the file again.
    file.clear();
}

void MergeTest::SetUp()
{
    FolderTest::SetUp();
    sortfixture::ResetFolderMgrWith({kFolder});
    // The values are saved before the first one is changed, in the order in which TearDown writes
    // them back.
    for (int i = 0; i < 4; ++i)
        m_params[i] = GetParamInt(kPurgeParams[i]);
    // The defaults: purge on new headers, by the quick mirror purge.
    SetParamInt(PRM_Purging_PurgeOnNewHeaders, 1);
    SetParamInt(PRM_Purging_PurgeByNumber, 0);
    SetParamInt(PRM_Purging_QuickAndDirtyMirrorPurge, 1);
    SetParamInt(PRM_Purging_AlwaysPurgeUnavailable2, 0);
}

void MergeTest::TearDown()
{
    m_view.reset();
    for (int i = 0; i < 4; ++i)
        SetParamInt(kPurgeParams[i], m_params[i]);
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    sortfixture::ResetFolderMgr();
    FolderTest::TearDown();
}

void MergeTest::OpenFolder(const std::vector<articlestest::MessageSpec>& specs, uint8_t sortCode)
{
    // The old view has to let go of its list before the folder's files are built anew.
    m_view.reset();
    Build(specs);
    {
        // No state behind the records (default properties, empty sets), format level 2.
        FileArray<ArticleRec> index(PathOf("IDX"));
        ArticleRec header;
        ASSERT_TRUE(index.ReadOne(0, header));
        header.bytes[16] = sortCode;
        header.bytes[18] = 0x00;
        header.bytes[19] = 0x40;
        index.WriteOne(0, header);
        index.WriteBytesAndCut(int32_t(indexheader::GetCount(header)), "", 0);
    }
    sortfixture::SetThreadHashes(PathOf("IDX"), specs);
    m_view = std::make_unique<sortfixture::HintLog>(ArticleList::MakeKey(kFolder), true, false);
    ASSERT_TRUE(List().IsLoaded());
}

GroupPropsBase MergeTest::Props(uint16_t headerUnread, uint16_t bodyUnread, uint16_t headerRead, uint16_t bodyRead)
{
    GroupPropsBase props = Data().GetProps();
    props.Set8(550, 1);
    props.Set8(551, 0);
    props.Set8(552, 0);
    props.Set16(8, headerUnread);
    props.Set16(14, bodyUnread);
    props.Set16(460, headerRead);
    props.Set16(464, bodyRead);
    for (size_t at : {10, 16, 462, 466})
        props.Set16(at, 30);
    props.Set16(2, 0);
    props.Set16(83, 0);
    props.Set16(85, 0);
    return props;
}

ArticleRec MergeTest::NewRecord(const articlestest::MessageSpec& spec)
{
    std::string text = articlestest::StoredText(spec);
    StoreWriter writer;
    // The text is committed before the record takes its first block, so the record refers to a
    // stored message.
    writer.Open(&Data().GetDataFile());
    writer.Write(text.data(), uint32_t(text.size()));
    writer.Commit();
    ArticleRec rec;
    rec.Init();
    rec.SetStoreBlock(writer.GetFirstBlock());
    rec.SetMsgIdHash(HashStringPrime(spec.msgId.c_str()));
    std::string subject = spec.subject;
    ComputeSubjectKey(subject, rec);
    // A status of 0 or more in the spec wins; with -1, a spec with a body gets 1 and one without
    // gets 0.
    rec.SetStatus(spec.status >= 0 ? spec.status : spec.body ? 1 : 0);
    rec.SetDate(spec.date);
    rec.SetFlags(uint16_t(rec.GetFlags() | spec.flags));
    rec.SetListBit(uint16_t(spec.listState | 0x0010), true);  // unread as shown
    return rec;
}

bool MergeTest::Merge(const GroupPropsBase& props)
{
    return List().MergeNewHeaders(m_buffer, props, m_retrieve, m_readRetrieve, int32_t(m_buffer.newRows.size()));
}

std::vector<std::string> MergeTest::Rows()
{
    std::vector<std::string> ids;
    // Held over the whole loop, so that the row count and the ids come from the same state of the
    // list.
    ArticleListLock lock(List());
    for (int32_t r = 0; r < Data().GetRowCount(); ++r)
        ids.push_back(Data().GetMsgId(r));
    return ids;
}

int32_t MergeTest::RowOf(const std::string& msgId)
{
    std::vector<std::string> ids = Rows();
    for (size_t r = 0; r < ids.size(); ++r)
        if (ids[r] == msgId)
            return int32_t(r);
    return -1;
}

} // namespace mergefixture
