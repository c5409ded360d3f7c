// The mail-check scheduler in the application (see MailChecking.cpp).
#pragma once

class wxEvtHandler;

// Registers the start-up and shut-down steps and the services the scheduler asks of
// the shell.
void InstallMailChecking();
// The check-mail commands in the application's table.
void BindMailCommands(wxEvtHandler* app);
