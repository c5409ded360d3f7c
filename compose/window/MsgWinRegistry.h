// What ties the composition windows into the program: the window kind "MsgWin" that
// reopens saved windows, the window's menu bar, the global handler of New Message
// and New Mail Message, and the services through which the shell, the article lists
// and the message lists open composition windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// New Message (news) and New Mail Message when nothing else took them: an empty
// message without a folder. The window, or null.
class MsgWin;
MsgWin* OpenNewComposition(bool mail);
