// What the page formatter needs of the message document, the page registry and the
// HTML window's module: the picture requests of the page, the token that names the
// page in its markers, and setting the finished page into its window.
#include "display/html/HtmlPageFormatter.h"

#include "content/Message.h"
#include "content/MsgFields.h"
#include "display/article/ArticlePictures.h"
#include "display/article/PageRegistry.h"
#include "display/html/FHtmlWindow.h"
#include "display/html/HtmlFmtFilters.h"
#include "display/html/HtmlFmtStatics.h"
#include "display/view/HtmlSectionIndeces.h"
#include "platform/CodePage.h"
#include "platform/FileApi.h"
#include "settings/Params.h"

#include <memory>

#include <wx/utils.h>

namespace htmlpagelinks {

std::string TokenText(uint64_t token)
{
    // The registry writes the whole source; the token is its part before the dot.
    const std::string source = PageRegistry::FormatSource(token, 0);
    return source.substr(0, source.find('.'));
}

} // namespace htmlpagelinks

void HtmlPageFormatter::ForgetPictureRequests()
{
    if (m_article)
        m_article->GetPictures().ResetPage();
}

void HtmlPageFormatter::Register()
{
    Unregister();
    if (m_sections)
        m_sections->Resize(m_partCount);
    m_token = PageRegistry::Get().Register(m_article ? &m_article->GetPictures() : nullptr, m_sections, m_partCount);
    if (!m_tokenFixed)
        m_tokenText = htmlpagelinks::TokenText(m_token);
    m_registered = true;
}

void HtmlPageFormatter::Unregister()
{
    if (!m_registered)
        return;
    PageRegistry::Get().Unregister(m_token);
    m_registered = false;
}

namespace htmlpagelinks {

// The message's pictures as the picture handlers ask for them.
class PictureSource : public HtmlPictureSource {
public:
    explicit PictureSource(ArticlePictures& pictures) : m_pictures(pictures) {}
    int GetCidImage(const std::string& contentId, wxImage& out) override
    {
        return m_pictures.GetCidImage(contentId, out);
    }
    int GetUrlImage(const std::string& url, wxImage& out) override { return m_pictures.GetUrlImage(url, out); }

private:
    ArticlePictures& m_pictures;
};

void WriteDebugFile(const std::string& path, const std::string& page)
{
    uint32_t error = 0;
    const platform::FileHandle file = platform::OpenOutputFile(path, true, &error);
    if (file == platform::kInvalidFile)
        return;
    size_t done = 0;
    platform::WriteFileNext(file, page.data(), page.size(), &done, &error);
    platform::CloseFile(file);
}

} // namespace htmlpagelinks

void HtmlPageFormatter::PrepareStatics()
{
    g_htmlFmtStatics.Get();
    SetHtmlTabWidth(m_options.tabWidth);
}

bool HtmlPageFormatter::MatchesSmallFonts(Message& message)
{
    return g_htmlFmtStatics->MatchesSmallFontClient(message.GetFields());
}

void HtmlPageFormatter::Finish(FHtmlWindow& window)
{
    const std::string page = MakePage();
    // The page is in the page locale's bytes; the window gets it converted once.
    const wxString text = wxString::FromUTF8(CodePageOfLocale(*m_pageLocale).ToUtf8(page));
    {
        wxBusyCursor busy;
        std::unique_ptr<htmlpagelinks::PictureSource> source;
        if (m_article)
            source = std::make_unique<htmlpagelinks::PictureSource>(m_article->GetPictures());
        CurrentHtmlArticleScope current(source.get());
        window.SetPageWithLocale(text, *m_pageLocale,
                                 m_smallFonts ? FHtmlWindow::kFontModeSmallFonts : FHtmlWindow::kFontModeNormal);
        if (m_article)
            m_article->GetPictures().StartPendingLoads(m_options.forceImages);
    }
    // The page's markers have found their cells: the token names nothing any more.
    Unregister();
    const std::string debugFile = GetParamString(PRM_Debugging_HTMLDebugFile);
    if (!debugFile.empty())
        htmlpagelinks::WriteDebugFile(debugFile, page);
}
