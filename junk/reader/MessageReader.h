// What the junk filter's decoders need of the message reader that drives them: a
// place for their diagnostics and the reader's previous-line-blank flag, which tells
// it that the next "From " line separates messages. The reader itself (headers, MIME
// parts, the choice of decoders) builds on this class.
#pragma once

#include <string>

class messageReader {
public:
    virtual ~messageReader() = default;

    // Shown only while the junk filter is verbose: to the diagnostic stream when one
    // is set, else to the standard error stream.
    virtual void ReportDiagnostic(const std::string& text);
    virtual void SetPreviousLineBlank(bool blank) { m_previousLineBlank = blank; }
    bool PreviousLineBlank() const { return m_previousLineBlank; }

private:
    bool m_previousLineBlank = false;
};
