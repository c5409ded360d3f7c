// A folder's news plan: the newsgroup it retrieves and the ordered server lists for
// new headers, bodies and posting, held in every folder property record as one news
// plan setting. This is the plan's data, its stored form and the steps the property
// record runs over it; choosing servers from the configured server list belongs to
// the newsgroups layer, which works on these fields.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

struct PlanServer {
    uint32_t uid = 0;
    bool checked = false;

    bool operator==(const PlanServer& other) const = default;
};

class NewsPlan {
public:
    enum HEADERMODE : uint16_t { HEADERS_FIRST_SERVER = 0, HEADERS_EVERY_SERVER = 1 };
    enum BODYMODE : uint16_t { BODIES_KNOWN_LOCATIONS = 0, BODIES_LISTED_SERVERS = 1, BODIES_KNOWN_THEN_LISTED = 2 };

    std::string groupName;
    int state = 1;  // 0 own, 1 inherited, 2 mixed
    bool useGroupDir = true;
    HEADERMODE headerMode = HEADERS_FIRST_SERVER;
    bool bodiesLikeHeaders = true;
    bool tryAllBodyServers = true;
    BODYMODE bodyMode = BODIES_KNOWN_LOCATIONS;
    bool postLikeHeaders = true;
    std::vector<PlanServer> headerServers;
    std::vector<PlanServer> bodyServers;
    std::vector<PlanServer> postServers;

    // False on a short read or a failed name or list read; the plan is then unused.
    bool Read(std::istream& in);
    void Write(std::ostream& out) const;

    bool HasGroupName() const { return !groupName.empty(); }
    // Everything but the group name and the state; lists left out of use by the
    // two "like headers" switches take no part.
    bool SettingsEqual(const NewsPlan& other) const;
    // The settings, the state and the group name (without case).
    bool Equals(const NewsPlan& other) const;
    // Copies every field but the group name and the state.
    void CopySettings(const NewsPlan& other);
    // For a record that edits several folders: the state becomes 2 (mixed) when the
    // states or the settings differ.
    void MergeSelection(const NewsPlan& other);
};

// The news-plan member of a folder property record.
class NewsPlanSetting {
public:
    // Mark 1 and one default plan.
    NewsPlanSetting();

    int newsgroupMark = 1;  // 0 the folder is a newsgroup folder, 1 it is not, 2 mixed
    std::vector<NewsPlan> plans;  // after every read exactly one

    // A block of another version leaves the setting as it is; further plans are
    // read and dropped.
    void Read(std::istream& in);
    void Write(std::ostream& out) const;

    // The plan (one is added when there is none).
    NewsPlan& GetPlan();
    const NewsPlan* FindPlan() const { return plans.empty() ? nullptr : &plans.front(); }
    void SetPlan(const NewsPlan& plan);

    // The steps of the property record, one for each of its own.
    void FillInherited(const NewsPlanSetting& source);
    void TakeOwn(const NewsPlanSetting& scheme);
    void MergeSelection(const NewsPlanSetting& other);
    void ApplyEdited(const NewsPlanSetting& edited, const NewsPlanSetting& inherited);
    void Compare(const NewsPlanSetting& other, bool& differs, bool& same) const;
    void ResetToInherited();
    void MakeInheritedIfSame(const NewsPlanSetting& inherited);
    void SetGroupName(bool isNewsgroup, const std::string& name);
    bool IsNamed() const;
    bool HasOwnPlan() const;

    bool operator==(const NewsPlanSetting& other) const;
};
