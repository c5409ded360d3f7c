// The frame of every folder property page: a page that edits fields of one property
// record (a folder's, several folders' merged, a scheme's or the default record) and
// of the program-wide values shown beside it (GroupPropsGlobals).
//
// Own-settings marks: a group of a record's values has a 16-bit mark, 0 the record's
// own values, 1 inherited from the level above, 2 the folders edited together
// differ. A page shows its mark in an own-settings box (7388, a second one 7389):
// checked 0, unchecked 1, undetermined 2. The default record has marks too, but its
// pages show no boxes and leave its marks alone.
//
// Order of calls (by the tree dialog): LoadControls for every page at start, before
// any window exists (the tree mark); OnWindowCreated and UpdateControls the first
// time a page is shown; CheckData each time it is left and before OK or Apply.
// A page never shown never writes to the record. SaveControls is not used: the
// dialog's apply step stores the record and the globals.
#pragma once

#include "store/GroupProps.h"
#include "ui/options/GroupPropsGlobals.h"
#include "ui/options/OptionsPanel.h"

#include <cstdint>
#include <wx/event.h>

// What the property dialog edits: the default record (0), one or several folders
// directly (0, 1), one or several folders from the folder list (2, 3), one or several
// schemes (4, 5). Pages read it only through these tests.
inline bool IsSchemeMode(int mode) { return mode == 4 || mode == 5; }
inline bool IsSeveralFoldersMode(int mode) { return mode == 1 || mode == 3 || mode == 5; }
inline bool IsDirectMode(int mode) { return mode == 0 || mode == 1; }

class GroupPropPanel : public OptionsPanel {
public:
    enum { ID_OWN_SETTINGS = 7388, ID_OWN_SETTINGS2 = 7389 };
    static constexpr int kNoMark = -1;

    // With a mark (its image offset), used only outside the defaults; the page edits
    // several folders when the mark holds 2.
    GroupPropPanel(const char* layout, int helpId, int titleId, GroupPropsBase& record, GroupPropsGlobals& globals,
                   bool defaults, int markOffset);
    // The same with the several-folders flag given.
    GroupPropPanel(const char* layout, int helpId, int titleId, GroupPropsBase& record, GroupPropsGlobals& globals,
                   bool defaults, int markOffset, bool multi);
    // Without a page mark (pages whose marks are per item, and program-wide pages).
    GroupPropPanel(const char* layout, int helpId, int titleId, GroupPropsBase& record, GroupPropsGlobals& globals,
                   bool defaults, bool multi);

    // The box exists and is checked or undetermined.
    virtual bool HasOwnSettingsChecked() const;
    // Enables the page's controls from the states of its controls.
    virtual void UpdateEnabling() {}
    // The record's mark exists and is not 1.
    virtual bool RecordHasOwnSettings() const;

    // No own-settings box, or the box is checked.
    bool EnabledByOwnSettings() const;
    bool IsDefaults() const { return m_defaults; }
    bool IsMulti() const { return m_multi; }
    GroupPropsBase& Record() { return m_record; }
    GroupPropsGlobals& Globals() { return m_globals; }

    // The page's tree mark from the record.
    void LoadControls() override;
    // Binds the own-settings boxes.
    void OnWindowCreated() override;
    // The boxes from the marks; a page fills its controls after this and ends with
    // UpdateEnabling.
    void UpdateControls() override;
    // The boxes back into the marks; a page stores its controls after this.
    bool CheckData() override;

    void OnOwnSettingsClicked();
    void RefreshItemMark();

protected:
    // Mark values read and stored by offset.
    uint16_t Mark(int offset) const { return m_record.Get16(size_t(offset)); }
    void SetMark(int offset, uint16_t value) { m_record.Set16(size_t(offset), value); }
    // The mark the page's box shows: the record's field at the page's offset. A page
    // whose mark is kept outside the record's image overrides the three.
    virtual bool HasPageMark() const { return m_markOffset != kNoMark; }
    virtual uint16_t PageMark() const { return Mark(m_markOffset); }
    virtual void SetPageMark(uint16_t value) { SetMark(m_markOffset, value); }
    // The boxes bound (they exist on the page and their mark is in use).
    bool m_hasCheck = false;
    int m_markOffset = kNoMark;

private:
    void OnOwnSettingsEvent(wxCommandEvent& event);
    void OnControlChanged(wxCommandEvent& event);

    GroupPropsBase& m_record;
    GroupPropsGlobals& m_globals;
    bool m_defaults;
    bool m_multi;

    wxDECLARE_EVENT_TABLE();
};

// A page with two marks and two boxes (7388 and 7389).
class GroupPropPanel2 : public GroupPropPanel {
public:
    GroupPropPanel2(const char* layout, int helpId, int titleId, GroupPropsBase& record, GroupPropsGlobals& globals,
                    bool defaults, int markOffset, int mark2Offset);

    bool HasOwnSettingsChecked() const override;
    bool RecordHasOwnSettings() const override;
    // No second box, or it is checked.
    bool EnabledBySecondOwnSettings() const;

    void OnWindowCreated() override;
    void UpdateControls() override;
    bool CheckData() override;

protected:
    bool m_hasCheck2 = false;
    int m_mark2Offset = kNoMark;

private:
    void OnOwnSettings2Event(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The pages of the property dialog: class, layouts, help and title ids and the
// offsets of their page marks (-1: none, or marks per item).
struct GroupPropPageInfo {
    const char* className;
    bool twoMarks;
    const char* defaultsLayout;
    const char* schemeLayout; // the folder layout unless the page has its own
    const char* folderLayout;
    int defaultsHelpId;
    int folderHelpId; // also for a scheme unless schemeHelpId says otherwise
    int schemeHelpId;
    int titleId;
    int folderTitleId; // the title of a folder's page when it differs
    int mark;
    int mark2;
};

enum GroupPropPage : int {
    PAGE_MARKREAD,
    PAGE_TRAINING,
    PAGE_HTML,
    PAGE_PURGE,
    PAGE_PURGEWHEN,
    PAGE_RETRIEVE,
    PAGE_POSTUSENET,
    PAGE_ATTACH,
    PAGE_NZB,
    PAGE_DISPLAY,
    PAGE_XPOST,
    PAGE_FILTERS,
    PAGE_SENDFILE_USENET,
    PAGE_SENDFILE_EMAIL,
    PAGE_RECEIVEFILE,
    PAGE_SAVEATTACH,
    PAGE_LOCALE,
    PAGE_MSGVIEW,
    PAGE_INTROS,
    PAGE_PERSONAS,
    PAGE_POSTFILING,
    PAGE_MSGFIELDS,
    PAGE_NAMEICON,
    PAGE_COUNT
};

extern const GroupPropPageInfo kGroupPropPages[PAGE_COUNT];

// The page's layout and help id for the dialog kind (defaults, scheme, folder).
const char* GroupPropPageLayout(GroupPropPage page, bool defaults, bool scheme);
int GroupPropPageHelpId(GroupPropPage page, bool defaults, bool scheme);
