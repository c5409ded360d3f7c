// Numbers the configured servers of one kind, so that other structures can name a
// server by a compact position or by one bit of a mask instead of by its uid. The
// group directory drops entries of deleted news servers through it when it loads,
// and every directory view holds one to decide which servers take part, to number
// the servers of its rows and to print their names.
//
// An index is a value: views copy it freely. Bits belong to one instance and are
// reset by copying.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class BitSet;
class NewsServers;
class PopServers;
class ServerBase;

struct ServerIndexItem {
    uint32_t uid = 0;
    std::string name;
    // News servers: the last retrieval in seconds since 1970 (0: never asked). Kept
    // unsigned, so that times after 2038 still order after earlier ones.
    uint32_t lastRetrieval = 0;
    int position = 0;   // the order in which the item was added
    uint32_t bit = 0;   // 0, or the single bit AssignBits gave the server
    bool included = true;
    bool selected = false;
    bool enabled = true;
};

class ServerIndex {
public:
    // Servers take at most this many mask bits: rows that would need more fall back
    // to naming one server.
    static constexpr int kMaxBits = 29;
    // The direct table is built while the uids span fewer values than this.
    static constexpr uint32_t kDirectSpan = 16384;

    ServerIndex() = default;
    explicit ServerIndex(const NewsServers& servers);
    explicit ServerIndex(const PopServers& servers);
    ServerIndex(const ServerIndex& other) { Assign(other); }
    ServerIndex& operator=(const ServerIndex& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }

    // Copies the items of another index; no item keeps a bit.
    void Assign(const ServerIndex& other);
    // Replace the contents by the servers of a copy of the master list.
    void LoadNewsServers();
    void LoadPopServers();
    // Replace the contents by the servers of a list, in list order.
    void Fill(const NewsServers& servers);
    void Fill(const PopServers& servers);

    // Appends one server; a uid already in the index is ignored. Adding drops the
    // direct table (look-ups then search the items) until BuildDirect.
    void Add(const ServerBase& server, uint32_t lastRetrieval);
    void Add(uint32_t uid, const std::string& name, uint32_t lastRetrieval, bool enabled = true);
    void BuildDirect();
    void Clear();

    const ServerIndexItem* Find(uint32_t uid) const;
    bool Contains(uint32_t uid) const { return Find(uid) != nullptr; }
    // "" when unknown.
    std::string GetName(uint32_t uid) const;
    bool IsEnabled(uint32_t uid) const;
    // 0 for a position outside [0, count).
    uint32_t UidAt(int position) const;
    // -1 when unknown.
    int PositionOf(uint32_t uid) const;
    // With isMask: the names of the servers whose bit is in value, in uid order,
    // joined with ", "; otherwise the name of the server at position value.
    std::string ServersText(uint32_t value, bool isMask) const;
    // The uids the same value stands for, added to the set.
    void CollectUids(uint32_t value, bool isMask, std::set<uint32_t>& uids) const;
    // Gives every selected server (a set over positions) that has none a bit while
    // bits are left; mask receives the OR of the selected servers' bits. When the bits
    // do not suffice, mask receives the first selected position instead and the
    // result (and complete) is false.
    bool AssignBits(const BitSet& selection, uint32_t& mask, bool& complete);

    int Count() const { return int(m_byPosition.size()); }
    ServerIndexItem& At(int position) { return *m_byPosition[size_t(position)]; }
    const ServerIndexItem& At(int position) const { return *m_byPosition[size_t(position)]; }
    bool IsDirectBuilt() const { return m_directBuilt; }
    int BitsGiven() const { return m_bitsGiven; }
    uint32_t MinUid() const { return m_minUid; }
    uint32_t MaxUid() const { return m_maxUid; }

private:
    template <class List>
    void FillFrom(const List& servers, bool news);

    std::map<uint32_t, std::unique_ptr<ServerIndexItem>> m_items;  // by uid
    std::vector<ServerIndexItem*> m_byPosition;
    uint32_t m_minUid = UINT32_MAX;
    uint32_t m_maxUid = 0;
    std::vector<ServerIndexItem*> m_direct;  // by uid - minUid while m_directBuilt
    bool m_directBuilt = false;
    int m_bitsGiven = 0;
};
