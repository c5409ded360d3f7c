#include "content/MsgFields.h"

#include "base/StringUtil.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <unordered_map>

namespace msgfields {

struct Row {
    const char* name;
    uint32_t flags;
};

// Ids are stored and exchanged as numbers: the order is fixed.
constexpr Row kTable[MsgField::FieldCount] = {
    {"From", 0x713},
    {"Apparently-From", 0x213},
    {"To", 0x221},
    {"Apparently-To", 0x221},
    {"Cc", 0x621},
    {"Bcc", 0x621},
    {"Control", 0x402},
    {"Newsgroups", 0x603},
    {"Approved", 0x402},
    {"Subject", 0x103},
    {"Followup-To", 0x402},
    {"Date", 0x103},
    {"Distribution", 0x402},
    {"Keywords", 0x403},
    {"Summary", 0x402},
    {"Sender", 0x613},
    {"Organization", 0x403},
    {"Reply-To", 0x613},
    {"Lines", 0x2},
    {"Expires", 0x402},
    {"Message-ID", 0x3},
    {"References", 0x3},
    {"In-Reply-To", 0x1},
    {"User-Agent", 0x3},
    {"XRef", 0x2},
    {"X-No-Archive", 0x2},
    {"Received", 0x1},
    {"X-Mailer", 0x1},
    {"Mailer", 0x1},
    {"X-Sender", 0x211},
    {"MIME-Version", 0x3},
    {"Content-Type", 0x3},
    {"Content-Transfer-Encoding", 0x3},
    {"Content-ID", 0x3},
    {"Content-Description", 0x3},
    {"Content-Disposition", 0x3},
    {"Content-MD5", 0x3},
    {"Status", 0x1},
    {"Any-Recipient", 0x4},
    {"Any-Sender", 0x4},
    {"Any-Header", 0x4},
    {"Body", 0x4},
    {"Raw-Body", 0x4},
    {"Recipients", 0x4},
    {"X-Notes-Intended-Recipients", 0x4},
    {"X-Notes-Failure-Reason", 0x4},
    {"X-Notes-Route-Servers", 0x4},
    {"X-Notes-Form", 0x4},
    {"X-Signature", 0x4},
    {"X-Signature-File", 0x4},
    {"X-Attachment", 0xc},
    {"X-Field-Reserved", 0x4},
    {"X-CC-Author-To", 0x4},
    {"X-Original-From", 0x4},
    {"X-Original-Reply-To", 0x4},
    {"X-Original-Sender", 0x4},
    {"X-Original-Apparently-From", 0x4},
    {"X-Original-To", 0x4},
    {"X-Original-Cc", 0x4},
    {"X-Original-Bcc", 0x4},
    {"X-Original-Subject", 0x4},
    {"X-Original-Date", 0x4},
    {"X-Original-Newsgroups", 0x4},
    {"X-Original-Followup-To", 0x4},
    {"X-Original-Organization", 0x4},
    {"X-Original-Message-ID", 0x4},
    {"X-Original-X-No-Archive", 0x4},
    {"X-Pelbo-Id", 0x3},
    {"X-Folder", 0x4},
    {"X-Pelbo-Group", 0x4},
    {"X-Pelbo-Properties", 0x4},
    {"X-Pelbo-Defaults", 0x4},
    {"X-Pelbo-Format", 0x4},
    {"X-Pelbo-Display-Fields", 0x4},
    {"X-Sent-Folder", 0x4},
    {"X-Intro", 0x4},
    {"X-Pelbo-Received", 0xc},
    {"X-Pelbo-Log-Tag", 0x4},
    {"X-Field-Unknown", 0x3},
    {"X-Field-Body", 0x4},
    {"X-Field-EOF", 0x4},
};

// Lower-cased names to ids, built once; read-only afterwards.
const std::unordered_map<std::string, int>& NameIndex()
{
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> map;
        for (int id = 0; id < MsgField::FieldCount; ++id)
            map.emplace(ToLower(kTable[id].name), id);
        return map;
    }();
    return index;
}

} // namespace msgfields

const char* MsgField::GetName(int id)
{
    return id >= 0 && id < FieldCount ? msgfields::kTable[id].name : "";
}

int MsgField::FindId(std::string_view name)
{
    const auto& index = msgfields::NameIndex();
    auto it = index.find(ToLower(name));
    return it == index.end() ? Unknown : it->second;
}

bool MsgField::HasFlags(int id, uint32_t bits)
{
    return id >= 0 && id < FieldCount && (msgfields::kTable[id].flags & bits) != 0;
}

bool MsgFields::NoCase::operator()(std::string_view a, std::string_view b) const
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = platform::AnsiToLower(uint8_t(a[i]));
        unsigned char y = platform::AnsiToLower(uint8_t(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

const MsgFields::Entry* MsgFields::Find(std::string_view name) const
{
    auto it = m_fields.find(name);
    return it == m_fields.end() ? nullptr : &it->second;
}

void MsgFields::Set(int id, std::string_view value, int mode)
{
    SetByName(MsgField::GetName(id), value, mode);
}

void MsgFields::SetByName(std::string_view name, std::string_view value, int mode)
{
    bool keepExisting = mode == 5;
    if (keepExisting)
        mode = 1;
    auto it = m_fields.find(name);
    if (it == m_fields.end()) {
        Entry entry{std::string(name), std::string(value), mode, mode == 2 && !value.empty(), m_next++};
        m_fields.emplace(entry.name, std::move(entry));
        return;
    }
    Entry& entry = it->second;
    switch (mode) {
    case 1:
        if (keepExisting || (entry.state != 0 && entry.state != 2))
            return;
        entry.state = 1;
        entry.marked = false;
        break;
    case 2:
        if (entry.value != value)
            entry.marked = true;
        break;
    case 3:
        break;
    default:
        entry.state = mode;
        entry.marked = false;
        break;
    }
    entry.value = value;
}

void MsgFields::Add(std::string_view name, std::string_view value)
{
    auto it = m_fields.find(name);
    if (it == m_fields.end()) {
        SetByName(name, value, 0);
        return;
    }
    std::string& old = it->second.value;
    if (old.empty()) {
        old = value;
        return;
    }
    int id = MsgField::FindId(name);
    old += id != MsgField::Unknown && MsgField::HasFlags(id, 0x200) ? "," : " ";
    old += value;
}

void MsgFields::Clear()
{
    m_fields.clear();
    m_next = 0;
}

bool MsgFields::LookupByName(std::string_view name, std::string& out) const
{
    const Entry* entry = Find(name);
    if (!entry)
        return false;
    out = entry->value;
    return true;
}

bool MsgFields::Lookup(int id, std::string& out) const { return LookupByName(MsgField::GetName(id), out); }

std::string MsgFields::Get(int id) const
{
    std::string value;
    Lookup(id, value);
    return value;
}

bool MsgFields::HasByName(std::string_view name) const { return Find(name) != nullptr; }

bool MsgFields::Has(int id) const { return HasByName(MsgField::GetName(id)); }

bool MsgFields::IsBlank(int id) const
{
    const Entry* entry = Find(MsgField::GetName(id));
    return !entry || entry->value.find_first_not_of(" \t\r\n") == std::string::npos;
}
