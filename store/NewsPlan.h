// A folder's news plan: the newsgroup it retrieves and the ordered server lists for
// new headers, bodies and posting, held in every folder property record as one news
// plan setting. This is the plan's data, its stored form, the steps the property
// record runs over it and the choice of servers for retrieval and posting.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

struct PlanServer {
    uint32_t uid = 0;
    bool checked = false;

    bool operator==(const PlanServer& other) const = default;
};

// A server chosen for bodies with its listing code: 0 the plan names no group, 1 the
// group directory does not list the group on it, 2 it does (or the directory is not
// consulted).
struct BodyServer {
    uint32_t uid = 0;
    int code = 0;

    bool operator==(const BodyServer& other) const = default;
};

class NewsPlan {
public:
    enum HEADERMODE : uint16_t { HEADERS_FIRST_SERVER = 0, HEADERS_EVERY_SERVER = 1 };
    enum BODYMODE : uint16_t { BODIES_KNOWN_LOCATIONS = 0, BODIES_LISTED_SERVERS = 1, BODIES_KNOWN_THEN_LISTED = 2 };
    // Where AddServer puts a server in a list.
    enum PRIORITY : int { PRIORITY_FRONT = 0, PRIORITY_END = 1 };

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
    HEADERMODE GetHeaderMode() const { return headerMode; }
    BODYMODE GetBodyMode() const { return bodyMode; }
    bool TryAllBodyServers() const { return tryAllBodyServers; }
    bool BodiesLikeHeaders() const { return bodiesLikeHeaders; }
    bool PostLikeHeaders() const { return postLikeHeaders; }

    // The list with every configured server exactly once: the entries of servers
    // that still exist in their order, then the servers it does not name yet,
    // unchecked, in the index's order. `Index` is the configured server index (the
    // newsgroups layer's ServerIndex): Contains(uid), Count(), UidAt(position).
    template <class Index>
    static std::vector<PlanServer> NormaliseServerList(const std::vector<PlanServer>& list, const Index& index);
    template <class Index>
    std::vector<PlanServer> GetHeaderServerList(const Index& index) const
    {
        return NormaliseServerList(headerServers, index);
    }
    template <class Index>
    std::vector<PlanServer> GetBodyServerList(const Index& index) const
    {
        return NormaliseServerList(bodiesLikeHeaders ? headerServers : bodyServers, index);
    }
    template <class Index>
    std::vector<PlanServer> GetPostServerList(const Index& index) const
    {
        return NormaliseServerList(postLikeHeaders ? headerServers : postServers, index);
    }
    template <class Index>
    void NormaliseServerLists(const Index& index)
    {
        std::vector<PlanServer> header = GetHeaderServerList(index);
        std::vector<PlanServer> body = GetBodyServerList(index);
        std::vector<PlanServer> post = GetPostServerList(index);
        headerServers = std::move(header);
        bodyServers = std::move(body);
        postServers = std::move(post);
    }

    // The choice among the checked, usable (configured and enabled) servers. The
    // listing set holds the servers the group directory lists the group on.
    // Headers: the first qualifying server in header mode 0, else every one.
    void SelectHeaderServers(const std::set<uint32_t>& listing, std::vector<uint32_t>& out) const;
    // Posting: every qualifying server of the posting list; the first is used.
    void SelectPostServers(const std::set<uint32_t>& listing, std::vector<uint32_t>& out) const;
    // Bodies: every checked usable server of the body list with its listing code.
    void SelectBodyServers(const std::set<uint32_t>& listing, std::vector<BodyServer>& out) const;

    // Puts a new server into the lists, at the front or the end and checked or
    // not; a posting place or check that differs from the header one gives the
    // plan a posting list of its own.
    void AddServer(uint32_t uid, PRIORITY headerPlace, bool headerChecked, PRIORITY postPlace, bool postChecked);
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

    // Every list loses the entries of servers not in the list and gains an unticked
    // entry at its end for each listed server it lacks, in the list's order.
    void SyncServers(const std::vector<uint32_t>& servers);

private:
    void SelectServers(bool stopAtFirst, bool forPosting, const std::set<uint32_t>& listing,
                       const std::vector<PlanServer>& list, std::vector<uint32_t>& out) const;
};

template <class Index>
std::vector<PlanServer> NewsPlan::NormaliseServerList(const std::vector<PlanServer>& list, const Index& index)
{
    std::vector<PlanServer> result;
    std::set<uint32_t> named;
    for (const PlanServer& entry : list) {
        // A server named twice (a hand-edited record) is kept once, at its first place.
        if (index.Contains(entry.uid) && named.insert(entry.uid).second)
            result.push_back(entry);
    }
    for (int i = 0; i < index.Count(); ++i) {
        uint32_t uid = index.UidAt(i);
        if (named.insert(uid).second)
            result.push_back({uid, false});
    }
    return result;
}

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
    // The test whether a folder record holds any own value leaves the plan out.
    bool CountsAsOwn() const { return false; }

    bool operator==(const NewsPlanSetting& other) const;
};
