// The source of a report page: a report window asks it for the whole page whenever
// it shows or rebuilds the page.
#pragma once

#include <string>

class IHtmlContentProvider {
public:
    virtual ~IHtmlContentProvider() = default;
    virtual void GetHtml(std::string& html) = 0;
};
