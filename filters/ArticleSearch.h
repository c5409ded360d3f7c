// The global search's view of a message document: the stored message when its body
// is here, else the subject, author and line count of its row.
#pragma once

#include "filters/SearchTarget.h"

class Article;

class ArticleSearch : public SearchArticle {
public:
    explicit ArticleSearch(Article& article) : m_article(article) {}

    bool IsBodyStored() override;
    Message& GetMessage() override;
    std::string GetSubject() override;
    std::string GetFrom() override;
    uint32_t GetLineCount() override;

private:
    Article& m_article;
};
