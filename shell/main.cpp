// The program's entry point: wxWidgets builds the application object.
#include "platform/RegionalSettings.h"

#include <wx/app.h>

class NewsReaderApp : public wxApp {
public:
    bool OnInit() override
    {
        platform::ResetNumericLocale();
        return false;
    }
};

wxIMPLEMENT_APP(NewsReaderApp);
