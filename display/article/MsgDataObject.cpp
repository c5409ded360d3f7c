/*
 * Sorts the chosen attachments of one message into files on disk and virtual files, and decodes
 * the virtual ones on demand. The MsgDataObject constructor asks OfferOfRow about each selected
 * row and keeps only paths, names and row numbers. A later request for data reaches WriteRow
 * through WriteItem or Render, and WriteRow asks OfferOfRow again before it decodes. The
 * registration at the end hands out such an object, or null when the selection offers nothing.
 */
#include "display/article/MsgDataObject.h"

#include "articles/ArticleRow.h"
#include "base/Path.h"
#include "content/Attachment.h"
#include "content/Message.h"
#include "display/view/SectionData.h"
#include "ui/WxText.h"
#include "ui/dnd/DragParams.h"

#include <memory>
#include <sstream>

namespace msgdataobject {

// What a row of the message offers: nothing, a file on disk, a stored attachment, or
// both (an attachment that was also saved).
struct RowOffer {
    bool onDisk = false;
    bool stored = false;
    std::string path;
    std::string name;
    bool text = false;
};

RowOffer OfferOfRow(Article& article, int32_t row, const std::string& subject)
{
    RowOffer offer;
    // The lock covers every use of the part. The answer holds copies, so the caller can use it
    // after the lock is released.
    CritSectLock lock(article.GetMessageLock());
    AttachmentList& parts = article.GetMessage().GetParts();
    if (row < 0 || row >= parts.GetCount())
        return offer;
    const Attachment& part = parts.GetAtConst(row);
    if (part.kind != PART_DATA)
        return offer;
    // A recorded path counts only while its file exists. An external part whose file is gone is
    // therefore neither on disk nor stored, and its row offers nothing.
    offer.onDisk = !part.path.empty() && Path::Exists(part.path.c_str()) == 1;
    offer.path = part.path;
    offer.stored = !part.external;
    if (offer.stored) {
        offer.name = part.MakeFileName(subject);
        offer.text = part.GetMainTypeIndex() == 0;
    }
    return offer;
}

} // namespace msgdataobject

using namespace msgdataobject;

// ---- MsgFileData ----

void MsgFileData::AddAttachment(const std::string& name, int32_t row, bool isText)
{
    if (isText)
        m_textRow = row;
    // The item and its row are appended together, so the item index that WriteItem receives also
    // finds the row in m_rows.
    AddItem(name);
    m_rows.push_back(row);
}

void MsgFileData::AddTextTo(FDataObject& object)
{
    const DragParams& params = DragParams::Get();
    object.Add(params.text, this);
    object.Add(params.utf8Text, this);
}

bool MsgFileData::WriteRow(int32_t row, std::ostream& out)
{
    if (!m_article || !m_article->IsRowValid())
        return false;
    // The row is checked anew because the message may have changed since the offer was made. The
    // name is not used here, so an empty subject will do.
    const RowOffer offer = OfferOfRow(*m_article, row, std::string());
    if (!offer.stored)
        return false;
    m_article->WritePart(row, out);
    out.flush();
    return bool(out);
}

bool MsgFileData::WriteItem(size_t index, std::ostream& out)
{
    return index < m_rows.size() && WriteRow(m_rows[index], out);
}

bool MsgFileData::Render(const wxDataFormat& format, int index, std::string& out)
{
    const DragParams& params = DragParams::Get();
    if (format != params.text && format != params.utf8Text)
        return FileData::Render(format, index, out);
    if (m_textRow < 0)
        return false;
    // Decoded on every request: the text is not kept.
    std::ostringstream text;
    if (!WriteRow(m_textRow, text))
        return false;
    out = AnsiToWx(text.str()).utf8_string();
    return true;
}

// ---- MsgDataObject ----

MsgDataObject::MsgDataObject(const DocKey& key, const BitSet& selection)
    : m_view(key), m_selection(selection), m_virtualFiles(m_view.GetArticle())
{
    Article* article = m_view.GetArticle();
    if (!article || !article->IsRowValid())
        return;
    std::string subject;
    if (const ArticleRow row = article->GetRow(true); row.header)
        subject = row.header->GetSubject();
    bool textChosen = false;
    BitSetIterator rows(m_selection);
    for (int32_t row = rows.Next(); row != BitSetIterator::End; row = rows.Next()) {
        const RowOffer offer = OfferOfRow(*article, row, subject);
        if (offer.onDisk)
            m_files.AddPath(offer.path);
        if (offer.stored) {
            // Just the first stored text becomes the text item. With rows 2 (picture), 3 (text)
            // and 5 (text) chosen, row 3 is also given as text and row 5 only as a file.
            const bool isText = offer.text && !textChosen;
            textChosen = textChosen || isText;
            m_virtualFiles.AddAttachment(offer.name, row, isText);
        }
    }
    // Empty collections are not added, since IsEmpty relies on the format count staying 0 when no
    // row offers anything.
    if (!m_files.IsEmpty())
        m_files.AddTo(*this);
    if (m_virtualFiles.GetItemCount() > 0)
        m_virtualFiles.AddTo(*this);
    if (m_virtualFiles.HasText())
        m_virtualFiles.AddTextTo(*this);
}

namespace msgdataobject {

// Copy and drag of the message pane's attachment lines offer this object.
struct Registration {
    Registration()
    {
        SetSectionDataMaker([](const DocKey& key, const BitSet& sections) -> wxDataObject* {
            auto data = std::make_unique<MsgDataObject>(key, sections);
            // The caller takes ownership of a released object; an empty one is destroyed here.
            return data->IsEmpty() ? nullptr : data.release();
        });
    }
} g_registration;

} // namespace msgdataobject
