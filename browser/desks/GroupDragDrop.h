// Newsgroups dragged from the group directory onto a desk view. The directory lives
// above the browse windows, so the cabinet knows its payload only by this interface:
// the directory's drag payload implements it, and a drop between the cabinet's rows
// hands it the place where the new folders go.
#pragma once

#include "ui/lists/ListIterator.h"

class NewsgroupDragDropInfo : public DragDropInfo {
public:
    // Subscribes the dragged newsgroups, their new folders made before the desk-table
    // row (the row count: after the last row) at the depth. The subscription asks
    // its own questions and reports its own failures.
    virtual void Drop(int deskRow, int depth) = 0;
};
