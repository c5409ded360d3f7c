#include "filters/ArticleSearch.h"

#include "content/Message.h"
#include "content/MimeMapRef.h"
#include "display/article/Article.h"

bool ArticleSearch::IsBodyStored() { return m_article.HasStoredBody() && m_article.GetMessage().IsStored(); }

Message& ArticleSearch::GetMessage() { return m_article.GetMessage(); }

// The row's texts are in its locale's charset; the search compares them in the ANSI page.
std::string ArticleSearch::GetSubject()
{
    const ArticleRow row = m_article.GetRow(true);
    return RowTextToAnsi(row.header->GetSubject(), row.locale);
}

std::string ArticleSearch::GetFrom()
{
    const ArticleRow row = m_article.GetRow(true);
    return RowTextToAnsi(row.header->GetAuthor(), row.locale);
}

uint32_t ArticleSearch::GetLineCount()
{
    const int32_t lines = m_article.GetRow(false).size;
    return lines > 0 ? uint32_t(lines) : 0;
}
