#pragma once

#include <QIcon>
#include <QString>

// Adds two pixmaps built from the image at `path` to `icon`, both for
// `state`: the image (with `tint`, its shape, that is its alpha, in the
// program's icon colour) for mode Normal, and the same with a quarter of the
// alpha for mode Disabled.
// The colour is the application property "coloricon" (a colour name or
// #rrggbb; "#d0d0d0" when unset), read at every call, so icons built after a
// change take the new colour and older icons keep theirs.
// With width 0 the pixmaps have the image's size; otherwise the image is
// scaled smoothly, aspect ratio kept, into (width, height or width when
// height is 0) times the application's device pixel ratio.
// A file that cannot be read adds nothing. GUI thread only.
void makeIcon(QIcon& icon, const QString& path, unsigned width = 0, unsigned height = 0, bool tint = true,
              QIcon::State state = QIcon::Off);
