// A read-only view of the start of an open file, mapped into memory and shared with
// the file's cached pages: reading it copies nothing, and what is written to the file
// through any handle is seen at once.
//
// The view never reaches past the end the file has when it is made. A file cut
// shorter while a view of it lives makes reading the lost part fault, so a view is
// only made of a file its owner keeps from being cut meanwhile.
#pragma once

#include "platform/FileApi.h"

#include <cstddef>
#include <cstdint>

namespace platform {

class FileView {
public:
    FileView() = default;
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    // Maps the file's first bytes: at most maxBytes, fewer when the file is shorter.
    // False, with the view empty, when the file is empty or cannot be mapped.
    bool Map(FileHandle file, uint64_t maxBytes);
    // Empties the view; a large one is taken down on another thread, after this
    // returns.
    void Unmap();
    static constexpr uint64_t kBackgroundUnmapBytes = uint64_t(64) << 20;

    const uint8_t* GetData() const { return m_data; }
    uint64_t GetSize() const { return m_size; }

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
};

} // namespace platform
