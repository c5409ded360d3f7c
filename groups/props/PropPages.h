// The folder property pages of retrieval, read-marking, purging, NZB files,
// filters, cross-posts and training. Each edits the record and the program-wide
// values its dialog holds (see ui/options/GroupPropPanel.h for the frame).
#pragma once

#include "ui/options/GroupPropPanel.h"
#include "ui/options/PurgeControl.h"

#include <memory>

class FolderList;
class RadioGroup;

class MarkReadPanel : public GroupPropPanel2 {
public:
    MarkReadPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;
};

class RetrievePanel : public GroupPropPanel {
public:
    RetrievePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSwitch(wxCommandEvent& event);
    // The shown values of the two program-wide numbers that may be "not set".
    int32_t m_shownViewEmpty = 0;
    int32_t m_shownSample = 0;

    wxDECLARE_EVENT_TABLE();
};

class PurgePanel : public GroupPropPanel {
public:
    PurgePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    ~PurgePanel() override;
    void OnWindowCreated() override;
    void OnClosing() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    // Asks before e-mail purging is switched on; a refusal stores nothing.
    bool CheckData() override;

private:
    void OnPreset(wxCommandEvent& event);

    std::unique_ptr<PurgeRulePair> m_read;
    std::unique_ptr<PurgeRulePair> m_unread;

    wxDECLARE_EVENT_TABLE();
};

// When purging and compressing run: program-wide, so no own-settings box anywhere.
class PurgeWhenPanel : public GroupPropPanel {
public:
    PurgeWhenPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSwitch(wxCommandEvent& event);
    void OnDeskButton(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

class GrpNzbPanel : public GroupPropPanel {
public:
    GrpNzbPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSwitch(wxCommandEvent& event);

    FolderList* m_folder = nullptr;

    wxDECLARE_EVENT_TABLE();
};

class FiltersPanel : public GroupPropPanel {
public:
    FiltersPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSwitch(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

class XpostPanel : public GroupPropPanel {
public:
    XpostPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void LoadControls() override;
    bool HasOwnSettingsChecked() const override;
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSwitch(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

class TrainingPanel : public GroupPropPanel2 {
public:
    enum { ID_TRAINING_OWN = 7623 };
    TrainingPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, bool scheme);
    ~TrainingPanel() override;
    void LoadControls() override;
    bool HasOwnSettingsChecked() const override;
    void OnWindowCreated() override;
    void OnClosing() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    // Training settings in force: the defaults, a scheme, or the folder's box set.
    bool InForce() const;
    void OnTrainingOwn(wxCommandEvent& event);
    void OnRadio(wxCommandEvent& event);

    bool m_scheme;
    bool m_hasTrainingCheck = false;
    std::unique_ptr<RadioGroup> m_radio;

    wxDECLARE_EVENT_TABLE();
};
