// The header strip above the message pane's viewer: a row of state icons (mark,
// watch, keep, body, HTML), the subject, the author and the date of the message
// shown, and the button that runs the junk analysis of a mail from someone else.
#pragma once

#include "articles/ArticleRow.h"
#include "ui/lists/HeaderWin.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/WxText.h"

class BitmapMiniButton;
class BitmapStrip;
class ParamsChangedEvent;
struct FontSpec;

class ArticleHeaderWin : public HeaderWin {
public:
    static constexpr int kAnalysisCommand = 13128;
    static constexpr uint32_t kAnalysisTip = 13151;
    enum { ColMark, ColWatch, ColKeep, ColBody, ColHtml, ColumnCount };
    // The body column's images.
    enum {
        BodyNews, BodyLost, BodyDown, BodyMail, BodyPart, BodyNewsAttach, BodyNewsSaved, BodyMailAttach,
        BodyMailSaved, BodyMailPart
    };

    // handler: the pane's header handler (not owned); shrinks: whether the subject may
    // be shortened by segments (the browse window's choice and the folder's).
    ArticleHeaderWin(wxWindow* parent, HeaderMsgHandler* handler, std::function<bool()> shrinks);
    ~ArticleHeaderWin() override;

    // Takes what the strip shows from the row; the font is the message's body font,
    // which the author and the date are drawn in.
    void SetRow(const FontSpec& fontSpec, const ArticleRow& row, bool htmlAvailable, bool showHtml);
    bool IsAnalysisAvailable() const { return m_analysisAvailable; }
    // Whether the junk analysis can run in this program at all; the button stays
    // disabled without it, whatever the message.
    void SetAnalysisCommandAvailable(bool on);
    bool HasMessage() const { return m_hasMessage; }
    const std::array<int, ColumnCount>& GetIconStates() const { return m_states; }
    BitmapMiniButton* GetAnalysisButton() const { return m_analysisButton; }
    int GetTextRight() const { return m_textRight; }
    const std::string& GetSubject() const { return m_subject; }
    const std::string& GetAuthor() const { return m_author; }
    // Subject, author and date as the strip shows them (and assistive technology
    // reads them): the row's texts read in the charset of the row's locale.
    wxString ShownText() const;
    // The date as the strip writes it.
    std::string GetDateText() const;
    // What the strip tells assistive technology: "subject | author | date", empty
    // without a message.
    std::string GetAccessibleName() const;

    // The body column's image for a row, -1 for none.
    static int BodyIcon(const ArticleRow& row);

    // What the last paint drew: the subject's width, the author and date texts (empty
    // when there was no room), and where each began.
    struct Drawn {
        int subjectX = -1, subjectWidth = 0;
        int authorX = -1, dateX = -1;
        std::string author, date;
        wxColour subjectColour, authorColour;
    };
    const Drawn& GetDrawn() const { return m_drawn; }
    // Draws the content into the text rectangle with the spacing a (the header's
    // average character width); the paint handler's path, open for tests.
    void DrawContent(wxDC& dc, const wxRect& rect, int a);
    // Places the analysis button at the right end of the text area by the client
    // size (the size handler's work) and sets the text area's right end.
    void PlaceButton();

protected:
    int AdjustHeight(int textHeight) override;
    void DrawLabel(wxDC& dc, int column, const wxRect& rect, int indent, const std::string& label) override;

private:
    std::optional<ScopedTextDecoder> RowText() const;
    void OnSize(wxSizeEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);

    std::unique_ptr<BitmapStrip> m_icons;
    std::array<int, ColumnCount> m_states;
    std::function<bool()> m_shrinks;
    bool m_hasMessage = false;
    bool m_mail = false;
    std::string m_subject;
    std::string m_author;
    // The locale whose charset the row's subject and author are in (0: the folder's,
    // the ANSI page), as the list reads them.
    uint8_t m_locale = 0;
    int32_t m_date = 0;
    bool m_unread = false;
    BitmapMiniButton* m_analysisButton = nullptr;
    bool m_analysisAvailable = false;
    bool m_analysisCommand = false;
    int m_textRight = 0;
    wxFont m_bodyFont;
    Drawn m_drawn;
};
