// The pictures of one message document: the image table of its parts, the picture
// states of its HTML page and the short-lived worker threads that load and store them.
// The document owns it and calls the three hooks below; everything else belongs to
// the picture code.
#pragma once

#include "display/text/DirectiveLines.h"

#include <cstdint>

class Article;

class ArticlePictures : public AttachmentPictures {
public:
    explicit ArticlePictures(Article& article);
    ~ArticlePictures() override;
    ArticlePictures(const ArticlePictures&) = delete;
    ArticlePictures& operator=(const ArticlePictures&) = delete;

    // The document is going away (or its row was deleted): a running image task is
    // cancelled and the workers are joined. The document has set closing first.
    void Shutdown();
    // The row was deleted: every entry goes. Called under the message lock.
    void ClearTable();
    // The image task's results arrived on the UI thread (data: its result message).
    void OnImagesArrived(intptr_t resultMessage);

    int32_t Count() const override;
    void Measure(int32_t number, wxDC& dc, int sizeLimit, int& width, int& height) override;
    void Draw(int32_t number, wxDC& dc, int x, int y) override;

private:
    Article& m_article;
};
