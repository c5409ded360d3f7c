#include "display/html/HtmlPageFormatter.h"
