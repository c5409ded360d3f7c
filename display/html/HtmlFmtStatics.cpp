#include "display/html/HtmlFmtStatics.h"

#include "base/Regexp.h"
#include "display/article/ArticlePictures.h"
#include "base/StartLog.h"
#include "base/StringUtil.h"
#include "content/MsgFields.h"
#include "settings/IniFile.h"
#include "settings/ParamsStatics.h"
#include "shell/app/AppSteps.h"
#include "ui/WxText.h"

#include <wx/thread.h>

GModuleStatics<HtmlFmtStatics> g_htmlFmtStatics;

namespace htmlfmt {

constexpr const char* kSection = "SmallFontClients";
// Header values come from outside: a rule's search gives up after this many steps.
constexpr size_t kRuleStepLimit = 200000;

// Set only while a page is being set into its window, on the UI thread.
HtmlPictureSource* g_current = nullptr;

bool HasProtocol(const wxString& location, const char* protocol)
{
    const wxString prefix = wxString(protocol) + ":";
    return location.length() >= prefix.length() && location.Left(prefix.length()).IsSameAs(prefix, false);
}

wxFSFile* MakeTagFile(const wxString& location)
{
    auto text = std::make_unique<std::string>(WxToAnsi(location));
    return new wxFSFile(new TagInputStream(std::move(text)), location, wxString(), wxString(), wxDateTime());
}

// The toolkit's network library installs a handler that fetches "http:" and "ftp:"
// locations. A message page must never fetch anything, so every handler but the
// program's own that would open such a location is taken out.
class FileSystemAccess : public wxFileSystem {
public:
    static void RemoveNetworkHandlers()
    {
        std::vector<wxFileSystemHandler*> foreign;
        for (wxList::compatibility_iterator node = m_Handlers.GetFirst(); node; node = node->GetNext()) {
            auto* handler = static_cast<wxFileSystemHandler*>(node->GetData());
            if (dynamic_cast<UrlFileHandler*>(handler) || dynamic_cast<ArticleFileHandler*>(handler))
                continue;
            if (handler->CanOpen("http://localhost/") || handler->CanOpen("https://localhost/") ||
                handler->CanOpen("ftp://localhost/"))
                foreign.push_back(handler);
        }
        // A handler taken out is the taker's to delete; the module that installed it
        // finds it gone at exit and deletes nothing.
        for (wxFileSystemHandler* handler : foreign)
            delete wxFileSystem::RemoveHandler(handler);
    }
};

void RegisterHandlers()
{
    FileSystemAccess::RemoveNetworkHandlers();
    wxFileSystem::AddHandler(new ArticleFileHandler);
    wxFileSystem::AddHandler(new UrlFileHandler);
    // Ahead of the toolkit's decoders, so that no format guesser looks at a source text.
    wxImage::InsertHandler(new CIDImageHandler);
    wxImage::InsertHandler(new UrlImageHandler("http", UrlImageHandler::kHttpType));
    wxImage::InsertHandler(new UrlImageHandler("https", UrlImageHandler::kHttpsType));
}

} // namespace htmlfmt

void SetCurrentHtmlArticle(HtmlPictureSource* article) { htmlfmt::g_current = article; }

HtmlPictureSource* GetCurrentHtmlArticle() { return htmlfmt::g_current; }

class CurrentArticlePicturesScope::Source : public HtmlPictureSource {
public:
    explicit Source(ArticlePictures& pictures) : m_pictures(pictures) {}
    int GetCidImage(const std::string& contentId, wxImage& out) override
    {
        return m_pictures.GetCidImage(contentId, out);
    }
    int GetUrlImage(const std::string& url, wxImage& out) override { return m_pictures.GetUrlImage(url, out); }

private:
    ArticlePictures& m_pictures;
};

CurrentArticlePicturesScope::CurrentArticlePicturesScope(ArticlePictures* pictures)
    : m_source(pictures ? std::make_unique<Source>(*pictures) : nullptr)
{
    SetCurrentHtmlArticle(m_source.get());
}

CurrentArticlePicturesScope::~CurrentArticlePicturesScope() { SetCurrentHtmlArticle(nullptr); }

TagInputStream::TagInputStream(std::unique_ptr<std::string> text)
    : wxMemoryInputStream(text->data(), text->size()), m_text(std::move(text))
{
}

bool ArticleFileHandler::CanOpen(const wxString& location) { return htmlfmt::HasProtocol(location, "cid"); }

wxFSFile* ArticleFileHandler::OpenFile(wxFileSystem&, const wxString& location)
{
    return htmlfmt::MakeTagFile(location);
}

bool UrlFileHandler::CanOpen(const wxString& location)
{
    return htmlfmt::HasProtocol(location, "http") || htmlfmt::HasProtocol(location, "https");
}

wxFSFile* UrlFileHandler::OpenFile(wxFileSystem&, const wxString& location) { return htmlfmt::MakeTagFile(location); }

PelboImageHandler::PelboImageHandler(const char* protocol, wxBitmapType type) : m_prefix(std::string(protocol) + ":")
{
    SetName(protocol);
    SetExtension(protocol);
    SetMimeType(wxString::Format("image/pelbo-%s", protocol));
    SetType(type);
}

bool PelboImageHandler::DoCanRead(wxInputStream& stream)
{
    std::string head(m_prefix.size(), '\0');
    stream.Read(head.data(), head.size());
    if (stream.LastRead() != head.size())
        return false;
    for (size_t i = 0; i < head.size(); ++i) {
        if (std::tolower((unsigned char)head[i]) != (unsigned char)m_prefix[i])
            return false;
    }
    return true;
}

bool PelboImageHandler::LoadFile(wxImage* image, wxInputStream& stream, bool, int)
{
    // The current article belongs to the UI thread and lives only while its page is
    // set: a decoder running anywhere else gets nothing.
    if (!wxThread::IsMain())
        return false;
    HtmlPictureSource* article = GetCurrentHtmlArticle();
    if (!article || !image)
        return false;
    image->Destroy();
    std::string source(MaxSourceBytes(), '\0');
    stream.Read(source.data(), source.size());
    source.resize(stream.LastRead());
    if (const size_t nul = source.find('\0'); nul != std::string::npos)
        source.resize(nul);
    wxImage picture;
    if (AskArticle(*article, source, picture) != 2 || !picture.IsOk())
        return false;
    *image = picture;  // shares the article's picture
    return true;
}

CIDImageHandler::CIDImageHandler() : PelboImageHandler("cid", kType) {}

int CIDImageHandler::AskArticle(HtmlPictureSource& article, const std::string& source, wxImage& out)
{
    return article.GetCidImage(source.size() > 4 ? source.substr(4) : std::string(), out);
}

UrlImageHandler::UrlImageHandler(const char* protocol, wxBitmapType type) : PelboImageHandler(protocol, type) {}

int UrlImageHandler::AskArticle(HtmlPictureSource& article, const std::string& source, wxImage& out)
{
    return article.GetUrlImage(source, out);
}

// --- HtmlFmtStatics ------------------------------------------------------------------

HtmlFmtStatics::HtmlFmtStatics()
{
    htmlfmt::RegisterHandlers();
    ReadSmallFontRules();
}

HtmlFmtStatics::~HtmlFmtStatics() = default;

bool HtmlFmtStatics::ParseSmallFontRule(const std::string& value, std::string& field, std::string& expression)
{
    const size_t colon = value.find(':');
    if (colon == std::string::npos)
        return false;
    // The expression begins two characters after the colon: the settings write one
    // blank there, and a value written without it loses its first character.
    const size_t start = colon + 2;
    if (start >= value.size())
        return false;
    field = Trim(std::string_view(value).substr(0, colon));
    if (field.empty())
        return false;
    expression = value.substr(start);
    return true;
}

void HtmlFmtStatics::ReadSmallFontRules()
{
    m_rules.clear();
    std::vector<std::string> values;
    {
        CritSectLock lock(ParamsLock());
        if (const IniFile::ParamMap* section = GetParamsStatics().Ini().FindSection(htmlfmt::kSection)) {
            for (const auto& entry : section->Entries())
                values.push_back(entry.value->GetText());
        }
    }
    auto add = [this](const std::string& value) {
        SmallFontRule rule;
        if (!ParseSmallFontRule(value, rule.field, rule.expression))
            return;
        rule.regexp = std::make_unique<Regexp>(rule.expression.c_str(), false);
        if (!rule.regexp->IsCompiled()) {
            StartLog::Write("[SmallFontClients] rule not understood: " + value);
            return;
        }
        rule.regexp->SetStepLimit(htmlfmt::kRuleStepLimit);
        m_rules.push_back(std::move(rule));
    };
    for (const std::string& value : values)
        add(value);
    if (!m_rules.empty())
        return;
    static const char* const kDefaults[][2] = {
        {"Microsoft", "X-MimeOLE: ^[Pp]roduced [Bb]y [Mm]icrosoft"},
        {"Notes", "X-Mailer: ^[Ll]otus [Nn]otes"},
    };
    ClearIniSection(htmlfmt::kSection);
    for (const auto& entry : kDefaults) {
        SetIniString(htmlfmt::kSection, entry[0], entry[1]);
        add(entry[1]);
    }
}

bool HtmlFmtStatics::MatchesSmallFontClient(const MsgFields& fields) const
{
    std::string value;
    for (const SmallFontRule& rule : m_rules) {
        if (fields.LookupByName(rule.field, value) && rule.regexp->Match(value.c_str()))
            return true;
    }
    return false;
}

namespace htmlfmt {

// The program links the display folder whole, so this registers the step in every
// program that shows messages.
const bool g_registered = (SetStartupHook(StartupStep::HtmlDisplay,
                                          [] {
                                              g_htmlFmtStatics.Get();
                                              return 0;
                                          }),
                           true);

} // namespace htmlfmt
