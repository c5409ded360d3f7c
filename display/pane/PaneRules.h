// The message pane's decisions that depend only on a few values: what a change of
// program parameters makes it do, when the body retrieval commands apply, when the
// focus in the viewer marks the message read, and what a key in a viewer does.
#pragma once

#include <cstdint>

class ParamsChangedEvent;

// What a set of changed parameters makes the pane do.
struct ParamsReaction {
    bool apply = false;         // the plain viewer reads its settings again
    bool htmlFonts = false;     // the HTML viewer's fonts, borders and hand cursor
    bool show = false;          // the message is shown again ...
    bool keepPosition = false;  // ... reformatted, the HTML viewer's position kept
    bool advisor = false;       // the advice line is brought up to date
};
ParamsReaction ReactToParams(const ParamsChangedEvent& event, bool htmlCurrent);

// Open, retrieve and cancel retrieval: for a body not retrieved yet (states 0, 8 and
// 9) always, never for a message with parts missing (3) or without a message (10),
// otherwise only while the article has no stored body.
bool RetrievalApplies(int bodyState, bool hasStoredBody);

// The viewer got the focus: mode 1 marks read; mode 0 (which marks at display) marks
// here only while a pane is maximized; other modes never.
bool FocusMarksRead(int markReadMode, bool paneMaximized);

// What a key pressed in a viewer does in the pane; Pass leaves it to the viewer.
enum class ViewerKey { Pass, ReadOn, Expand, ExpandAll, Collapse, CollapseAll };
ViewerKey ViewerKeyDown(int keyCode, bool control, bool shift, bool alt, bool meta);
ViewerKey ViewerChar(int character);
// The thread outline operation of a key's action (0 expand, 1 expand all, 2 collapse,
// 3 collapse all), -1 for the others.
int OutlineOperation(ViewerKey key);
