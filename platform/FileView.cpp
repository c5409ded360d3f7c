#include "platform/FileView.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>

namespace platform {

FileView::~FileView() { Unmap(); }

bool FileView::Map(FileHandle file, uint64_t maxBytes)
{
    Unmap();
    struct stat st;
    if (file == kInvalidFile || fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return false;
    uint64_t size = std::min<uint64_t>(uint64_t(st.st_size), maxBytes);
    if (size == 0 || size > uint64_t(SIZE_MAX))
        return false;
    // Shared: the view follows writes made through the file's handles. Pages are
    // mapped as they are first read (with their neighbours), on whichever thread
    // reads them.
    void* data = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, file, 0);
    if (data == MAP_FAILED)
        return false;
    m_data = static_cast<const uint8_t*>(data);
    m_size = size;
    return true;
}

void FileView::Unmap()
{
    void* data = const_cast<uint8_t*>(m_data);
    const size_t size = size_t(m_size);
    m_data = nullptr;
    m_size = 0;
    if (!data)
        return;
    // Taking down the pages of a large view read through (hundreds of megabytes of a
    // folder's heads) costs milliseconds its reader need not wait for: nothing reads
    // the view any more, so it goes on a thread of its own.
    if (size >= kBackgroundUnmapBytes) {
        try {
            std::thread([data, size] { munmap(data, size); }).detach();
            return;
        } catch (const std::system_error&) {
            // No thread: taken down here.
        }
    }
    munmap(data, size);
}

} // namespace platform
