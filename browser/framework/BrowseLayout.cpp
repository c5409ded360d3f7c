/*
 * Turns a table of edge rules into the rectangles of three panes and two margins, and keeps the
 * record of the arrangement, order, zoom and sizes a window uses. MarginRange gives a margin's
 * limits and MarginPosition adds its size to the lower one; the resulting positions must be in
 * LayoutMetrics before ApplyEdgeRules places anything that refers to them. BrowseLayout loads from
 * an XML attribute, a parameter or a binary file, and holds two copies: m_sizes in pixels for the
 * open window and m_saved in screen units for storage. UpdateSaved carries the current pair of
 * sizes from the first to the second.
 */
#include "browser/framework/BrowseLayout.h"

#include "platform/OsPath.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlTree.h"
#include "ui/Idle.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace browselayout {

constexpr int kClient = 2;
enum Target { L = 0, T = 1, R = 2, B = 3, WD = 4, HT = 5 };
// ApplyEdgeRule switches on bare numbers, so the values of Target and Kind must stay in step with
// its cases.
enum Kind { OWN = 0, METRIC = 1, SRC = 2, PLUS1 = 4 };

constexpr EdgeRule Own(int target) { return {kClient, target, OWN, 0, 0}; }
constexpr EdgeRule Zero(int target) { return {kClient, target, SRC, 0, 0}; }
constexpr EdgeRule ClientW(int target) { return {kClient, target, SRC, 2, 0}; }
// One more than the client's width, so a pane that ends here reaches one pixel column past the
// client's right edge.
constexpr EdgeRule ClientW1(int target) { return {kClient, target, PLUS1, 2, 0}; }
constexpr EdgeRule ClientH(int target) { return {kClient, target, SRC, 3, 0}; }
constexpr EdgeRule ClientH1(int target) { return {kClient, target, PLUS1, 3, 0}; }
// A margin's position, and the position past its thickness.
constexpr EdgeRule At(int margin, int target) { return {margin, target, SRC, 0, 0}; }
constexpr EdgeRule PastV(int margin, int target) { return {margin, target, SRC, 2, 0}; }
constexpr EdgeRule PastH(int margin, int target) { return {margin, target, SRC, 3, 0}; }
constexpr EdgeRule Tv(int target) { return {kClient, target, METRIC, 0, 2}; }
constexpr EdgeRule Th(int target) { return {kClient, target, METRIC, 0, 3}; }

constexpr MarginRef kZero = {kClient, 0};
constexpr MarginRef kWidth = {kClient, 2};
constexpr MarginRef kHeight = {kClient, 3};

bool IsBlank(char c) { return c == ',' || c == ' ' || c == '\t'; }

// Sign and leading digits; 0 when the token starts with neither. Large numbers stop
// growing well past any valid value, so they are never wrapped into a valid one.
int64_t LeadingNumber(std::string_view token)
{
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+'))
        negative = token[i++] == '-';
    int64_t value = 0;
    // The cap is applied after each digit, which keeps value * 10 below 2^44 however long the
    // token is.
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (token[i] - '0'), int64_t(1) << 40);
    return negative ? -value : value;
}

int64_t ValidValue(int index, int64_t value)
{
    // The cast turns a negative number into a huge one, so a single comparison rejects both sides:
    // -1 and 6 both become 0.
    if (index < 2)
        return uint64_t(value) > 5 ? 0 : value;
    if (index == 2)
        return value != 0 ? 1 : 0;
    // A size above 10000 units becomes -1, which stands for the default size. Negative values down
    // to -32768 pass unchanged, and LoadValues treats them like -1. Whatever is returned fits the
    // int16_t cast in Validated.
    return value > 10000 || value < INT16_MIN ? -1 : value;
}

std::array<int16_t, kLayoutValues> Validated(const std::array<int64_t, kLayoutValues>& raw)
{
    std::array<int16_t, kLayoutValues> values{};
    for (int i = 0; i < kLayoutValues; ++i)
        values[size_t(i)] = int16_t(ValidValue(i, raw[size_t(i)]));
    return values;
}

} // namespace browselayout

using namespace browselayout;

// The row number is the arrangement stored in layouts, so moving a row changes what saved layouts
// mean. Example for row 0 with a 1000 x 600 client, margins 4 thick and positions 330 and 300:
// slot 1 starts at x = 334 and is 1001 - 334 = 667 wide and 300 high; slot 2 starts at y = 304 and
// is 601 - 304 = 297 high.
const ArrangementGeometry LayoutGeometry[kLayoutArrangements] = {
    // 0: two panes side by side on top, one across the bottom.
    {{{0, false, 33, {Own(L), Zero(T), Tv(WD), At(1, B)}, kZero, kWidth},
      {1, false, 50, {Zero(L), Own(T), ClientW(R), Th(HT)}, kZero, kHeight}},
     {{Zero(L), Zero(T), At(0, R), At(1, B)},
      {PastV(0, L), Zero(T), ClientW1(R), At(1, B)},
      {Zero(L), PastH(1, T), ClientW1(R), ClientH1(B)}}},
    // 1: one pane on the left at full height, two stacked on the right.
    {{{0, false, 33, {Own(L), Zero(T), Tv(WD), ClientH(B)}, kZero, kWidth},
      {1, false, 50, {PastV(0, L), Own(T), ClientW(R), Th(HT)}, kZero, kHeight}},
     {{Zero(L), Zero(T), At(0, R), ClientH1(B)},
      {PastV(0, L), Zero(T), ClientW1(R), At(1, B)},
      {PastV(0, L), PastH(1, T), ClientW1(R), ClientH1(B)}}},
    // 2: one pane across the top, two side by side below.
    {{{0, false, 50, {Own(L), PastH(1, T), Tv(WD), ClientH(B)}, kZero, kWidth},
      {1, false, 50, {Zero(L), Own(T), ClientW(R), Th(HT)}, kZero, kHeight}},
     {{Zero(L), Zero(T), ClientW1(R), At(1, B)},
      {Zero(L), PastH(1, T), At(0, R), ClientH1(B)},
      {PastV(0, L), PastH(1, T), ClientW1(R), ClientH1(B)}}},
    // 3: two panes stacked on the left, one on the right at full height.
    {{{0, false, 50, {Own(L), Zero(T), Tv(WD), ClientH(B)}, kZero, kWidth},
      {1, false, 50, {Zero(L), Own(T), At(0, R), Th(HT)}, kZero, kHeight}},
     {{Zero(L), Zero(T), At(0, R), At(1, B)},
      {Zero(L), PastH(1, T), At(0, R), ClientH1(B)},
      {PastV(0, L), Zero(T), ClientW1(R), ClientH1(B)}}},
    // 4: three columns.
    {{{0, true, 33, {Own(L), Zero(T), Tv(WD), ClientH(B)}, kZero, kWidth},
      {0, false, 33, {Own(L), Zero(T), Tv(WD), ClientH(B)}, {0, 2}, kWidth}},
     {{Zero(L), Zero(T), At(0, R), ClientH1(B)},
      {PastV(0, L), Zero(T), At(1, R), ClientH1(B)},
      {PastV(1, L), Zero(T), ClientW1(R), ClientH1(B)}}},
    // 5: three rows.
    {{{1, true, 33, {Zero(L), Own(T), ClientW(R), Th(HT)}, kZero, kHeight},
      {1, false, 33, {Zero(L), Own(T), ClientW(R), Th(HT)}, {0, 3}, kHeight}},
     {{Zero(L), Zero(T), ClientW1(R), At(0, B)},
      {Zero(L), PastH(0, T), ClientW1(R), At(1, B)},
      {Zero(L), PastH(1, T), ClientW1(R), ClientH1(B)}}},
};

// Order 3, for example, puts pane 1 in slot 0, pane 2 in slot 1 and pane 0 in slot 2. The row
// number is stored in layouts too, so the rows must keep their places.
const int PaneOrderTable[kLayoutOrders][3] = {
    {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0},
};

int EdgeSourceValue(const LayoutMetrics& metrics, int source, int selector)
{
    if (source == 0 || source == 1) {
        int value = metrics.position[source];
        // Selectors 2 and 3 give the first pixel beyond the margin: a vertical margin at 330 with
        // thickness 4 yields 334.
        if (selector == 2)
            value += metrics.tv;
        else if (selector == 3)
            value += metrics.th;
        return value;
    }
    switch (selector) {
    case 2: return metrics.width;
    case 3: return metrics.height;
    default: return 0;
    }
}

void ApplyEdgeRule(const EdgeRule& rule, const LayoutMetrics& metrics, int ownPosition, wxRect& rect)
{
    int metric = rule.metric == 1 ? 1 : rule.metric == 2 ? metrics.tv : rule.metric == 3 ? metrics.th : 0;
    int value;
    switch (rule.kind) {
    case 0: value = ownPosition; break;
    case 2: value = EdgeSourceValue(metrics, rule.source, rule.selector); break;
    case 3:
    case 5: value = EdgeSourceValue(metrics, rule.source, rule.selector) - 1; break;
    case 4:
    case 6: value = EdgeSourceValue(metrics, rule.source, rule.selector) + 1; break;
    default: value = metric; break;
    }
    switch (rule.target) {
    case 1: rect.y = value; break;
    // Right and bottom are kept as a width and height measured from the current x and y, so the
    // rule for left or top has to come earlier in the list.
    case 2: rect.width = value - rect.x; break;
    case 3: rect.height = value - rect.y; break;
    case 4: rect.width = value; break;
    case 5: rect.height = value; break;
    default: rect.x = value; break;
    }
}

wxRect ApplyEdgeRules(const EdgeRule (&rules)[4], const LayoutMetrics& metrics, int ownPosition)
{
    wxRect rect(0, 0, 0, 0);
    for (const EdgeRule& rule : rules)
        ApplyEdgeRule(rule, metrics, ownPosition, rect);
    return rect;
}

int MarginThickness(const MarginSpec& spec, const LayoutMetrics& metrics)
{
    return spec.orientation == 0 ? metrics.tv : metrics.th;
}

// When a limit refers to margin 0, as for margin 1 of arrangements 4 and 5, position[0] must be
// set before this is called, and moving margin 0 then shifts margin 1 with it.
void MarginRange(const MarginSpec& spec, const LayoutMetrics& metrics, int& minimum, int& maximum)
{
    minimum = EdgeSourceValue(metrics, spec.minimum.source, spec.minimum.selector);
    // With a width of 1000 and thickness 4, the first margin of three columns stops at 992. The
    // second then has a minimum of 996 and a maximum of 996, so it still fits.
    maximum = EdgeSourceValue(metrics, spec.maximum.source, spec.maximum.selector) -
              MarginThickness(spec, metrics) * (spec.doubleGap ? 2 : 1);
    // std::clamp in MarginPosition requires a maximum that is not below the minimum.
    if (maximum < minimum)
        maximum = minimum;
}

int MarginPosition(const MarginSpec& spec, const LayoutMetrics& metrics, int size)
{
    int minimum, maximum;
    MarginRange(spec, metrics, minimum, maximum);
    return std::clamp(minimum + size, minimum, maximum);
}

int LayoutUnitsToPixels(int units, int screenWidth)
{
    // Adding half the divisor rounds to the nearest pixel: 2500 units on a screen 1920 wide give
    // 480, and LayoutPixelsToUnits turns 480 back into 2500. Heights use the screen's width as
    // well.
    return int((int64_t(screenWidth) * units + 5000) / 10000);
}

int LayoutPixelsToUnits(int pixels, int screenWidth)
{
    // Avoids dividing by zero when the screen's width is not known; the pixels are then returned
    // as they are.
    if (screenWidth <= 0)
        return pixels;
    return int((int64_t(pixels) * 10000 + screenWidth / 2) / screenWidth);
}

std::array<int16_t, kLayoutValues> ParseLayoutText(const std::string& text)
{
    std::array<int64_t, kLayoutValues> raw;
    raw.fill(-1);
    raw[0] = raw[1] = raw[2] = 0;
    size_t i = 0;
    for (int n = 0; n < kLayoutValues; ++n) {
        // A run of separators counts as one, so a value cannot be skipped: "1,,5" reads as
        // arrangement 1, order 5. Tokens after the 75th are ignored.
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i >= text.size())
            break;
        size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        raw[size_t(n)] = LeadingNumber(std::string_view(text).substr(start, i - start));
    }
    return Validated(raw);
}

std::string FormatLayoutText(const std::array<int16_t, kLayoutValues>& values)
{
    // "65535,65535,-32768" and its terminator.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%u,%u,%d", unsigned(uint16_t(values[0])), unsigned(uint16_t(values[1])),
                  int(values[2]));
    std::string text = buffer;
    for (int i = 3; i < kLayoutValues; ++i) {
        std::snprintf(buffer, sizeof buffer, ",%d", int(values[size_t(i)]));
        text += buffer;
    }
    return text;
}

LegacyLayoutRead ReadLegacyLayout(const std::string& path, std::array<int16_t, kLayoutValues>& values)
{
    std::ifstream in(platform::ToOsPath(path), std::ios::binary);
    if (!in)
        return LegacyLayoutRead::Missing;
    unsigned char bytes[kLayoutValues * 2];
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    if (in.gcount() != std::streamsize(sizeof bytes))
        return LegacyLayoutRead::Short;
    std::array<int64_t, kLayoutValues> raw;
    // The low byte comes first whatever the machine's byte order, and the step through uint16_t to
    // int16_t restores the sign: FF FF becomes -1.
    for (int i = 0; i < kLayoutValues; ++i)
        raw[size_t(i)] = int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    values = Validated(raw);
    return LegacyLayoutRead::Read;
}

BrowseLayout::BrowseLayout(int defaultArrangement, int defaultOrder, ParamId layoutParam)
    : m_defaultArrangement(defaultArrangement), m_defaultOrder(defaultOrder), m_param(layoutParam)
{
    Reset();
}

void BrowseLayout::Reset()
{
    m_arrangement = m_defaultArrangement;
    m_order = m_defaultOrder;
    m_zoom = 0;
    m_sizes.fill(-1);
    m_saved.fill(-1);
    m_saved[0] = int16_t(m_arrangement);
    m_saved[1] = int16_t(m_order);
    m_saved[2] = 0;
}

void BrowseLayout::Load(const XmlElement* node, bool isNewWindow, const char* legacyFile, const wxSize& mainClient,
                        int screenWidth)
{
    Reset();
    std::string text;
    // A new window takes the layout of the parameter, never the class defaults' own.
    if (!isNewWindow && node)
        text = node->GetAttr("Layout");
    // Text that is not empty wins even if it holds no numbers: it then gives arrangement 0 and
    // order 0, not the class defaults, and the legacy file is not tried.
    if (text.empty())
        text = GetParamString(m_param);
    // Reset has just filled m_saved with the defaults, so these remain when no source supplies
    // values.
    std::array<int16_t, kLayoutValues> values = m_saved;
    if (!text.empty())
        values = ParseLayoutText(text);
    else if (legacyFile && ReadLegacyLayout(HomePath(legacyFile), values) == LegacyLayoutRead::Short)
        values = m_saved;
    LoadValues(values, mainClient, screenWidth);
}

void BrowseLayout::LoadValues(const std::array<int16_t, kLayoutValues>& values, const wxSize& mainClient,
                              int screenWidth)
{
    // The arrangement and order are taken unchecked and later used as indexes, so both must be 0
    // to 5 here. m_saved keeps its negative sizes, which lets a default share be worked out again
    // from the client's size at the next load.
    m_saved = values;
    m_arrangement = values[0];
    m_order = values[1];
    m_zoom = values[2] != 0 ? 1 : 0;
    // Every combination is converted, not just the current one, so SetArrangement can switch
    // without loading again.
    for (int arrangement = 0; arrangement < kLayoutArrangements; ++arrangement)
        for (int order = 0; order < kLayoutOrders; ++order)
            for (int margin = 0; margin < 2; ++margin) {
                const int index = LayoutSizeIndex(arrangement, order, margin);
                const int stored = values[size_t(3 + index)];
                int pixels;
                if (stored < 0) {
                    const MarginSpec& spec = LayoutGeometry[arrangement].margins[margin];
                    // A vertical margin takes its share of the client's width, a horizontal one of
                    // its height: 33 per cent of 1000 is 330 pixels.
                    pixels = MulDivRoundSigned(spec.percent, spec.orientation == 0 ? mainClient.x : mainClient.y,
                                               100);
                } else {
                    pixels = LayoutUnitsToPixels(stored, screenWidth);
                }
                m_sizes[size_t(index)] = int16_t(std::clamp(pixels, 0, int(INT16_MAX)));
            }
}

void BrowseLayout::SetSize(int margin, int pixels)
{
    m_sizes[size_t(LayoutSizeIndex(m_arrangement, m_order, margin))] = int16_t(std::clamp(pixels, 0, int(INT16_MAX)));
}

bool BrowseLayout::SetArrangement(int arrangement, int order)
{
    if (arrangement < 0 || arrangement >= kLayoutArrangements || order < 0 || order >= kLayoutOrders)
        return false;
    if (arrangement == m_arrangement && order == m_order)
        return false;
    m_arrangement = arrangement;
    m_order = order;
    return true;
}

void BrowseLayout::UpdateSaved(bool zoomed, int screenWidth)
{
    m_zoom = zoomed ? 1 : 0;
    m_saved[0] = int16_t(m_arrangement);
    m_saved[1] = int16_t(m_order);
    m_saved[2] = int16_t(m_zoom);
    // Only the current arrangement and order are written. A size changed under another pair
    // reaches m_saved only if this ran before SetArrangement switched away.
    for (int margin = 0; margin < 2; ++margin) {
        const int index = LayoutSizeIndex(m_arrangement, m_order, margin);
        // Without the limit of 10000, a size wider than the screen would be read back as -1 and
        // lost: 2400 pixels on a screen 1920 wide would be 12500 units.
        m_saved[size_t(3 + index)] =
            int16_t(std::min(10000, LayoutPixelsToUnits(m_sizes[size_t(index)], screenWidth)));
    }
}

void BrowseLayout::SaveToParam(bool zoomed, int screenWidth)
{
    UpdateSaved(zoomed, screenWidth);
    SetParamString(m_param, Format());
}

void BrowseLayout::SaveToNode(bool zoomed, XmlElement& node, int screenWidth)
{
    UpdateSaved(zoomed, screenWidth);
    // Load reads this attribute first, unless the window is a new one.
    node.SetAttr("Layout", Format());
}
