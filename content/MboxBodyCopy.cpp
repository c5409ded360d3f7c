#include "content/LineCopier.h"

#include "content/MimeDecoder.h"

void LineCopier::CopyMboxBody(MboxBodyStream& body)
{
    // The counter starts at the threshold, so the first line always yields.
    constexpr uint32_t kYieldBytes = 1000;
    uint32_t counted = kYieldBytes;
    bool heldBack = false;
    while (ReadLine()) {
        const size_t length = m_line.size() + m_rest.size();
        counted += uint32_t(length);
        if (counted >= kYieldBytes) {
            counted = 0;
            RunDecodeYield();
        }
        if (IsMboxSeparator(true)) {
            // The separator starts the next message: it stays the ready line and
            // is read again with that message's header.
            --m_lineNumber;
            break;
        }
        if (heldBack)
            body.PutLine("", 0);
        if (length == 0) {
            heldBack = true;
        } else {
            heldBack = false;
            // A line is passed on whole: a body line is never cut.
            if (m_rest.empty()) {
                body.PutLine(m_line.data(), m_line.size());
            } else {
                const std::string whole = m_line + m_rest;
                body.PutLine(whole.data(), whole.size());
            }
        }
        Consume();
    }
    body.Finish();
    m_state = kNoField;
}
