// The image previewer: one small floating frame for the whole program that shows the
// first picture of the current message of the active message list, scaled to fit,
// with the message's subject and the picture's texts above it. It sits at a place of
// its own, follows the current row on the screen ([Preview] TrackFocus) or takes the
// whole work area (enlarged), and can show itself only when there is a picture
// ([Preview] AutoShow). Its three rectangles and the following offset are kept in
// [Preview] Position.
//
// The message document lives in a layer above the list: it installs a maker of
// PreviewSource, through which the previewer holds the current message and asks for
// its picture. The frame is made on first use, hidden, with the main window as its
// parent, and is not destroyed before the program ends (closing it only switches the
// preview off).
#pragma once

#include "store/Document.h"

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ArticleList;
class ArticleListPane;
class ArticleListWinView;
class ImagePreviewer;

// What the client shows: nothing, a picture on its way, a picture, a picture that could
// not be read; any other value: the part is no picture.
enum PreviewKind { PREVIEW_NOTHING = 0, PREVIEW_PENDING = 1, PREVIEW_READY = 2, PREVIEW_FAILED = 3 };

// The texts above the picture: the message's subject, then the part's texts in the
// order the message document reports them.
struct PreviewTexts {
    std::string subject, name, text3, text4;
};

// The current message as the previewer reads it.
class PreviewSource {
public:
    virtual ~PreviewSource() = default;
    // Holds the message of the list's position (until the next Attach); the index of
    // its first picture part with the texts, -1 when it has none.
    virtual int32_t Attach(ArticleList& list, int32_t position, PreviewTexts& texts) = 0;
    // The state of the part's picture (a PreviewKind), its size in bytes and the picture
    // when ready. The first question starts loading it; the `changed` function given to
    // the maker runs (on the UI thread) when loading ends.
    virtual int GetImage(int32_t index, int64_t& byteSize, wxImage& image) = 0;
};
using PreviewSourceMaker = std::function<std::unique_ptr<PreviewSource>(std::function<void()> changed)>;
// Installs the maker; returns the previous one. Without one no message has a picture.
PreviewSourceMaker SetPreviewSourceMaker(PreviewSourceMaker maker);

// The stored geometry: the free rectangle, the enlarged one, the following offset and
// the following size, in screen coordinates.
struct PreviewGeometry {
    wxRect free, enlarged;
    wxPoint offset;
    wxSize following;

    // [Preview] Position: exactly twelve integers separated by any run of commas and
    // blanks; false (and the geometry untouched) otherwise.
    bool Read();
    void Write() const;
    // The defaults for a work area: a fifth of it in its top right corner, the whole
    // area enlarged, no offset.
    static PreviewGeometry Defaults(const wxRect& workArea);
};

// The place of a following frame of the size for a row (screen coordinates): below the
// row, shifted by the offset, kept inside the work area's width; above the row when it
// does not fit below. anchor receives the point the offset counts from.
wxPoint PreviewFollowingPlace(const wxRect& row, const wxPoint& offset, const wxSize& size, const wxRect& workArea,
                              wxPoint& anchor);
// The size a picture is drawn at in the room: its own when it fits, else scaled down
// with its aspect kept; never enlarged.
wxSize PreviewPictureSize(const wxSize& picture, const wxSize& room);

class PreviewClient : public wxWindow {
public:
    explicit PreviewClient(ImagePreviewer* previewer);

    void SetContent(int kind, int64_t byteSize, const std::string& subject, const std::string& name,
                    const std::string& text3, const std::string& text4, const wxImage& image);
    void Clear();

    int GetKind() const { return m_kind; }
    const wxImage& GetImage() const { return m_image; }
    // The lines the client draws, in order (the picture's line included).
    std::vector<std::string> GetLines() const;
    // The size the picture is drawn at in the client as it is now (empty without one).
    wxSize GetPictureSize() const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    bool ShowsSubject() const;
    // The room left for the picture below the lines.
    wxSize PictureRoom() const;

    ImagePreviewer* m_previewer;
    int m_kind = PREVIEW_NOTHING;
    std::string m_subject, m_name, m_text3, m_text4;
    int64_t m_byteSize = 0;
    wxImage m_image;
    wxBitmap m_scaled;
};

class ImagePreviewer : public wxFrame {
public:
    // The program's previewer; made hidden when create is set and there is none yet.
    static ImagePreviewer* Get(bool create = true);

    // The message-list pane the previewer belongs to (none: it hides).
    static ArticleListPane* GetOwner();
    static void SetOwner(ArticleListPane* owner);
    // A browse window is often shown before its list is there to hear it: the list of
    // a shown window takes a previewer that nobody owns, when the user acts in it.
    static void TakeIfUnowned(ArticleListPane* pane);
    // The pane goes: the previewer hides when it was the owner.
    static void ForgetOwner(ArticleListPane* pane);

    // Runs the refresh for the view (the list's refreshPreview service): true when the
    // previewer shows a picture of the position (-1: of any).
    static bool UpdatePreview(ArticleListWinView& view, int32_t position);

    ~ImagePreviewer() override;

    bool IsPreviewShown() const { return m_shown; }
    bool IsEnlarged() const { return m_enlarged; }
    // Shows without taking the focus, or hides; the geometry is applied when shown.
    void ShowPreview(bool on);
    // Ignored while hidden; a change of state applies the geometry again.
    void SetEnlarged(bool on);
    // Places a following frame for the row (screen coordinates) and applies the geometry.
    void PositionAt(const wxRect& rowRect);
    void ApplyGeometry();

    PreviewClient* GetClient() const { return m_client; }
    const PreviewGeometry& GetGeometry() const { return m_geometry; }
    // The work area of the main window's screen.
    wxRect WorkArea() const;
    // Reads [Preview] Position (the defaults written back when it does not hold twelve
    // integers).
    void LoadGeometry();

private:
    ImagePreviewer(wxWindow* parent);
    void SaveGeometry();
    void SetFrameRect(const wxRect& rect);
    void OnClose(wxCloseEvent& event);
    void OnMoveOrSize(wxEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    // Shows the current message of the owner's view: the refresh's own steps.
    bool Update(ArticleListWinView& view, int32_t position);

    bool m_shown = false;
    bool m_enlarged = false;
    PreviewGeometry m_geometry;
    wxPoint m_anchor;
    // Where a following frame goes for the current row.
    wxPoint m_followPlace;
    // Set while the program moves the frame; the rectangle it asked for, so that the
    // window system's late notice of that move is not taken for the user's.
    bool m_suppress = false;
    wxRect m_applied;
    PreviewClient* m_client = nullptr;
    std::unique_ptr<PreviewSource> m_source;
    // The message the client shows (its list's key and position), its picture part,
    // and whether the previewer marked it read.
    DocKey m_listKey;
    int32_t m_position = -1;
    int32_t m_part = -1;
    bool m_markedRead = false;
    PreviewTexts m_texts;
};
