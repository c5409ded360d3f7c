/*
 * Moves the program-wide settings of the property pages between the program parameters and a plain
 * struct, where they can be edited without touching the parameters until they are written back.
 * Load and Save mirror each other parameter by parameter, so a setting added to one has to be
 * added to the other. The list of desks travels as comma-separated text through FormatIdList and
 * ParseIdList. Two settings can hold a stored "not set" mark; Load and Save carry it unchanged,
 * and the two Effective methods put the default record's value in its place when they are asked.
 */
#include "ui/options/GroupPropsGlobals.h"

#include "settings/Params.h"
#include "store/DefGroupProps.h"

#include <algorithm>
#include <cstdlib>

// An empty list gives empty text, which ParseIdList turns back into an empty list.
std::string FormatIdList(const std::vector<uint32_t>& ids)
{
    std::string text;
    for (uint32_t id : ids) {
        if (!text.empty())
            text += ',';
        text += std::to_string(id);
    }
    return text;
}

// Reads "1, 5,x,9" as {1, 5, 9}. Order and duplicates are kept.
std::vector<uint32_t> ParseIdList(const std::string& text)
{
    std::vector<uint32_t> ids;
    size_t start = 0;
    // With "1," the last start equals the size, where substr still gives an empty piece; end + 1
    // then passes the size and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        // For a piece of blanks alone find_first_not_of returns npos, and erase then removes the
        // whole piece.
        piece.erase(0, piece.find_first_not_of(" \t"));
        // The first character decides: "-3" is skipped, while strtoul reads "12ab" as 12.
        if (!piece.empty() && piece[0] >= '0' && piece[0] <= '9')
            ids.push_back(uint32_t(std::strtoul(piece.c_str(), nullptr, 10)));
        start = end + 1;
    }
    return ids;
}

// Overwrites every member, so edits not yet saved are lost and the struct's initial values hold
// only until this call.
void GroupPropsGlobals::Load()
{
    purgeByNumber = GetParamBool(PRM_Purging_PurgeByNumber);
    purgeOnNewHeaders = GetParamBool(PRM_Purging_PurgeOnNewHeaders);
    purgeOnExit = GetParamBool(PRM_Purging_PurgeOnExit);
    compressOnPurge = GetParamBool(PRM_Purging_CompressOnPurge);
    compressOnExit = GetParamBool(PRM_Purging_CompressOnExit);
    compressPercent = GetParamInt(PRM_Purging_CompressPercent);
    confirmPurgeOnExit = GetParamBool(PRM_Purging_ConfirmPurgeOnExit);
    purgeOnExitDesks = ParseIdList(GetParamString(PRM_Purging_PurgeOnExitDesks));
    viewEmptyAction = GetParamInt(PRM_Groups_ViewEmptyAction);
    autoView = GetParamInt(PRM_Online_AutoView);
    sampleNewCount = GetParamInt(PRM_Groups_SampleNewCount);
    unkeepUnavailable = GetParamBool(PRM_Groups_UnkeepUnavailable);
    tempRoot = GetParamInt(PRM_Directories_TempRoot);
    tempDir = GetParamString(PRM_Directories_Temp);
    xpostEnable = GetParamBool(PRM_Xpost_Enable);
    requireFilenameWithTag = GetParamBool(PRM_Attachment_RequireFilenameWithTag);
    nameConversionMode = GetParamInt(PRM_Attachment_NameConversionMode);
    downloadImagesWhenOnline = GetParamBool(PRM_Online_DownloadImagesWhenOnline);
    nzbUseNewsgroup = GetParamBool(PRM_NZB_UseNewsgroup);
    nzbCreateFolder = GetParamBool(PRM_NZB_CreateFolder);
    nzbDefaultFolder = uint32_t(GetParamNumber(PRM_NZB_DefaultFolderUid));
    nzbPromptForOptions = GetParamBool(PRM_NZB_PromptForOptions);
    replyNewPersonaAction = GetParamNumber(PRM_Message_ReplyNewPersonaAction);
    replyNewPersonaPattern = GetParamString(PRM_Message_ReplyNewPersonaPattern);
    replyNewPersonaPatternIndex = GetParamInt(PRM_Message_ReplyNewPersonaPatternIndex);
    minSubjectFilenameWidth = GetParamInt(PRM_Browser_MinSubjectFilenameWidth);
}

void GroupPropsGlobals::Save() const
{
    SetParamBool(PRM_Purging_PurgeByNumber, purgeByNumber);
    SetParamBool(PRM_Purging_PurgeOnNewHeaders, purgeOnNewHeaders);
    SetParamBool(PRM_Purging_PurgeOnExit, purgeOnExit);
    SetParamBool(PRM_Purging_CompressOnPurge, compressOnPurge);
    SetParamBool(PRM_Purging_CompressOnExit, compressOnExit);
    SetParamInt(PRM_Purging_CompressPercent, compressPercent);
    SetParamBool(PRM_Purging_ConfirmPurgeOnExit, confirmPurgeOnExit);
    SetParamString(PRM_Purging_PurgeOnExitDesks, FormatIdList(purgeOnExitDesks));
    SetParamInt(PRM_Groups_ViewEmptyAction, viewEmptyAction);
    SetParamInt(PRM_Online_AutoView, autoView);
    SetParamInt(PRM_Groups_SampleNewCount, sampleNewCount);
    SetParamBool(PRM_Groups_UnkeepUnavailable, unkeepUnavailable);
    SetParamInt(PRM_Directories_TempRoot, tempRoot);
    SetParamString(PRM_Directories_Temp, tempDir);
    SetParamBool(PRM_Xpost_Enable, xpostEnable);
    SetParamBool(PRM_Attachment_RequireFilenameWithTag, requireFilenameWithTag);
    SetParamInt(PRM_Attachment_NameConversionMode, nameConversionMode);
    SetParamBool(PRM_Online_DownloadImagesWhenOnline, downloadImagesWhenOnline);
    SetParamBool(PRM_NZB_UseNewsgroup, nzbUseNewsgroup);
    SetParamBool(PRM_NZB_CreateFolder, nzbCreateFolder);
    // The id is stored as a signed number: 4000000000 goes out as -294967296, and the cast in Load
    // brings it back.
    SetParamNumber(PRM_NZB_DefaultFolderUid, int32_t(nzbDefaultFolder));
    SetParamBool(PRM_NZB_PromptForOptions, nzbPromptForOptions);
    SetParamNumber(PRM_Message_ReplyNewPersonaAction, replyNewPersonaAction);
    SetParamString(PRM_Message_ReplyNewPersonaPattern, replyNewPersonaPattern);
    SetParamInt(PRM_Message_ReplyNewPersonaPatternIndex, replyNewPersonaPatternIndex);
    SetParamInt(PRM_Browser_MinSubjectFilenameWidth, minSubjectFilenameWidth);
}

// Builds a fresh default record on each call and leaves the member at "not set", so a later Save
// does not freeze today's default into the parameter.
int32_t GroupPropsGlobals::EffectiveViewEmptyAction() const
{
    if (viewEmptyAction != kViewEmptyNotSet)
        return viewEmptyAction;
    GroupPropsBase defaults;
    defaults.AssignDefaults();
    return defaults.Get16(GP_VIEW_EMPTY_ACTION);
}

int32_t GroupPropsGlobals::EffectiveSampleNewCount() const
{
    int32_t value = sampleNewCount;
    // This test has to come before the clamp, which would turn the mark 2147483647 into 1000000000
    // and hide it.
    if (value == kSampleNewNotSet) {
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        value = defaults.Get16(GP_SAMPLE_NEW_COUNT);
    }
    // Applies to the default record's value too: 0 becomes 1, and 2000000000 becomes 1000000000.
    return std::clamp(value, int32_t(1), int32_t(1000000000));
}
