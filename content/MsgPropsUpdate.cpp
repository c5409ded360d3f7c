// A message being composed follows its folder and persona: when either changes, the
// settings and header fields they give the message are derived again. Values the
// user changed by hand are listed in a question first; "No" keeps them, "Cancel"
// keeps everything as it was.
#include "content/MsgProps.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "content/FontMgr.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "store/OutgoingFormat.h"
#include "store/PropsServices.h"

#include <algorithm>
#include <utility>

namespace msgpropsupdate {

// The conflict entries of the question.
constexpr uint32_t kPersonaChanged = 12481;
constexpr uint32_t kSignatureChanged = 12473;
constexpr uint32_t kFilingChanged = 12482;
constexpr uint32_t kServerChanged = 12483;
constexpr uint32_t kLocaleChanged = 12484;
constexpr uint32_t kFormatChanged = 12485;
// This text follows a header field's name on the same line of the question; the other entries
// stand alone.
constexpr uint32_t kFieldTyped = 12474;

constexpr const char* kNoArchive = "X-No-Archive";
constexpr const char* kOriginalNoArchive = "X-Original-X-No-Archive";
// Record values: articles carry "X-No-Archive: yes"; follow-ups keep the original's.
constexpr size_t kWantNoArchive = 501;
// Consulted for follow-ups only, and only when the flag at kWantNoArchive is off.
constexpr size_t kKeepNoArchive = 503;

UpdateQueryFn g_window = nullptr;
bool g_mapiMail = false;

bool IsUsenetKind(int32_t kind) { return !IsEmailKind(kind); }

// The record's extra header fields that go into a message of the kind.
bool FieldAppliesTo(const HeaderFieldEntry& entry, int32_t kind)
{
    // Bit kind + 2 of flags selects the kind: kind 0 tests bit 2 (mask 4), kind 4 tests bit 6
    // (mask 64). The range check comes before the shift, so a negative kind never reaches it and
    // the highest bit tested is 31.
    return entry.state != HeaderFieldEntry::REMOVED && kind >= 0 && kind < 30 && (entry.flags >> (kind + 2) & 1) != 0;
}

uint32_t PersonaOfRecord(const GroupPropsBase& props, int32_t kind)
{
    // The persona ids lie side by side, four bytes each: mail uses offset 0, articles and
    // follow-ups 4, mail to an article 8.
    return props.Get32(GP_IDENTITY_REFS + 4 * PersonaSlotOfKind(kind));
}

size_t SendFormatOffset(int32_t kind) { return IsEmailKind(kind) ? GP_SEND_FORMAT_MAIL : GP_SEND_FORMAT_NEWS; }

// The composition's format in the shape of the record's send-format block, so that
// both compare as the record's own blocks compare.
bool SameSendFormat(const OutgoingFormat& format, const GroupPropsBase& props, int32_t kind)
{
    // The block is serialized to the 14-byte form the record stores, so SendFormatEqual gets two
    // images of the same layout. A setting added to the format has to be copied here too, or a
    // difference in it goes unnoticed.
    SendFormat block;
    block.encoding = format.binaryEncoding;
    block.second = format.fileNameInSubject;
    block.third = format.attachmentDisposition;
    block.noSplit = format.split;
    block.text = format.separateText;
    block.switch9 = format.digestMessages;
    block.splitSize = format.splitSize;
    uint8_t mine[14] = {};
    block.To(mine);
    return SendFormatEqual(mine, props.Image() + SendFormatOffset(kind));
}

uint32_t LocaleIdOf(const GroupPropsBase& props)
{
    // When the record yields no locale object, the id stored in it is used as it stands.
    const MsgLocale* locale = props.GetLocale();
    return locale ? locale->uid : props.Get32(GP_LOCALE);
}

void AddEntry(std::string& text, uint32_t id)
{
    text += Resources::GetString(id);
    text += '\n';
}

bool ContainsNoCase(const std::set<std::string>& names, const std::string& name)
{
    // Header field names match without regard to case, which the set's own lookup would not do,
    // hence the linear search.
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return StrICmp(n.c_str(), name.c_str()) == 0; });
}

} // namespace msgpropsupdate

bool IsMapiMailEnabled() { return msgpropsupdate::g_mapiMail; }

void SetMapiMailEnabled(bool enabled) { msgpropsupdate::g_mapiMail = enabled; }

UpdateQueryFn SetUpdateQueryWindow(UpdateQueryFn show)
{
    // Handing back the previous window lets a caller put it back later.
    UpdateQueryFn previous = msgpropsupdate::g_window;
    msgpropsupdate::g_window = show;
    return previous;
}

MessageProps::UpdateAnswer MessageProps::AskUpdate(UpdateQuery query, const std::string& text)
{
    // This test precedes the parameter, so a configured No has no effect when nothing is listed.
    if (text.empty())
        return UPDATE_YES;
    switch (GetParamInt(PRM_Message_UpdateFieldsAction)) {
    case 1:
        return UPDATE_NO;
    case 2:
        return UPDATE_YES;
    default:
        break;
    }
    // Without the window nothing may change behind the user's back.
    return msgpropsupdate::g_window ? msgpropsupdate::g_window(query, text) : UPDATE_CANCEL;
}

MessageProps::Conflicts MessageProps::CollectConflicts(bool ask, uint32_t newPersona, const GroupPropsBase& newProps,
                                                      uint32_t localeId, const OutgoingFormat* format,
                                                      bool localeChanged) const
{
    using namespace msgpropsupdate;
    // A null format means a persona change. Every use of format below is guarded by this flag,
    // which must stay first in those conditions.
    const bool folderMode = format != nullptr;
    const MsgPropsLine& l = m_line;
    Conflicts c;
    // A value counts as changed by hand when it differs from the one first derived: persona 7 with
    // original 5 is listed, 5 with 5 is not.
    c.persona = folderMode && ask && l.personaId != l.origPersonaId;
    c.signature = l.signatureId != l.origSignatureId;
    c.filing = ask && (l.filingMode != l.origFilingMode || l.filingFolder != l.origFilingFolder);
    // With the system's mail program in use the server is never listed, so FinishUpdate replaces
    // it even after No.
    c.server = !IsMapiMailEnabled() && l.mailServer != l.origMailServer;
    c.locale = folderMode && (localeId != l.locale || localeChanged || format->explicitEncoding);
    // The comparison is with the new folder's record, so a format that already matches it gives no
    // entry.
    c.format = folderMode && !SameSendFormat(*format, newProps, l.kind);
    const std::pair<bool, uint32_t> entries[] = {
        {c.persona, kPersonaChanged}, {c.signature, kSignatureChanged}, {c.filing, kFilingChanged},
        {c.server, kServerChanged},   {c.locale, kLocaleChanged},       {c.format, kFormatChanged},
    };
    for (const auto& [listed, id] : entries)
        if (listed)
            AddEntry(c.text, id);

    std::set<std::string> changedDefaults, typed;
    m_fields->SplitNames(changedDefaults, typed);
    if (folderMode) {
        for (const HeaderFieldEntry& entry : newProps.headerFields)
            if (FieldAppliesTo(entry, l.kind))
                c.written.insert(entry.name);
        if (IsUsenetKind(l.kind))
            c.written.insert(kNoArchive);
    }
    if (PersonaServices* personas = GetPersonaServices())
        personas->CollectPersonaFieldNames(newPersona, l.kind, c.written);
    // Only names that are both about to be written and typed by the user are listed; a typed field
    // the change does not touch is not mentioned.
    for (const std::string& name : c.written)
        if (ContainsNoCase(typed, name)) {
            c.text += name;
            AddEntry(c.text, kFieldTyped);
        }
    return c;
}

bool MessageProps::OnFolderChanged(FolderId folder, uint32_t& localeId, OutgoingFormat& format, bool& localeChanged,
                                   bool ask)
{
    using namespace msgpropsupdate;
    // The new record is held apart from m_props until the question is answered, because Cancel
    // must leave this object and the caller's variables as they were.
    GroupPropsBase newProps = GetFolderOrDefaultProps(folder);
    const uint32_t newPersona = PersonaOfRecord(newProps, m_line.kind);
    const Conflicts listed = CollectConflicts(ask, newPersona, newProps, localeId, &format, localeChanged);
    const UpdateAnswer answer = AskUpdate(QUERY_FOLDER, listed.text);
    if (answer == UPDATE_CANCEL)
        return false;
    const bool keep = answer == UPDATE_NO;
    // Unlisted values are always replaced, listed ones only on Yes. With persona 7, original 5 and
    // 9 from the new folder, No leaves 7 and 5, while Yes sets both to 9.
    auto replace = [keep](bool wasListed) { return !wasListed || !keep; };

    m_line.folder = folder;
    // This must come before the steps below: the filing, locale and format are all read from
    // m_props.
    m_props = newProps;
    if (replace(listed.persona)) {
        m_line.personaId = newPersona;
        m_line.origPersonaId = newPersona;
    }
    if (replace(listed.filing))
        ApplyFilingFromProps();
    if (replace(listed.locale)) {
        const uint32_t newLocale = LocaleIdOf(m_props);
        localeId = newLocale;
        m_line.locale = newLocale;
        localeChanged = false;
        // Cleared before the format is passed to GetTransferEncoding, so the encoding is derived
        // without the user's earlier pick.
        format.explicitEncoding = 0;
        format.textEncoding = m_props.GetTransferEncoding(IsEmailKind(m_line.kind), newLocale, format);
    }
    if (replace(listed.format))
        format.SetFolderDefaults(SendFormat::From(m_props.Image() + SendFormatOffset(m_line.kind)));
    // Runs after the persona is settled, since the signature and server are looked up from
    // m_line.personaId. If No kept the persona, they come from the kept one.
    FinishUpdate(keep, listed);
    return true;
}

bool MessageProps::OnPersonaChanged(uint32_t persona, bool ask)
{
    // The locale id 0 and the false flag are placeholders: without a format neither is looked at.
    const Conflicts listed = CollectConflicts(ask, persona, m_props, 0, nullptr, false);
    const UpdateAnswer answer = AskUpdate(QUERY_PERSONA, listed.text);
    if (answer == UPDATE_CANCEL)
        return false;
    // The persona is what the user just chose: it is always taken.
    m_line.personaId = persona;
    // origPersonaId is left alone, so a persona picked here that differs from it is listed at a
    // later folder change made with ask.
    FinishUpdate(answer == UPDATE_NO, listed);
    return true;
}

void MessageProps::FinishUpdate(bool keep, const Conflicts& listed)
{
    m_fields->Compact(keep, listed.written);
    // Both stay 0 when no persona services are registered, and are then stored as 0 below.
    uint32_t signature = 0, server = 0;
    if (PersonaServices* personas = GetPersonaServices())
        personas->GetSignatureAndServer(m_line.personaId, IsReplyKind(m_line.kind), signature, server);
    // Value and original are set together, so the next change sees no hand edit. A signature kept
    // by No leaves its original untouched and is listed again next time.
    if (!listed.signature || !keep) {
        m_line.signatureId = signature;
        m_line.origSignatureId = signature;
    }
    if (!listed.server || !keep) {
        m_line.mailServer = server;
        m_line.origMailServer = server;
    }
    ApplyToMessage(keep);
}

bool MessageProps::OnFilingFolderChanged(FolderId folder, bool ask)
{
    std::string text;
    // With ask off the text stays empty and AskUpdate answers Yes without a window.
    if (ask && (m_line.filingMode != m_line.origFilingMode || m_line.filingFolder != m_line.origFilingFolder))
        msgpropsupdate::AddEntry(text, msgpropsupdate::kFilingChanged);
    // No and Cancel have the same result here: the filing folder stays.
    if (AskUpdate(QUERY_FILING, text) != UPDATE_YES)
        return false;
    // Neither the mode nor the original folder is updated, so a different folder counts as a
    // change by hand from now on.
    m_line.filingFolder = folder;
    return true;
}

void MessageProps::ApplyToMessage(bool keep)
{
    using namespace msgpropsupdate;
    // The way keep reaches the fields: it selects the mode handed to SetByName for the record's
    // fields and "X-No-Archive".
    const int mode = keep ? 5 : 1;
    const int32_t kind = m_line.kind;
    for (const HeaderFieldEntry& entry : m_props.headerFields)
        if (FieldAppliesTo(entry, kind))
            m_fields->SetByName(entry.name, entry.value, mode);
    if (PersonaServices* personas = GetPersonaServices())
        personas->ApplyPersonaFields(m_line.personaId, kind, keep, *m_fields);
    // Only a new article takes its group from the record's plan; a follow-up's Newsgroups field is
    // not set here.
    if (kind == MSGKIND_ARTICLE && m_props.HasNamedNewsPlan())
        if (const NewsPlan* plan = m_props.newsPlan.FindPlan())
            m_fields->Set(MsgField::Newsgroups, plan->groupName, 1);
    if (IsUsenetKind(kind)) {
        std::string original;
        // The first flag wins: a follow-up with both flags on gets "yes", not the original's
        // value. If the original's value is not found, nothing is written.
        if (m_props.Get8(kWantNoArchive))
            m_fields->SetByName(kNoArchive, "yes", mode);
        else if (kind == MSGKIND_FOLLOWUP && m_props.Get8(kKeepNoArchive) &&
                 m_fields->LookupByName(kOriginalNoArchive, original))
            m_fields->SetByName(kNoArchive, original, mode);
    }
    // Has to stay last, because it records the field states that the writes above leave behind.
    WriteLine();
}

void MessageProps::ApplyFilingFromProps()
{
    // The mode and folder are filled through references; copying them to the originals below makes
    // this filing the new baseline for spotting hand changes.
    FilingFromRecord(m_props, m_line.kind, m_line.homeFolder, m_line.filingMode, m_line.filingFolder);
    m_line.origFilingMode = m_line.filingMode;
    m_line.origFilingFolder = m_line.filingFolder;
}

void MessageProps::WriteLine()
{
    m_fields->SetByName("X-Pelbo-Defaults", m_fields->FormatStates(), 4);
    m_line.Format(*m_fields);
}

void MessageProps::Revalidate()
{
    // Dropping comes first: a vanished folder must be out of the line before its record is loaded.
    m_line.DropVanished();
    m_props = GetFolderOrDefaultProps(m_line.folder);
}

uint32_t PrepareMessage(MsgFields& fields, int32_t kind, FolderId folder, FolderId homeFolder, uint32_t persona,
                        uint32_t localeId)
{
    // The object is temporary but works on the caller's fields, so what it writes outlives it. The
    // constructor derives the line's values, and ApplyToMessage then puts them and the header
    // fields into the message.
    MessageProps props(kind, 0, folder, homeFolder, persona, localeId, fields);
    props.ApplyToMessage(false);
    return props.Locale();
}

uint32_t PrepareUsenetMessage(FolderId folder, MsgFields& fields)
{
    // The folder is also the home folder, which the filing is derived from.
    return PrepareMessage(fields, MSGKIND_ARTICLE, folder, folder, 0, 0);
}

uint32_t PrepareMailMessage(FolderId folder, MsgFields& fields)
{
    return PrepareMessage(fields, MSGKIND_MAIL, folder, folder, 0, 0);
}
