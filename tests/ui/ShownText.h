// What the toolkit draws for a control, read from the toolkit itself: the texts a
// person reads, which may differ from what the control was handed (a mnemonic mark
// taken away, markup applied).
#pragma once

#include <string>
#include <vector>

class wxListBox;

namespace uitest {

// The text each row of a list (or check list) shows, as its text cell renders it.
std::vector<std::string> ShownRows(wxListBox* list);

} // namespace uitest
