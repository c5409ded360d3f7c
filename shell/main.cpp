// The program's entry point: wxWidgets builds the application object.
#include <wx/app.h>

class NewsReaderApp : public wxApp {
public:
    bool OnInit() override { return false; }
};

wxIMPLEMENT_APP(NewsReaderApp);
