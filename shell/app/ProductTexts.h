// The product's name and version texts and the error boxes through which errors
// reach the user.
#pragma once

#include <exception>
#include <string>

// UI string 11568 (short) unless full; 11567 full and alternate; 11566 full. Always
// from the base archive, never translated.
std::string GetProductName(bool full, bool alternate);
// The custom title ([View] Title) when allowed and set, else the product name (full
// in the header form); the header form "Name/7.20.32.1218" with UI string 10082
// after a blank when that is not empty; with showBuild "Name 7.20/32.1218".
std::string GetVersionString(bool headerForm, bool showBuild, bool allowCustomTitle);
// The tag line appended to the signature of posted messages when SendTagLine is set:
// CR LF "[Posted with <name> 7.20. For info, email <address>.]" CR LF.
std::string MakePostingTagline();
// The caption of boxes and dialogs without one of their own.
std::string GetAppTitle();

// Product values: where support mail and bug reports go.
extern const char* const kSupportAddress;
extern const char* const kBetaNewsgroup;
extern const char* const kCrashReportAddress;
// Help > Support Web Page.
extern const char* const kSupportWebPage;
// Help > What's New and the start-up notice: the page, before its query.
extern const char* const kWhatsNewPage;

// The warning beep of a second error box; tests replace it (returns the previous).
using BeepHook = void (*)();
BeepHook SetBeepHook(BeepHook hook);

// A wheel mouse is taken to be present: the desktop reports wheel turns as events.
bool IsMouseWheelPresent();

// A warning box with the text as given. While one is showing, further calls only
// beep. Never throws.
void ShowErrorMessage(const std::string& text);
// The exception's text; running out of memory shows message 11768.
void ShowExceptionMessage(const std::exception& error);
