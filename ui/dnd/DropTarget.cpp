/*
 * Receives drags for a window and passes them to its DropTargetHandler. The toolkit calls
 * FDropTarget, which gathers the formats through a Session on entering, keeps them in OfferedData
 * while the pointer moves, and reads the bytes only in OnData, after OnDrop has armed it. Three
 * flags carry the state between calls: accepting, drop armed and leave pending. A leave is put
 * off, since the toolkit also sends one just before a drop. The window owns the target; an
 * FDropTargetRegistration cuts the handler off when it ends, and a static object installs the
 * factory that makes registrations.
 */
#include "ui/dnd/DropTarget.h"

#include "base/Path.h"
#include "platform/CodePage.h"
#include "platform/OsPath.h"
#include "ui/WxText.h"
#include "ui/dnd/DragParams.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <cstdio>
#include <utility>

namespace droptarget {

DropErrorReporter& Reporter()
{
    static DropErrorReporter reporter;
    return reporter;
}

// Called while a drop's exception is being handled, so nothing may escape: a reporter that throws
// is ignored, and the error goes to stderr as it does without a reporter.
void ReportDropError(const std::exception& error)
{
    if (const DropErrorReporter& reporter = Reporter()) {
        try {
            reporter(error);
            return;
        } catch (...) {
        }
    }
    std::fprintf(stderr, "pelbo: a drop failed: %s\n", error.what());
}

// Only the text is lowered, and only A to Z, so the prefix has to be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The local path of one "file:" URI line (UTF-8); false for anything else.
bool LocalPathOfUri(std::string_view line, std::string& path)
{
    if (!StartsWithNoCase(line, "file:"))
        return false;
    std::string_view rest = line.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return false;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")))
            return false;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return false;
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        // An unescaped "?" or "#" ends the path. Escaped ones are decoded further down and stay
        // part of the name.
        char c = rest[i];
        if (c == '?' || c == '#')
            break;
        if (c == '%') {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. An escape cut off by the end of the line,
            // or one with a bad digit, refuses the whole URI.
            const int high = i + 2 < rest.size() ? platform::HexDigitValue(rest[i + 1]) : -1;
            const int low = high >= 0 ? platform::HexDigitValue(rest[i + 2]) : -1;
            if (low < 0)
                return false;
            c = char(high * 16 + low);
            i += 2;
        }
        // A NUL, plain or written as "%00", would cut the path short wherever it is used as a C
        // string.
        if (c == '\0')
            return false;
        path += c;
    }
    return true;
}

// UTF-8 text as a wxString; text that is not UTF-8 is taken as Latin-1.
wxString TextOfBytes(std::string_view bytes)
{
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.remove_suffix(1);
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // FromUTF8 returns an empty string for malformed input, so an empty result from bytes that are
    // not empty means the text was not UTF-8.
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return text;
}

int KeyStateNow()
{
    const wxMouseState state = wxGetMouseState();
    return (state.LeftIsDown() ? DRAGKEY_LBUTTON : 0) | (state.RightIsDown() ? DRAGKEY_RBUTTON : 0) |
           (state.ShiftDown() ? DRAGKEY_SHIFT : 0) | (state.ControlDown() ? DRAGKEY_CONTROL : 0);
}

// The formats a drop target asks the toolkit for; whatever arrives is kept as bytes.
class ReceiveObject : public wxDataObject {
public:
    ReceiveObject()
    {
        const DragParams& params = DragParams::Get();
        // The order is the order of preference: the private block comes first, so a drag that
        // carries it is matched by it before its files or text.
        m_formats = {params.privateBlock, params.fileList, params.text, params.utf8Text,
                     wxDataFormat("text/plain")};
    }
    wxDataFormat GetPreferredFormat(Direction) const override { return m_formats.front(); }
    size_t GetFormatCount(Direction) const override { return m_formats.size(); }
    void GetAllFormats(wxDataFormat* formats, Direction) const override
    {
        for (size_t i = 0; i < m_formats.size(); ++i)
            formats[i] = m_formats[i];
    }
    size_t GetDataSize(const wxDataFormat&) const override { return 0; }
    bool GetDataHere(const wxDataFormat&, void*) const override { return false; }
    bool SetData(const wxDataFormat& format, size_t len, const void* buf) override
    {
        // Noting the format along with the bytes lets the session file them under what really
        // arrived. The flag also marks a delivery of zero bytes.
        received = format;
        bytes.assign(static_cast<const char*>(buf), len);
        hasData = true;
        return true;
    }

    wxDataFormat received;
    std::string bytes;
    bool hasData = false;

private:
    std::vector<wxDataFormat> m_formats;
};

// The toolkit's drag. A drag this process runs is read from its own data object,
// every format of it; a drag of another program gives the one format the toolkit
// fetches.
class ToolkitSession : public FDropTarget::Session {
public:
    // The receive object belongs to the target's wxDropTarget base, which got it through
    // SetDataObject; the session only borrows it.
    ToolkitSession(FDropTarget& target, ReceiveObject* receive) : m_target(target), m_receive(receive) {}

    void ReadFormats(OfferedData& data) override
    {
        if (wxDataObject* own = GetRunningDragData()) {
            const size_t count = own->GetFormatCount(wxDataObject::Get);
            std::vector<wxDataFormat> formats(count);
            own->GetAllFormats(formats.data(), wxDataObject::Get);
            for (const wxDataFormat& format : formats)
                data.AddFormat(format);
            return;
        }
        const wxDataFormat format = m_target.GetMatchingPair();
        if (format.GetType() != wxDF_INVALID)
            data.AddFormat(format);
    }

    void ReadBytes(OfferedData& data) override
    {
        if (wxDataObject* own = GetRunningDragData()) {
            const DragParams& params = DragParams::Get();
            // The typed UTF-8 form is not read: TextSource offers the same bytes under both text
            // formats, and TextFormat looks for the toolkit's one first.
            for (const wxDataFormat& format : {params.privateBlock, params.fileList, params.text}) {
                if (!own->IsSupported(format))
                    continue;
                // The size has to be asked before the bytes, as it sets the length of the buffer.
                // A size of 0 is taken as no data, and the format stays without bytes.
                std::string bytes(own->GetDataSize(format), '\0');
                if (!bytes.empty() && own->GetDataHere(format, bytes.data()))
                    data.SetBytes(format, std::move(bytes));
            }
            return;
        }
        // Cleared before each fetch, so that bytes from an earlier drop cannot pass for this
        // one's.
        m_receive->hasData = false;
        if (m_target.GetData() && m_receive->hasData)
            data.SetBytes(m_receive->received, std::move(m_receive->bytes));
    }

    int KeyState() override { return KeyStateNow(); }

private:
    FDropTarget& m_target;
    ReceiveObject* m_receive;
};

} // namespace droptarget

using namespace droptarget;

// ---- DropFileList ----

bool DropFileList::Attach(std::string_view uriList)
{
    m_names.clear();
    size_t pos = 0;
    while (pos < uriList.size()) {
        size_t end = uriList.find('\n', pos);
        if (end == std::string_view::npos)
            end = uriList.size();
        std::string_view line = uriList.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.size() > kMaxLine || line[0] == '#')
            continue;
        std::string path;
        if (LocalPathOfUri(line, path))
            m_names.push_back(platform::FromOsPath(path));
    }
    return !m_names.empty();
}

// ---- OfferedData ----

void OfferedData::AddFormat(const wxDataFormat& format)
{
    if (!HasFormat(format))
        m_formats.push_back(format);
}

void OfferedData::SetBytes(const wxDataFormat& format, std::string bytes)
{
    // Bytes are never held for a format that is not listed, so HasFormat stays true for whatever
    // GetBytes can return.
    AddFormat(format);
    m_bytes[format.GetId()] = std::move(bytes);
}

bool OfferedData::HasFormat(const wxDataFormat& format) const
{
    for (const wxDataFormat& offered : m_formats)
        if (offered == format)
            return true;
    return false;
}

bool OfferedData::GetBytes(const wxDataFormat& format, std::string& bytes) const
{
    const auto found = m_bytes.find(format.GetId());
    if (found == m_bytes.end())
        return false;
    bytes = found->second;
    return true;
}

// The formats are tried in order of preference. The pointer returned leads to a static object or
// the shared DragParams, so it outlives this OfferedData.
const wxDataFormat* OfferedData::TextFormat() const
{
    static const wxDataFormat plain("text/plain");
    const DragParams& params = DragParams::Get();
    for (const wxDataFormat* format : {&params.text, &params.utf8Text, &plain})
        if (HasFormat(*format))
            return format;
    return nullptr;
}

bool OfferedData::HasText() const
{
    return TextFormat() != nullptr;
}

bool OfferedData::GetText(std::string& text) const
{
    const wxDataFormat* format = TextFormat();
    std::string bytes;
    if (!format || !GetBytes(*format, bytes))
        return false;
    text = WxToAnsi(TextOfBytes(bytes));
    return true;
}

bool OfferedData::HasFiles() const
{
    const wxDataFormat& list = DragParams::Get().fileList;
    if (!HasFormat(list))
        return false;
    std::string bytes;
    // While the drag is still moving no bytes have been read, and the format alone has to do. Once
    // they are there, at least one listed path must exist.
    return !GetBytes(list, bytes) || DataObjectHasFormat(*this, list);
}

// Gives the listed paths without checking that they exist; on failure the caller's vector stays as
// it was.
bool OfferedData::GetFiles(std::vector<std::string>& paths) const
{
    std::string bytes;
    DropFileList list;
    if (!GetBytes(DragParams::Get().fileList, bytes) || !list.Attach(bytes))
        return false;
    paths = list.Names();
    return true;
}

bool OfferedData::GetPrivate(std::string& bytes) const
{
    return GetBytes(DragParams::Get().privateBlock, bytes);
}

bool DataObjectHasFormat(const OfferedData& data, const wxDataFormat& format)
{
    if (!data.HasFormat(format))
        return false;
    if (format != DragParams::Get().fileList)
        return true;
    std::string bytes;
    DropFileList list;
    if (!data.GetBytes(format, bytes) || !list.Attach(bytes))
        return false;
    for (const std::string& name : list.Names())
        if (Path::Exists(name.c_str()) == 1)
            return true;
    return false;
}

DropErrorReporter SetDropErrorReporter(DropErrorReporter reporter)
{
    std::swap(droptarget::Reporter(), reporter);
    return reporter;
}

// ---- effects ----

int EffectsOfDragResult(wxDragResult result)
{
    switch (result) {
    case wxDragCopy:
        return DROPEFFECT_COPY;
    case wxDragMove:
        // A move may always be turned into a copy.
        return DROPEFFECT_COPY | DROPEFFECT_MOVE;
    case wxDragLink:
        return DROPEFFECT_LINK;
    default:
        return DROPEFFECT_NONE;
    }
}

wxDragResult DragResultOfEffect(int effect)
{
    // Move is tested first because EffectsOfDragResult turns a move into copy and move together.
    // Left unchanged, that pair comes back as a move; a handler that wants a copy has to clear the
    // move bit.
    if (effect & DROPEFFECT_MOVE)
        return wxDragMove;
    if (effect & DROPEFFECT_COPY)
        return wxDragCopy;
    if (effect & DROPEFFECT_LINK)
        return wxDragLink;
    return wxDragNone;
}

// ---- FDropTarget ----

FDropTarget::FDropTarget(wxWindow* window, DropTargetHandler* handler)
    : m_window(window), m_handler(handler), m_self(std::make_shared<FDropTarget*>(this))
{
    // SetDataObject takes ownership of the receive object, and SetDropTarget below that of this
    // target, so a target given a window has to be made with new.
    auto* receive = new ReceiveObject;
    SetDataObject(receive);
    m_session = std::make_unique<ToolkitSession>(*this, receive);
    if (window)
        window->SetDropTarget(this);
}

FDropTarget::~FDropTarget()
{
    *m_self = nullptr;
}

// The handler may be destroyed after this. It gets no OnLeave, later toolkit calls are refused,
// and a leave already queued finds nothing to do.
void FDropTarget::Revoke()
{
    m_handler = nullptr;
    m_accepting = false;
    m_dropArmed = false;
    m_leavePending = false;
}

void FDropTarget::SetSession(std::unique_ptr<Session> session)
{
    m_session = std::move(session);
}

wxPoint FDropTarget::ToClient(wxPoint screen) const
{
    return m_window ? m_window->ScreenToClient(screen) : screen;
}

int FDropTarget::GetScrollDirection(wxPoint point, bool vertical, bool horizontal)
{
    const DragParams& params = DragParams::Get();
    const wxSize size = m_window ? m_window->GetClientSize() : wxSize();
    const int inset = params.scrollInset;
    // With an inset of 11 and a height of 200 the top band is y 0 to 10 and the bottom band 189 to
    // 199. In a corner the vertical band wins.
    const int right = size.x - 1, bottom = size.y - 1;
    int zone = 0;
    if (vertical && point.y < inset)
        zone = DROPZONE_TOP;
    else if (vertical && bottom - inset < point.y)
        zone = DROPZONE_BOTTOM;
    else if (horizontal && point.x < inset)
        zone = DROPZONE_LEFT;
    else if (horizontal && right - inset < point.x)
        zone = DROPZONE_RIGHT;
    int answer = DROPZONE_NONE;
    if (zone != DROPZONE_NONE) {
        const uint32_t now = DragTickCount();
        // The first call inside a band starts the delay. With 50 ms each, entering at tick 1000
        // answers waiting until 1050, then the band once, then waiting again until 1100. Only a
        // call outside the bands resets this; crossing straight into another band keeps the timer
        // running.
        if (m_zoneAnswer == DROPZONE_NONE) {
            m_zoneWait = uint32_t(params.scrollDelay);
            m_zoneStart = now;
            answer = DROPZONE_WAITING;
        } else if (now - m_zoneStart < m_zoneWait) {
            // Unsigned difference: a wait across the counter's wrap keeps its length.
            answer = DROPZONE_WAITING;
        } else {
            m_zoneWait = uint32_t(params.scrollInterval);
            m_zoneStart = now;
            answer = zone;
        }
    }
    m_zoneAnswer = answer;
    return answer;
}

void FDropTarget::LeaveHandler()
{
    // The flag is cleared afterwards whatever happens, so a handler hears of one leave at most for
    // each enter it accepted.
    if (m_accepting && m_handler) {
        try {
            m_handler->OnLeave();
        } catch (...) {
        }
    }
    m_accepting = false;
}

wxDragResult FDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def)
{
    // A new drag can arrive before the queued leave has run. The handler must hear the old leave
    // first, or its enter and leave calls would be out of order.
    if (m_leavePending) {
        m_leavePending = false;
        LeaveHandler();
    }
    if (m_dropArmed) {
        // The data of the last drop never came: that drag is over for the handler.
        m_dropArmed = false;
        m_accepting = true;
        LeaveHandler();
    }
    if (!m_handler || m_accepting)
        return wxDragNone;
    int effect = EffectsOfDragResult(def);
    try {
        m_offered = OfferedData();
        m_session->ReadFormats(m_offered);
        // The handler may change the effect, which becomes the answer to the toolkit. If it
        // throws, the accepting flag is still false and the drag counts as refused.
        m_accepting = m_handler->OnEnter(m_offered, m_session->KeyState(), wxPoint(x, y), effect);
    } catch (...) {
        return wxDragNone;
    }
    return m_accepting ? DragResultOfEffect(effect) : wxDragNone;
}

wxDragResult FDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def)
{
    if (!m_accepting || !m_handler)
        return wxDragNone;
    int effect = EffectsOfDragResult(def);
    try {
        m_handler->OnOver(m_session->KeyState(), wxPoint(x, y), effect);
    } catch (...) {
        return wxDragNone;
    }
    return DragResultOfEffect(effect);
}

void FDropTarget::OnLeave()
{
    if (!m_accepting || m_leavePending)
        return;
    m_leavePending = true;
    // The target may be destroyed before the queued call runs. The weak pointer and the cell that
    // the destructor clears let the call see that and do nothing.
    std::weak_ptr<FDropTarget*> self = m_self;
    if (wxTheApp) {
        wxTheApp->CallAfter([self] {
            if (auto alive = self.lock(); alive && *alive)
                (*alive)->FinishLeave();
        });
    } else {
        FinishLeave();
    }
}

void FDropTarget::FinishLeave()
{
    // An OnDrop, OnData, OnEnter or Revoke in the meantime has cleared the flag, and then this
    // call is out of date.
    if (!m_leavePending)
        return;
    m_leavePending = false;
    LeaveHandler();
}

bool FDropTarget::OnDrop(wxCoord, wxCoord)
{
    // The leave the toolkit sent just before is part of this drop.
    m_leavePending = false;
    if (!m_accepting || !m_handler)
        return false;
    // Only arms the drop; the handler is called from OnData, once the data can be read.
    m_dropArmed = true;
    return true;
}

wxDragResult FDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def)
{
    m_leavePending = false;
    if (!m_dropArmed || !m_accepting || !m_handler) {
        m_dropArmed = false;
        return wxDragNone;
    }
    m_dropArmed = false;
    // Both flags are cleared before the handler runs, so even a throwing handler leaves the target
    // ready for the next drag, and no OnLeave follows its OnDrop.
    m_accepting = false;
    int effect = EffectsOfDragResult(def);
    try {
        // Adds the bytes to the formats gathered in OnEnter; until here the handler could judge
        // only by format.
        m_session->ReadBytes(m_offered);
        const bool done = m_handler->OnDrop(m_offered, m_session->KeyState(), wxPoint(x, y), effect);
        return done ? DragResultOfEffect(effect) : wxDragNone;
    } catch (const std::exception& error) {
        ReportDropError(error);
    } catch (...) {
    }
    return wxDragNone;
}

// ---- the registration ----

FDropTargetRegistration::FDropTargetRegistration(wxWindow* window, DropTargetHandler* handler)
    : m_window(window), m_target(new FDropTarget(window, handler))
{
}

FDropTargetRegistration::~FDropTargetRegistration()
{
    // A window destroyed first took its target with it.
    if (!m_window)
        return;
    m_target->Revoke();
    if (m_window->GetDropTarget() == m_target)
        m_window->SetDropTarget(nullptr);
}

int FDropTargetRegistration::GetScrollZone(wxPoint point)
{
    // Asks for bands along all four edges; once the window is gone the target is not touched.
    return m_window ? m_target->GetScrollDirection(point, true, true) : DROPZONE_NONE;
}

namespace droptarget {

// Every window that asks for drops gets the program's target from the start.
struct Registration {
    // Runs during static initialisation, so start-up code has no call to make. The factory answers
    // null when window or handler is missing.
    Registration()
    {
        SetDropTargetFactory([](wxWindow* window, DropTargetHandler* handler) -> std::unique_ptr<DropTargetRegistration> {
            if (!window || !handler)
                return nullptr;
            return std::make_unique<FDropTargetRegistration>(window, handler);
        });
    }
} g_registration;

} // namespace droptarget
