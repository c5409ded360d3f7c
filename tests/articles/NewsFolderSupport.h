// A folder set up to fetch one newsgroup's headers from the test news server: the
// header tasks fill the real new-headers buffer, and the folder's own properties name
// the group on server 1, asked without the group directory.
#pragma once

#include "articles/ArticleList.h"
#include "articles/headers/NewArticlesBuf.h"
#include "sessions/HeadersTask.h"
#include "store/GroupProps.h"

#include <functional>
#include <memory>

namespace newsfoldertest {

// The folder property that gathers the parts of a multi-part post into one row.
constexpr size_t kCombineParts = 600;

// Services whose buffer is the article lists' own; the update hooks are left out
// unless given.
inline HeadersTaskServices RealBufferServices(std::function<void(FolderId)> begin = {},
                                              std::function<void(FolderId)> end = {})
{
    HeadersTaskServices services;
    services.makeBuffer = [](TaskBase* task, FolderId folder, uint32_t kind) -> std::unique_ptr<NewHeadersBuffer> {
        return std::make_unique<NewArticlesBufX>(task, folder, kind);
    };
    services.beginFolderUpdate = std::move(begin);
    services.endFolderUpdate = std::move(end);
    return services;
}

inline void PlanGroupOnServer1(ArticleList& list, const char* group, bool combineParts)
{
    GroupPropsBase props;
    list.GetGroupProps(props, true);
    for (int flag = 0; flag < GROUPPROPS_GROUP_COUNT; ++flag)
        props.SetGroupFlag(flag, 0);
    if (combineParts)
        props.Set8(kCombineParts, 1);
    props.newsPlan.newsgroupMark = 0;
    NewsPlan& plan = props.newsPlan.GetPlan();
    plan.groupName = group;
    plan.state = 0;
    plan.useGroupDir = false;
    plan.headerServers = {{1, true}};
    list.SetGroupProps(props, false);
}

} // namespace newsfoldertest
