// The text the view gives its viewers: the plain form of the shown message in the
// view's buffer (header block, body and section lines as the article writes them,
// through the quoted-text filter), the HTML page through the page formatter, and which
// of the two forms the message is shown in.
#include "display/view/ArticleWinView.h"

#include "display/article/Article.h"
#include "display/article/AttachmentIconBox.h"
#include "display/html/HtmlPageFormatter.h"
#include "display/text/TextBuf.h"
#include "display/view/HideQuoted.h"

#include <cstdint>
#include <string_view>
#include <vector>

TextBuf* ArticleWinView::FormatPlainText(MsgSectionIndeces& sections)
{
    // The boxes of the previous message name its sections; the text about to be written
    // names this one's.
    Article* article = GetArticle();
    m_pictures->Clear();
    m_pictures->SetPictures(article ? &article->GetPictures() : nullptr);
    sections.Clear();
    bool written = false;
    {
        HideQuotedStream out(GetHideQuoted(), *m_text);
        std::vector<int64_t> offsets;
        if (article)
            written = article->FormatText(GetFullHeader(), IsRaw(), out, GetLocaleRef(), &offsets);
        if (written) {
            out.Finish();
            // The article noted where each section starts in what it wrote; hidden
            // quotes moved the text behind them.
            for (int64_t offset : offsets)
                sections.Add(TextPos(int32_t(offset < 0 ? 0 : out.OutputPosition(offset))));
        }
    }
    // A message that cannot be written leaves nothing, not even a line break, so the
    // viewer shows only a status block appended after this.
    if (!written)
        m_text->Load(std::string_view());
    return m_text.get();
}

void ArticleWinView::FormatHtml(HtmlPageFormatter& formatter)
{
    if (Article* article = GetArticle())
        article->FormatHtml(formatter, GetFullHeader());
}

bool ArticleWinView::UpdateHtmlState(bool* showAsHtml, bool* hasHtml)
{
    Article* article = GetArticle();
    const bool html = article && article->HasHtmlBody();
    // A raw display shows the source: never as a page.
    const bool show = html && !IsRaw() && IsShowHtml();
    if (hasHtml)
        *hasHtml = html;
    if (showAsHtml)
        *showAsHtml = show;
    const bool changed = show != m_shownAsHtml;
    m_shownAsHtml = show;
    return changed;
}
