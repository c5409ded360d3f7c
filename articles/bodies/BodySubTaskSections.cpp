// The operations of one article of a body task that its machines call: where a
// section is asked for, what becomes of a section that arrived, was parsed or is not
// on a server, and the two steps that run off the task manager's thread: the parse of
// a stored section on the article's parse thread and the finish on the UI thread.
#include "articles/bodies/ArticleBodyTaskStream.h"
#include "articles/ArticleList.h"
#include "articles/bodies/BodyTask.h"
#include "sessions/MsgTask.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"

SectionStream* BodySubTask::OpenSectionStream() { return new SectionStream(this, m_owner->GetTempFile()); }

int BodySubTask::LocateSection(int32_t section, int serverNumber, std::string& msgId, std::string& group,
                               uint64_t& articleNumber)
{
    int answer = m_item.LocateSection(uint32_t(section), uint32_t(serverNumber), msgId, group, articleNumber);
    // A Message-ID that is not one (an NZB row's may hold CR LF) is never sent, not
    // even as the check of an article fetched by number.
    if (!IsValidMessageIdForRetrieval(msgId))
        return RetrieveBodiesList::LA_Unavailable;
    return answer;
}

void BodySubTask::OnSectionReceived(int32_t section, uint32_t block)
{
    // A single section went through the line processor while it arrived.
    if (m_sectionCount <= 1) {
        OnSectionParsed();
        return;
    }
    m_item.SetSectionStored(uint32_t(section), block);
}

void BodySubTask::OnSectionParsed()
{
    SetParseBusy(false);
    AdvanceParsePosition();
    Settle();
}

bool BodySubTask::OnSectionMissing(int32_t section, int serverNumber)
{
    switch (m_item.MarkSectionMissing(uint32_t(section), uint32_t(serverNumber))) {
    case RetrieveBodiesList::MA_TryAnother:
        return false;
    case RetrieveBodiesList::MA_Unavailable:
        AddUnavailableSection();
        Settle();
        return false;
    default:
        return true;
    }
}

void BodySubTask::RunParse()
{
    BlkFile* temp = m_owner->HasTempFile() ? m_owner->GetTempFile() : nullptr;
    uint32_t block = 0;
    std::unique_ptr<IStreamStore> in = m_item.OpenSectionReader(uint32_t(m_parsePosition), temp, block);
    if (in && in->GetReader().GetLength() != 0) {
        char buffer[512];
        while (!m_parseThread.IsStopRequested()) {
            in->read(buffer, sizeof buffer);
            std::streamsize n = in->gcount();
            if (n <= 0)
                break;
            m_stream->ConsumePlain(buffer, size_t(n));
        }
        if (m_parseThread.IsStopRequested())
            return;
        // The header of the next section (up to its empty line) is not part of the
        // body; the first section's stays, as the article's header.
        m_stream->SkipSectionHeader();
    }
    if (m_parseThread.IsStopRequested())
        return;
    in.reset();
    if (block != 0 && temp) {
        FreeStoredMessage(temp, block);
        temp->Sync();
    }
}

void BodySubTask::RunFinish()
{
    if (AllSectionsUnavailable()) {
        m_item.StoreNoBody();
        return;
    }
    // Ends the body: the writer is committed and the stream's OnStored records it.
    m_stream->Finish();
}

bool BodySubTask::IsUpdateRunning()
{
    RetrieveBodiesList* list = m_item.GetList();
    ArticleList* articles = list ? list->GetArticleList() : nullptr;
    return articles && articles->IsUpdating();
}
