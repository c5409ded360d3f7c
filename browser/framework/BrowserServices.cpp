#include "browser/framework/BrowserServices.h"

BrowserServices& GetBrowserServices()
{
    static BrowserServices services;
    return services;
}

DocKey FindMessageByNumber(const std::string&, const std::string&, uint32_t) { return DocKey(); }
