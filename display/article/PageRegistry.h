// The pages the HTML viewer shows, by a random per-process token. A page's attachment
// markers and section anchors name their page as "<token>.<section>" (the token as 16
// hexadecimal digits), never by an address: the page's HTML also holds the message's own markup, so a
// marker may be forged, and a forged or stale one must find nothing. The page
// formatter registers each page it builds; the viewer unregisters it when the page
// leaves the window; a message document that goes takes its pages with it.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class ArticlePictures;
class HtmlSectionIndeces;

struct PageEntry {
    ArticlePictures* pictures = nullptr;  // the message's pictures (and through them its document)
    HtmlSectionIndeces* sections = nullptr;  // the viewer's section table, or none
    int32_t partCount = 0;  // sections below this are the page's
};

class PageRegistry {
public:
    static PageRegistry& Get();

    // A new random token (never 0, never one in use) for the page.
    uint64_t Register(ArticlePictures* pictures, HtmlSectionIndeces* sections, int32_t partCount);
    void Unregister(uint64_t token);
    // Drops every page of the pictures (their document ends).
    void ForgetPictures(const ArticlePictures* pictures);
    // The page of the token; null when there is none.
    const PageEntry* Find(uint64_t token) const;

    // "%016x.%u": what the formatter writes into the markers' sources.
    static std::string FormatSource(uint64_t token, uint32_t section);
    // Reads a source back; false unless it is exactly 16 hexadecimal digits, a dot and
    // decimal digits that fit 32 bits.
    static bool ParseSource(const std::string& source, uint64_t& token, uint32_t& section);
    // The page of a source when its token is registered and the section lies below the
    // page's part count; null otherwise.
    const PageEntry* Resolve(const std::string& source, int32_t& section) const;

private:
    std::map<uint64_t, PageEntry> m_pages;
};
