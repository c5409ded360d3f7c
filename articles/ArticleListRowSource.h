// A list window's display state asks the folder's document about single rows.
#pragma once

#include "articles/ArticleList.h"
#include "articles/views/ThreadDisplayState.h"

class ArticleListRowSource : public DisplayRowSource {
public:
    explicit ArticleListRowSource(ArticleList& list) : m_list(list) {}
    void GetDisplayRowState(int32_t row, bool& unread, bool& hasBody) override;

private:
    ArticleList& m_list;
};
