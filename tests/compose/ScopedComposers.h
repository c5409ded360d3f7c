// The program's composers (the shell's, the article lists' and the message lists'),
// installed as the start-up installs them and put back as they were afterwards.
#pragma once

#include "articles/ComposeServices.h"
#include "articles/ReplyServices.h"
#include "browser/list/MessageListServices.h"
#include "compose/window/MsgWinRegistry.h"
#include "shell/app/ComposeService.h"

#include <functional>

namespace composetest {

class ScopedComposers {
public:
    ScopedComposers()
        : m_shell(SetComposeService(nullptr)), m_folder(SetFolderComposer(nullptr)),
          m_edit(GetMessageListServices().openOutgoingForEdit), m_forward(GetReplyServices().forwardMessages)
    {
        InstallMsgWin();
    }
    ~ScopedComposers()
    {
        GetReplyServices().forwardMessages = m_forward;
        GetMessageListServices().openOutgoingForEdit = m_edit;
        SetFolderComposer(m_folder);
        SetComposeService(m_shell);
    }
    ScopedComposers(const ScopedComposers&) = delete;
    ScopedComposers& operator=(const ScopedComposers&) = delete;

private:
    ComposeService* m_shell;
    FolderComposer* m_folder;
    std::function<void(ArticleList&, int32_t)> m_edit;
    std::function<void(ArticleList&, const BitSet&)> m_forward;
};

} // namespace composetest
