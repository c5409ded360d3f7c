#include "content/Message.h"

#include "base/UiStrings.h"
#include "content/EncodingMgr.h"
#include "content/LineCopier.h"
#include "content/MimeDecoder.h"
#include "store/StoreStream.h"

namespace messagetext {

constexpr uint32_t kFurtherPartMsg = 10669;
constexpr uint32_t kAttachmentMsg = 10691;
constexpr const char* kRule = "--------\r\n";

// Transfer encodings of the decoder: the sent form's own, and bytes unchanged.
constexpr int kSentFormEncoding = 7;
constexpr int kUnchangedEncoding = 6;

class PlainRenderer {
public:
    PlainRenderer(Message& message, std::ostream& out)
        : m_list(message.GetParts()), m_count(m_list.GetCount()), m_out(out),
          m_reader(message.GetStore(), message.GetStreamId()), m_streamId(message.GetStreamId())
    {
    }

    // Renders the parts from `first` at or below the level (only the part `only` when
    // it is not -1); returns the index of the first part not rendered.
    int32_t RenderParts(uint16_t level, int32_t first, int32_t only)
    {
        int32_t i = first;
        while (i < m_count) {
            const Attachment& part = m_list.GetAt(i);
            if (part.level < level)
                break;
            if (only >= 0 && i != only) {
                ++i;
                continue;
            }
            if (part.kind == PART_HEADER) {
                if (i > 0)
                    m_out << kRule << Resources::GetString(kFurtherPartMsg) << "\r\n" << kRule;
                m_firstText = true;
            }
            if (EncodingMgr::MimeMainTypeIndex(part.contentType) == 6 || part.kind == PART_MULTIPART) {
                i = RenderParts(uint16_t(level + 1), i + 1, Choice(part, i));
                continue;
            }
            if (part.kind != PART_HEADER)
                RenderLeaf(part);
            ++i;
        }
        return i;
    }

private:
    int32_t Choice(const Attachment& container, int32_t i)
    {
        switch (EncodingMgr::MultipartSubtypeIndex(container.contentType)) {
        case 2: {  // alternative: the first plain text
            const int32_t chosen = ChooseAlternative(uint16_t(container.level + 1), i + 1);
            return chosen >= 0 ? chosen : i + 1;
        }
        case 3:  // related: its HTML page alone, else everything
            return i + 1 < m_count && IsHtml(m_list.GetAt(i + 1)) ? i + 1 : -1;
        default:
            return -1;
        }
    }

    int32_t ChooseAlternative(uint16_t level, int32_t first)
    {
        for (int32_t i = first; i < m_count; ++i) {
            const Attachment& part = m_list.GetAt(i);
            if (part.level < level)
                break;
            if (IsShownText(part) && !IsHtml(part))
                return i;
            if (part.kind == PART_MULTIPART && ChooseAlternative(uint16_t(part.level + 1), i + 1) >= 0)
                return i;
        }
        return -1;
    }

    static bool IsHtml(const Attachment& part)
    {
        return EncodingMgr::IsTextType(part.contentType) && EncodingMgr::GetSubtype(part.contentType) == "html";
    }

    static bool IsShownText(const Attachment& part)
    {
        return part.IsDataPart() && EncodingMgr::IsTextType(part.contentType) && part.IsInlineDisplayable() &&
               !part.external;
    }

    void RenderLeaf(const Attachment& part)
    {
        if (!IsShownText(part)) {
            m_out << kRule << Resources::GetString(kAttachmentMsg) << "\r\n";
            if (!part.description.empty())
                m_out << part.description << "\r\n";
            const std::string name = part.GetFileName();
            if (!name.empty())
                m_out << name << "\r\n";
            m_out << part.GetSizeText() << "\r\n" << kRule;
            return;
        }
        if (!part.description.empty())
            m_out << kRule << part.description << "\r\n" << kRule;
        else if (!m_firstText)
            m_out << kRule;
        m_firstText = false;
        m_reader.SetRange(m_streamId, part.start, part.length);
        DecodeOptions options;
        options.endWithLineBreak = true;
        DecodeToStream(m_list.sentForm ? kSentFormEncoding : part.encoding, nullptr, StoreReaderSource(m_reader),
                       m_out, options);
    }

    AttachmentList& m_list;
    int32_t m_count;
    std::ostream& m_out;
    StoreReader m_reader;
    uint32_t m_streamId;
    bool m_firstText = true;
};

} // namespace messagetext

bool Message::DecodePart(bool raw, std::ostream& out)
{
    if (!IsStored())
        return false;
    if (!raw) {
        messagetext::PlainRenderer(*this, out).RenderParts(0, 0, -1);
        out.flush();
        return true;
    }
    // The body starts after the header's blank line.
    StoreReader reader(m_store, m_streamId, m_parts.articleStart);
    uint32_t bodyStart = m_parts.articleEnd;
    {
        IStreamStore stream(reader);
        MsgFields fields;
        LineCopier(stream).ReadFields(fields);
        const std::streamoff after = stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
        if (after >= 0)
            bodyStart = std::min(bodyStart, uint32_t(after));
    }
    reader.SetRange(m_streamId, bodyStart, m_parts.articleEnd > bodyStart ? m_parts.articleEnd - bodyStart : 0);
    DecodeOptions options;
    options.endWithLineBreak = true;
    DecodeToStream(m_parts.sentForm ? messagetext::kSentFormEncoding : messagetext::kUnchangedEncoding, nullptr,
                   StoreReaderSource(reader), out, options);
    out.flush();
    return true;
}
