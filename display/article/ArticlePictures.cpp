// The pictures of a message document. No picture is loaded yet: the table is empty,
// so attachment lines draw nothing and the HTML page shows no embedded pictures.
#include "display/article/ArticlePictures.h"

#include "display/article/Article.h"

ArticlePictures::ArticlePictures(Article& article) : m_article(article) {}

ArticlePictures::~ArticlePictures() = default;

void ArticlePictures::Shutdown() {}

void ArticlePictures::ClearTable() {}

void ArticlePictures::OnImagesArrived(intptr_t) {}

int32_t ArticlePictures::Count() const { return 0; }

void ArticlePictures::Measure(int32_t, wxDC&, int, int& width, int& height)
{
    width = 0;
    height = 0;
}

void ArticlePictures::Draw(int32_t, wxDC&, int, int) {}
