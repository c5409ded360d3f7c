// The reference-hash lists of a retrieval's new rows, kept for the merge that threads
// them. Each list is its count followed by its hashes, packed into chunks of 2 MiB; a
// list is named by its place (plus one, 0: no list), which fits the 32-bit slot of the
// row's record, so that a list costs the row nothing beyond its own words.
#pragma once

#include <cstdint>
#include <vector>

class RefHashLists {
public:
    RefHashLists() = default;
    RefHashLists(const RefHashLists&) = delete;
    RefHashLists& operator=(const RefHashLists&) = delete;
    ~RefHashLists() { Clear(); }

    // Keeps a list: its name, 0 for an empty one.
    uint32_t Keep(const std::vector<uint32_t>& hashes);
    // The list of that name into hashes; false (hashes empty) for 0 or a name never given.
    bool Get(uint32_t name, std::vector<uint32_t>& hashes) const;
    // Forgets every list and gives their memory back.
    void Clear();

private:
    static constexpr uint32_t kChunkWords = uint32_t(1) << 19;
    struct Chunk {
        uint32_t* words;
        size_t size;  // words: kChunkWords, or more for one list that needs more
        size_t used;
    };
    std::vector<Chunk> m_chunks;
};
