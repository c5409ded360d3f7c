// The row sets an article list keeps beside its folder for its windows and tasks,
// never saved: the rows queued for body retrieval and the active ones among them, the
// three send sets and the selection. The list's lock guards them.
#pragma once

#include "base/BitSet.h"
#include "base/RowMap.h"

struct DocumentRowSets {
    BitSet queued, active, firstSend, secondSend, thirdSend, selection;

    // The row joins the queued set, and the active set with activeToo.
    void Queue(int row, bool activeToo)
    {
        queued.Set(row);
        if (activeToo)
            active.Set(row);
    }
    // A queued row leaves the queued and active sets; false for a row not queued.
    bool Unqueue(int row)
    {
        if (!queued.Test(row))
            return false;
        queued.Clear(row);
        active.Clear(row);
        return true;
    }
    // An outgoing row ready to send is offered for sending: it is selected unless the
    // first send set already holds it.
    void OfferForSending(int row)
    {
        thirdSend.Set(row);
        if (!firstSend.Test(row))
            selection.Set(row);
    }
    // Every set but the queued one follows the map.
    void MapAllButQueued(const RowMap& map)
    {
        for (BitSet* set : {&active, &firstSend, &secondSend, &thirdSend, &selection})
            *set = map.MapRows(*set);
    }
};
