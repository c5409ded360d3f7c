#include "content/MsgFields.h"

#include "base/StringUtil.h"
#include "base/Address.h"
#include "content/AddressQuoting.h"
#include "content/MimeMapRef.h"
#include "content/ReplyPrefixes.h"
#include "platform/CodePage.h"

#include <ostream>
#include <vector>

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

uint32_t MsgField::GetKind(int id)
{
    switch (id) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 15: case 17:
        return 2;
    case 9:
        return 3;
    case 13: case 14: case 16: case 34:
        return 1;
    default:
        return 0;
    }
}

bool MsgField::IsValidName(std::string_view name)
{
    for (unsigned char c : name)
        if (c < 0x21 || c > 0x7F || c == ':')
            return false;
    return true;
}

void MsgField::WriteLine(std::ostream& out, std::string_view name, std::string_view value)
{
    out.write(name.data(), std::streamsize(name.size()));
    out.write(": ", 2);
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i)
        if (value[i] == '\r' || value[i] == '\n') {
            out.write(value.data() + start, std::streamsize(i - start));
            out.put(' ');
            start = i + 1;
        }
    out.write(value.data() + start, std::streamsize(value.size() - start));
    out.write("\r\n", 2);
}

void MsgField::WriteLine(std::ostream& out, int id, std::string_view value) { WriteLine(out, GetName(id), value); }

std::string MsgField::FormatLine(int id, std::string_view value)
{
    std::string line = std::string(GetName(id)) + ": ";
    for (char c : value)
        line += c == '\r' || c == '\n' ? ' ' : c;
    return line + "\r\n";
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

void MsgFields::RemoveByName(std::string_view name)
{
    auto it = m_fields.find(name);
    if (it != m_fields.end())
        m_fields.erase(it);
}

void MsgFields::Remove(int id) { RemoveByName(MsgField::GetName(id)); }

void MsgFields::WriteAll(std::ostream& out) const { WriteAllEncoded(out, nullptr); }

void MsgFields::WriteAllEncoded(std::ostream& out, MimeMapRef* map) const
{
    if (map && map->IsNone())
        map = nullptr;
    std::vector<const Entry*> rest;
    rest.reserve(m_fields.size());
    for (int id = 0; id < MsgField::FieldCount; ++id) {
        const Entry* entry = Find(MsgField::GetName(id));
        if (!entry)
            continue;
        std::string text = entry->value;
        const uint32_t kind = MsgField::GetKind(id);
        if (map && kind == 1) {
            text = map->EncodeHeader(text, false);
        } else if (map && kind == 2) {
            FmtAdrsHandler handler(entry->value, *map);
            ADRSParser parser;
            if (parser.Parse(entry->value.c_str(), &handler))
                text = handler.GetResult();
        } else if (map && kind == 3) {
            const size_t kept =
                HasReplyPrefix(text.c_str()) ? size_t(SkipReplyPrefixes(text.c_str()) - text.c_str()) : 0;
            text = text.substr(0, kept) + map->EncodeHeader(text.substr(kept), false);
        }
        MsgField::WriteLine(out, entry->name, text);
    }
    for (const auto& [name, entry] : m_fields)
        if (MsgField::FindId(name) == MsgField::Unknown)
            rest.push_back(&entry);
    std::sort(rest.begin(), rest.end(), [](const Entry* a, const Entry* b) { return a->sequence < b->sequence; });
    for (const Entry* entry : rest)
        MsgField::WriteLine(out, entry->name, entry->value);
}

void MsgFields::KeepOnly(uint32_t mask)
{
    for (auto it = m_fields.begin(); it != m_fields.end();) {
        const int id = MsgField::FindId(it->first);
        const bool empty = it->second.value.empty();
        bool keep;
        if (id == MsgField::Unknown)
            keep = !empty;
        else
            keep = MsgField::HasFlags(id, mask) && (!empty || MsgField::HasFlags(id, 0x100));
        it = keep ? std::next(it) : m_fields.erase(it);
    }
}

void MsgFields::DropEmpty()
{
    for (auto it = m_fields.begin(); it != m_fields.end();) {
        const bool drop = it->second.state != 4 && it->second.value.empty() &&
                          !MsgField::HasFlags(MsgField::FindId(it->first), 0x100);
        it = drop ? m_fields.erase(it) : std::next(it);
    }
}

std::string MsgFields::FormatStates() const
{
    std::string text;
    for (const auto& [name, entry] : m_fields) {
        if (entry.state == 4)
            continue;
        if (!text.empty())
            text += ' ';
        text += entry.name;
        text += ':';
        text += entry.state == 0 ? 'f' : entry.state == 1 ? 'd' : 'e';
        text += entry.marked ? '*' : '-';
    }
    return text;
}

void MsgFields::ParseStates(std::string_view text)
{
    for (auto& [name, entry] : m_fields) {
        const bool listed = MsgField::HasFlags(MsgField::FindId(name), 0x400);
        entry.state = listed ? 1 : 4;
        entry.marked = listed;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(" ,", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view token = text.substr(pos, end - pos);
        pos = end + 1;
        if (token.empty())
            continue;
        std::string_view name = token;
        int state = 1;
        bool marked = false;
        const size_t colon = token.find(':');
        if (colon != std::string_view::npos) {
            name = token.substr(0, colon);
            const char letter = colon + 1 < token.size() ? token[colon + 1] : '\0';
            state = letter == 'f' ? 0 : letter == 'd' || letter == '1' ? 1 : 2;
            marked = letter != '\0' && colon + 2 < token.size() && token[colon + 2] == '*';
        }
        auto it = m_fields.find(name);
        if (it == m_fields.end()) {
            Entry entry{std::string(name), std::string(), state, marked, m_next++};
            m_fields.emplace(entry.name, std::move(entry));
        } else {
            it->second.state = state;
            it->second.marked = marked;
        }
    }
}

std::string MsgFields::GetByName(std::string_view name) const
{
    const Entry* entry = Find(name);
    return entry ? entry->value : std::string();
}

int MsgFields::IndexOfName(std::string_view name) const
{
    const Entry* entry = Find(name);
    return entry ? int(entry->sequence) : -1;
}

std::string MsgFields::NameAt(uint32_t sequence) const
{
    for (const auto& [name, entry] : m_fields)
        if (entry.sequence == sequence)
            return entry.name;
    return std::string();
}

std::string MsgFields::ValueAt(uint32_t sequence) const
{
    for (const auto& [name, entry] : m_fields)
        if (entry.sequence == sequence)
            return entry.value;
    return std::string();
}

void MsgFields::NormalizeList(int id)
{
    std::string value;
    if (!Lookup(id, value))
        return;
    std::string list;
    size_t pos = 0;
    while (pos < value.size()) {
        size_t end = value.find_first_of(" \t,", pos);
        if (end == std::string::npos)
            end = value.size();
        if (end > pos) {
            if (!list.empty())
                list += ',';
            list.append(value, pos, end - pos);
        }
        pos = end + 1;
    }
    Set(id, list, 3);
}

void MsgFields::ListNames(std::set<std::string>& names) const
{
    for (const auto& [name, entry] : m_fields)
        if (entry.state != 4)
            names.insert(entry.name);
}

void MsgFields::SplitNames(std::set<std::string>& a, std::set<std::string>& b) const
{
    for (const auto& [name, entry] : m_fields) {
        if (entry.state == 0 || (entry.state == 2 && entry.marked))
            b.insert(entry.name);
        else if (entry.state == 1 && entry.marked) {
            a.insert(entry.name);
            b.insert(entry.name);
        }
    }
}

void MsgFields::Compact(bool flag, const std::set<std::string>& names)
{
    for (auto it = m_fields.begin(); it != m_fields.end();) {
        const Entry& entry = it->second;
        const bool drop = entry.state == 1 && (flag ? !entry.marked : !entry.marked || names.count(entry.name) != 0);
        it = drop ? m_fields.erase(it) : std::next(it);
    }
    std::vector<Entry*> order;
    for (auto& [name, entry] : m_fields)
        order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const Entry* x, const Entry* y) { return x->sequence < y->sequence; });
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->sequence = uint32_t(i);
    m_next = uint32_t(order.size());
}
