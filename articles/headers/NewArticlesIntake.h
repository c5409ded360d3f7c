// What the new-headers buffer's intake works out of one overview line, shared by the
// intake's thread and the workers of a large retrieval.
#pragma once

#include "articles/headers/NewArticlesBuf.h"

namespace newarticlesintake {

// The fields of an overview line into the work (cut in place); false without an
// article number.
bool ReadOverviewFields(char* line, NewArticlesBufX::HeaderWork& work);
// The date of the work's date text into its record; with commonOnly, false (nothing
// set) when the text is not of the common form that is read without building a date.
bool ReadDate(NewArticlesBufX::HeaderWork& work, bool commonOnly);
// What AddHeader works out from the header alone. On a worker only headers in plain
// text are described (false for the others).
bool DescribeHeader(NewArticlesBufX::HeaderWork& work, const NewArticlesBufX::IntakeConfig& config, bool onWorker);

} // namespace newarticlesintake
