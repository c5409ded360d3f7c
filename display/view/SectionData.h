// The data object that carries sections of a message to the clipboard or a drop target
// (the message data object of the program's transfer format). Its maker is installed by
// the code that owns that format; without one, sections are neither copied nor dragged.
#pragma once

#include "base/BitSet.h"
#include "store/Document.h"

#include <functional>

class wxDataObject;

// A new data object for the sections of the article of the key (the caller owns it);
// null when none can be made.
using SectionDataMaker = std::function<wxDataObject*(const DocKey& articleKey, const BitSet& sections)>;
// Installs the maker (empty: none) and returns the previous one.
SectionDataMaker SetSectionDataMaker(SectionDataMaker maker);
bool HasSectionDataMaker();
wxDataObject* MakeSectionData(const DocKey& articleKey, const BitSet& sections);
// Puts the sections on the clipboard; a bell when no data object can be made.
void CopySectionsToClipboard(const DocKey& articleKey, const BitSet& sections);
