// Where the overview headers stream hands the lines of a group's header retrieval:
// the task's new-headers buffer. The stream owns none of it; the buffer decides
// what a line is worth. Handlers may change the text in place.
#pragma once

#include <cstdint>

class HeadersSink {
public:
    // The single-field XHDR passes, in the order the fields are fetched.
    enum XhdrField : uint32_t { kSubject = 0, kFrom = 1, kLines = 2, kDate = 3, kMessageId = 4 };

    virtual ~HeadersSink() = default;

    // An article number, optionally followed by a blank and more (LISTGROUP, XHDR LINES).
    virtual void AddNumberLine(char* text) = 0;
    // A tab-separated overview line.
    virtual void AddOverviewLine(char* text) = 0;
    // "number value" of one of the single-field passes.
    virtual void AddXhdrField(uint32_t field, char* text) = 0;
    // "number value" of the References pass.
    virtual void AddXhdrReferences(char* text) = 0;

    // Whether the current range list has a chunk after the current one.
    virtual bool HasMoreChunks() = 0;
    // Moves to the next chunk; false when there was none.
    virtual bool AdvanceChunk() = 0;
    // Ends the number pass: the number of articles to fetch.
    virtual uint64_t EndNumbers() = 0;
};
