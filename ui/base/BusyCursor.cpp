/*
 * Ties the toolkit's begin and end calls to one object's lifetime.
 */
#include "ui/base/BusyCursor.h"

#include <wx/cursor.h>
#include <wx/utils.h>

BusyCursor::BusyCursor() { wxBeginBusyCursor(wxHOURGLASS_CURSOR); }

BusyCursor::~BusyCursor() { wxEndBusyCursor(); }
