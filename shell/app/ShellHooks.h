// What the application shell installs at start-up for the layers below it: the
// application title of message boxes, the real message dialog, the resource
// archives and the start log's settings.
#pragma once

void InstallShellHooks();

// For runs without a person at the screen: message boxes are written to stderr and
// answered with their safe button, and the GUI library logs to stderr.
void InstallUnattendedHooks();
