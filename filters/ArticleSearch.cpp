#include "filters/ArticleSearch.h"

#include "content/Message.h"
#include "display/article/Article.h"

bool ArticleSearch::IsBodyStored() { return m_article.HasStoredBody() && m_article.GetMessage().IsStored(); }

Message& ArticleSearch::GetMessage() { return m_article.GetMessage(); }

std::string ArticleSearch::GetSubject() { return m_article.GetRow(true).header->GetSubject(); }

std::string ArticleSearch::GetFrom() { return m_article.GetRow(true).header->GetAuthor(); }

uint32_t ArticleSearch::GetLineCount()
{
    const int32_t lines = m_article.GetRow(false).size;
    return lines > 0 ? uint32_t(lines) : 0;
}
