// What the message pane and the message view ask of whichever viewer shows the message
// (the plain-text viewer or the HTML viewer), and the table that maps the numbers of a
// message's sections (body parts and attachments) to positions in a viewer.
#pragma once

#include "display/text/TextBuf.h"
#include "display/text/TextBufStream.h"

#include <cstdint>
#include <memory>
#include <vector>

class wxWindow;

// Where each section of the shown message starts in a viewer. Each table is a member
// of its viewer; nobody deletes one through this interface.
class MsgSectionIndecesBase {
public:
    virtual int32_t GetCount() const = 0;
    virtual int32_t GetPosition(int32_t index) const = 0;

protected:
    ~MsgSectionIndecesBase() = default;
};

// The plain viewer's table: one text position per section, recorded by the message
// formatter while it writes the section lines.
class MsgSectionIndeces : public MsgSectionIndecesBase {
public:
    int32_t GetCount() const override { return int32_t(m_positions.size()); }
    // 0 for an index outside the table: section numbers come from stored messages
    // and commands, and a stale one must not read past the table.
    int32_t GetPosition(int32_t index) const override
    {
        return index >= 0 && size_t(index) < m_positions.size() ? int32_t(m_positions[size_t(index)]) : 0;
    }
    void Clear() { m_positions.clear(); }
    void Add(TextPos position) { m_positions.push_back(position); }
    std::vector<TextPos>& Positions() { return m_positions; }

private:
    std::vector<TextPos> m_positions;
};

class ArticleViewerBase {
public:
    virtual wxWindow* GetWindow() = 0;
    // Scrolls one page down and answers false; true without scrolling when the end of
    // the text is already visible.
    virtual bool PageDown() = 0;
    virtual bool HasSelection() = 0;
    // The selected text as a new stream (the caller owns it); null without a selection.
    virtual std::unique_ptr<ITextBufStream> OpenSelectionStream() = 0;
    // The selection (in the HTML viewer, the place under the pointer) stands for
    // attachments rather than text.
    virtual bool IsAttachmentSelection() = 0;
    virtual void ScrollToSection(int32_t index) = 0;
    // Caret and anchor; 0 and 0 without text.
    virtual void GetSelection(int* caret, int* anchor) = 0;
    virtual MsgSectionIndecesBase& GetSectionTable() = 0;
    // Lays the content out again and repaints it.
    virtual void Refresh() = 0;

protected:
    ~ArticleViewerBase() = default;
};
