// What ties the composition windows into the program: the window kind "MsgWin" that
// reopens saved windows, the window's menu bar, the global handler of New Message
// and New Mail Message, and the services through which the shell, the article lists
// and the message lists open composition windows.
#pragma once

#include "content/MsgFields.h"

#include <cstdint>

struct MenuBarRow;
class MDIWinClass;

// The menu bar of a composition window, ended by an empty row.
const MenuBarRow* MsgWinMenuBar();
// The accelerator table of a composition window.
constexpr const char* kMsgWinAccelerators = "ACCEL_MSGWIN";

// The kind "MsgWin" (made and registered on first use).
MDIWinClass& MsgWinClass();

// Makes the composition's singletons on the UI thread at start-up: the window kind,
// the re-entry flags (cleared) and the services the lower folders call. Idempotent;
// the start-up runs it before the saved windows are restored.
void InstallMsgWin();

// A new message without a folder: the default properties' persona, signature and
// extra fields for the kind applied to the fields; the locale to write it in.
uint32_t PrepareNewComposition(MsgFields& fields, int32_t kind);

// Commands 10182 (news, window kind 0) and 10183 (mail, kind 1) when nothing else
// took them: an empty message of that kind. The window, or null.
class MsgWin;
MsgWin* OpenNewComposition(bool mail);
