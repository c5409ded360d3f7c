// The parts one body retrieval fetches for one item of its work list: a single row,
// or the sections of a multi-part message whose parts sit in several rows. The folder
// fills them (ArticleListData::GetRetrievalParts); the retrieval fetches each part by
// article number from the servers its locations name, or by Message-ID.
#pragma once

#include "content/MsgHeader.h"

#include <cstdint>
#include <vector>

struct RetrievalPart {
    int32_t row = -1;              // below 0: the part is missing
    const char* msgId = nullptr;   // null: the row already has its body, nothing to fetch
    XrefList locations;
};

struct RetrievalPartList {
    std::vector<RetrievalPart> parts;
    bool sections = false;  // the parts are the sections of one message

    uint32_t GetCount() const { return uint32_t(parts.size()); }
};
