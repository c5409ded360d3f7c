// The operations on folder property records: the property groups with their copy
// and compare steps, inheritance, merging several folders for one dialog and
// applying its result, comparing with the inherited record, and the effective
// values.
#include "store/GroupProps.h"

#include "base/Format.h"
#include "settings/Params.h"
#include "store/PropsServices.h"

#include <cstring>
#include <span>

namespace groupops {

// Describes one value in the record image by byte offset and size. Sizes 1, 2 and 4 are compared
// as numbers, larger ones as raw bytes.
struct Member {
    uint16_t offset;
    uint16_t size;
    // When set, only zero against nonzero counts, so 1 and 2 are equal.
    bool boolean = false;
};

// How a group's values are compared beyond member by member.
enum CompareKind { COMPARE_MEMBERS, COMPARE_FILING, COMPARE_ATTACH_DIR, COMPARE_SAVE, COMPARE_SEND, COMPARE_NZB };

// The flag is the offset of the group's 16-bit state, not the state itself. A state of 0 means the
// record has its own values, 1 means they are inherited, and 2 means a merged selection disagrees.
struct Group {
    uint16_t flag;
    std::span<const Member> members;
    CompareKind compare = COMPARE_MEMBERS;
};

constexpr Member kMarkRead[] = {{2, 2}, {4, 2}};
constexpr Member kPurge[] = {{8, 2}, {10, 2}, {14, 2}, {16, 2}, {460, 2}, {462, 2},
                             {464, 2}, {466, 2}, {550, 1}, {551, 1}, {552, 1}};
// The layout is packed: 16-bit members start at odd offsets such as 83, so reach them through the
// accessors or memcpy, not through a cast pointer.
constexpr Member kRetrieve[] = {{83, 2, true}, {85, 2, true}, {87, 2}, {89, 2, true}, {538, 4}, {190, 2}};
constexpr Member kPostUsenet[] = {{468, 2, true}, {501, 1}, {503, 1}};
// GroupEquals hands the first member of a filing group to FilingBlockEqual and compares the rest
// as plain members, so the 10-byte block has to stay first in both lists.
constexpr Member kFiling1[] = {{GP_FILING1, 10}};
constexpr Member kFiling2[] = {{GP_FILING2, 10}, {636, 2}};
constexpr Member kAttachDir[] = {{GP_ATTACH_DIR_MODE, 2}, {GP_ATTACH_DIR, 256}, {GP_ATTACH_SUBDIR, 2, true}};
constexpr Member kFilters[] = {{512, 1}, {514, 2}, {516, 1}, {517, 1}, {518, 2}, {520, 2},
                               {522, 2}, {524, 2, true}, {526, 2}, {534, 2}, {536, 2}};
constexpr Member kLocale[] = {{GP_LOCALE, 4}};
constexpr Member kReceive[] = {{595, 1}, {598, 1}, {599, 1}, {600, 1}, {601, 1}, {602, 1}, {603, 1}, {611, 1}};
constexpr Member kSaveAttach[] = {{458, 2}, {GP_AUTOSAVE_MODE, 2}, {594, 1}, {596, 1}, {597, 1}};
constexpr Member kSendNews[] = {{GP_SEND_FORMAT_NEWS, 14}};
constexpr Member kSendMail[] = {{GP_SEND_FORMAT_MAIL, 14}};
constexpr Member kXpost[] = {{606, 2}, {608, 2, true}, {658, 2}, {660, 4}, {664, 2, true}, {666, 2}, {668, 2}};
constexpr Member kMsgView[] = {{GP_VIEW_MODE, 1}};
constexpr Member kPersonas[] = {{513, 1}, {610, 1}, {634, 2}};
constexpr Member kTraining1[] = {{GP_TRAINING_VALUE, 2}, {618, 2, true}, {620, 2}};
constexpr Member kTraining2[] = {{624, 2, true}, {626, 2, true}, {628, 2, true}};
constexpr Member kMarkRead2[] = {{632, 2, true}};
constexpr Member kHtml1[] = {{640, 2}};
constexpr Member kHtml2[] = {{656, 2}};
constexpr Member kIcon[] = {{GP_ICON, 4}};
constexpr Member kNzb[] = {{682, 2}, {684, 2}};
constexpr Member kDisplay1[] = {{GP_DISPLAY_SWITCH, 2, true}};
constexpr Member kDisplay2[] = {{692, 2, true}};

// The position in this table is the group number used by the constants below, by those in the
// other files and by plain numbers in the getters, such as 0, 2, 3 and 25. An entry inserted in
// the middle shifts all later ones. An entry left out at the end would be zero-filled and use
// offset 0 as its flag.
constexpr Group kGroups[GROUPPROPS_GROUP_COUNT] = {
    {178, kMarkRead},
    {180, kPurge},
    {186, kRetrieve},
    {188, kPostUsenet},
    {58, kFiling1, COMPARE_FILING},
    {56, kFiling2, COMPARE_FILING},
    {194, kAttachDir, COMPARE_ATTACH_DIR},
    {510, kFilters},
    {528, kLocale},
    {590, kReceive},
    {650, kSaveAttach, COMPARE_SAVE},
    {560, kSendNews, COMPARE_SEND},
    {54, kSendMail, COMPARE_SEND},
    {604, kXpost},
    {553, kMsgView},
    {184, kPersonas},
    {GP_TRAINING_FLAG, kTraining1},
    {622, kTraining2},
    {630, kMarkRead2},
    {638, kHtml1},
    {654, kHtml2},
    {646, kIcon},
    {GP_TRAINING_SWITCH_FLAG, {}},
    {680, kNzb, COMPARE_NZB},
    {GP_DISPLAY_FLAG, kDisplay1},
    {690, kDisplay2},
};

constexpr int kXpostGroup = 13;
constexpr int kTrainingGroup1 = 16;
constexpr int kTrainingGroup2 = 17;
constexpr int kTrainingSwitchGroup = 22;
constexpr int kSaveGroup = 10;
constexpr int kIconGroup = 21;

// Only for members of up to 4 bytes; MembersEqual handles larger ones before it gets here.
uint32_t MemberValue(const GroupPropsBase& r, const Member& m)
{
    switch (m.size) {
    case 1: return r.Get8(m.offset);
    case 2: return r.Get16(m.offset);
    default: return r.Get32(m.offset);
    }
}

// An empty list counts as equal, which suits the training switch group and the remainder of the
// first filing group after its block.
bool MembersEqual(const GroupPropsBase& a, const GroupPropsBase& b, std::span<const Member> members)
{
    for (const Member& m : members) {
        if (m.size > 4) {
            if (memcmp(a.Image() + m.offset, b.Image() + m.offset, m.size) != 0)
                return false;
            continue;
        }
        uint32_t x = MemberValue(a, m), y = MemberValue(b, m);
        if (m.boolean ? (x != 0) != (y != 0) : x != y)
            return false;
    }
    return true;
}

// Header-field entries are equal for inheritance when their flags and values are.
bool SameField(const HeaderFieldEntry& a, const HeaderFieldEntry& b) { return a.flags == b.flags && a.value == b.value; }

} // namespace groupops

uint16_t GroupPropsBase::GetGroupFlag(int group) const { return Get16(groupops::kGroups[group].flag); }

void GroupPropsBase::SetGroupFlag(int group, uint16_t flag) { Set16(groupops::kGroups[group].flag, flag); }

// Tells whether own values are in force, not just whether the flag is 0. The training switch group
// has no values and never counts, the group at 13 counts only while PRM_Xpost_Enable is on, and
// the two training groups count only while the switch group's flag is 0.
bool GroupPropsBase::IsGroupOverridden(int group) const
{
    using namespace groupops;
    if (group == groupops::kTrainingSwitchGroup || GetGroupFlag(group) != 0)
        return false;
    if (group == kXpostGroup)
        return GetParamBool(PRM_Xpost_Enable);
    if (group == kTrainingGroup1 || group == kTrainingGroup2)
        return GetGroupFlag(groupops::kTrainingSwitchGroup) == 0;
    return true;
}

// Compares values only. The flags are left to the callers, so an own group and an inherited one
// with the same values are equal here.
bool GroupPropsBase::GroupEquals(int group, const GroupPropsBase& other) const
{
    using namespace groupops;
    const Group& g = kGroups[group];
    switch (g.compare) {
    case COMPARE_FILING:
        // For the first filing group the remainder is empty and so equal; for the second it is the
        // 2-byte member at 636.
        return FilingBlockEqual(Image() + g.members[0].offset, other.Image() + g.members[0].offset) &&
               MembersEqual(*this, other, g.members.subspan(1));
    case COMPARE_SEND:
        return SendFormatEqual(Image() + g.members[0].offset, other.Image() + g.members[0].offset);
    case COMPARE_ATTACH_DIR:
        // The directory is compared as text without regard to case, so "Files" equals "files", and
        // bytes after the end of the text do not make a difference as they would in a comparison
        // of all 256 bytes.
        return Get16(GP_ATTACH_DIR_MODE) == other.Get16(GP_ATTACH_DIR_MODE) &&
               StrICmp(GetText(GP_ATTACH_DIR, 256).c_str(), other.GetText(GP_ATTACH_DIR, 256).c_str()) == 0 &&
               (Get16(GP_ATTACH_SUBDIR) != 0) == (other.Get16(GP_ATTACH_SUBDIR) != 0);
    case COMPARE_SAVE:
        // The type list matters only in mode 2. The members have already been found equal by then,
        // so testing this record's mode covers both records.
        return MembersEqual(*this, other, g.members) &&
               (Get16(GP_AUTOSAVE_MODE) != 2 || PatternSet(saveTypes) == PatternSet(other.saveTypes));
    case COMPARE_NZB:
        // The type list counts only when both members are nonzero. With either one at 0, two
        // records with different lists are still equal.
        return MembersEqual(*this, other, g.members) &&
               (Get16(682) == 0 || Get16(684) == 0 || PatternSet(nzbTypes) == PatternSet(other.nzbTypes));
    case COMPARE_MEMBERS: break;
    }
    return MembersEqual(*this, other, g.members);
}

// Copies the values but not the flag; callers that want the state changed set it themselves. Text
// kept outside the image has to be copied along, or the group would arrive with a mode but the old
// type list.
void GroupPropsBase::CopyGroup(int group, const GroupPropsBase& source)
{
    for (const groupops::Member& m : groupops::kGroups[group].members)
        memcpy(m_image + m.offset, source.m_image + m.offset, m.size);
    if (group == groupops::kSaveGroup)
        saveTypes = source.saveTypes;
    else if (groupops::kGroups[group].compare == groupops::COMPARE_NZB)
        nzbTypes = source.nzbTypes;
}

// Fills the record that values with flag 1 are taken from. Scheme 0, or a missing scheme service,
// gives the program defaults, so callers get a filled record without checking for the service.
void GroupPropsBase::GetInherited(GroupPropsBase& out) const
{
    uint32_t scheme = Get32(GP_SCHEME);
    SchemeServices* schemes = GetSchemeServices();
    if (scheme == 0 || !schemes)
        out.AssignDefaults();
    else
        schemes->GetSchemeFolderProps(out, baseScheme, scheme);
}

// Refreshes the stored values whose flag is 1 and leaves those with 0 or 2 as they are. The flags
// do not change, so the step can be repeated when the source has changed.
void GroupPropsBase::ApplyInherited(const GroupPropsBase& source)
{
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        if (GetGroupFlag(g) == 1)
            CopyGroup(g, source);
    newsPlan.FillInherited(source.newsPlan);
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
        if (Get16(GP_IDENTITY_FLAGS + 2 * i) == 1)
            Set32(GP_IDENTITY_REFS + 4 * i, source.Get32(GP_IDENTITY_REFS + 4 * i));
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        if (Get16(GP_INTRO_FLAGS + 2 * i) == 1)
            introStrings[i] = source.introStrings[i];
    // Entries inherited before are taken again from the source as it is now.
    DropInheritedHeaderFields();
    // Forgets the earlier overlap with the source. A field that was OWN_AND_INHERITED goes back to
    // that state only if the present source still has it.
    for (HeaderFieldEntry& entry : headerFields)
        entry.state = HeaderFieldEntry::OWN;
    for (const HeaderFieldEntry& entry : source.headerFields) {
        HeaderFieldEntry copy = entry;
        // The source's own state is replaced, since a field that is its own there is an inherited
        // one here.
        copy.state = HeaderFieldEntry::INHERITED;
        // A refused copy means that a field of that name is here already. It keeps its own value
        // and is only marked as existing in both places; the lookup relies on the name being
        // found.
        if (!AddHeaderField(copy))
            FindHeaderField(entry.name)->state = HeaderFieldEntry::OWN_AND_INHERITED;
    }
}

void GroupPropsBase::ResolveInherited()
{
    GroupPropsBase source;
    GetInherited(source);
    ApplyInherited(source);
}

// A record with a fixed scheme resolves through it. For SCHEME_NOT_FIXED the scheme service is
// asked by folder number instead, with the defaults as the fallback.
void GroupPropsBase::ResolveForFolder(uint32_t folder)
{
    DropInheritedHeaderFields();
    if (Get32(GP_SCHEME) != SCHEME_NOT_FIXED) {
        ResolveInherited();
        return;
    }
    GroupPropsBase source;
    if (SchemeServices* schemes = GetSchemeServices())
        schemes->GetFolderSchemeProps(source, folder);
    else
        source.AssignDefaults();
    ApplyInherited(source);
}

// Folds one more folder into the record shown for a selection. Flag 2 is final, so the folders can
// be merged one after another: own against inherited gives 2, own 5 against own 9 gives 2, and a
// third folder cannot turn that back.
void GroupPropsBase::MergeSelection(const GroupPropsBase& other)
{
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        if (GetGroupFlag(g) != 2 && (GetGroupFlag(g) != other.GetGroupFlag(g) || !GroupEquals(g, other)))
            SetGroupFlag(g, 2);
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i) {
        size_t flag = GP_IDENTITY_FLAGS + 2 * i, ref = GP_IDENTITY_REFS + 4 * i;
        if (Get16(flag) != 2 && (Get16(flag) != other.Get16(flag) || Get32(ref) != other.Get32(ref)))
            Set16(flag, 2);
    }
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i) {
        size_t flag = GP_INTRO_FLAGS + 2 * i;
        if (Get16(flag) != 2 && (Get16(flag) != other.Get16(flag) || introStrings[i] != other.introStrings[i]))
            Set16(flag, 2);
    }
    // Only fields that are identical in both records stay. A dropped field is not deleted from the
    // folders, because ApplyEdits goes through the edited list and leaves fields missing from it
    // alone.
    std::erase_if(headerFields, [&](const HeaderFieldEntry& e) {
        const HeaderFieldEntry* theirs = other.FindHeaderField(e.name);
        return !theirs || !(*theirs == e);
    });
    newsPlan.MergeSelection(other.newsPlan);
    if (Get16(GP_FILTERS_FLAG) != 2 && Get16(GP_FILTERS_FLAG) != other.Get16(GP_FILTERS_FLAG))
        Set16(GP_FILTERS_FLAG, 2);
    // Differing schemes become SCHEME_NOT_FIXED, which ApplyEdits takes as no change.
    if (Get32(GP_SCHEME) != other.Get32(GP_SCHEME))
        Set32(GP_SCHEME, SCHEME_NOT_FIXED);
}

// Writes the dialog's result into one folder, as the counterpart of MergeSelection: whatever still
// has flag 2 keeps this folder's own setting.
void GroupPropsBase::ApplyEdits(const GroupPropsBase& edited)
{
    GroupPropsBase inherited;
    GetInherited(inherited);
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g) {
        uint16_t flag = edited.GetGroupFlag(g);
        if (flag == 2)
            continue;
        // Flag 0 takes the edited values. Flag 1 takes what this folder inherits rather than what
        // the edited record holds, as folders of one selection may inherit from different schemes.
        CopyGroup(g, flag == 0 ? edited : inherited);
        SetGroupFlag(g, flag);
    }
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i) {
        size_t flag = GP_IDENTITY_FLAGS + 2 * i, ref = GP_IDENTITY_REFS + 4 * i;
        uint16_t f = edited.Get16(flag);
        if (f == 2)
            continue;
        Set32(ref, (f == 0 ? edited : inherited).Get32(ref));
        Set16(flag, f);
    }
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i) {
        size_t flag = GP_INTRO_FLAGS + 2 * i;
        uint16_t f = edited.Get16(flag);
        if (f == 2)
            continue;
        introStrings[i] = (f == 0 ? edited : inherited).introStrings[i];
        Set16(flag, f);
    }
    // An edited field is added when this record lacks it and the edit owns it. One marked
    // INHERITED or REMOVED deletes the field here, and any other state overwrites it.
    for (const HeaderFieldEntry& entry : edited.headerFields) {
        HeaderFieldEntry* mine = FindHeaderField(entry.name);
        if (!mine) {
            if (entry.state == HeaderFieldEntry::OWN || entry.state == HeaderFieldEntry::OWN_AND_INHERITED)
                AddHeaderField(entry);
        } else if (entry.state == HeaderFieldEntry::INHERITED || entry.state == HeaderFieldEntry::REMOVED) {
            // The found pointer is turned into an index for erase, which needs FindHeaderField to
            // point into this vector. The pointer must not be used afterwards.
            headerFields.erase(headerFields.begin() + (mine - headerFields.data()));
        } else {
            *mine = entry;
        }
    }
    newsPlan.ApplyEdited(edited.newsPlan, inherited.newsPlan);
    if (edited.Get16(GP_FILTERS_FLAG) != 2)
        Set16(GP_FILTERS_FLAG, edited.Get16(GP_FILTERS_FLAG));
    if (edited.Get32(GP_SCHEME) != SCHEME_NOT_FIXED)
        Set32(GP_SCHEME, edited.Get32(GP_SCHEME));
}

// Builds a record in which own settings and the inherited record's own groups are both marked as
// own. The output must be a different object, since it is reset before this record is read.
void GroupPropsBase::Flatten(GroupPropsBase& out) const
{
    GroupPropsBase inherited;
    GetInherited(inherited);
    out = GroupPropsBase(true);
    // The order decides who wins: the inherited layer is written first and this record over it.
    // With icon 5 set there and icon 9 set here, the result is 9. A group that neither layer owns
    // keeps its state from the fresh record.
    for (const GroupPropsBase* layer : {static_cast<const GroupPropsBase*>(&inherited), this}) {
        for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g) {
            if (layer->GetGroupFlag(g) == 0) {
                out.CopyGroup(g, *layer);
                out.SetGroupFlag(g, 0);
            }
        }
    }
    // Unlike the groups, identities, introductions and header fields are taken from this record
    // alone.
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i) {
        if (Get16(GP_IDENTITY_FLAGS + 2 * i) == 0) {
            out.Set16(GP_IDENTITY_FLAGS + 2 * i, 0);
            out.Set32(GP_IDENTITY_REFS + 4 * i, Get32(GP_IDENTITY_REFS + 4 * i));
        }
    }
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i) {
        if (Get16(GP_INTRO_FLAGS + 2 * i) == 0) {
            out.Set16(GP_INTRO_FLAGS + 2 * i, 0);
            out.introStrings[i] = introStrings[i];
        }
    }
    out.newsPlan.TakeOwn(newsPlan);
    for (const HeaderFieldEntry& entry : headerFields)
        if (entry.state == HeaderFieldEntry::OWN || entry.state == HeaderFieldEntry::OWN_AND_INHERITED)
            out.AddHeaderField(entry);
}

// The results are only ever set to true, never cleared, so the caller must start them at false.
// Both can end up true, and both stay unset by these loops when nothing is overridden.
void GroupPropsBase::CompareWithInherited(bool& someDiffer, bool& someEqual) const
{
    GroupPropsBase inherited;
    GetInherited(inherited);
    // The conditional picks which of the two references to set, so each comparison marks exactly
    // one of them.
    auto note = [&](bool equal) { (equal ? someEqual : someDiffer) = true; };
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        if (IsGroupOverridden(g))
            note(GroupEquals(g, inherited));
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
        if (Get16(GP_IDENTITY_FLAGS + 2 * i) == 0)
            note(Get32(GP_IDENTITY_REFS + 4 * i) == inherited.Get32(GP_IDENTITY_REFS + 4 * i));
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        if (Get16(GP_INTRO_FLAGS + 2 * i) == 0)
            note(introStrings[i] == inherited.introStrings[i]);
    for (const HeaderFieldEntry& entry : headerFields) {
        if (entry.state == HeaderFieldEntry::INHERITED)
            continue;
        const HeaderFieldEntry* theirs = inherited.FindHeaderField(entry.name);
        // A field the inherited record lacks counts as a difference. SameField leaves out the
        // state, which would differ between the two records even for equal fields.
        note(theirs && groupops::SameField(entry, *theirs));
    }
    newsPlan.Compare(inherited.newsPlan, someDiffer, someEqual);
}

// Switches the flags only; the old values stay in place until ApplyInherited overwrites them.
// Header fields have no such flag, so inheriting them means emptying the list. The scheme is kept.
void GroupPropsBase::InheritAll()
{
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        SetGroupFlag(g, 1);
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
        Set16(GP_IDENTITY_FLAGS + 2 * i, 1);
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        Set16(GP_INTRO_FLAGS + 2 * i, 1);
    headerFields.clear();
    newsPlan.ResetToInherited();
}

// Turns own values that match the inherited ones back into inherited ones, which leaves the
// effective values as they are but lets them follow later changes in the scheme.
void GroupPropsBase::DropRedundantOverrides()
{
    GroupPropsBase inherited;
    GetInherited(inherited);
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        if (IsGroupOverridden(g) && GroupEquals(g, inherited))
            SetGroupFlag(g, 1);
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
        if (Get16(GP_IDENTITY_FLAGS + 2 * i) == 0 &&
            Get32(GP_IDENTITY_REFS + 4 * i) == inherited.Get32(GP_IDENTITY_REFS + 4 * i))
            Set16(GP_IDENTITY_FLAGS + 2 * i, 1);
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        if (Get16(GP_INTRO_FLAGS + 2 * i) == 0 && introStrings[i] == inherited.introStrings[i])
            Set16(GP_INTRO_FLAGS + 2 * i, 1);
    std::erase_if(headerFields, [&](const HeaderFieldEntry& e) {
        const HeaderFieldEntry* theirs = inherited.FindHeaderField(e.name);
        return theirs && groupops::SameField(e, *theirs);
    });
    newsPlan.MakeInheritedIfSame(inherited.newsPlan);
}

// Looks at the raw flags, unlike IsGroupOverridden. The training switch counts here, and so does a
// group that is out of force. Any header field in the list counts, whatever its state.
bool GroupPropsBase::HasOverrides() const
{
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        if (GetGroupFlag(g) == 0)
            return true;
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
        if (Get16(GP_IDENTITY_FLAGS + 2 * i) == 0)
            return true;
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        if (Get16(GP_INTRO_FLAGS + 2 * i) == 0)
            return true;
    return newsPlan.HasOwnPlan() || !headerFields.empty();
}

// Takes the flag's value, not the group number. The result refers either to this record or to
// scratch, so scratch has to live as long as the result is used. Any flag other than 0, including
// 2, leads to the inherited record, which is fetched anew on each call.
const GroupPropsBase& GroupPropsBase::EffectiveGroup(uint16_t flag, GroupPropsBase& scratch) const
{
    if (flag == 0)
        return *this;
    GetInherited(scratch);
    return scratch;
}

uint16_t GroupPropsBase::GetMarkReadMode() const
{
    GroupPropsBase scratch;
    return EffectiveGroup(GetGroupFlag(0), scratch).Get16(2);
}

uint16_t GroupPropsBase::GetMarkReadSetting() const
{
    GroupPropsBase scratch;
    return EffectiveGroup(GetGroupFlag(0), scratch).Get16(4);
}

// The record is looked up once for all three values, so they come from the same source and the
// inherited record is built only once.
void GroupPropsBase::GetRetrieveSettings(bool& switchA, bool& switchB, uint16_t& count) const
{
    GroupPropsBase scratch;
    const GroupPropsBase& r = EffectiveGroup(GetGroupFlag(2), scratch);
    switchA = r.Get16(83) != 0;
    switchB = r.Get16(85) != 0;
    count = r.Get16(87);
}

void GroupPropsBase::GetRetrieveLimit(bool& enabled, uint32_t& limit) const
{
    GroupPropsBase scratch;
    const GroupPropsBase& r = EffectiveGroup(GetGroupFlag(2), scratch);
    enabled = r.Get16(89) != 0;
    limit = r.Get32(538);
}

bool GroupPropsBase::GetPostingSwitch() const
{
    GroupPropsBase scratch;
    return EffectiveGroup(GetGroupFlag(3), scratch).Get16(468) != 0;
}

bool GroupPropsBase::GetDisplaySwitch() const
{
    GroupPropsBase scratch;
    return EffectiveGroup(GetGroupFlag(25), scratch).Get16(692) != 0;
}

uint32_t GroupPropsBase::GetIconNumber() const
{
    GroupPropsBase scratch;
    return EffectiveGroup(GetGroupFlag(groupops::kIconGroup), scratch).Get32(GP_ICON);
}

// True when the filters flag is 0 either here or in the inherited record; the second is consulted
// only if the first is not 0.
bool GroupPropsBase::FiltersOwn() const
{
    if (Get16(GP_FILTERS_FLAG) == 0)
        return true;
    GroupPropsBase inherited;
    GetInherited(inherited);
    return inherited.Get16(GP_FILTERS_FLAG) == 0;
}

// Searches this record's list only, so inherited fields are found after ResolveInherited or
// ResolveForFolder has added them. An unknown id, a missing field and an empty value all give an
// empty string.
std::string GroupPropsBase::GetHeaderFieldValue(int fieldId) const
{
    std::string name = HeaderFieldName(fieldId);
    const HeaderFieldEntry* entry = name.empty() ? nullptr : FindHeaderField(name);
    return entry ? entry->value : std::string();
}
