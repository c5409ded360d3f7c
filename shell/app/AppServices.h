// The services the application object brings up once the data directory and the
// settings are settled, and takes down at exit: the content layer's services to the
// store, the server lists, the task manager with its host, and the forwarding of the desktop's change
// notices to the listeners of system settings and colours. UI thread.
#pragma once

class DialUpService;
class ShellTaskHost;
class wxEvtHandler;

// The task manager's UI road leads to uiTarget. Raises the task manager's XError when
// one of its threads cannot start.
void StartAppServices(wxEvtHandler* uiTarget);
// Stops the task manager first (messages for the UI thread are dropped from then on),
// then takes the host and the forwarding away.
void StopAppServices();

// The host the task manager reaches the user through.
ShellTaskHost& GetShellTaskHost();
// The dial-up service the task manager gets: the program's dial-up manager (over a
// backend that is unavailable here: status 0, sessions connect at once).
DialUpService& GetAppDialUp();
