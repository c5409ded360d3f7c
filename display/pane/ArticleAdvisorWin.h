// The advice line of the message pane: one line between the header strip and the
// viewer, shown for HTML messages that refer to pictures on the web. It says whether
// the pictures are blocked, being downloaded or downloaded; its speed menu offers to
// trust the sender, to download the pictures or to hide the line for good.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <wx/font.h>
#include <wx/window.h>

class ArticlePictures;

// What the advice line shows for a message, and the rule that decides it.
struct AdviceFacts {
    bool showAdvisor = true;   // [Article] ShowAdvisor
    bool shownAsHtml = false;  // the message is shown as HTML
    bool hasUrlImages = false; // its page refers to pictures on the web
    int urlImageState = 0;     // 0 none downloaded, 1 download running, 2 downloaded
    bool failed = false;       // a picture of the download failed
};
// Whether the line shows and with which text (0 when hidden). adviceAllowed is the
// view's flag: set once the message was seen with its pictures not downloaded, and
// cleared when the view moves to another message; without it a message whose
// pictures were downloaded or downloading when it was opened gets no line.
bool DecideAdvice(const AdviceFacts& facts, bool& adviceAllowed, uint32_t& textId);
// The web-picture facts of a message from its pictures.
void ReadPictureFacts(const ArticlePictures& pictures, AdviceFacts& facts);

// The sender classes of the advice menu's trust item.
enum AdviceSenderClass { ASC_None = 0, ASC_Route = 1, ASC_Contact = 2, ASC_MailingList = 4 };
// The label of the trust item (formatted with the sender's name) by class.
uint32_t AdviceTrustLabelId(int senderClass);
// The question that follows trusting a sender not yet in the address book.
uint32_t AdviceTrustQueryId(int senderClass);

class ArticleAdvisorWin : public wxWindow {
public:
    static constexpr uint32_t kForeground = 86;  // [Colors] ArticleAdvisorFG
    static constexpr uint32_t kBackground = 87;  // [Colors] ArticleAdvisorBG

    // onMenu: the speed menu at a screen point.
    ArticleAdvisorWin(wxWindow* parent, std::function<void(const wxPoint&)> onMenu);

    // Repaints when the text changes.
    void SetAdvice(const std::string& text);
    const std::string& GetAdvice() const { return m_text; }
    // The text as the last paint fitted it.
    const std::string& GetDrawnText() const { return m_drawn; }
    // Takes the status-bar font again and sets the height by it.
    void ApplyFont();
    // The paint handler's drawing, open for tests.
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnRightUp(wxMouseEvent& event);

    std::function<void(const wxPoint&)> m_onMenu;
    std::string m_text;
    std::string m_drawn;
    wxFont m_font;
    int m_charWidth = 1;
    int m_charHeight = 1;
};
