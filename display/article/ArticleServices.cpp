// What the message document installs for the layers below it: the opener through
// which the list's attachment commands reach a stored message, the handler of the
// application's view-binary event (a body fetched to be saved or opened), and the
// image previewer's hold on the current message.
#include "articles/Article.h"
#include "browser/list/ImagePreviewer.h"
#include "content/Attachment.h"
#include "display/article/Article.h"
#include "display/article/ArticlePictures.h"
#include "shell/app/AppEvents.h"

#include <wx/utils.h>

namespace articleservices {

// One opened row: the view keeps its document alive while the list's command uses it.
class OpenedArticle : public ArticleAttachmentOps {
public:
    explicit OpenedArticle(const DocKey& key) : m_view(key) {}

    Article* Get() const { return m_view.GetArticle(); }

    // The caller's carry goes in as the save choices and comes back with whatever SaveAttachments
    // left in them, so a caller that passes the same carry for several messages goes on with the
    // choices already made. The copy back happens whatever the result is.
    int SaveAttachmentsTo(const AttachmentSaveRequest& request, AttachmentSaveCarry& carry) override
    {
        PartSaveChoices choices;
        choices.askOnDuplicate = carry.askOnDuplicate;
        choices.askOnError = carry.askOnError;
        choices.dupMode = carry.dupMode;
        choices.errorMode = carry.errorMode;
        const int result = Get()->SaveAttachments(request.firstSection, request.endSection, true, false, choices,
                                                  request.directory, request.saveOption, false, std::string());
        carry.askOnDuplicate = choices.askOnDuplicate;
        carry.askOnError = choices.askOnError;
        carry.dupMode = choices.dupMode;
        carry.errorMode = choices.errorMode;
        return result;
    }

    int LaunchAttachments(int32_t firstSection, int32_t endSection, bool severalMessages, bool alternative,
                          bool activate) override
    {
        // The argument order changes here: `alternative` moves to the front, before the section
        // range.
        return Get()->LaunchAttachments(alternative, firstSection, endSection, severalMessages, true, activate);
    }

    bool DeleteSavedFile(int32_t firstSection, int32_t endSection) override
    {
        return Get()->DeleteAttachments(firstSection, endSection);
    }

    void OpenAttachmentFolder(int32_t firstSection, int32_t endSection) override
    {
        Get()->OpenAttachmentFolder(firstSection, endSection);
    }

private:
    ArticleView m_view;
};

class Opener : public ArticleOpener {
public:
    // Gives the caller an object that owns the view, or null for a row outside the list or one
    // whose view has no document. The other methods of OpenedArticle use Get() without a null
    // check, so this test must come before the object is handed out.
    std::unique_ptr<ArticleAttachmentOps> OpenArticle(ArticleList& list, int32_t row) override
    {
        if (row < 0 || row >= list.GetRowCount())
            return nullptr;
        auto opened = std::make_unique<OpenedArticle>(list.GetPosition(row));
        if (!opened->Get())
            return nullptr;
        return opened;
    }
};

// Registered by address, so it needs static lifetime. It stands above g_registration because the
// objects of one source file are constructed in the order of their definitions.
Opener g_opener;

// The previewer's message: a view of its document, which keeps the pictures loaded for
// it and hears when a loading pass has ended.
class PreviewArticle : public PreviewSource {
public:
    explicit PreviewArticle(std::function<void()> changed) : m_view(std::move(changed)) {}

    // Moves the view to the row's document and returns the index of the first part that can be
    // shown, or -1 for no document, no body or no such part. The texts are filled only when a part
    // is found.
    int32_t Attach(ArticleList& list, int32_t position, PreviewTexts& texts) override
    {
        m_view.Attach(list.GetPosition(position));
        Article* article = m_view.GetArticle();
        if (!article || !article->HasBody())
            return -1;
        ArticlePictures& pictures = article->GetPictures();
        const int32_t count = pictures.GetPartCount();
        Attachment part;
        for (int32_t index = 0; index < count; ++index) {
            // GetPart takes the message lock anew for each part, so a part counted above may be
            // gone by now; it is then skipped.
            if (!pictures.GetPart(index, part) || !IsShowablePicture(part))
                continue;
            // DescribeForList needs places for the icon and the size, but neither is passed on to
            // the previewer.
            const wxIcon* icon = nullptr;
            std::string size;
            texts.subject = article->GetRow(true).header->GetSubject();
            part.DescribeForList(icon, texts.text3, texts.name, size, texts.text4);
            return index;
        }
        return -1;
    }

    int GetImage(int32_t index, int64_t& byteSize, wxImage& image) override
    {
        Article* article = m_view.GetArticle();
        if (!article)
            return PREVIEW_FAILED;
        int32_t size = 0;
        // With queue false, a picture not yet loaded starts loading at once. The caller gets
        // PREVIEW_PENDING and can ask again when the `changed` callback has run.
        const int32_t state = article->GetPictures().GetSectionImage(false, index, image, size);
        byteSize = size;
        switch (state) {
        case PICTURE_PENDING: return PREVIEW_PENDING;
        case PICTURE_READY: return PREVIEW_READY;
        case PICTURE_MISSING: return PREVIEW_FAILED;
        default: return PREVIEW_FAILED + 1;  // no picture the decoders read
        }
    }

private:
    class Watcher : public ArticleView {
    public:
        explicit Watcher(std::function<void()> changed) : m_changed(std::move(changed)) {}
        void OnDocChange(int32_t hint, int32_t value, intptr_t data) override
        {
            // The base handles the notice first, so the callback runs after the view has dealt
            // with it. An empty callback is allowed.
            ArticleView::OnDocChange(hint, value, data);
            if (hint == kPicturesNoticeHint && value == kPicturesNoticeValue && m_changed)
                m_changed();
        }

    private:
        std::function<void()> m_changed;
    };
    Watcher m_view;
};

struct Registration {
    Registration()
    {
        SetArticleOpener(&g_opener);
        SetViewBinaryHandler(&ViewBinaryEventProcess::Process);
        SetPreviewSourceMaker(
            [](std::function<void()> changed) { return std::make_unique<PreviewArticle>(std::move(changed)); });
    }
};

Registration g_registration;

} // namespace articleservices

void ViewBinaryEventProcess::Process(uint32_t kind, const DocKey& key)
{
    // The local view holds the document until the command returns. Kinds other than 1 and 2 do
    // nothing.
    ArticleView view(key);
    Article* article = view.GetArticle();
    if (!article)
        return;
    if (kind == 1) {
        article->SaveAllAttachments(false, false);
    } else if (kind == 2) {
        if (article->LaunchAttachments(false, 0, kArticleAllParts, false, true, false) == 1)
            wxBell();
    }
}
