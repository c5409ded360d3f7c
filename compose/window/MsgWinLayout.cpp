/*
 * Holds the fixed tables that describe mail and news composition windows, and works out from them
 * which rows show and where focus lands. A RowState is built on one of the two layouts. It loads
 * each row's default from the parameters, and afterwards display words, toggles and focus requests
 * change its flags. Availability is the gate for those decisions: a row the window kind lacks is
 * neither loaded, matched nor toggled. Two flags per row are kept apart, shown and shown for this
 * message, and only a toggle writes a parameter back. The remaining functions are stateless
 * helpers for paste kinds, label mnemonics, body wrapping, status texts and the saved target.
 */
#include "compose/window/MsgWinLayout.h"

#include "content/MsgFields.h"
#include "ui/CommandIds.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <strings.h>

namespace msgwin {

// Rows of the field table that the program's code names nowhere else.
constexpr int kApparentlyFromId = 1;
constexpr int kFollowupToId = 10;
constexpr int kSenderId = 15;
constexpr int kReplyToId = 17;

// The entries are indexed by the Row constants, so their order must stay that of the enum. Each
// braced pair holds the mail value first and the news value second, and is read with the layout's
// kindIndex. The advisor row does not exist in news, so its second parameter only fills the slot
// and is not read.
const std::array<RowInfo, ROW_COUNT> kRows = {{
    {CM_SHOWOTHERFIELDS,
     CM_GOTOOTHERFIELDS,
     IDC_OTHER_LABEL,
     IDC_OTHER_FIELDS,
     true,
     kNoField,
     "+",
     {true, true},
     {PRM_Message_ShowOtherMail, PRM_Message_ShowOtherNews},
     {3, 4},
     {IDC_OTHER_LABEL, IDC_OTHER_FIELDS, IDC_OTHER_ADD, IDC_OTHER_EDIT, IDC_OTHER_REMOVE}},
    {CM_SHOWCC,
     CM_GOTOCC,
     IDC_CC_LABEL,
     IDC_CC,
     false,
     MsgField::Cc,
     nullptr,
     {true, true},
     {PRM_Message_ShowCcMail, PRM_Message_ShowCcNews},
     {1, 2},
     {IDC_CC_LABEL, IDC_CC}},
    {CM_SHOWBCC,
     CM_GOTOBCC,
     IDC_BCC_LABEL,
     IDC_BCC,
     false,
     MsgField::Bcc,
     nullptr,
     {true, true},
     {PRM_Message_ShowBccMail, PRM_Message_ShowBccNews},
     {2, 3},
     {IDC_BCC_LABEL, IDC_BCC}},
    // In mail the To row is always there; only news windows may hide it.
    {CM_SHOWEMAILTO,
     CM_GOTOTO,
     IDC_TO_LABEL,
     IDC_TO,
     false,
     MsgField::To,
     nullptr,
     {false, true},
     {PRM_Message_ShowEmailTo, PRM_Message_ShowEmailTo},
     {0, 1},
     {IDC_TO_LABEL, IDC_TO, IDC_PICK_FIRST, IDC_PICK_SECOND}},
    {CM_SHOWBUTTONS,
     0,
     0,
     0,
     true,
     kNoField,
     nullptr,
     {true, true},
     {PRM_Message_ShowButtonsMail, PRM_Message_ShowButtonsNews},
     {7, 7},
     {IDC_ALL_FIELDS, IDC_SEND_NOW, IDC_SEND_LATER, IDC_SAVE, IDC_CLOSE, IDC_PROPERTIES, IDC_HELP}},
    {CM_SHOWADVISOR,
     0,
     0,
     0,
     true,
     kNoField,
     nullptr,
     {true, false},
     {PRM_Message_ShowAdvisorMail, PRM_Message_ShowAdvisorMail},
     {5, -1},
     {IDC_ADVISOR_LABEL, IDC_ADVISOR}},
}};

// Built on the first call and kept until the program ends, which lets RowState hold a plain
// pointer to it. The two tab lists contain the same ids and differ only in where the body, 7048,
// stands: after the Subject, 7020, in the first, and after 7050 in the second. A control added to
// one list belongs in the other too.
const Layout& MailLayout()
{
    static const Layout layout{
        {{MsgField::To, IDC_TO, kAlwaysShown},
         {MsgField::Subject, IDC_SUBJECT, kAlwaysShown},
         {MsgField::Cc, IDC_CC, ROW_CC},
         {MsgField::Bcc, IDC_BCC, ROW_BCC},
         {MsgField::From, IDC_FROM, kAlwaysShown}},
        "DLG_MSGWINMAIL",
        20230,
        true,
        0,
        IDC_TO,
        {7027, 7026, 7024, 7025, 7029, 7028, 7038, 7039, 7052, 7051, 7053, 7054, 7055, 7021, 7020, 7048, 7034, 7035,
         7036, 7037, 9082, 7033, 7032, 7056, 7057, 7058, 7046, 7047, 7050, 7059, 7040, 7041, 7042, 7043, 7045, 5009},
        {7027, 7026, 7024, 7025, 7029, 7028, 7038, 7039, 7052, 7051, 7053, 7054, 7055, 7021, 7020, 7034, 7035, 7036,
         7037, 9082, 7033, 7032, 7056, 7057, 7058, 7046, 7047, 7050, 7048, 7059, 7040, 7041, 7042, 7043, 7045, 5009},
        {9081, 7027, 7021, 7029, 7038, 7052, 7034, 7046, 7047},
    };
    return layout;
}

// Here To is tied to ROW_TO and can be hidden, while in mail it is always shown; Newsgroups takes
// the first place. The kind index of 1 selects the news half of every pair in kRows.
const Layout& NewsLayout()
{
    static const Layout layout{
        {{MsgField::Newsgroups, IDC_NEWSGROUPS, kAlwaysShown},
         {MsgField::Subject, IDC_SUBJECT, kAlwaysShown},
         {MsgField::To, IDC_TO, ROW_TO},
         {MsgField::Cc, IDC_CC, ROW_CC},
         {MsgField::Bcc, IDC_BCC, ROW_BCC},
         {MsgField::From, IDC_FROM, kAlwaysShown}},
        "DLG_MSGWINARTICLE",
        20224,
        false,
        1,
        IDC_NEWSGROUPS,
        {7023, 7022, 7027, 7026, 7024, 7025, 7029, 7028, 7038, 7039, 7052, 7051, 7053, 7054, 7055, 7021, 7020, 7048,
         7034, 7035, 7036, 7037, 7033, 7032, 7056, 7057, 7058, 7046, 7047, 7050, 7059, 7040, 7041, 7042, 7043, 7045, 5009},
        {7023, 7022, 7027, 7026, 7024, 7025, 7029, 7028, 7038, 7039, 7052, 7051, 7053, 7054, 7055, 7021, 7020, 7034,
         7035, 7036, 7037, 7033, 7032, 7056, 7057, 7058, 7046, 7047, 7050, 7048, 7059, 7040, 7041, 7042, 7043, 7045, 5009},
        {7023, 7021, 7027, 7029, 7038, 7052, 7034, 7046, 7047},
    };
    return layout;
}

const Layout& LayoutFor(bool mail) { return mail ? MailLayout() : NewsLayout(); }

// Followup-To is the one entry that accepts two kinds, newsgroups and addresses, giving a mask of
// 2 | 1 = 3.
const std::array<HeaderFieldInfo, 10> kHeaderFieldInfo = {{
    {MsgField::Newsgroups, false, false, 0, PASTE_NEWSGROUPS, 0},
    {kFollowupToId, false, false, 0, PASTE_NEWSGROUPS | PASTE_ADDRESSES, 0},
    {MsgField::To, true, true, 0, PASTE_ADDRESSES, 0},
    {MsgField::Cc, true, true, 0, PASTE_ADDRESSES, 1},
    {MsgField::Bcc, true, true, 0, PASTE_ADDRESSES, 2},
    {MsgField::From, false, true, 2, PASTE_ADDRESSES, 0},
    {kApparentlyFromId, false, false, 0, PASTE_ADDRESSES, 0},
    {MsgField::ApparentlyTo, false, false, 0, PASTE_ADDRESSES, 0},
    {kReplyToId, false, true, 1, PASTE_ADDRESSES, 0},
    {kSenderId, false, true, 2, PASTE_ADDRESSES, 0},
}};

const HeaderFieldInfo* FindHeaderFieldInfo(int fieldId)
{
    for (const HeaderFieldInfo& info : kHeaderFieldInfo)
        if (info.fieldId == fieldId)
            return &info;
    return nullptr;
}

// A field missing from the table, such as Subject, gets 0xFFFF, which includes all four paste
// kinds.
uint32_t FieldPasteKinds(int fieldId)
{
    const HeaderFieldInfo* info = FindHeaderFieldInfo(fieldId);
    return info ? info->pasteMask : kPasteAllKinds;
}

const std::array<PasteFieldInfo, 14> kPasteFieldInfo = {{
    {"From", "X-Original-From", PASTE_ADDRESSES},
    {"Reply-To", "X-Original-Reply-To", PASTE_ADDRESSES},
    {"Sender", "X-Original-Sender", PASTE_ADDRESSES},
    {"Apparently-From", "X-Original-Apparently-From", PASTE_ADDRESSES},
    {"To", "X-Original-To", PASTE_ADDRESSES},
    {"Cc", "X-Original-Cc", PASTE_ADDRESSES},
    {"X-Original-Bcc", "X-Original-Bcc", PASTE_ADDRESSES},
    {"Subject", "X-Original-Subject", PASTE_TEXT},
    {"Date", "X-Original-Date", PASTE_DATE},
    {"Newsgroups", "X-Original-Newsgroups", PASTE_NEWSGROUPS},
    {"Followup-To", "X-Original-Followup-To", PASTE_NEWSGROUPS},
    {"Organization", "X-Original-Organization", PASTE_TEXT},
    {"Message-ID", "X-Original-Message-ID", PASTE_TEXT},
    {"X-No-Archive", "X-Original-X-No-Archive", PASTE_TEXT},
}};

// Only the X-Original- copies are tested, not the message's own fields. With copies of From and
// Date alone the result is 1 | 4 = 5; with no copies it is 0.
uint32_t ComputePasteMask(const MsgFields& fields)
{
    uint32_t mask = 0;
    for (const PasteFieldInfo& info : kPasteFieldInfo)
        if (fields.HasByName(info.sourceField))
            mask |= info.kinds;
    return mask;
}

// ---- RowState ----------------------------------------------------------------------

RowState::RowState(const Layout& layout, bool mapiEnabled) : m_layout(&layout), m_mapi(mapiEnabled)
{
    // The availability test comes first, so a row this window cannot have stays hidden and its
    // parameter is not read. It relies on m_layout and m_mapi, which the initializer list has
    // already set.
    for (int row = 0; row < ROW_COUNT; ++row)
        m_shown[row] = IsAvailable(row) && GetParamBool(kRows[row].param[layout.kindIndex]);
}

bool RowState::IsAvailable(int row) const
{
    // The range test must precede the table access, since callers may pass kAlwaysShown, which is
    // -1.
    if (row < 0 || row >= ROW_COUNT || !kRows[row].exists[m_layout->kindIndex])
        return false;
    // News windows whose mail the system's mail client carries have no mail rows.
    return m_layout->mail || !m_mapi || kRows[row].availableWithMapiNews;
}

// A word ends at a separator or at the end of the text. In "Cc, Bcc" the comma stores "Cc", the
// blank after it finds an empty word and stores nothing, and the final check stores "Bcc".
std::vector<std::string> SplitDisplayFields(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Words only add rows; none hides a row that its parameter already shows. Nothing is written to
// the parameters, so the effect stays within this window.
void RowState::ApplyDisplayFields(const std::string& text)
{
    for (const std::string& word : SplitDisplayFields(text)) {
        if (word == "*") {
            m_allFields = true;
            continue;
        }
        const int id = MsgField::FindId(word);
        for (int row = 0; row < ROW_COUNT; ++row) {
            const RowInfo& info = kRows[row];
            if (!IsAvailable(row))
                continue;
            // Both placeholder ids are ruled out before comparing, so an unrecognised word cannot
            // match a row that carries no field.
            const bool byField = id != MsgField::Unknown && info.fieldId != kNoField && info.fieldId == id;
            const bool byToken = info.token && strcasecmp(info.token, word.c_str()) == 0;
            if (byField || byToken) {
                m_shown[row] = true;
                m_forMessage[row] = true;
            }
        }
    }
}

bool RowState::IsVisible(int row) const
{
    if (!IsAvailable(row))
        return false;
    // The advisor needs both its own shown flag and an active advisor; the flag survives while the
    // advisor is inactive.
    if (row == ROW_ADVISOR && !m_advisorActive)
        return false;
    // The all-fields switch overrides the flags of rows 0 to 3 without changing them, so turning
    // it off brings back the earlier choice. The buttons and advisor rows ignore it.
    return (m_allFields && IsFieldRow(row)) || m_shown[row];
}

// With all fields on, flipping a field row's flag would have no visible effect, so the toggle is
// refused.
bool RowState::CanToggle(int row) const { return IsAvailable(row) && !(IsFieldRow(row) && m_allFields); }

bool RowState::Toggle(int row)
{
    if (!CanToggle(row))
        return false;
    // The flip starts from the current flag, whatever set it. A row shown only for this message is
    // therefore hidden by the first toggle, and false is stored as its default.
    m_shown[row] = !m_shown[row];
    SetParamBool(kRows[row].param[m_layout->kindIndex], m_shown[row]);
    if (!m_shown[row])
        m_forMessage[row] = false;
    return true;
}

// Does not check the row, so the caller must pass an available one. Unlike Toggle it leaves the
// parameter alone.
void RowState::ShowForMessage(int row)
{
    m_shown[row] = true;
    m_forMessage[row] = true;
}

int RowState::RowOfToggle(int command)
{
    for (int row = 0; row < ROW_COUNT; ++row)
        if (kRows[row].toggleCommand == command)
            return row;
    return -1;
}

int RowState::RowOfGoTo(int command)
{
    for (int row = 0; row < ROW_COUNT; ++row)
        if (kRows[row].goToCommand && kRows[row].goToCommand == command)
            return row;
    return -1;
}

// In a news window with MAPI on, To, Cc and Bcc give null because their rows are unavailable. The
// result points into the layout and must not be freed.
const FieldRow* RowState::FindFieldRow(int fieldId) const
{
    for (const FieldRow& field : m_layout->fields)
        if (field.fieldId == fieldId && (field.row == kAlwaysShown || IsAvailable(field.row)))
            return &field;
    return nullptr;
}

std::vector<std::string> RowState::FixedNames() const
{
    std::vector<std::string> names;
    for (const FieldRow& field : m_layout->fields)
        if (field.row == kAlwaysShown || IsAvailable(field.row))
            names.push_back(MsgField::GetName(field.fieldId));
    return names;
}

std::vector<std::string> RowState::ShownNames() const
{
    std::vector<std::string> names;
    for (const FieldRow& field : m_layout->fields)
        if (field.row == kAlwaysShown || (IsAvailable(field.row) && (m_allFields || m_shown[field.row])))
            names.push_back(MsgField::GetName(field.fieldId));
    return names;
}

// Suppose Bcc is hidden in a mail window. If the other-fields row is visible, focus goes to its
// list and no row changes; otherwise the Bcc row is shown and its own control, 7039, is returned.
int RowState::FocusTarget(int fieldId, bool& rowShown)
{
    rowShown = false;
    int result = 0;
    if (const FieldRow* field = FindFieldRow(fieldId)) {
        result = field->controlId;
        // The kAlwaysShown test must come first, as -1 is no index into m_shown.
        if (field->row != kAlwaysShown && !m_shown[field->row] && !m_allFields) {
            if (IsVisible(ROW_OTHER)) {
                result = IDC_OTHER_FIELDS;
            } else {
                ShowForMessage(field->row);
                rowShown = true;
            }
        }
    }
    // Still 0 means the field has no control in this window, so the other-fields list stands in
    // for it and its row is shown if it was hidden.
    if (result == 0) {
        result = IDC_OTHER_FIELDS;
        if (!m_allFields && !IsVisible(ROW_OTHER) && IsAvailable(ROW_OTHER)) {
            ShowForMessage(ROW_OTHER);
            rowShown = true;
        }
    }
    return result;
}

int MnemonicOf(const std::string& label)
{
    // Comparing i + 1 with the size keeps label[i + 1] in range, ignores a trailing '&' and copes
    // with an empty label, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != '&')
            continue;
        // A doubled '&' is a literal one, and both characters are skipped: "A&&B &Cc" yields 'C',
        // not 'B'.
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        // The cast is needed because toupper is undefined for negative char values other than EOF.
        return std::toupper(static_cast<unsigned char>(label[i + 1]));
    }
    return 0;
}

int WrapLength(int lineLength, int transferEncoding, bool wrapQuotedPrintable)
{
    if ((transferEncoding == 2 || transferEncoding == 3) && !wrapQuotedPrintable)
        return 0;
    return lineLength;
}

// The ids do not rise with the code, for example code 4 gives 10970 and code 3 gives 10973, so
// they are looked up rather than calculated.
std::pair<uint32_t, uint32_t> StatusTextIds(int code)
{
    static const std::pair<uint32_t, uint32_t> table[8] = {
        {10969, 10981}, {10971, 10983}, {10972, 10984}, {10973, 10985},
        {10970, 10982}, {10975, 10987}, {10974, 10986}, {10965, 10976},
    };
    if (code < 0 || code > 7)
        return {0, 0};
    return table[code];
}

std::string FormatTarget(uint32_t folder, int32_t number)
{
    // The longest text is 10 digits, a blank and 11 characters for a negative number, 23 with the
    // terminator, so it is not cut off.
    char text[40];
    std::snprintf(text, sizeof text, "%" PRIu32 " %" PRId32, folder, number);
    return text;
}

void ParseTarget(const std::string& text, uint32_t& folder, int32_t& number)
{
    folder = 0;
    number = -1;
    uint32_t f = 0;
    int32_t n = -1;
    // The count tells how far reading got. "12 5" sets both values, "12" sets the folder and
    // leaves the number at -1, and empty text gives a negative count that changes neither default.
    const int count = std::sscanf(text.c_str(), "%" SCNu32 " %" SCNd32, &f, &n);
    if (count >= 1)
        folder = f;
    if (count == 2)
        number = n;
}

} // namespace msgwin
