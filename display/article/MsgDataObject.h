// The attachments of a displayed message as data for other programs (a drag out of
// the message pane, or Copy of its attachment lines): attachments saved to disk as
// their files, attachments stored in the message as files decoded when a receiver
// asks for them, and the first stored text attachment also as text.
#pragma once

#include "base/BitSet.h"
#include "display/article/Article.h"
#include "ui/dnd/DataObject.h"

#include <cstdint>
#include <string>
#include <vector>

// The stored attachments: decoded again on every request, from the message the view
// keeps alive. A row that no longer names a stored attachment gives no data.
class MsgFileData : public FileData {
public:
    explicit MsgFileData(Article* article) : m_article(article) {}
    // A virtual file of the name for the attachment row; isText: it is the text item.
    void AddAttachment(const std::string& name, int32_t row, bool isText);
    bool HasText() const { return m_textRow >= 0; }
    // Offers the text item under the text formats.
    void AddTextTo(FDataObject& object);
    bool Render(const wxDataFormat& format, int index, std::string& out) override;

protected:
    bool WriteItem(size_t index, std::ostream& out) override;

private:
    // The decoded attachment into the stream; false when the row is gone or not a
    // stored attachment. A decoding failure throws.
    bool WriteRow(int32_t row, std::ostream& out);

    Article* m_article;
    std::vector<int32_t> m_rows;
    int32_t m_textRow = -1;
};

class MsgDataObject : public FDataObject {
public:
    // The selected attachment rows of the message of the document key.
    MsgDataObject(const DocKey& key, const BitSet& selection);
    // Nothing of the selection can be offered.
    bool IsEmpty() const { return GetFormatCount() == 0; }

private:
    ArticleView m_view;
    BitSet m_selection;
    MsgFileData m_virtualFiles;
    DropFiles m_files;
};
