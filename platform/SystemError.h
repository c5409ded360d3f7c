// Texts of the system's error codes. On Linux the codes are errno values.
#pragma once

#include <string>

// The system's message for the code, with trailing CR, LF and periods removed;
// "Windows error %lu" of the code when the system has no text for it. Never fails.
std::string FormatSystemError(unsigned long code);

// FormatSystemError of the calling thread's last error (errno).
std::string GetLastErrorText();
