// The small dialogs of the scheme dialog: naming a new scheme (from another scheme
// or from a folder), renaming one, choosing what replaces deleted schemes, and
// editing a newsgroup rule. Each works on the scheme dialog's working copy.
#pragma once

#include "store/FolderServices.h"
#include "store/SchemeMgr.h"
#include "ui/resources/Dialog.h"

#include <set>
#include <string>

class FolderList;

// A name for a new scheme or a scheme being renamed. OK checks it: not empty (13470),
// a possible file name (13472), no other scheme's name in any case (13471); the
// dialog stays open after a refusal.
class AddRenameSchemeDlg : public FDialog {
public:
    enum { ID_NAME = 9041 };
    // `renaming`: the scheme whose name changes (0 for a new scheme).
    AddRenameSchemeDlg(wxWindow* parent, const char* layoutName, int helpId, const SchemeSet& set, SchemeUid renaming,
                       const std::string& name);
    const std::string& GetNewName() const { return m_name; }
    // The message of the first check the name fails, 0 when it passes.
    static uint32_t CheckName(const SchemeSet& set, SchemeUid renaming, const std::string& name);

protected:
    virtual void TakeChoice() {}
    const SchemeSet& m_set;

private:
    void OnOk(wxCommandEvent& event);

    SchemeUid m_renaming;
    std::string m_name;
};

// A new scheme: its name and the scheme it starts from (9040; the none item starts
// from the built-in values).
class AddSchemeDlg : public AddRenameSchemeDlg {
public:
    enum { ID_BASE = 9040 };
    AddSchemeDlg(wxWindow* parent, const SchemeSet& set, SchemeUid preselected);
    SchemeUid GetBase() const { return m_base; }

private:
    void TakeChoice() override;
    SchemeUid m_base = 0;
};

// A new scheme made of a folder's properties: its name and the folder (9040, browse
// 9042).
class CloneFolderSchemeDlg : public AddRenameSchemeDlg {
public:
    enum { ID_FOLDER = 9040, ID_BROWSE = 9042 };
    CloneFolderSchemeDlg(wxWindow* parent, const SchemeSet& set);
    FolderId GetFolder() const { return m_folder; }

private:
    void TakeChoice() override;
    FolderList* m_folders = nullptr;
    FolderId m_folder = 0;
};

// The old name (9043) and the new.
class RenameSchemeDlg : public AddRenameSchemeDlg {
public:
    enum { ID_OLD_NAME = 9043 };
    RenameSchemeDlg(wxWindow* parent, const SchemeSet& set, SchemeUid uid);
};

// What takes the place of schemes that are deleted while folders, defaults or rules
// use them: any scheme not deleted, or none (0).
class DeleteSchemeQueryDlg : public FDialog {
public:
    enum { ID_TEXT = 9046, ID_REPLACEMENT = 9047 };
    DeleteSchemeQueryDlg(wxWindow* parent, uint32_t msgId, const SchemeSet& set, const std::set<SchemeUid>& deleted);
    SchemeUid GetReplacement() const { return m_replacement; }

private:
    void OnOk(wxCommandEvent& event);
    SchemeUid m_replacement = 0;
};

// A newsgroup rule: the text a group's name contains and its scheme. A pattern that
// another rule has (exactly, case counts) is refused with 13476. The default row's
// pattern cannot be edited.
class AddEditNewsSchemeDlg : public FDialog {
public:
    enum { ID_PATTERN = 9044, ID_SCHEME = 9045 };
    AddEditNewsSchemeDlg(wxWindow* parent, const SchemeSet& set, bool add, bool defaultRow, const std::string& pattern,
                         SchemeUid uid, std::set<std::string> otherPatterns);
    const std::string& GetPattern() const { return m_pattern; }
    SchemeUid GetScheme() const { return m_uid; }

private:
    void OnOk(wxCommandEvent& event);

    bool m_defaultRow;
    std::string m_pattern;
    SchemeUid m_uid;
    std::set<std::string> m_otherPatterns;
};
