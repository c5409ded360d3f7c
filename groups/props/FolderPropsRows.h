// The folders as the scheme dialog holds them: each folder's own property record,
// read against the dialog's working copy of the schemes, so that what it inherits
// comes from the schemes as the dialog shows them. Rows change only in the dialog
// and reach the folders when it is confirmed (ApplyFolderRows).
#pragma once

#include "store/FolderServices.h"
#include "store/GroupProps.h"
#include "store/SchemeMgr.h"

#include <vector>

struct FolderPropsRow {
    FolderId folder = 0;
    GroupPropsBase props;
    bool changed = false;
    // Some own value differs from the scheme's; some own value equals it.
    bool differs = false;
    bool same = false;

    // Recomputes the two marks against the record's scheme.
    void RefreshMarks();
    // 0 no own value, 1 differs only, 2 both, 3 same only.
    int OverrideState() const;
    SchemeUid Scheme() const { return props.Get32(GP_SCHEME); }
};

using FolderPropsRows = std::vector<FolderPropsRow>;

// One row per folder, in the order given, each record's schemes taken from the set.
FolderPropsRows BuildFolderRows(const std::vector<FolderId>& folders, const SchemeSet& set);
// The program's folders in the folder list's order.
std::vector<FolderId> AllFolderIds();
// Every changed row stored to its folder; when any store changed a folder, the
// folder list is saved and the folder-properties notice (805) is marked for the next
// commit. True when some folder changed.
bool ApplyFolderRows(const FolderPropsRows& rows);

// How the assignment dialog gives folders a scheme: one chosen scheme for all, or
// each folder its own as new folders get theirs (newsgroups by the rule list or the
// default news scheme, mail-icon folders the e-mail default, others the general one).
struct SchemeAssignment {
    bool automatic = false;
    SchemeUid chosen = 0;
    bool useRules = true;
    const SchemeSet* rules = nullptr;  // whose rule list newsgroups are matched by
    SchemeUid defaultNews = 0;
    SchemeUid defaultEmail = 0;
    SchemeUid defaultGeneral = 0;
};
SchemeUid SchemeForRow(const FolderPropsRow& row, const SchemeAssignment& how);
// The row takes that scheme and is marked changed; its marks are recomputed.
void AssignSchemeToRow(FolderPropsRow& row, const SchemeAssignment& how);
