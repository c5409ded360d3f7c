/*
 * Builds a working row for each folder, lets a scheme be assigned to it, and writes the altered
 * rows back. BuildFolderRows fills the rows, AssignSchemeToRow flags those it touches, and
 * ApplyFolderRows stores just the flagged ones. The scheme set must outlive the rows, since each
 * record keeps a pointer to it.
 */
#include "groups/props/FolderPropsRows.h"

#include "settings/Params.h"
#include "store/ArticleListServices.h"
#include "store/FolderIcons.h"
#include "store/FolderMgr.h"

void FolderPropsRow::RefreshMarks()
{
    differs = same = false;
    props.CompareWithInherited(differs, same);
}

int FolderPropsRow::OverrideState() const
{
    if (differs)
        return same ? 2 : 1;
    return same ? 3 : 0;
}

FolderPropsRows BuildFolderRows(const std::vector<FolderId>& folders, const SchemeSet& set)
{
    FolderPropsRows rows;
    rows.reserve(folders.size());
    ArticleListInterface* lists = GetArticleLists();
    for (FolderId id : folders) {
        FolderPropsRow& row = rows.emplace_back();
        row.folder = id;
        if (lists)
            lists->GetGroupProps(id, row.props);
        // Must precede RefreshMarks, which compares the record with what it inherits from this
        // set.
        row.props.baseScheme = &set;
        row.RefreshMarks();
    }
    return rows;
}

std::vector<FolderId> AllFolderIds()
{
    std::vector<FolderId> ids;
    if (FolderMgrX* folders = GetFolderMgr())
        folders->ForEachFolder([&ids](FolderId id) { ids.push_back(id); });
    return ids;
}

bool ApplyFolderRows(const FolderPropsRows& rows)
{
    ArticleListInterface* lists = GetArticleLists();
    if (!lists)
        return false;
    bool anyChanged = false;
    for (const FolderPropsRow& row : rows) {
        if (!row.changed)
            continue;
        // The folder keeps the program's schemes, which the working copy is about to
        // become; a record pointing at the dialog's copy would outlive it.
        GroupPropsBase stored = row.props;
        stored.baseScheme = nullptr;
        // The |= operator does not short-circuit, so later rows are still stored after one has
        // reported a change.
        anyChanged |= lists->SetGroupProps(row.folder, stored, false);
    }
    if (anyChanged) {
        if (FolderMgrX* folders = GetFolderMgr())
            folders->SaveFolders();
        MarkParamModified(PRM_Notify_MenusAndToolbars);
    }
    return anyChanged;
}

SchemeUid SchemeForRow(const FolderPropsRow& row, const SchemeAssignment& how)
{
    if (!how.automatic)
        return how.chosen;
    // What the folder has in force, its scheme's values included.
    GroupPropsBase resolved(row.props, true);
    if (resolved.HasNamedNewsPlan()) {
        if (!how.useRules || !how.rules)
            return how.defaultNews;
        // A record without a plan is matched under an empty group name, with the default news
        // scheme passed along.
        const NewsPlan* plan = resolved.newsPlan.FindPlan();
        return how.rules->FindNewsScheme(plan ? plan->groupName : std::string(), how.defaultNews);
    }
    return row.props.GetIconNumber() == FOLDER_ICON_MAIL ? how.defaultEmail : how.defaultGeneral;
}

void AssignSchemeToRow(FolderPropsRow& row, const SchemeAssignment& how)
{
    row.props.Set32(GP_SCHEME, SchemeForRow(row, how));
    // Recomputed after the scheme is set, because the inherited values now come from the new
    // scheme.
    row.RefreshMarks();
    row.changed = true;
}
