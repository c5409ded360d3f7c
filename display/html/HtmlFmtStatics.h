// Picture sources of HTML messages and the small-font rules.
//
// While a message page is set into an HTML window, its "cid:", "http:" and "https:"
// pictures are answered by the message itself, never by a file or the network: a
// file-system handler turns such a source into a stream that holds the source text,
// and an image handler recognises the text by its prefix and asks the current
// article. A picture that is not ready fails to load; the article lays the page out
// again when it is.
//
// The same statics hold the rules of [SmallFontClients] that detect mail programs
// whose HTML uses too small fonts.
#pragma once

#include "base/ModuleStatics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/filesys.h>
#include <wx/image.h>
#include <wx/mstream.h>

class MsgFields;
class Regexp;

// What the picture handlers ask of the message whose page is being set. Each answers
// at once with a picture state: 1 pending, 2 ready (out holds the picture), 3 not
// available, 4 not a picture.
class HtmlPictureSource {
public:
    virtual int GetCidImage(const std::string& contentId, wxImage& out) = 0;
    virtual int GetUrlImage(const std::string& url, wxImage& out) = 0;

protected:
    ~HtmlPictureSource() = default;
};

// The source the handlers ask, set only while a page is being set into its window
// (UI thread). Without one the handlers load nothing.
void SetCurrentHtmlArticle(HtmlPictureSource* article);
HtmlPictureSource* GetCurrentHtmlArticle();

// Sets the current article for its lifetime.
class CurrentHtmlArticleScope {
public:
    explicit CurrentHtmlArticleScope(HtmlPictureSource* article) { SetCurrentHtmlArticle(article); }
    ~CurrentHtmlArticleScope() { SetCurrentHtmlArticle(nullptr); }
    CurrentHtmlArticleScope(const CurrentHtmlArticleScope&) = delete;
    CurrentHtmlArticleScope& operator=(const CurrentHtmlArticleScope&) = delete;
};

// A memory stream over a string it owns.
class TagInputStream : public wxMemoryInputStream {
public:
    explicit TagInputStream(std::unique_ptr<std::string> text);

private:
    std::unique_ptr<std::string> m_text;
};

// Claims "cid:" locations (any case) and answers with the location text itself.
class ArticleFileHandler : public wxFileSystemHandler {
public:
    bool CanOpen(const wxString& location) override;
    wxFSFile* OpenFile(wxFileSystem& fs, const wxString& location) override;
};

// Claims "http:" and "https:" locations (any case) the same way.
class UrlFileHandler : public wxFileSystemHandler {
public:
    bool CanOpen(const wxString& location) override;
    wxFSFile* OpenFile(wxFileSystem& fs, const wxString& location) override;
};

// An image handler for the source texts of one protocol: it claims a stream only when
// the stream begins with "<protocol>:" (any case), and loads only on the UI thread
// while a current article is set.
class PelboImageHandler : public wxImageHandler {
public:
    PelboImageHandler(const char* protocol, wxBitmapType type);
    bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true, int index = -1) override;
    bool SaveFile(wxImage*, wxOutputStream&, bool = true) override { return false; }

protected:
    bool DoCanRead(wxInputStream& stream) override;
    // The picture for the source text read from the stream (at most MaxSourceBytes).
    virtual int AskArticle(HtmlPictureSource& article, const std::string& source, wxImage& out) = 0;
    virtual size_t MaxSourceBytes() const = 0;

private:
    std::string m_prefix;
};

class CIDImageHandler : public PelboImageHandler {
public:
    static constexpr wxBitmapType kType = wxBitmapType(51);
    CIDImageHandler();

protected:
    int AskArticle(HtmlPictureSource& article, const std::string& source, wxImage& out) override;
    size_t MaxSourceBytes() const override { return 516; }
};

class UrlImageHandler : public PelboImageHandler {
public:
    static constexpr wxBitmapType kHttpType = wxBitmapType(53);
    static constexpr wxBitmapType kHttpsType = wxBitmapType(54);
    UrlImageHandler(const char* protocol, wxBitmapType type);

protected:
    int AskArticle(HtmlPictureSource& article, const std::string& source, wxImage& out) override;
    size_t MaxSourceBytes() const override { return 4095; }
};

class HtmlFmtStatics {
public:
    struct SmallFontRule {
        std::string field;
        std::string expression;
        std::unique_ptr<Regexp> regexp;
    };

    // Registers the file-system and image handlers (once for the program's life) and
    // reads the [SmallFontClients] rules; an empty section is written with the two
    // default rules.
    HtmlFmtStatics();
    ~HtmlFmtStatics();

    // True when a rule's header field is present and its value matches the rule.
    bool MatchesSmallFontClient(const MsgFields& fields) const;
    const std::vector<SmallFontRule>& GetSmallFontRules() const { return m_rules; }

    // Reads the rules again from the settings (tests).
    void ReadSmallFontRules();
    // Parses one [SmallFontClients] value: the field name is the text before the first
    // ":" (trimmed), the expression starts two characters after it. False for a value
    // without ":", with nothing after it, or with an empty field name.
    static bool ParseSmallFontRule(const std::string& value, std::string& field, std::string& expression);

private:
    std::vector<SmallFontRule> m_rules;
};

extern GModuleStatics<HtmlFmtStatics> g_htmlFmtStatics;
