// The application's own command table: the last stop of every command, behind the
// main frame's table. Update-UI answers enable the commands that work here.
#pragma once

class wxEvtHandler;

void BindAppCommands(wxEvtHandler* app);

// The global command handlers of the program, created once at start-up in their
// fixed order (each subsystem's handler is added here when it is built); the routing
// asks the newest first.
void CreateGlobalCmdHandlers();
// Deletes them (at exit, while the toolkit still runs).
void DestroyGlobalCmdHandlers();

// Subsystems above the shell add their handler through a maker registered at program
// start (a static object); order is the handler's place in the start-up order.
class GlobalCmdEvtHandler;
using GlobalCmdHandlerMaker = GlobalCmdEvtHandler* (*)();
void RegisterGlobalCmdHandlerMaker(int order, GlobalCmdHandlerMaker maker);
