// What the message document installs for the layers below it: the opener through
// which the list's attachment commands reach a stored message, and the handler of the
// application's view-binary event (a body fetched to be saved or opened).
#include "articles/Article.h"
#include "content/Attachment.h"
#include "display/article/Article.h"
#include "shell/app/AppEvents.h"

#include <wx/utils.h>

namespace articleservices {

// One opened row: the view keeps its document alive while the list's command uses it.
class OpenedArticle : public ArticleAttachmentOps {
public:
    explicit OpenedArticle(const DocKey& key) : m_view(key) {}

    Article* Get() const { return m_view.GetArticle(); }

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

Opener g_opener;

struct Registration {
    Registration()
    {
        SetArticleOpener(&g_opener);
        SetViewBinaryHandler(&ViewBinaryEventProcess::Process);
    }
};

Registration g_registration;

} // namespace articleservices

void ViewBinaryEventProcess::Process(uint32_t kind, const DocKey& key)
{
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
