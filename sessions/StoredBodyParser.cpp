// The parser the content layer's stored-message streams use: the body line processor
// run over a message already in a folder.
#include "sessions/BodyLineProcessor.h"

#include "content/BodyStreams.h"

#include <memory>

namespace bodylineproc {

// Runs the processor over a stored message for a stream of the content layer: the
// stream's position places the parts, and every line goes back to it.
class StoredBodyProcessor : public BodyTaskStreamBase {
public:
    explicit StoredBodyProcessor(BodyStreamBase& stream)
        : BodyTaskStreamBase(&stream.GetParts(), true, false, false), m_stream(stream)
    {
    }

protected:
    void OnHeader(const MsgFields&) override { m_stream.OnHeaderParsed(); }
    void OnHeaderDone() override { m_stream.OnAfterHeader(); }
    void OnEnd(uint32_t) override { m_stream.OnEndOfMessage(); }
    void OnRestart() override {}
    uint32_t GetPosition() override { return uint32_t(m_stream.GetPosition()); }
    void OnBodyLine(const char* text, uint32_t length) override { m_stream.Passed(text, length); }
    ArticleList* GetArticleList() override { return m_stream.GetOwner(); }

private:
    BodyStreamBase& m_stream;
};

class StoredBodyParser : public BodyParser {
public:
    explicit StoredBodyParser(BodyStreamBase& stream) : m_processor(stream) {}
    void Input(const char* data, size_t n) override { m_processor.ConsumePlain(data, n); }
    void Finish() override { m_processor.Finish(); }

private:
    StoredBodyProcessor m_processor;
};

std::unique_ptr<BodyParser> MakeStoredBodyParser(BodyStreamBase& stream)
{
    return std::make_unique<StoredBodyParser>(stream);
}

} // namespace bodylineproc

void InstallBodyLineParser() { SetBodyParserFactory(&bodylineproc::MakeStoredBodyParser); }
