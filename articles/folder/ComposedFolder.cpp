// The article lists' part in storing a composed message (content/ComposedStore.h):
// the folder's properties, the index record and the insertion of the stored message.
#include "articles/ArticleList.h"
#include "articles/data/ArticleRec.h"
#include "content/ComposedStore.h"
#include "store/GroupProps.h"

#include <cstring>

namespace composedfolder {

// Hands each call to the list it is given and keeps no state of its own. Records cross as raw
// bytes, copied into a local ArticleRec and, where the caller needs the change, back again.
class Services : public ComposedFolderServices {
public:
    void GetGroupProps(ArticleList* list, GroupPropsBase& props) override { list->GetGroupProps(props, true); }
    std::string PrepareMessage(ArticleList* list, const MsgFields& fields, bool mail, uint32_t locale,
                               ComposedRecord& record, BlkFile*& dataFile) override
    {
        ArticleRec rec;
        // The user's own message: outgoing, and never unread.
        std::string line = list->PrepareMessage(fields, rec, &dataFile, mail ? 1 : 0, true, uint8_t(locale), nullptr,
                                                0, true, false);
        // The copies in the other methods, in either direction, rely on this equality too.
        static_assert(sizeof record.bytes == sizeof rec.bytes);
        memcpy(record.bytes, rec.bytes, sizeof rec.bytes);
        return line;
    }
    int32_t AddMessage(ArticleList* list, int32_t position, uint32_t streamId, ComposedRecord& record,
                       uint16_t flags, uint32_t lines) override
    {
        ArticleRec rec;
        memcpy(rec.bytes, record.bytes, sizeof rec.bytes);
        // Adds to the flags already in the record: 0x01 with 0x04 gives 0x05. The caller's record
        // keeps its old flags, since nothing is copied back.
        rec.SetFlags(uint16_t(rec.GetFlags() | flags));
        return list->AddMessage(position, streamId, rec, int32_t(lines));
    }
    void SetRowState(ComposedRecord& record, int state, uint32_t time) override
    {
        ArticleRec rec;
        memcpy(rec.bytes, record.bytes, sizeof rec.bytes);
        rec.SetStatus(state);
        rec.SetDate(time);
        // Only the caller's record changes here; no list is touched, so a new row carries this
        // state only if the call comes before AddMessage.
        memcpy(record.bytes, rec.bytes, sizeof rec.bytes);
    }
};

Services g_services;

struct Registration {
    Registration() { SetComposedFolderServices(&g_services); }
};
// Must stay below g_services, so that the object is constructed before its address is handed out.
Registration g_registration;

} // namespace composedfolder
