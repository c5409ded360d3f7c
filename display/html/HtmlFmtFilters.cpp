#include "display/html/HtmlFmtFilters.h"
