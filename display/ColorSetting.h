#pragma once

#include <QColor>

// A colour setting of the display ("colorselection", "colortransport",
// "colormarkers", "colorregions", ...) read by name from the application
// properties at every call, so a changed colour shows at the next paint. The
// text is a colour name or #rrggbb; a missing or unreadable text, or one of
// a colour that is not opaque, gives the shipped colour of that setting
// (black for a name the display does not ship). GUI thread only.
QColor colorSetting(const char* name);

// Black or white, whichever stands out more against `background` (by the
// relative luminance of sRGB colours): for text drawn on a colour that a
// setting or a file chose.
QColor textColorOn(const QColor& background);
