// The junk filter's tokenizer: it pulls lines from a message reader and cuts them into
// the words ("tokens") whose counts the dictionaries keep; while the reader is in
// byte-stream mode (application parts) it pulls decoded bytes and cuts out printable
// runs instead. Inside HTML text the content of comments is ignored even in the middle
// of a word, so a word split by a comment is still seen whole. Tokens are lower-cased
// (Latin-1); tokens made only of digits and hyphens are dropped.
#pragma once

#include <cstdint>
#include <string>

class messageReader;

// What a token is made of: three tables indexed by byte and the accepted lengths.
class tokenDefinition {
public:
    static constexpr int numTokenChars = 256;

    void Clear();
    // Clear, then the lengths (0 keeps what Clear set), then the text or binary tables.
    void InitText(uint32_t min, uint32_t max);
    void InitBinary(uint32_t min, uint32_t max);
    bool LengthOk(uint32_t length) const { return length >= minLength && length <= maxLength; }

    // Checked access to the tables: a character outside 0-255 is a broken caller.
    bool IsTokenChar(int c) const { return tokenChar[Check(c)] != 0; }
    bool IsCountedChar(int c) const { return countedChar[Check(c)] != 0; }
    bool IsTrailerChar(int c) const { return trailerChar[Check(c)] != 0; }

    // Non-zero: the byte may be part of a token.
    unsigned char tokenChar[numTokenChars];
    // Non-zero: the byte is counted; a token whose bytes were all counted is dropped.
    unsigned char countedChar[numTokenChars];
    // Non-zero: the byte may not begin a token and is removed from a token's end.
    unsigned char trailerChar[numTokenChars];
    uint32_t minLength = 1;
    uint32_t maxLength = 65535;

private:
    static int Check(int c)
    {
        if (!(c >= 0 && c < numTokenChars))
            ThrowOutOfRange();
        return c;
    }
    [[noreturn]] static void ThrowOutOfRange();
    void InitLengths(uint32_t min, uint32_t max);
};

class messageTokenizer {
public:
    messageTokenizer() = default;

    // Binds the tokenizer to a reader for the reader's whole stream.
    void Attach(messageReader* reader);
    // Overwrites the definitions' lengths with each argument that is not 0; td and
    // btd must be set first.
    void SetTokenDefinitions(uint32_t textMax, uint32_t textMin, uint32_t binaryMax, uint32_t binaryMin);
    // The next token; false once the stream is exhausted (and from then on).
    bool NextToken(std::string& out);
    void ReportDiagnostic(const std::string& text);

    tokenDefinition* td = nullptr;
    tokenDefinition* btd = nullptr;

private:
    bool NextBinaryToken(std::string& out, bool& found);
    bool NextTextToken(std::string& out);
    void FetchLine();
    void HtmlTagTest(size_t at);
    // Removes trailers; true when the token is to be delivered (in out, lower case).
    bool Finish(std::string& token, uint32_t counted, const tokenDefinition& def, std::string& out);

    messageReader* m_source = nullptr;
    std::string m_line;
    size_t m_position = 0;
    bool m_atEnd = false;
    bool m_inHTML = false;
    bool m_inHTMLComment = false;
    std::string m_token;
};
