// Registers the composition's side of the article lists' reply operations
// (articles/ReplyServices.h). Run once at start-up by InstallMsgWin.
#pragma once

void InstallReplyServices();
