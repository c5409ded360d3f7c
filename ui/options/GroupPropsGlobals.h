// The program-wide settings that the folder property pages show beside a folder's
// record: purging and compression, empty folders, temporary files, cross-posts,
// attachments, NZB files, the persona of replies. A dialog loads them from the
// program parameters when it is prepared and saves them when it applies; Save does
// not commit (the next CommitParams writes the settings file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GroupPropsGlobals {
    // The stored "not set" values of ViewEmptyAction and SampleNewCount: the default
    // record's value is then in force.
    static constexpr int32_t kViewEmptyNotSet = 32767;
    static constexpr int32_t kSampleNewNotSet = 2147483647;

    bool purgeByNumber = false;
    bool purgeOnNewHeaders = true;
    bool purgeOnExit = false;
    bool compressOnPurge = false;
    bool compressOnExit = false;
    int32_t compressPercent = 20;
    bool confirmPurgeOnExit = true;
    std::vector<uint32_t> purgeOnExitDesks;
    int32_t viewEmptyAction = kViewEmptyNotSet;
    int32_t autoView = 0;
    int32_t sampleNewCount = kSampleNewNotSet;
    bool unkeepUnavailable = true;
    int32_t tempRoot = 0;
    std::string tempDir;
    bool xpostEnable = true;
    bool requireFilenameWithTag = true;
    int32_t nameConversionMode = 0;
    bool downloadImagesWhenOnline = false;
    bool nzbUseNewsgroup = true;
    bool nzbCreateFolder = false;
    uint32_t nzbDefaultFolder = 0;
    bool nzbPromptForOptions = true;
    int32_t replyNewPersonaAction = 0;
    std::string replyNewPersonaPattern = "@(.+)";
    int32_t replyNewPersonaPatternIndex = 1;
    int32_t minSubjectFilenameWidth = 23;

    void Load();
    void Save() const;

    // The values in force: the default record's where the parameter is not set; the
    // sample count clamped to 1..1000000000.
    int32_t EffectiveViewEmptyAction() const;
    int32_t EffectiveSampleNewCount() const;
};

// "1,5,9" ↔ {1, 5, 9}; pieces that are no number are skipped.
std::string FormatIdList(const std::vector<uint32_t>& ids);
std::vector<uint32_t> ParseIdList(const std::string& text);
