// Subscribing to newsgroups: every chosen group becomes a newsgroup folder whose news
// plan names the group and the servers to read it from. AddGroups asks the
// confirmations, runs the add-group dialogs, creates the folders on the chosen desks
// (or at a drop position), offers to switch on servers that carry a group but are
// switched off, and queues the first header retrieval.
#pragma once

#include "browser/desks/NewFolderDlg.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class ListSet;

// How the new folders retrieve their first headers ([Groups] AddGetHeadersMode).
enum GETHEADERSMODE : int {
    GETHEADERS_NONE = 0,    // no headers now
    GETHEADERS_SAMPLE = 1,  // a sample of [Groups] SampleCount headers
    GETHEADERS_NEW = 2,     // the new headers
};

// Availability of a group on the servers of its news plan.
enum GroupAvailability : int {
    AVAIL_IN_PLAN = 0,     // found on servers of the plan
    AVAIL_ONE_SERVER = 1,  // taken from one server's group list
    AVAIL_NOT_FOUND = 2,   // not found on a server of the plan
};

// The rows being subscribed, as the group directory window's model gives them.
class AddGroupsModel {
public:
    struct Server {
        uint32_t uid = 0;
        std::string name;
        bool enabled = true;
    };
    virtual ~AddGroupsModel() = default;
    virtual std::string GroupName(int row) = 0;
    // The server the row stands for.
    virtual uint32_t RowServer(int row) = 0;
    // The servers whose group lists carry the group.
    virtual void Carriers(const std::string& group, std::set<uint32_t>& uids) = 0;
    // The configured news servers in their order.
    virtual std::vector<Server> NewsServers() = 0;
};

class AddGroupDlgBase : public NewFolderDlgBase {
public:
    enum {
        ID_GROUP = 8624,
        ID_FOLDER_NAME = 8625,
        ID_AVAILABILITY = 8626,
        ID_MODE = 8627,
        ID_MODE_NONE = 8628,
        ID_MODE_SAMPLE = 8629,
        ID_MODE_NEW = 8630,
        ID_PROPERTIES_BUTTON = 8632,
        ID_SAMPLE_COUNT = 8633,
    };
    static constexpr int32_t kMaxSampleCount = 1000000000;

    AddGroupDlgBase(wxWindow* parent, const char* layoutName, int helpId, std::set<uint32_t>& desks,
                    GroupPropsBase& record, SchemeUid scheme, bool multi, int availability,
                    const std::string& serverText);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    virtual void LoadGroupControls() = 0;
    virtual void SaveGroupControls() = 0;

    void UpdateAvailability();
    int GetAvailability() const { return m_availability; }
    const GroupPropsBase& GetGroupRecord() const { return m_groupRecord; }
    GETHEADERSMODE GetMode() const;
    void SetMode(GETHEADERSMODE mode);
    void RunProperties();
    void Apply() override;

protected:
    GroupPropsBase& m_groupRecord;
    SchemeUid m_scheme;
    bool m_multi;
    NewsPlan m_planAtStart;
    int m_givenAvailability;
    int m_availability;
    std::string m_serverText;

private:
    void OnModeChanged(wxCommandEvent&);
    void EnableSampleCount();
};

class AddGroupDlgSingle : public AddGroupDlgBase {
public:
    AddGroupDlgSingle(wxWindow* parent, std::set<uint32_t>& desks, GroupPropsBase& record, int availability,
                      const std::string& serverText);
    bool TransferDataFromWindow() override;
    void LoadGroupControls() override;
    void SaveGroupControls() override;
};

class AddGroupDlgMulti : public AddGroupDlgBase {
public:
    AddGroupDlgMulti(wxWindow* parent, std::set<uint32_t>& desks, GroupPropsBase& record, SchemeUid scheme,
                     int groupCount, bool singleServer);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void LoadGroupControls() override {}
    void SaveGroupControls() override {}

private:
    int m_groupCount;
};

// Header retrieval for new folders (header mode, folders, queue kind): the header
// tasks' QueueHeadersTasks unless a test puts its own in.
using QueueHeadersFn = std::function<void(int mode, const std::vector<FolderId>& folders, int queueKind)>;
QueueHeadersFn SetQueueHeadersHook(QueueHeadersFn hook);

// The folders made, in the order made. rows: the selected rows (a set that follows
// the model's row changes while dialogs run). desks is read and updated.
std::vector<FolderId> AddGroups(wxWindow* parent, AddGroupsModel& model, ListSet& rows, bool singleServer,
                                bool atDrop, std::set<uint32_t>& desks, int targetRow, int targetDepth);
