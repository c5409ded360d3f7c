/*
 * Turns places in the folder tree, and the choices for showing them, into text and back, and finds
 * the document a place stands for. MessageLocation holds the ids and derives its kind in Set,
 * which the other ways of filling it go through; its document key is looked up on first need and
 * kept until the next Set. BrowserViewState adds four small choices and a row to such a location.
 * Both text readers rest on ReadNumber, and malformed numbers become 0 rather than an error. The
 * tables at the end tie the choices to radio boxes.
 */
#include "browser/framework/ViewState.h"

#include "browser/DeskMgr.h"
#include "ui/resources/XmlHandlers.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace viewstate {

// Leading blanks, an optional sign and at least one digit, read as the C library's
// unsigned conversion reads it (a minus sign wraps); false when no digit follows.
bool ReadNumber(const std::string& text, size_t& i, uint32_t& value)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    // The index moves past blanks and sign even when no digit follows and the call fails; value is
    // then left untouched.
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    uint64_t number = 0;
    // Capping at every digit keeps the product within 64 bits, so an overlong number ends as
    // 4294967295 instead of wrapping.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        number = std::min<uint64_t>(number * 10 + uint64_t(text[i] - '0'), UINT32_MAX);
    // "-1" gives 4294967295, which callers then cap or take as an id.
    value = negative ? uint32_t(0u - uint32_t(number)) : uint32_t(number);
    return true;
}

// A decimal number alone; 0 when it is anything else.
uint32_t WholeNumber(const std::string& text)
{
    size_t i = 0;
    uint32_t value = 0;
    // Blanks may lead but not follow: " 12" gives 12, while "12 " and "12x" give 0.
    if (!ReadNumber(text, i, value) || i != text.size())
        return 0;
    return value;
}

} // namespace viewstate

// ---- MessageLocation --------------------------------------------------------------

void MessageLocation::Clear() { Set(0, 0, std::string()); }

void MessageLocation::Set(uint32_t desk, FolderId folder, const std::string& messageId)
{
    m_desk = desk;
    m_folder = folder;
    m_messageId = messageId;
    // The first missing part decides the kind: without a desk it is NONE even if a folder is set,
    // and a Message-ID without a folder counts as DESK. Resolve tests the ids themselves, so a
    // NONE location with a folder can still be looked up.
    m_kind = !desk ? NONE : !folder ? DESK : messageId.empty() ? FOLDER : MESSAGE;
    m_resolved = false;
    m_key.Clear();
}

void MessageLocation::FromKey(const DocKey& key, const std::string& messageId)
{
    // A folder's key, or a message's key as the Message-ID look-ups give it: both
    // carry the desk and the folder in the same words.
    if (key.GetKind() == DK_ArticleList || key.GetKind() == DK_Article)
        Set(key[4], key[2], messageId);
    else if (key.GetKind() == DK_DeskTable)
        Set(key[4], 0, std::string());
    else
        Clear();
}

void MessageLocation::FromText(const std::string& text)
{
    if (text.empty()) {
        Clear();
        return;
    }
    uint32_t desk = 0;
    std::string rest = text;
    const size_t firstComma = text.find(',');
    // The desk part is optional. "d5,12,a@b" gives desk 5, folder 12 and "a@b"; "12,a@b" gives the
    // same folder and Message-ID with desk 0.
    if (text[0] == 'd') {
        desk = viewstate::WholeNumber(text.substr(1, firstComma == std::string::npos ? std::string::npos
                                                                                      : firstComma - 1));
        rest = firstComma == std::string::npos ? std::string() : text.substr(firstComma + 1);
    }
    const size_t comma = rest.find(',');
    const FolderId folder = viewstate::WholeNumber(rest.substr(0, comma));
    // Only the first comma of the rest separates, so later commas stay in the Message-ID.
    Set(desk, folder, comma == std::string::npos ? std::string() : rest.substr(comma + 1));
    Resolve();
}

std::string MessageLocation::ToText() const
{
    // Two ten-digit numbers, the letter, two commas and the terminator take 24 bytes; the
    // Message-ID has no length limit and is appended outside the buffer. An empty location becomes
    // "d0,0,", which reads back as empty.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "d%" PRIu32 ",%" PRIu32 ",", m_desk, uint32_t(m_folder));
    return buffer + m_messageId;
}

const DocKey& MessageLocation::Resolve() const
{
    if (m_resolved)
        return m_key;
    // Marked before the look-up, so an empty result is cached too and is not tried again until Set
    // runs.
    m_resolved = true;
    m_key.Clear();
    if (!m_desk && !m_folder)
        return m_key;
    if (m_folder) {
        m_key = ResolveDeskTarget(m_desk, m_folder, m_messageId, false);
        return m_key;
    }
    // A desk alone: the desks document, told which desk.
    uint32_t desk = m_desk;
    // The replacement desk goes into the key only; m_desk keeps the stored id, so ToText still
    // writes the original one.
    if (!IsDeskUid(desk)) {
        desk = GetDeskUidOfType(DESK_NEWSGROUPS);
        if (!desk)
            desk = GetAllFoldersDeskUid();
    }
    if (desk)
        m_key = DocKey(DK_DeskTable, 0, 0, 0, desk, uint32_t(-1), 0);
    return m_key;
}

// Compares only the levels this location has, so the other one may be more specific: desk 5 tested
// against folder 12 of desk 5 gives true, the reverse gives false. A NONE location accepts every
// other.
bool MessageLocation::IsWithin(const MessageLocation& other) const
{
    if (other.m_kind < m_kind)
        return false;
    if (m_kind >= MESSAGE && m_messageId != other.m_messageId)
        return false;
    if (m_kind >= FOLDER && m_folder != other.m_folder)
        return false;
    if (m_kind >= DESK && m_desk != other.m_desk)
        return false;
    return true;
}

bool MessageLocation::MatchesKind(const MessageLocation& other) const
{
    // With equal kinds every level in use must agree, so the order of the two locations no longer
    // matters.
    return m_kind == other.m_kind && IsWithin(other);
}

// ---- BrowserViewState -------------------------------------------------------------

void BrowserViewState::Clear()
{
    window = focusPane = deskView = zoom = 0;
    location.Clear();
    topRow = -1;
}

void BrowserViewState::SetNumbers(int windowValue, int focusValue, int deskViewValue, int zoomValue)
{
    window = windowValue;
    focusPane = focusValue;
    deskView = deskViewValue;
    zoom = zoomValue;
}

BrowserViewState BrowserViewState::FromLocation(const MessageLocation& where)
{
    BrowserViewState state;
    state.location = where;
    return state;
}

BrowserViewState BrowserViewState::Combine(const BrowserViewState& numbers, const MessageLocation& where)
{
    BrowserViewState state = numbers;
    state.location = where;
    // The copied row belongs to the place the numbers came from, not to the new location.
    state.topRow = -1;
    return state;
}

BrowserViewState BrowserViewState::FromParts(const BrowserViewState& numbers, uint32_t desk, FolderId folder,
                                             const std::string& messageId)
{
    return Combine(numbers, MessageLocation(desk, folder, messageId));
}

BrowserViewState BrowserViewState::WithTopRow(const BrowserViewState& numbers, const MessageLocation& where,
                                              int32_t row)
{
    BrowserViewState state = Combine(numbers, where);
    state.topRow = row;
    return state;
}

// The top row is not part of the text, so a state read back has -1 there.
std::string BrowserViewState::ToText() const
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%u,%u,%u,%u,%" PRIu32 ",%" PRIu32 ",", unsigned(window),
                  unsigned(focusPane), unsigned(deskView), unsigned(zoom), location.GetDesk(),
                  uint32_t(location.GetFolder()));
    return buffer + location.GetMessageId();
}

void BrowserViewState::FromText(const std::string& text)
{
    // Numbers that are not reached stay 0, so a short text such as "0,2,1" still gives a usable
    // state with an empty location.
    uint32_t numbers[6] = {0, 0, 0, 0, 0, 0};
    size_t i = 0;
    int read = 0;
    bool allCommas = true;
    for (; read < 6; ++read) {
        if (!viewstate::ReadNumber(text, i, numbers[read]))
            break;
        if (i < text.size() && text[i] == ',') {
            ++i;
        } else {
            allCommas = false;
            // The number just read counts although no comma follows it; allCommas then keeps the
            // remaining text from being taken as a Message-ID.
            ++read;
            break;
        }
    }
    const std::string messageId = read == 6 && allCommas ? text.substr(i) : std::string();
    // Values beyond the last choice become the last choice: a window of 7, or of -1 after
    // wrapping, ends as 2. Desk and folder are ids and are not capped.
    SetNumbers(int(std::min<uint32_t>(numbers[0], 2)), int(std::min<uint32_t>(numbers[1], 3)),
               int(std::min<uint32_t>(numbers[2], 2)), int(std::min<uint32_t>(numbers[3], 2)));
    location.Set(numbers[4], numbers[5], messageId);
    topRow = -1;
}

// ---- the choices of a view state as radio boxes of the bookmark dialogs -----------

namespace viewstate {

const EnumItem kWindowItems[] = {{0, 8714}, {1, 8715}, {2, 8716}};
// The value 0, which keeps the pane as it is, has no entry here, nor has the 0 of the desk view
// below.
const EnumItem kFocusPaneItems[] = {{1, 8718}, {2, 8719}, {3, 8720}};
const EnumItem kDeskViewItems[] = {{1, 8723}, {2, 8724}};

// These objects are built during static initialisation and read the tables above, which must
// therefore stay ahead of them in the same source.
EnumRadioBoxXmlRegistrar<BrowserViewState::WINDOW> g_window("EnumRadioBoxBookmarkWindow", MakeEnumTable(kWindowItems));
EnumRadioBoxXmlRegistrar<BrowserViewState::FOCUSPANE> g_focusPane("EnumRadioBoxBookmarkFocusPane",
                                                                  MakeEnumTable(kFocusPaneItems));
EnumRadioBoxXmlRegistrar<BrowserViewState::DESKVIEW> g_deskView("EnumRadioBoxBookmarkDeskView",
                                                                MakeEnumTable(kDeskViewItems));

} // namespace viewstate
