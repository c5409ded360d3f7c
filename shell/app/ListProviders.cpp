#include "shell/app/ListProviders.h"

#include "content/FontMgr.h"
#include "options/Colors.h"
#include "ui/lists/HeaderWin.h"
#include "ui/lists/ListPainter.h"

#include <wx/font.h>

namespace listproviders {

wxFont MakeUiFont(int kind, bool bold)
{
    FontSpec spec = GetUiFontSpec(kind);
    if (bold)
        spec.bold = true;
    wxFont font;
    spec.CreateFont(font);
    return font;
}

} // namespace listproviders

void InstallListProviders()
{
    SetListColourProvider([](uint32_t id) { return GetColor(int(id)); });
    // Lists: the interface's normal font, and the same in bold as the second font.
    SetListFontProvider([](int kind) { return listproviders::MakeUiFont(UFK_Normal, kind == 1); });
    SetHeaderFontProvider([] { return listproviders::MakeUiFont(UFK_Header, false); });
}
