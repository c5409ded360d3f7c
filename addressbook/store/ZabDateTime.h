// The address book's date attributes ("createdate", "moddate", "mru", the root's
// "pbdimport" and "autoimport"): "yyyy-mm-ddThh:mm:ss.m" in UTC, the milliseconds a
// plain decimal number without leading zeros (7 ms end the text in ".7").
#pragma once

#include "base/SystemTime.h"

#include <string>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;

// The present time in UTC to the millisecond.
SystemTime UtcSystemTimeNow();

std::string FormatZabDateTime(const SystemTime& time);
// The text is cut at every "-", ":", "." and "T"; the first seven pieces give year,
// month, day, hour, minute, second and milliseconds (leading digits, 0 when none;
// missing ones are 0), and the day of the week follows from the date. Fields that
// form no valid date (a month of 13, a day of 0) stay as they were read. An empty
// text gives the present local time.
void ParseZabDateTime(const std::string& text, SystemTime& time);

void XmlSetDateTime(xmlNodePtr node, const char* name, const SystemTime& time);
// False, out untouched, when the attribute is absent.
bool XmlGetDateTime(xmlNodePtr node, const char* name, SystemTime& time);
