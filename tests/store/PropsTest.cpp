/*
 * Sets up and clears the program-wide state around a folder property test, and turns property
 * records into bytes and back for comparison. The default record and the folder manager outlive a
 * single test, so they are destroyed both before and after it.
 */
#include "tests/store/PropsTest.h"

#include "settings/IniFile.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sstream>

namespace storetest {

namespace {

// Drops the program's folder manager when one was made: each test starts a new one
// in its own data directory.
void DestroyFolderMgr()
{
    for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
        if (auto* folders = dynamic_cast<GModuleStatics<FolderMgrX>*>(statics))
            folders->Destroy();
}

} // namespace

void PropsTest::SetUp()
{
    StoreTest::SetUp();
    m_strings.reset();
    m_archive = std::make_unique<testsupport::ArchiveStrings>();
    SetIniString("Debugging", "PropsKey", "");
    // The reload makes the setting above take effect; otherwise a key from an earlier test could
    // stay in use.
    GroupPropsBase::ReloadCodeKey();
    g_defGroupProps.Destroy();
    DestroyFolderMgr();
}

void PropsTest::TearDown()
{
    // Both objects go before the base fixture is taken down, while its surroundings still exist.
    g_defGroupProps.Destroy();
    DestroyFolderMgr();
    m_archive.reset();
    StoreTest::TearDown();
}

void PropsTest::SetDefaults(const GroupPropsBase& record) { g_defGroupProps->Set(record); }

GroupPropsBase PropsTest::Defaults()
{
    GroupPropsBase d;
    d.AssignDefaults();
    return d;
}

// Takes the record by value, so nothing Write may change in it reaches the caller.
std::string Stored(GroupPropsBase record)
{
    std::ostringstream out;
    record.Write(out);
    return out.str();
}

std::string Hmac(const std::string& bytes, const std::string& key)
{
    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.c_str(), int(key.size() + 1), reinterpret_cast<const unsigned char*>(bytes.data()),
         bytes.size(), code, &length);
    return std::string(reinterpret_cast<const char*>(code), length);
}

GroupPropsBase ReadStored(const std::string& bytes, bool isDefaults, std::streamoff* position)
{
    std::istringstream in(bytes);
    GroupPropsBase record;
    std::streampos end = record.Read(in, isDefaults);
    if (position)
        *position = std::streamoff(end);
    return record;
}

} // namespace storetest
