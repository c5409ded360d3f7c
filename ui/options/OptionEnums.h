// The option-enum controls of the Options pages: one layout class name per control,
// each with the table that binds the setting's values to the items of the layout
// (radio boxes) or to the texts of the items (choices). A choice lists its items in
// table order, which is not always the order of the values.
#pragma once

#include "store/GroupProps.h"
#include "ui/controls/NumEdit.h"
#include "ui/resources/XmlHandlers.h"

#include <cstdint>

// The settings these controls choose among. What each value means is decided by the
// code that reads the parameter; the pages only store it.
enum RESTOREWINS : uint32_t {};
enum HTMLDISPLAYMODE : uint32_t {};
// 1 and 3 limit the width, 2 and 3 the height.
enum IMAGEDISPLAYMODE : uint32_t {};
enum IMAGERESIZEMODE : uint32_t {};
enum IMAGESIZEUNITS : uint32_t {};
// The preview pane's show boxes apply only to mode 0.
enum PREVIEWSHOWMODE : uint32_t {};
// The folder pane: where unread counts stand and how they and unread folders look.
enum CABUNREADPOS : uint32_t {};
enum CABUNREADSTYLE : uint32_t {};
enum CABFOLDERUNREADSTYLE : uint32_t {};
enum INITIALTHREADMODE : uint32_t {};
enum NEWTHREADMODE : uint32_t {};
enum LINECOUNTMODE : uint32_t {};
// The per-column sort choices apply only to value 2.
enum SORTDEFAULT : uint32_t {};
// A message-list sort order: the row of the list's sort table.
enum SORTCODE : uint32_t {};
enum URLSEARCH : uint32_t {};
enum AMBIGUOUSURLACTION : uint32_t {};
