// Writes an outgoing message into a folder's list the way a composed message is
// stored (the short line, then the article, in the plain layout), with the status
// the test asks for: 6 waits to be sent, 4 is held, 5 was sent.
#pragma once

#include "articles/ArticleList.h"
#include "articles/data/ArticleRec.h"
#include "content/MsgFields.h"
#include "store/StoreStream.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace outgoingrows {

struct OutgoingSpec {
    bool mail = false;
    std::vector<std::pair<std::string, std::string>> fields;  // the header, in order
    std::string body = "Text.\r\n";
    int status = 6;
    bool mailCopy = false;  // a news message that also goes by mail (option b2)
};

inline int32_t AddOutgoingRow(ArticleList& list, const OutgoingSpec& spec)
{
    MsgFields fields;
    std::string article;
    for (const auto& [name, value] : spec.fields) {
        fields.Add(name, value);
        article += name + ": " + value + "\r\n";
    }
    article += "\r\n" + spec.body;
    ArticleRec record;
    BlkFile* file = nullptr;
    std::string line =
        list.PrepareMessage(fields, record, &file, spec.mail ? 1 : 0, true, 0, nullptr, 0, false, false);
    EXPECT_NE(file, nullptr);
    if (!file)
        return -1;
    StoreWriter writer;
    writer.Open(file);
    writer.Write(line.data(), uint32_t(line.size()));
    writer.Write(article.data(), uint32_t(article.size()));
    writer.CommitAndSync();
    record.InitOutgoing(0, spec.mailCopy, false, false, false, false);
    record.SetFlag(ArticleRec::FlagMail, spec.mail);
    record.SetStatus(spec.status);
    return list.AddMessage(-1, writer.GetFirstBlock(), record, 1);
}

} // namespace outgoingrows
