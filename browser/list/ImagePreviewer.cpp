/*
 * Runs one floating frame that shows the first picture of the current message in the list pane
 * owning it. A list's refresh reaches UpdatePreview through the service table; it checks owner and
 * settings, then Update attaches the message, fills the client, places the frame and shows or
 * hides it. The end of a picture's loading is told to the owner pane by a queued event. Places the
 * user chooses go back into the settings, so the program's own moves have to be told apart from
 * them. The pane methods at the end pass ownership around and switch the preview on and off, each
 * change ending in a new refresh.
 */
#include "browser/list/ImagePreviewer.h"

#include "articles/ArticleList.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "browser/framework/BrowseWin.h"
#include "browser/list/ArticleListPane.h"
#include "browser/list/MessageListServices.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/MainWin.h"
#include "ui/controls/WindowGroup.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/WxText.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/base/Drawing.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/menu.h>

namespace imagepreviewer {

constexpr uint32_t kTitle = 13355;
constexpr uint32_t kNothingText = 13356;
constexpr uint32_t kPendingText = 13357;
constexpr uint32_t kOtherText = 13358;
constexpr uint32_t kFailedText = 13360;
constexpr int kFitMode = 3;

constexpr int kAutoShowCommand = CM_PREVIEWAUTOSHOW;
constexpr int kTrackFocusCommand = CM_PREVIEWTRACKFOCUS;
constexpr int kShowModeCommand = CM_PREVIEWSHOWMODE;
constexpr int kShowFoldersCommand = CM_PREVIEWSHOWFOLDERS;
constexpr int kShowMessagesCommand = CM_PREVIEWSHOWMESSAGES;
constexpr int kShowBodyCommand = CM_PREVIEWSHOWBODY;

// The settings the previewer's own commands toggle.
struct Toggle {
    int command;
    ParamId param;
};
// The constructor binds its handlers from this table and FindToggle looks commands up in it, so a
// further setting needs a row here and no handler of its own.
constexpr Toggle kToggles[] = {
    {kAutoShowCommand, PRM_Preview_AutoShow},         {kTrackFocusCommand, PRM_Preview_TrackFocus},
    {kShowModeCommand, PRM_Preview_ShowMode},         {kShowFoldersCommand, PRM_Preview_ShowFolders},
    {kShowMessagesCommand, PRM_Preview_ShowMessages}, {kShowBodyCommand, PRM_Preview_ShowBody},
};

// The frame: caption, close box, system menu, resizable, over its parent, no task-bar
// entry.
// How long a newly shown preview waits for the window manager to place it.
constexpr int kPlacementWaitMs = 1000;
constexpr long kFrameStyle = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER | wxFRAME_FLOAT_ON_PARENT |
                             wxFRAME_TOOL_WINDOW;

// Installed from static initialisers of other libraries: made on first use.
PreviewSourceMaker& Maker()
{
    static PreviewSourceMaker maker;
    return maker;
}
ImagePreviewer* g_previewer = nullptr;
// A plain pointer that owns nothing. A pane has to go through ForgetOwner before it is destroyed,
// because the close handler and the loading callback use the pointer without further checks.
ArticleListPane* g_owner = nullptr;

const Toggle* FindToggle(int command)
{
    for (const Toggle& toggle : kToggles)
        if (toggle.command == command)
            return &toggle;
    return nullptr;
}

// Whether the setting for the browse window's active pane lets the preview show.
bool PaneSettingAllows(ArticleListPane& pane)
{
    BrowseWinClient* client = pane.GetBrowseClient();
    // Without a browse client the index falls back to 1, so the messages setting decides, as it
    // does for indexes other than 0 and 2.
    const int index = client ? client->GetCurrentIndex() : 1;
    switch (index) {
    case 0: return GetParamBool(PRM_Preview_ShowFolders);
    case 2: return GetParamBool(PRM_Preview_ShowBody);
    default: return GetParamBool(PRM_Preview_ShowMessages);
    }
}

bool MainWindowMinimized()
{
    PelboMainWinX* main = PelboMainWinX::Get();
    return main && main->IsIconized();
}

// a × b / c without overflow, rounded as the integer division rounds.
int ScaleDim(int a, int b, int c) { return c > 0 ? int(int64_t(a) * b / c) : 0; }

void RefreshOwner()
{
    if (g_owner)
        g_owner->GetView()->RefreshPreview();
}

// The constructor of the one static object puts UpdatePreview into the message list's services, so
// list code can refresh the preview without naming this class.
struct Registration {
    Registration() { GetMessageListServices().refreshPreview = &ImagePreviewer::UpdatePreview; }
} g_registration;

} // namespace imagepreviewer

// The swap leaves the previous maker in the parameter, which is then returned. The frame asks the
// maker once, in its constructor, so a maker installed later does not reach a frame that already
// exists.
PreviewSourceMaker SetPreviewSourceMaker(PreviewSourceMaker maker)
{
    std::swap(imagepreviewer::Maker(), maker);
    return maker;
}

// ---- geometry ----------------------------------------------------------------------------------

bool PreviewGeometry::Read()
{
    // There is room for one number more than needed, so that a list with a thirteenth value can be
    // told from one of exactly twelve and refused.
    int32_t v[13] = {};
    if (GetParamIntList(PRM_Preview_Position, v, 13) != 12)
        return false;
    free = wxRect(v[0], v[1], v[2], v[3]);
    enlarged = wxRect(v[4], v[5], v[6], v[7]);
    offset = wxPoint(v[8], v[9]);
    following = wxSize(v[10], v[11]);
    return true;
}

void PreviewGeometry::Write() const
{
    // The order has to match the indexes in Read: free rectangle, enlarged rectangle, offset,
    // following size.
    const int32_t v[12] = {free.x,     free.y,     free.width, free.height, enlarged.x,       enlarged.y,
                           enlarged.width, enlarged.height, offset.x, offset.y, following.x, following.y};
    SetParamIntList(PRM_Preview_Position, v, 12);
}

PreviewGeometry PreviewGeometry::Defaults(const wxRect& area)
{
    PreviewGeometry geometry;
    // For a work area of 1920 by 1040 at 0,0 this gives a frame of 384 by 208 at x 1536, y 0.
    geometry.free = wxRect(area.x + area.width - area.width / 5, area.y, area.width / 5, area.height / 5);
    geometry.enlarged = area;
    geometry.offset = wxPoint(0, 0);
    geometry.following = geometry.free.GetSize();
    return geometry;
}

wxPoint PreviewFollowingPlace(const wxRect& row, const wxPoint& offset, const wxSize& size, const wxRect& area,
                              wxPoint& anchor)
{
    // The anchor lies a quarter of the row height in from the row's left and the same distance
    // below its bottom: a row at 100,200 of height 20 gives 105,225.
    anchor = wxPoint(row.x + row.height / 4, row.y + row.height * 5 / 4);
    wxPoint place;
    // GetRight and GetBottom name the last pixel inside the rectangle, hence the + 1 to get the
    // edge.
    place.x = std::max(0, std::min(anchor.x + offset.x, area.GetRight() + 1 - size.x));
    place.y = anchor.y + offset.y;
    auto fits = [&](int y) { return y >= area.y && y + size.y <= area.GetBottom() + 1; };
    // Three heights are tried in turn: with the offset, without it, then above the row, which is
    // taken unchecked. With a row at y 900 of height 20, a frame 208 high and an area ending at
    // 1040, 925 + 208 is too low, so the frame goes to 900 - 5 - 208 = 687. The horizontal shift
    // is kept in each case.
    if (!fits(place.y)) {
        place.y = anchor.y;
        if (!fits(place.y))
            place.y = row.y - row.height / 4 - size.y;
    }
    return place;
}

wxSize PreviewPictureSize(const wxSize& picture, const wxSize& room)
{
    // An empty size tells OnPaint to draw no picture; the room gets this small when the text lines
    // fill a low frame.
    if (picture.x <= 0 || picture.y <= 0 || room.x <= 0 || room.y <= 0)
        return wxSize(0, 0);
    if (picture.x <= room.x && picture.y <= room.y)
        return picture;
    using imagepreviewer::ScaleDim;
    // Fitted to the width, or to the height: the one that fits both ways.
    const wxSize byWidth(room.x, std::max(1, ScaleDim(picture.y, room.x, picture.x)));
    // An 800 by 600 picture in a room of 400 by 200 would be 400 by 300 by width, which is too
    // tall, so it becomes 266 by 200 by height. The lower limit of 1 keeps a very thin picture
    // from rounding down to nothing.
    const wxSize byHeight(std::max(1, ScaleDim(picture.x, room.y, picture.y)), room.y);
    return byWidth.y <= room.y ? byWidth : byHeight;
}

// ---- the client ----------------------------------------------------------------------------------

PreviewClient::PreviewClient(ImagePreviewer* previewer)
    : wxWindow(previewer, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "panel"),
      m_previewer(previewer)
{
    // wxAutoBufferedPaintDC requires this style: the toolkit then erases nothing itself, and
    // OnPaint has to fill the whole background.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PreviewClient::OnPaint, this);
    Bind(wxEVT_SET_FOCUS, &PreviewClient::OnSetFocus, this);
}

void PreviewClient::SetContent(int kind, int64_t byteSize, const std::string& subject, const std::string& name,
                               const std::string& text3, const std::string& text4, const wxImage& image)
{
    m_kind = kind;
    m_byteSize = byteSize;
    m_subject = subject;
    m_name = name;
    m_text3 = text3;
    m_text4 = text4;
    if (kind == PREVIEW_READY) {
        // A picture of another size, or another picture: the cached one is stale.
        if (!m_image.IsOk() || !image.IsSameAs(m_image))
            m_scaled = wxBitmap();
        // IsSameAs compares the shared data of the two images, not their pixels. A refresh that
        // delivers the same image again therefore keeps the scaled bitmap.
        m_image = image;
    } else {
        m_image = wxImage();
        m_scaled = wxBitmap();
    }
    Refresh();
}

void PreviewClient::Clear()
{
    m_kind = PREVIEW_NOTHING;
    m_byteSize = 0;
    m_subject.clear();
    m_name.clear();
    m_text3.clear();
    m_text4.clear();
    m_image = wxImage();
    m_scaled = wxBitmap();
    Refresh();
}

// The answer changes the number of lines and with it the room for the picture, so a change of the
// enlarged state has to repaint the client.
bool PreviewClient::ShowsSubject() const
{
    return m_previewer->IsEnlarged() || !GetParamBool(PRM_Preview_TrackFocus);
}

std::vector<std::string> PreviewClient::GetLines() const
{
    using namespace imagepreviewer;
    // Exactly one line comes back here, and OnPaint draws just the first line for this kind.
    if (m_kind == PREVIEW_NOTHING)
        return {Resources::GetString(kNothingText)};
    std::vector<std::string> lines;
    if (ShowsSubject())
        lines.push_back(m_subject);
    lines.push_back(m_name);
    lines.push_back(m_text3);
    lines.push_back(m_text4);
    switch (m_kind) {
    case PREVIEW_READY:
        // The size is raised to at least 0 before the cast, since a negative value would turn into
        // a huge unsigned one.
        lines.push_back(Format("%dx%d / %s", m_image.GetWidth(), m_image.GetHeight(),
                               FormatByteSize(uint64_t(std::max<int64_t>(0, m_byteSize)), true, 0).c_str()));
        break;
    case PREVIEW_PENDING: lines.push_back(Resources::GetString(kPendingText)); break;
    case PREVIEW_FAILED: lines.push_back(Resources::GetString(kFailedText)); break;
    default: lines.push_back(Resources::GetString(kOtherText)); break;
    }
    return lines;
}

wxSize PreviewClient::PictureRoom() const
{
    const int m = GetCharWidth();
    const int h = GetCharHeight();
    const wxSize client = GetClientSize();
    // This repeats the layout of OnPaint, and the two must change together. With a character
    // height of 16 and five lines the text ends at 4 + 80 = 84, the picture starts at 88, and the
    // room is the client height less 88. Half a character width stays free on either side.
    const int y = h / 4 + int(GetLines().size()) * h;
    return wxSize(client.x - m, client.y - y - h / 4);
}

wxSize PreviewClient::GetPictureSize() const
{
    if (m_kind != PREVIEW_READY || !m_image.IsOk())
        return wxSize(0, 0);
    return PreviewPictureSize(m_image.GetSize(), PictureRoom());
}

void PreviewClient::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const int m = GetCharWidth();
    const int h = GetCharHeight();
    const wxSize client = GetClientSize();
    const int top = h / 4;
    const std::vector<std::string> lines = GetLines();
    const wxFont font = GetFont();
    if (m_kind == PREVIEW_NOTHING) {
        dc.DrawText(AnsiToWx(lines.front()), m / 2, top);
        return;
    }
    const int textX = 2 * m;
    const int textWidth = client.x - 2 * m - m / 2;
    int y = top;
    for (const std::string& line : lines) {
        dc.DrawText(AnsiToWx(FitTextToWidth(dc, &font, textWidth, imagepreviewer::kFitMode, line)), textX, y);
        y += h;
    }
    const int lastLine = y;
    if (m_kind == PREVIEW_READY && m_image.IsOk()) {
        const wxSize size = GetPictureSize();
        if (size.x > 0 && size.y > 0) {
            // Scaling in high quality is slow, so the result is kept and made again only when the
            // drawn size changes or SetContent has dropped it. A picture that fits is converted
            // without scaling.
            if (!m_scaled.IsOk() || m_scaled.GetWidth() != size.x || m_scaled.GetHeight() != size.y)
                m_scaled = size == m_image.GetSize() ? wxBitmap(m_image)
                                                      : wxBitmap(m_image.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH));
            dc.DrawBitmap(m_scaled, m / 2, y + h / 4, true);
        }
    }
    dc.SetPen(wxPen(GetForegroundColour()));
    dc.DrawLine(m / 2, top, m / 2, lastLine);
}

void PreviewClient::OnSetFocus(wxFocusEvent& event)
{
    m_previewer->ShowPreview(true);
    event.Skip();
}

// ---- the frame ---------------------------------------------------------------------------------

ImagePreviewer* ImagePreviewer::Get(bool create)
{
    using imagepreviewer::g_previewer;
    // The pointer is filled on the first request that allows creation and cleared by the
    // destructor, so a later request could make a new frame.
    if (!g_previewer && create)
        g_previewer = new ImagePreviewer(PelboMainWinX::Get());
    return g_previewer;
}

ArticleListPane* ImagePreviewer::GetOwner() { return imagepreviewer::g_owner; }

void ImagePreviewer::SetOwner(ArticleListPane* owner) { imagepreviewer::g_owner = owner; }

void ImagePreviewer::TakeIfUnowned(ArticleListPane* pane)
{
    // A pane that is not on the screen is refused, so a hidden window's list cannot take over the
    // preview.
    if (!imagepreviewer::g_owner && pane->IsShownOnScreen())
        imagepreviewer::g_owner = pane;
}

void ImagePreviewer::ForgetOwner(ArticleListPane* pane)
{
    if (imagepreviewer::g_owner != pane)
        return;
    imagepreviewer::g_owner = nullptr;
    if (ImagePreviewer* previewer = Get(false))
        previewer->ShowPreview(false);
}

ImagePreviewer::ImagePreviewer(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, AnsiToWx(Resources::GetString(imagepreviewer::kTitle)), wxDefaultPosition,
              wxDefaultSize, imagepreviewer::kFrameStyle, "frame")
{
    m_client = new PreviewClient(this);
    LoadAcceleratorTable(this, "ACCEL_IMAGEPREVIEWER");
    LoadGeometry();
    // Without a maker m_source stays null, and Update then finds no picture for any message.
    if (imagepreviewer::Maker())
        m_source = imagepreviewer::Maker()([] {
            // The owner is looked up when loading ends, not when it starts, as it may have changed
            // or gone by then. Queuing the event lets the source finish its own call before the
            // pane reacts.
            if (ArticleListPane* owner = imagepreviewer::g_owner)
                wxQueueEvent(owner, new wxCommandEvent(EVT_SET_PREVIEW_IMAGE));
        });

    Bind(wxEVT_CLOSE_WINDOW, &ImagePreviewer::OnClose, this);
    Bind(wxEVT_MOVE, &ImagePreviewer::OnMoveOrSize, this);
    Bind(wxEVT_SIZE, &ImagePreviewer::OnMoveOrSize, this);
    Bind(wxEVT_CONTEXT_MENU, &ImagePreviewer::OnContextMenu, this);
    for (int id : {int(CM_SHOWIMAGEPREVIEW), int(CM_MAXIMIZEIMAGEPREVIEW)}) {
        Bind(wxEVT_MENU, &ImagePreviewer::OnCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &ImagePreviewer::OnUpdateCommand, this, id);
    }
    for (const imagepreviewer::Toggle& toggle : imagepreviewer::kToggles) {
        Bind(wxEVT_MENU, &ImagePreviewer::OnCommand, this, toggle.command);
        Bind(wxEVT_UPDATE_UI, &ImagePreviewer::OnUpdateCommand, this, toggle.command);
    }
}

ImagePreviewer::~ImagePreviewer()
{
    if (imagepreviewer::g_previewer == this)
        imagepreviewer::g_previewer = nullptr;
}

wxRect ImagePreviewer::WorkArea() const
{
    wxWindow* main = PelboMainWinX::Get();
    // GetFromWindow finds no display for a window that lies off all screens; the first display is
    // used then, as it is without a main window.
    const int index = main ? wxDisplay::GetFromWindow(main) : wxNOT_FOUND;
    return wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
}

void ImagePreviewer::LoadGeometry()
{
    if (m_geometry.Read())
        return;
    m_geometry = PreviewGeometry::Defaults(WorkArea());
    m_geometry.Write();
}

void ImagePreviewer::SaveGeometry()
{
    const wxRect rect = GetRect();
    // The branches mirror those of ApplyGeometry, so a move changes only the rectangle of the mode
    // in use. In following mode the place is stored relative to the anchor: with the anchor at
    // 105,225, a frame dragged to 150,260 gives the offset 45,35, which then applies to other rows
    // too.
    if (m_enlarged) {
        m_geometry.enlarged = rect;
    } else if (GetParamBool(PRM_Preview_TrackFocus)) {
        m_geometry.following = rect.GetSize();
        m_geometry.offset = rect.GetPosition() - m_anchor;
    } else {
        m_geometry.free = rect;
    }
    m_geometry.Write();
}

void ImagePreviewer::SetFrameRect(const wxRect& rect)
{
    m_suppress = true;
    // Recorded before SetSize, because the move and size events may arrive while that call is
    // still running.
    m_applied = rect;
    SetSize(rect);
    m_suppress = false;
}

void ImagePreviewer::ApplyGeometry()
{
    // ShowPreview therefore has to set m_shown before it calls this.
    if (!m_shown)
        return;
    if (m_enlarged)
        SetFrameRect(m_geometry.enlarged);
    else if (GetParamBool(PRM_Preview_TrackFocus))
        SetFrameRect(wxRect(m_followPlace, m_geometry.following));
    else
        SetFrameRect(m_geometry.free);
}

void ImagePreviewer::PositionAt(const wxRect& rowRect)
{
    // The place is computed and kept even while the frame is hidden or enlarged, so that showing
    // it or leaving the enlarged state finds the place of the current row.
    m_followPlace = PreviewFollowingPlace(rowRect, m_geometry.offset, m_geometry.following, WorkArea(), m_anchor);
    ApplyGeometry();
}

void ImagePreviewer::ShowPreview(bool on)
{
    // Both the wanted state and the real one are compared, so a frame whose visibility has come to
    // differ from m_shown is still put right.
    if (on == m_shown && on == IsShown())
        return;
    m_shown = on;
    if (on) {
        ApplyGeometry();
        ShowWithoutActivating();
        // A window manager may place a new window where it likes (and that is no move
        // of the user's): once it is on the screen, the window asks again for its place.
        m_suppress = true;
        const bool onScreen = WaitUntilOnScreen(this, imagepreviewer::kPlacementWaitMs);
        m_suppress = false;
        if (onScreen)
            ApplyGeometry();
    } else {
        Hide();
    }
}

void ImagePreviewer::SetEnlarged(bool on)
{
    if (!m_shown || on == m_enlarged)
        return;
    m_enlarged = on;
    ApplyGeometry();
    m_client->Refresh();
}

void ImagePreviewer::OnMoveOrSize(wxEvent& event)
{
    // The window system tells of the program's own moves later than they were made:
    // a rectangle the program asked for is no choice of the user's.
    if (!m_suppress && m_shown && IsShown() && GetRect() != m_applied)
        SaveGeometry();
    // The frame's default size handler, which stretches its single child over the client area,
    // runs only when the event is skipped.
    event.Skip();
}

void ImagePreviewer::OnClose(wxCloseEvent& event)
{
    // A close that cannot be refused really destroys the frame. Otherwise the preview is switched
    // off through the owner, which also stores the setting and hides the frame by its refresh;
    // without an owner the frame is just hidden.
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    event.Veto();
    if (ArticleListPane* owner = GetOwner())
        owner->SetShowPreview(false);
    else
        ShowPreview(false);
}

void ImagePreviewer::OnContextMenu(wxContextMenuEvent& event)
{
    std::unique_ptr<wxMenu> menu(Resources::LoadMenu("SPEEDMENU_PREVIEW"));
    if (!menu)
        return;
    wxPoint point = event.GetPosition();
    // A menu called up by the keyboard carries no position, so it opens in the middle of the
    // client.
    point = point == wxDefaultPosition ? m_client->GetPosition() + m_client->GetClientSize() / 2
                                       : ScreenToClient(point);
    PopupMenu(menu.get(), point);
}

void ImagePreviewer::OnCommand(wxCommandEvent& event)
{
    const int id = event.GetId();
    if (id == CM_SHOWIMAGEPREVIEW) {
        if (ArticleListPane* owner = GetOwner())
            owner->SetShowPreview(false);
        else
            ShowPreview(false);
        return;
    }
    if (id == CM_MAXIMIZEIMAGEPREVIEW) {
        SetEnlarged(!m_enlarged);
        return;
    }
    if (const imagepreviewer::Toggle* toggle = imagepreviewer::FindToggle(id)) {
        // The refresh that follows makes the owner's list apply the new value at once; without an
        // owner the setting waits for the next refresh.
        SetParamBool(toggle->param, !GetParamBool(toggle->param));
        imagepreviewer::RefreshOwner();
    }
}

void ImagePreviewer::OnUpdateCommand(wxUpdateUIEvent& event)
{
    const int id = event.GetId();
    // The preview's own menu offers "Hide Preview" as a plain command: checking it
    // would be refused by the toolkit.
    if (id == CM_SHOWIMAGEPREVIEW)
        return;
    if (id == CM_MAXIMIZEIMAGEPREVIEW) {
        event.Check(m_enlarged);
        return;
    }
    if (const imagepreviewer::Toggle* toggle = imagepreviewer::FindToggle(id)) {
        event.Check(GetParamBool(toggle->param));
        // The three pane settings count only while ShowMode is off, so their commands are disabled
        // when it is on.
        if (id == imagepreviewer::kShowFoldersCommand || id == imagepreviewer::kShowMessagesCommand ||
            id == imagepreviewer::kShowBodyCommand)
            event.Enable(!GetParamBool(PRM_Preview_ShowMode));
    }
}

// ---- refreshing ----------------------------------------------------------------------------------

bool ImagePreviewer::UpdatePreview(ArticleListWinView& view, int32_t position)
{
    using namespace imagepreviewer;
    ArticleListPane* pane = view.GetPane();
    // Only the owner's list drives the previewer; without an owner it hides.
    if (!pane || pane != g_owner) {
        if (!g_owner && g_previewer)
            g_previewer->ShowPreview(false);
        return false;
    }
    bool show = view.GetPreviewShow();
    if (show && !GetParamBool(PRM_Preview_ShowMode))
        show = PaneSettingAllows(*pane);
    // Nothing to show: no frame is made for it.
    if (!show && !g_previewer)
        return false;
    // Once a frame exists, Update runs even when nothing is to be shown, since it is what clears
    // the client and hides the frame.
    return Get()->Update(view, position);
}

bool ImagePreviewer::Update(ArticleListWinView& view, int32_t position)
{
    ArticleListPane& pane = *view.GetPane();
    bool show = view.GetPreviewShow();
    if (show && !GetParamBool(PRM_Preview_ShowMode))
        show = imagepreviewer::PaneSettingAllows(pane);

    ArticleList* list = view.GetArticleList();
    const int32_t current = list ? view.CurrentPosition() : -1;
    const DocKey listKey = list ? list->GetDocKey() : DocKey();
    // A message is known by its list's key and its position, so one whose position shifts counts
    // as another message and is attached anew.
    const bool otherMessage = current != m_position || !(listKey == m_listKey);
    if (otherMessage) {
        m_listKey = listKey;
        m_position = current;
        m_markedRead = false;
    }
    // A notice of the current row itself (its body or parts changed) also asks afresh.
    const bool dirty = otherMessage || (position >= 0 && position == current);
    if (show && dirty) {
        // Part and texts are reset before the source is asked, so a message without a picture, or
        // a missing source, leaves -1 and empty texts and not those of the message before.
        m_part = -1;
        m_texts = PreviewTexts();
        if (list && current >= 0 && m_source)
            m_part = m_source->Attach(*list, current, m_texts);
    }
    const bool hasImage = show && m_part >= 0;
    if (hasImage) {
        int64_t size = 0;
        wxImage image;
        // Asked on each refresh and not just for another message, because a picture that was
        // pending may have been loaded in the meantime.
        const int kind = m_source->GetImage(m_part, size, image);
        m_client->SetContent(kind, size, m_texts.subject, m_texts.name, m_texts.text3, m_texts.text4, image);
    } else {
        m_client->Clear();
    }

    wxRect row;
    if (ListBrowser* browser = view.GetBrowser(); browser && current >= 0) {
        row = browser->GetRowRect(browser->GetCurrentRow());
        // Row rectangles are relative to the list window, while the frame is placed in screen
        // coordinates.
        if (!row.IsEmpty())
            row.SetPosition(browser->ClientToScreen(row.GetPosition()));
    }
    const bool trackFocus = GetParamBool(PRM_Preview_TrackFocus);
    // With AutoShow a message without a picture hides the frame; without AutoShow the frame stays
    // and says that there is nothing. A following frame also needs a row to follow, so an empty
    // row rectangle hides it.
    const bool visible =
        show && !(GetParamBool(PRM_Preview_AutoShow) && !hasImage) && !(trackFocus && row.IsEmpty());
    // Placing comes before showing, so that a hidden frame appears at the current row and not at
    // the previous one.
    if (visible && !row.IsEmpty())
        PositionAt(row);
    ShowPreview(visible && !imagepreviewer::MainWindowMinimized());
    if (visible && hasImage && !m_markedRead && GetParamBool(PRM_Browser_MarkReadPreview) && list) {
        // Set first: marking tells the list's views, which refresh the preview again.
        m_markedRead = true;
        list->SetRead(current, true);
    }
    // A negative position asks about whatever is current. A notice for position 5 while 7 is
    // current gives false, even though a picture is shown.
    return visible && hasImage && (position < 0 || position == current);
}

// ---- the list pane's side ----------------------------------------------------------------------

namespace imagepreviewer {
constexpr int kShowTip = 13377;
} // namespace imagepreviewer

void ArticleListPane::SetPreviewOwner(bool active)
{
    if (active)
        ImagePreviewer::SetOwner(this);
    else if (ImagePreviewer::GetOwner() == this)
        ImagePreviewer::SetOwner(nullptr);
    if (ImagePreviewer* previewer = ImagePreviewer::Get(false); previewer && !ImagePreviewer::GetOwner())
        previewer->ShowPreview(false);
    m_view->RefreshPreview();
}

void ArticleListPane::SetShowPreview(bool on)
{
    // Ownership comes first, because UpdatePreview turns away a refresh from a pane that is not
    // the owner.
    ImagePreviewer::TakeIfUnowned(this);
    m_view->SetPreviewShow(on);
    SetParamBool(PRM_Preview_Show, on);
    m_view->RefreshPreview();
    if (on && !m_previewTipShown) {
        // The flag belongs to the pane, so the tip comes up once for each pane object.
        m_previewTipShown = true;
        ShowTip(imagepreviewer::kShowTip);
    }
}

bool ArticleListPane::IsPreviewShown() const { return m_view->GetPreviewShow(); }

bool ArticleListPane::IsPreviewEnlarged() const
{
    ImagePreviewer* previewer = ImagePreviewer::Get(false);
    return previewer && previewer->IsEnlarged();
}

void ArticleListPane::SetPreviewEnlarged(bool on)
{
    // No frame is made just to be enlarged; without one the request has no effect.
    if (ImagePreviewer* previewer = ImagePreviewer::Get(false))
        previewer->SetEnlarged(on);
}

void ArticleListPane::SetWindowActive(bool active) { SetPreviewOwner(active); }

bool ArticleListPane::GetListCommandState(int id, bool& checked)
{
    ImagePreviewer* previewer = ImagePreviewer::Get(false);
    switch (id) {
    case CM_SHOWIMAGEPREVIEW: checked = IsPreviewShown(); return true;
    case CM_MAXIMIZEIMAGEPREVIEW:
        checked = IsPreviewEnlarged();
        // False while the frame is hidden, in step with SetEnlarged, which ignores requests in
        // that state.
        return previewer && previewer->IsPreviewShown();
    default: return ListPaneRole::GetListCommandState(id, checked);
    }
}

void ArticleListPane::RunListCommand(int id)
{
    switch (id) {
    case CM_SHOWIMAGEPREVIEW: SetShowPreview(!IsPreviewShown()); break;
    case CM_MAXIMIZEIMAGEPREVIEW: SetPreviewEnlarged(!IsPreviewEnlarged()); break;
    default: ListPaneRole::RunListCommand(id); break;
    }
}
