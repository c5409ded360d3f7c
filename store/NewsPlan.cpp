/*
 * Stores a folder's news plan in a little-endian binary form, moves its settings between folder
 * records and picks servers from its lists. The setting holds a vector of plans but works on the
 * front one, handing streams, comparisons and copies down to it. The plan's state steers the
 * record steps: an own plan (0) keeps its settings, an inherited one (1) has them refilled from a
 * source, and a mixed one (2) stands for folders that differ.
 */
#include "store/NewsPlan.h"

#include "base/Format.h"
#include "store/BinaryStream.h"
#include "store/PropsServices.h"

#include <algorithm>

namespace newsplan {

constexpr uint16_t kSettingVersion = 1;
constexpr uint32_t kMaxNameCount = 4096;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Put16(std::ostream& out, uint16_t v)
{
    char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
}

// An entry takes six bytes: a 32-bit id, then a 16-bit mark where nonzero means checked. On a
// short read the entries already taken stay in the list.
bool ReadServers(std::istream& in, uint16_t count, std::vector<PlanServer>& list)
{
    list.clear();
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t e[6];
        if (!in.read(reinterpret_cast<char*>(e), 6))
            return false;
        list.push_back({uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24,
                        Get16(e + 4) != 0});
    }
    return true;
}

void WriteServers(std::ostream& out, const std::vector<PlanServer>& list)
{
    for (const PlanServer& s : list) {
        char e[6] = {char(s.uid), char(s.uid >> 8), char(s.uid >> 16), char(s.uid >> 24), char(s.checked ? 1 : 0), 0};
        out.write(e, 6);
    }
}

// Removing the id first keeps it from appearing twice, so a server already listed moves to the new
// place and takes the new check mark.
void PutServer(std::vector<PlanServer>& list, uint32_t uid, NewsPlan::PRIORITY place, bool checked)
{
    std::erase_if(list, [uid](const PlanServer& s) { return s.uid == uid; });
    if (place == NewsPlan::PRIORITY_END)
        list.push_back({uid, checked});
    else
        list.insert(list.begin(), {uid, checked});
}

} // namespace newsplan

bool NewsPlan::Read(std::istream& in)
{
    // The fixed 16 bytes hold the switches and, at 10, 12 and 14, the list lengths; the name and
    // the lists follow. Fields are set as they are read, so a late failure leaves the plan partly
    // changed.
    uint8_t h[16];
    if (!in.read(reinterpret_cast<char*>(h), 16))
        return false;
    // The stored byte is nonzero for an own plan, the reverse of the field. A mixed state has no
    // stored form: it is written as 0 and comes back as inherited.
    state = h[0] ? 0 : 1;
    useGroupDir = h[1] == 0;
    uint16_t mode = newsplan::Get16(h + 2);
    headerMode = mode >= 2 ? HEADERS_FIRST_SERVER : HEADERMODE(mode);
    bodiesLikeHeaders = h[4] != 0;
    tryAllBodyServers = h[5] == 0;
    mode = newsplan::Get16(h + 6);
    bodyMode = mode >= 3 ? BODIES_KNOWN_LOCATIONS : BODYMODE(mode);
    postLikeHeaders = newsplan::Get16(h + 8) != 0;
    char name[256];
    if (!BinaryStreamReader(in).ReadStreamString(name, sizeof name, newsplan::kMaxNameCount))
        return false;
    groupName = name;
    return newsplan::ReadServers(in, newsplan::Get16(h + 10), headerServers) &&
           newsplan::ReadServers(in, newsplan::Get16(h + 12), bodyServers) &&
           newsplan::ReadServers(in, newsplan::Get16(h + 14), postServers);
}

void NewsPlan::Write(std::ostream& out) const
{
    // Sizes and order must mirror Read: five 2-byte fields and three 2-byte counts make its
    // 16-byte header.
    char h[2] = {char(state == 0 ? 1 : 0), char(useGroupDir ? 0 : 1)};
    out.write(h, 2);
    newsplan::Put16(out, headerMode);
    char b[2] = {char(bodiesLikeHeaders ? 1 : 0), char(tryAllBodyServers ? 0 : 1)};
    out.write(b, 2);
    newsplan::Put16(out, bodyMode);
    newsplan::Put16(out, postLikeHeaders ? 1 : 0);
    newsplan::Put16(out, uint16_t(headerServers.size()));
    newsplan::Put16(out, uint16_t(bodyServers.size()));
    newsplan::Put16(out, uint16_t(postServers.size()));
    BinaryStreamWriter(out).WriteStreamString(groupName);
    newsplan::WriteServers(out, headerServers);
    newsplan::WriteServers(out, bodyServers);
    newsplan::WriteServers(out, postServers);
}

bool NewsPlan::SettingsEqual(const NewsPlan& other) const
{
    // The vectors compare in order, so the same servers in another order make the plans differ.
    return useGroupDir == other.useGroupDir && headerMode == other.headerMode &&
           tryAllBodyServers == other.tryAllBodyServers && bodyMode == other.bodyMode &&
           postLikeHeaders == other.postLikeHeaders && bodiesLikeHeaders == other.bodiesLikeHeaders &&
           headerServers == other.headerServers && (bodiesLikeHeaders || bodyServers == other.bodyServers) &&
           (postLikeHeaders || postServers == other.postServers);
}

bool NewsPlan::Equals(const NewsPlan& other) const
{
    return StrICmp(groupName.c_str(), other.groupName.c_str()) == 0 && state == other.state && SettingsEqual(other);
}

void NewsPlan::CopySettings(const NewsPlan& other)
{
    std::string name = groupName;
    int keptState = state;
    *this = other;
    groupName = name;
    state = keptState;
}

void NewsPlan::MergeSelection(const NewsPlan& other)
{
    // State 2 is final: once two folders have differed, a later one that matches cannot undo it.
    if (state != 2 && (state != other.state || !SettingsEqual(other)))
        state = 2;
}

void NewsPlan::SelectServers(bool stopAtFirst, bool forPosting, const std::set<uint32_t>& listing,
                             const std::vector<PlanServer>& list, std::vector<uint32_t>& out) const
{
    for (const PlanServer& entry : list) {
        if (!entry.checked)
            continue;
        // With the directory in use, a filled listing admits just the servers in it: for listing
        // {5}, checked servers 3 and 5 yield 5. An empty listing admits servers if the plan names
        // a group or the choice is for posting; for headers without a group name it admits none.
        bool qualifies = !useGroupDir || (listing.empty() && (HasGroupName() || forPosting)) ||
                         listing.count(entry.uid) != 0;
        if (!qualifies || !IsNewsServerUsable(entry.uid))
            continue;
        out.push_back(entry.uid);
        if (stopAtFirst)
            return;
    }
}

void NewsPlan::SelectHeaderServers(const std::set<uint32_t>& listing, std::vector<uint32_t>& out) const
{
    SelectServers(headerMode == HEADERS_FIRST_SERVER, false, listing, headerServers, out);
}

void NewsPlan::SelectPostServers(const std::set<uint32_t>& listing, std::vector<uint32_t>& out) const
{
    SelectServers(false, true, listing, postLikeHeaders ? headerServers : postServers, out);
}

void NewsPlan::SelectBodyServers(const std::set<uint32_t>& listing, std::vector<BodyServer>& out) const
{
    for (const PlanServer& entry : bodiesLikeHeaders ? headerServers : bodyServers) {
        if (!entry.checked || !IsNewsServerUsable(entry.uid))
            continue;
        int code = 0;
        // An unlisted server is kept with code 1, not dropped as in SelectServers. With the
        // directory in use and listing {5}, server 3 gets 1 and server 5 gets 2; an empty listing
        // gives both 2.
        if (HasGroupName())
            code = useGroupDir && !listing.empty() && listing.count(entry.uid) == 0 ? 1 : 2;
        out.push_back({entry.uid, code});
    }
}

void NewsPlan::AddServer(uint32_t uid, PRIORITY headerPlace, bool headerChecked, PRIORITY postPlace, bool postChecked)
{
    if (postPlace != headerPlace || postChecked != headerChecked || !postLikeHeaders) {
        // The posting list must be split off before the header list changes below, so that it
        // starts from the old shared order. With a shared list 1, 2 and server 3 put in front for
        // headers but at the end for posting, headers become 3, 1, 2 and posting 1, 2, 3.
        if (postLikeHeaders)
            postServers = headerServers;
        newsplan::PutServer(postServers, uid, postPlace, postChecked);
        postLikeHeaders = false;
    }
    newsplan::PutServer(headerServers, uid, headerPlace, headerChecked);
    if (!bodiesLikeHeaders)
        newsplan::PutServer(bodyServers, uid, headerPlace, headerChecked);
}

NewsPlanSetting::NewsPlanSetting() : plans(1) {}

void NewsPlanSetting::Read(std::istream& in)
{
    uint8_t h[6];
    if (!in.read(reinterpret_cast<char*>(h), 6) || newsplan::Get16(h) != newsplan::kSettingVersion)
        return;
    newsgroupMark = newsplan::Get16(h + 2) ? 0 : 1;
    plans.clear();
    uint16_t count = newsplan::Get16(h + 4);
    // Later plans are parsed though dropped, which moves the stream past them. A damaged plan ends
    // the loop, but a first plan already read whole is kept.
    for (uint16_t i = 0; i < count; ++i) {
        NewsPlan plan;
        if (!plan.Read(in))
            break;
        if (i == 0)
            plans.push_back(std::move(plan));
    }
    if (plans.empty())
        plans.emplace_back();
}

void NewsPlanSetting::Write(std::ostream& out) const
{
    newsplan::Put16(out, newsplan::kSettingVersion);
    newsplan::Put16(out, newsgroupMark == 0 ? 1 : 0);
    newsplan::Put16(out, plans.empty() ? 0 : 1);
    if (!plans.empty())
        plans.front().Write(out);
}

NewsPlan& NewsPlanSetting::GetPlan()
{
    if (plans.empty())
        plans.emplace_back();
    return plans.front();
}

void NewsPlanSetting::SetPlan(const NewsPlan& plan) { GetPlan() = plan; }

void NewsPlanSetting::FillInherited(const NewsPlanSetting& source)
{
    const NewsPlan* from = source.FindPlan();
    if (from && !plans.empty() && plans.front().state == 1)
        plans.front().CopySettings(*from);
}

void NewsPlanSetting::TakeOwn(const NewsPlanSetting& scheme)
{
    const NewsPlan* from = scheme.FindPlan();
    if (from && from->state == 0) {
        NewsPlan& plan = GetPlan();
        plan.state = 0;
        plan.CopySettings(*from);
    }
}

void NewsPlanSetting::MergeSelection(const NewsPlanSetting& other)
{
    if (newsgroupMark != 2 && newsgroupMark != other.newsgroupMark)
        newsgroupMark = 2;
    if (plans.empty())
        return;
    if (const NewsPlan* theirs = other.FindPlan())
        plans.front().MergeSelection(*theirs);
    else
        plans.front().state = 2;
}

void NewsPlanSetting::ApplyEdited(const NewsPlanSetting& edited, const NewsPlanSetting& inherited)
{
    // A mixed mark or plan means the edit made no single choice, so the folder keeps its own.
    if (edited.newsgroupMark != 2)
        newsgroupMark = edited.newsgroupMark;
    const NewsPlan* theirs = edited.FindPlan();
    if (!theirs || theirs->state == 2)
        return;
    NewsPlan& plan = GetPlan();
    plan.state = theirs->state;
    // Going back to inherited discards the edited settings and takes those of the inherited
    // source.
    if (theirs->state == 0)
        plan.CopySettings(*theirs);
    else if (const NewsPlan* from = inherited.FindPlan())
        plan.CopySettings(*from);
}

// Sets one flag and clears neither, so a caller can run it over several records and collect both
// outcomes. An inherited or mixed plan on this side sets nothing.
void NewsPlanSetting::Compare(const NewsPlanSetting& other, bool& differs, bool& same) const
{
    const NewsPlan* mine = FindPlan();
    const NewsPlan* theirs = other.FindPlan();
    if (!mine || !theirs || mine->state != 0)
        return;
    if (mine->SettingsEqual(*theirs))
        same = true;
    else
        differs = true;
}

// The old settings stay in place until FillInherited overwrites them.
void NewsPlanSetting::ResetToInherited()
{
    if (!plans.empty())
        plans.front().state = 1;
}

void NewsPlanSetting::MakeInheritedIfSame(const NewsPlanSetting& inherited)
{
    const NewsPlan* from = inherited.FindPlan();
    if (from && !plans.empty() && plans.front().state == 0 && plans.front().SettingsEqual(*from))
        plans.front().state = 1;
}

void NewsPlanSetting::SetGroupName(bool isNewsgroup, const std::string& name)
{
    newsgroupMark = isNewsgroup ? 0 : 1;
    GetPlan().groupName = isNewsgroup ? name : std::string();
}

bool NewsPlanSetting::IsNamed() const { return newsgroupMark == 0 && FindPlan() && FindPlan()->HasGroupName(); }

bool NewsPlanSetting::HasOwnPlan() const { return FindPlan() && FindPlan()->state == 0; }

bool NewsPlanSetting::operator==(const NewsPlanSetting& other) const
{
    if (newsgroupMark != other.newsgroupMark || plans.size() != other.plans.size())
        return false;
    // Equals ignores the case of the group name; the second test makes a change of case alone
    // count as a difference.
    return plans.empty() || (plans.front().Equals(other.plans.front()) &&
                             plans.front().groupName == other.plans.front().groupName);
}

namespace newsplan {

void SyncList(std::vector<PlanServer>& list, const std::vector<uint32_t>& servers)
{
    std::erase_if(list, [&servers](const PlanServer& entry) {
        return std::find(servers.begin(), servers.end(), entry.uid) == servers.end();
    });
    // Testing the growing list means an id repeated in servers is added once. With 1 and 2 ticked
    // in the list and servers 2, 3, the result is 2 ticked, 3 unticked.
    for (uint32_t server : servers) {
        if (std::none_of(list.begin(), list.end(), [server](const PlanServer& entry) { return entry.uid == server; }))
            list.push_back(PlanServer{server, false});
    }
}

} // namespace newsplan

void NewsPlan::SyncServers(const std::vector<uint32_t>& servers)
{
    newsplan::SyncList(headerServers, servers);
    newsplan::SyncList(bodyServers, servers);
    newsplan::SyncList(postServers, servers);
}
