// Precompiled for the UI folders: everything of pch_base.h and wxWidgets' GUI.
#pragma once

#include "pch_base.h"

#include <wx/wx.h>
#include <wx/xrc/xmlres.h>
