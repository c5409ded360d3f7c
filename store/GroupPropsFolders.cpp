// The parts of the folder property records that reach the folder manager: message
// views kept per icon, copies that keep the view, records named after a folder and
// the clean-up question at exit.
#include "store/GroupProps.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"

namespace groupfolders {

// Zero-based positions in the kGroups table: 14 is the entry holding GP_VIEW_MODE, 22 the entry
// without members. Reordering that table means changing these numbers too.
constexpr int kViewGroup = 14;
constexpr int kTrainingSwitchGroup = 22;
constexpr uint8_t kOwnView = 1;

constexpr uint32_t kMsgUnnamedFolder = 11889;
constexpr uint32_t kMsgExitIntro = 11219;
constexpr uint32_t kMsgExitPurge = 11220;
constexpr uint32_t kMsgExitEmpty = 11221;
constexpr uint32_t kMsgExitEmptyKeeping = 11222;
constexpr uint32_t kMsgExitCompress = 11223;

// The mode comes from this record when its group flag is 0, otherwise from the inherited one.
bool OwnView(const GroupPropsBase& props)
{
    GroupPropsBase scratch;
    return props.EffectiveGroup(props.GetGroupFlag(kViewGroup), scratch).Get8(GP_VIEW_MODE) == kOwnView;
}

// What emptying a special folder at exit would do: its name and the days of
// messages kept, or nothing when it is not set, holds no message or is not emptied.
struct EmptyAtExit {
    bool wanted = false;
    std::string name;
    int32_t days = 0;
};

// Name and days are filled in only on the way to wanted; each early return leaves the defaults.
EmptyAtExit FolderToEmpty(int role, ParamId empty, ParamId keep, ParamId days)
{
    EmptyAtExit result;
    FolderMgrX* folders = GetFolderMgr();
    FolderId id = folders->GetSpecialFolder(role);
    if (!GetParamBool(empty) || !id)
        return result;
    {
        // The record pointer is used only under the lock, so the name is copied out before the
        // lock is released.
        CritSectLock lock(folders->GetLock());
        const FolderRec* rec = folders->FindRec(id);
        if (!rec || rec->counters[0] == 0)
            return result;
        result.name = rec->name;
    }
    result.wanted = true;
    // Zero days selects the message without a day count: keeping switched on with 7 gives 7,
    // keeping switched off gives 0 whatever number is set.
    result.days = GetParamBool(keep) ? GetParamInt(days) : 0;
    return result;
}

} // namespace groupfolders

uint32_t GroupPropsBase::GetMessageView() const
{
    if (groupfolders::OwnView(*this))
        return Get32(GP_VIEW_ID);
    return GetFolderMgr()->GetIconView(GetIconNumber());
}

// Returns true only when this record itself changed. Without an own view the id is stored for the
// icon, which affects other folders showing the same icon, and the result is false.
bool GroupPropsBase::SetMessageView(uint32_t viewId)
{
    if (groupfolders::OwnView(*this)) {
        bool changed = Get32(GP_VIEW_ID) != viewId;
        Set32(GP_VIEW_ID, viewId);
        return changed;
    }
    GetFolderMgr()->SetIconView(GetIconNumber(), viewId);
    return false;
}

void GroupPropsBase::CopyFrom(const GroupPropsBase& source, bool keepTrainingSwitch, bool dropScheme)
{
    // Must be read before the assignment, because the answer depends on this record's own mode and
    // icon, which the copy overwrites.
    uint32_t view = GetMessageView();
    *this = source;
    // Only the pointer is cleared; the scheme number in GP_SCHEME stays as copied from the source.
    if (dropScheme)
        baseScheme = nullptr;
    Set32(GP_VIEW_ID, view);
    if (!keepTrainingSwitch)
        SetGroupFlag(groupfolders::kTrainingSwitchGroup, 1);
    DropInheritedHeaderFields();
}

GroupPropsBase BuildFolderProps(uint32_t folder)
{
    GroupPropsBase props(true);
    std::string name = GetFolderMgr()->GetFolderName(folder);
    // A folder without a name gets a text built from its number, so the record's name is still
    // usable for display.
    props.folderName = name.empty() ? FormatMsg(groupfolders::kMsgUnnamedFolder, folder) : name;
    return props;
}

// Returns ID_RESULT_NO when there is nothing to do, ID_RESULT_YES when the user wants no question,
// and otherwise the answer from the box, which can also be cancel.
int AskExitCleanup()
{
    using namespace groupfolders;
    const bool purge = GetParamBool(PRM_Purging_PurgeOnExit);
    const bool compress = GetParamBool(PRM_Purging_CompressOnExit);
    const EmptyAtExit trash = FolderToEmpty(SFR_Trash, PRM_Trash_EmptyOnExit, PRM_Trash_KeepMsgs, PRM_Trash_DaysToKeepMsgs);
    const EmptyAtExit junk = FolderToEmpty(SFR_Junk, PRM_Junk_EmptyOnExit, PRM_Junk_KeepMsgs, PRM_Junk_DaysToKeepMsgs);
    if (!purge && !compress && !trash.wanted && !junk.wanted)
        return ID_RESULT_NO;
    if (!GetParamBool(PRM_Purging_ConfirmPurgeOnExit))
        return ID_RESULT_YES;

    std::string text = FormatMsg(kMsgExitIntro);
    if (purge)
        text += FormatMsg(kMsgExitPurge);
    for (const EmptyAtExit* folder : {&trash, &junk}) {
        if (!folder->wanted)
            continue;
        text += folder->days ? FormatMsg(kMsgExitEmptyKeeping, folder->name.c_str(), int(folder->days))
                             : FormatMsg(kMsgExitEmpty, folder->name.c_str());
    }
    if (compress)
        text += FormatMsg(kMsgExitCompress, int(GetParamInt(PRM_Purging_CompressPercent)));

    MessageBoxRequest request;
    request.style = wxYES_NO | wxCANCEL | wxICON_QUESTION |
                    (GetParamBool(PRM_Confirm_DefaultAction) ? wxYES_DEFAULT : wxNO_DEFAULT);
    request.title = GetAppTitleText();
    request.text = text;
    request.textId = kMsgExitIntro;
    return RunMessageBox(request);
}
