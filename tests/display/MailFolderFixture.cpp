/*
 * Sets up an empty mail folder for a test and fills it through a mail stream. SetUp() registers
 * the folder's record, then joins a message list to the stream, so text given to Receive() becomes
 * rows of that list. MakeHeaderOnly() can then strip the body from such a row.
 */
#include "tests/display/MailFolderFixture.h"

#include "articles/folder/FolderStore.h"
#include "content/Base64.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "tests/articles/SortFixture.h"

#include <unistd.h>

namespace mailfolder {

std::string Base64Lines(const std::string& bytes)
{
    const std::string coded = EncodeBase64(bytes);
    std::string lines;
    // Each line takes 76 characters, which code 57 bytes; substr() cuts the last one short, and
    // empty input gives no line.
    for (size_t i = 0; i < coded.size(); i += 76)
        lines += coded.substr(i, 76) + "\r\n";
    return lines;
}

void MailFolderTest::SetUp()
{
    FolderTest::SetUp();
    sortfixture::ResetFolderMgr();
    GetFolderMgr()->MarkLoaded();
    // Files left by an earlier run would bring their messages back; a missing file does no harm.
    unlink(HomePath(FolderFileName(kFolder, "IDX")).c_str());
    unlink(HomePath(FolderFileName(kFolder, "DAT")).c_str());
    FolderRec rec;
    rec.id = kFolder;
    rec.name = "Inbox";
    rec.state = FOLDER_LOADED;
    {
        CritSectLock lock(GetFolderMgr()->GetLock());
        GetFolderMgr()->InsertRecord(rec);
    }
    m_inbox = std::make_shared<FolderMailList>(kFolder);
    m_stream = std::make_unique<MailTaskStream>(nullptr, false);
    m_stream->SetFolder(m_inbox);
}

void MailFolderTest::TearDown()
{
    // The stream goes before the list it writes to.
    m_stream.reset();
    m_inbox.reset();
    sortfixture::ResetFolderMgr();
    FolderTest::TearDown();
}

int32_t MailFolderTest::Receive(const std::string& text)
{
    m_stream->Init(nullptr, false);
    m_stream->ConsumePlain(text.data(), text.size());
    m_stream->Finish();
    return List().GetRowCount() - 1;
}

void MailFolderTest::MakeHeaderOnly(int32_t row)
{
    ArticleListLock lock(List());
    ArticleListData& data = *List().GetData();
    ArticleRec record;
    ASSERT_TRUE(data.ReadRecord(row, record));
    ASSERT_TRUE(data.StripBody(record, row));
    data.WriteRecord(row, record);
}

} // namespace mailfolder
