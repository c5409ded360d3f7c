// What the application shell installs at start-up for the layers below it: the
// application title of message boxes, the real message dialog, the resource
// archives, the start log's settings and the store's windows.
#pragma once

void InstallShellHooks();

// For runs without a person at the screen: message boxes are written to stderr and
// answered with their safe button, the store's questions get their safe answers
// (an old store is not upgraded, a folder deletion that would ask stops), and the
// GUI library logs to stderr. Modal dialogs are cancelled, except those whose layout
// names PELBO_SHOW_DIALOGS lists (comma-separated; the screenshot run).
void InstallUnattendedHooks();
