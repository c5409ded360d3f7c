// Composing the shown message: which form (plain text or an HTML page), the status
// block of a message whose body is not stored, when the display marks the message
// read, and handing the result to the pane's viewers.
#include "display/view/ArticlePaneHost.h"

#include "articles/ArticleList.h"
#include "articles/ArticleRow.h"
#include "base/CharStream.h"
#include "base/Format.h"
#include "content/FontMgr.h"
#include "display/article/Article.h"
#include "display/html/HtmlPageFormatter.h"
#include "display/text/DirectiveLines.h"
#include "display/text/TextBuf.h"
#include "display/view/ArticleWinView.h"
#include "display/view/HtmlSectionIndeces.h"
#include "settings/Params.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace showarticle {

// The one-time tip about HTML display: armed at program start, shown once.
bool g_htmlTipArmed = true;

} // namespace showarticle

using namespace showarticle;

void RearmHtmlTip() { g_htmlTipArmed = true; }

// Works in a fixed order: choose the form, compose the status block, decide about marking, fill
// the viewers, then mark. The status goes to the formatter's own stream for HTML, but to a
// separate buffer for plain text, since there it has to follow the formatted message.
void ShowArticle(ArticlePaneHost& pane, bool reformat, bool keepPosition, bool fetchImages)
{
    ArticleWinView& view = pane.GetArticleView();
    ArticleRow row = view.GetRow(true);
    Article* article = view.GetArticle();
    ArticleList* list = view.GetArticleList();
    // -1 stands for no article; the list's report methods receive this number.
    const int32_t rowNumber = article ? article->GetRowNumber() : -1;
    FastCharOStream status;

    HtmlPageOptions options;
    options.html = view.IsShowHtml();
    options.wrap = view.GetWordWrap();
    options.monospace = view.GetFixedFont();
    options.rule = GetParamBool(PRM_Article_ShowDividers);
    options.urls = GetParamBool(PRM_URL_Highlight);
    options.tabWidth = GetParamInt(PRM_Article_TabSpacing);
    options.colours = HtmlPageOptions::BodyColours();
    options.quoteCharacters = GetParamString(PRM_Article_QuotedTextMarkers);
    options.pageLocale = &view.GetLocaleRef();
    options.forceImages = fetchImages;
    HtmlPageFormatter formatter(article, &pane.GetHtmlSections(), options);

    bool showAsHtml = false, hasHtml = false;
    const bool changed = view.UpdateHtmlState(&showAsHtml, &hasHtml);
    // An HTML page whose position is to be kept is formatted again too, because the scroll
    // position is read and restored only in that branch.
    if (changed || (showAsHtml && keepPosition))
        reformat = true;

    FontSpec bodyFont;
    view.GetBodyFont(bodyFont);
    pane.SetHeaderRow(bodyFont, row, hasHtml && GetParamBool(PRM_Article_AllowHTML), view.IsShowHtml());

    // The status block opens the HTML page and ends the plain text.
    std::ostream& out = showAsHtml ? formatter.TextStream() : static_cast<std::ostream&>(status);
    const int state = row.GetBodyState();
    // Without a row there is neither a status block nor marking as read, but the viewers are still
    // brought up to date below.
    bool markable = state != ARS_NoRow;
    if (markable) {
        if (GetParamBool(PRM_Debugging_ShowArticleDetail)) {
            if (list)
                list->WriteRowDump(rowNumber, out);
        } else if (LacksStoredBody(state)) {
            const std::vector<std::pair<std::string, std::string>> fields = ShortHeaderFields(row);
            if (showAsHtml) {
                formatter.WriteHeaderTable(fields);
            } else {
                for (const auto& field : fields)
                    status << field.first << ": " << field.second << "\r\n";
            }
            // The status block reaches a viewer only through the formatting branch; a mere refresh
            // would discard it.
            reformat = true;
            WriteStatusText(out, state, list, rowNumber);
            if (showAsHtml)
                formatter.FlushText();
            else
                WriteDirectiveLine(status);
            // Where the body can be fetched from: its Message-IDs and server addresses.
            if (list)
                list->WriteRowReport(rowNumber, out);
        }
        out.flush();
        if (showAsHtml)
            formatter.FlushText();
    }

    bool markRead = false;
    if (markable) {
        switch (GetParamInt(PRM_Browser_MarkReadMode)) {
        case 0:
            // Mode 0 marks the message unless the pane is maximized and its viewer lacks the
            // focus. Mode 1 requires the focus in either case, and other values leave the message
            // unmarked here.
            markRead = !pane.IsPaneMaximized() || pane.CurrentViewerHasFocus();
            break;
        case 1:
            markRead = pane.CurrentViewerHasFocus();
            break;
        default:
            break;
        }
    }

    if (reformat) {
        if (showAsHtml) {
            // The position has to be read before Finish hands the window its new page, and can be
            // set again only afterwards.
            const int32_t position = keepPosition ? pane.GetHtmlScrollPosition() : 0;
            view.FormatHtml(formatter);
            pane.ResetHtmlText();
            formatter.Finish(pane.GetHtmlWindow());
            if (keepPosition)
                pane.SetHtmlScrollPosition(position);
            view.ClearText();
            if (g_htmlTipArmed && (!pane.IsPaneMaximized() || pane.IsCurrentPane())) {
                // Disarmed before posting, so one arming gives one tip. A maximized pane that is
                // not the current one leaves it armed for a later call.
                g_htmlTipArmed = false;
                pane.PostHtmlTip();
            }
        } else {
            TextBuf* text = view.FormatPlainText(pane.GetPlainSections());
            // Formatting may give no text, and a message with a stored body usually leaves the
            // status empty; in both cases nothing is appended.
            if (text && status.Length() > 0)
                text->AppendText(status.Str(), int32_t(status.Length()));
            // Empties the HTML viewer so that it does not keep the page of an earlier message.
            pane.SetEmptyHtmlPage();
        }
        if (TextBuf* text = view.GetText())
            pane.SetPlainText(*text);
    } else {
        pane.RefreshCurrentViewer();
    }
    // The decision was made before the viewers were filled, but it is carried out only now, after
    // the message has been handed to them.
    if (markRead)
        view.MarkRead();
    // The choice of viewers is updated only if the HTML state differs from before, whereas the
    // advisor is updated on each call.
    if (changed)
        pane.UpdateViewerChoice();
    pane.UpdateAdvisor();
}
