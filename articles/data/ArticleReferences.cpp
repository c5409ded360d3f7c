// Texts that name a row so it can be found again (bookmarks, the routing log, saved
// attachments' source lines) and the text of a cancel control message.
#include "articles/data/ArticleListData.h"
#include "articles/data/SectionLines.h"
#include "articles/headers/SubjectKey.h"
#include "base/Hash.h"
#include "content/MsgHeader.h"
#include "platform/CodePage.h"
#include "sessions/ServerMgrs.h"
#include "store/StoreStream.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace articlereferences {

// The Subject and Author columns are cut at this many bytes in a "$" text.
constexpr size_t kColumnLimit = 1000;

std::vector<std::string> SplitTabs(const std::string& text)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// The first row whose index record passes the test, the records read in batches; -1
// when none does or the index cannot be read.
int32_t FirstRowWhere(FileArray<ArticleRec>& index, int32_t rows, const std::function<bool(const ArticleRec&)>& test)
{
    constexpr int32_t kBatch = 4096;
    std::vector<ArticleRec> batch(size_t(std::min(std::max(rows, 1), kBatch)));
    for (int32_t at = 0; at < rows; at += kBatch) {
        const int32_t n = std::min(rows - at, kBatch);
        if (!index.Read(at + 1, batch.data(), n))
            return -1;
        for (int32_t i = 0; i < n; ++i)
            if (test(batch[size_t(i)]))
                return at + i;
    }
    return -1;
}

} // namespace articlereferences

std::string ArticleListData::GetReferenceText(int32_t row)
{
    ArticleRec record;
    if (!ReadRecord(row, record))
        return std::string();
    MsgHeader header;
    ReadRowHeader(record, &header, nullptr, nullptr, nullptr);
    const std::string msgId = header.GetMsgId();
    if (record.GetMsgIdHash() != 0 && !msgId.empty() && msgId != "<>")
        return msgId;
    // Without a Message-ID the row is named by what it shows.
    const std::string subject = std::string(header.GetSubject()).substr(0, articlereferences::kColumnLimit);
    const std::string author = std::string(header.GetAuthor()).substr(0, articlereferences::kColumnLimit);
    char numbers[40];
    std::snprintf(numbers, sizeof numbers, "\t%" PRId32 "\t%" PRIu32, record.GetDate(), uint32_t(record.GetSize()));
    return "$\t" + subject + "\t" + author + numbers;
}

int32_t ArticleListData::FindRowByReference(const std::string& text)
{
    const bool byView = !text.empty() && text[0] == '$';
    std::string subject, author;
    int32_t date = 0;
    uint32_t size = 0;
    uint32_t subjectKey = 0;
    int32_t idKey = 0;
    if (byView) {
        const std::vector<std::string> fields = articlereferences::SplitTabs(text);
        if (fields.size() < 5)
            return -1;
        subject = fields[1];
        author = fields[2];
        date = int32_t(std::strtol(fields[3].c_str(), nullptr, 10));
        size = uint32_t(std::strtoul(fields[4].c_str(), nullptr, 10));
        // The key as the records were given theirs, reply prefixes and part counters
        // taken out: a hash of the whole subject would miss every reply.
        ArticleRec probe;
        probe.Init();
        std::string keyed = subject;
        ComputeSubjectKey(keyed, probe);
        subjectKey = probe.GetSubjectHash();
    } else {
        idKey = HashStringPrime(text.c_str());
    }
    return articlereferences::FirstRowWhere(GetIndexFile(), GetRowCount(), [&](const ArticleRec& record) {
        if (byView ? record.GetSubjectHash() != subjectKey || record.GetDate() != date ||
                         uint32_t(record.GetSize()) != size
                   : record.GetMsgIdHash() != idKey)
            return false;
        MsgHeader header;
        ReadRowHeader(record, &header, nullptr, nullptr, nullptr);
        return byView ? subject == header.GetSubject() && author == header.GetAuthor() : text == header.GetMsgId();
    });
}

int32_t ArticleListData::FindRowByLocation(const std::string& host, const std::string& group, uint64_t number)
{
    // The servers of that host, asked once: every row names its servers by number.
    std::map<uint32_t, bool> ofHost;
    auto servesHost = [&](uint32_t server) {
        auto known = ofHost.find(server);
        if (known == ofHost.end())
            known = ofHost.emplace(server, platform::AnsiCompareNoCase(NewsServerMgrX::GetHost(server).c_str(),
                                                                        host.c_str()) == 0).first;
        return known->second;
    };
    return articlereferences::FirstRowWhere(GetIndexFile(), GetRowCount(), [&](const ArticleRec& record) {
        MsgHeader header;
        ReadRowHeader(record, &header, nullptr, nullptr, nullptr);
        // The list's names point into the text it parses.
        std::string servers = header.GetServers();
        const XrefList locations(servers.data(), header.GetOldGroup(), record.GetArticleNumber());
        for (uint32_t e = 0; e < locations.GetCount(); ++e) {
            const XrefEntry& entry = locations.GetEntry(e);
            if (entry.GetArticle() == number && servesHost(entry.GetServer()) &&
                platform::AnsiCompareNoCase(ResolveGroupName(std::string(entry.GetGroup())).c_str(),
                                            group.c_str()) == 0)
                return true;
        }
        return false;
    });
}

std::vector<std::string> ArticleListData::MakeCancelTexts(int32_t row)
{
    ArticleRec record;
    if (!ReadRecord(row, record))
        return {"cancel"};
    if (!record.HasSections() || record.GetStoreBlock() == 0)
        return {"cancel " + GetMsgId(row)};
    // One Message-ID per cancel: a message posted in sections is cancelled section by
    // section.
    IStreamStore in(&GetDataFile(), record.GetStoreBlock());
    MsgHeader head;
    const uint32_t count = std::min(record.ReadHeader(in, head), articlelistdata::kMaxSections);
    std::vector<std::string> texts;
    MsgHeader line;
    articleliststore::ForEachSectionLine(in, head, head.GetOldGroup(), count, line, [&texts](const MsgHeader& l) {
        texts.push_back(std::string("cancel ") + l.GetMsgId());
        return true;
    });
    if (texts.empty())
        texts.push_back("cancel");
    return texts;
}
