// A stored message read back from a block file whose bytes are crafted: the head, the
// part table with its records and strings, the header fields, the article range, a
// copy with the convert flag, the table rewritten with tail blobs, and the reduction to
// the index line.
#include "content/Attachment.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"

#include <cstdlib>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Each input becomes one stored message in a block file: its first byte supplies flag bits, the
// rest is written as the message's bytes and then read back through several routes. Message reads
// the head, fields, first part and part table, StoreReader reads the part header on its own, and
// the copy and the reduction work from the same block id. Both block files are created once per
// process and shared by the inputs that follow. The order matters, because the optional table
// rewrite changes the stored message that the later steps read.
struct Files {
    Files()
    {
        // mkdtemp replaces the X characters in this array, so dir holds the real directory name
        // afterwards; if it fails, the files go straight into /tmp.
        char dir[] = "/tmp/pelbo-fuzz-XXXXXX";
        std::string base = mkdtemp(dir) ? dir : "/tmp";
        source = std::make_unique<BlkFile>(base + "/source.DAT", 512, true);
        copies = std::make_unique<BlkFile>(base + "/copies.DAT", 512, true);
    }
    std::unique_ptr<BlkFile> source;
    std::unique_ptr<BlkFile> copies;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Files files;
    if (size < 1)
        return 0;
    // Each bit switches something on its own: 40 is 32 + 8, so that input makes the message copy
    // and rewrites the table but skips the stored copy.
    uint8_t flags = data[0];
    StoreWriter writer;
    writer.Open(files.source.get());
    writer.Write(data + 1, uint32_t(size - 1));
    writer.Commit();
    uint32_t id = writer.GetFirstBlock();
    {
        Message message(nullptr, files.source.get(), flags & 1, flags & 2, id, 0, flags & 4);
        message.GetFields();
        std::unique_ptr<IStreamStore> stream = message.OpenStreamFromFirstPart();
        std::string text((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
        const AttachmentList& parts = message.GetParts();
        for (int32_t i = 0; i < parts.GetTotal(); ++i) {
            parts.GetAtConst(i).GetSize();
            parts.GetAtConst(i).MakeFileName("fallback");
            parts.GetContentId(files.source.get(), i);
        }
        parts.FindFirstImage();
        if (flags & 8) {
            Message copy(message, nullptr);
        }
        if (flags & 32) {
            message.GetParts().SavePartTable(files.source.get());
            std::istringstream input("blob bytes");
            message.GetParts().AppendTailParts(files.source.get(), {{"a.png", "image/png", 4}, {"gap", "", -2}},
                                               input, nullptr, nullptr);
            // A second Message on the same id has to read the rewritten table from the file, not
            // from the first object's memory.
            Message again(nullptr, files.source.get(), false, false, id, 0, false);
            again.GetFields();
        }
    }
    StoreReader reader(files.source.get(), id);
    ReadPartHeaderInfo(reader);
    if (flags & 16) {
        uint32_t copy = CopyStoredMessage(files.source.get(), id, "X-Pelbo-Group: g\r\n", 5, true, false,
                                          files.copies.get(), nullptr);
        FreeStoredMessage(files.copies.get(), copy);
    }
    uint32_t reduced = ReduceToIndexLine(files.source.get(), id, false);
    FreeStoredMessage(files.source.get(), reduced);
    return 0;
}
