/*
 * Keeps the one set of installed service functions, built on the first call, and checks that a
 * filter window function is installed before calling it.
 */
#include "browser/framework/BrowserServices.h"

#include "articles/FolderEntryPoints.h"

BrowserServices& GetBrowserServices()
{
    static BrowserServices services;
    return services;
}

bool ShowFiltersWindow(bool usenet, FolderId folder, bool newWindow)
{
    BrowserServices& services = GetBrowserServices();
    if (!newWindow && services.bringFiltersWindow && services.bringFiltersWindow(usenet))
        return true;
    if (!services.openFiltersWindow)
        return false;
    // The folder matters only to the Usenet window; the mail one gets 0.
    services.openFiltersWindow(usenet, usenet ? folder : 0);
    return true;
}

DocKey FindMessageByNumber(const std::string& host, const std::string& group, uint32_t number, std::string* messageId)
{
    return FindMessageByLocation(host, group, number, messageId);
}
