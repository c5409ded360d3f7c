#include "content/ContentInstall.h"

#include "content/MsgFields.h"
#include "content/Rfc822Date.h"
#include "content/StoredMessage.h"
#include "store/FolderOpsServices.h"
#include "store/PropsServices.h"

namespace contentinstall {

// The header-field table for the folder property records. The character-set table
// is not part of this layer yet: no name is found and no charset has a name, which
// the records treat as "no explicit charset".
class TableServices : public ContentServices {
public:
    std::string GetHeaderFieldName(int id) override { return MsgField::GetName(id); }
    bool HeaderFieldHasFlags(int id, uint32_t bits) override { return MsgField::HasFlags(id, bits); }
    const Charset* FindCharset(const std::string&) override { return nullptr; }
    std::string GetCharsetName(const Charset*) override { return std::string(); }
};

} // namespace contentinstall

void InstallContentServices()
{
    static contentinstall::TableServices services;
    SetContentServices(&services);
    InstallStoredMessageReader();
    SetRfc822DateParser([](const std::string& text) { return ParseRfc822(text.c_str()); });
}
