#pragma once

#include <QIcon>
#include <QString>

// The icon builder of the plug-ins: adds the image at `path` to `icon` for
// `state` twice, as is (tinted with the application property "coloricon"
// when `tint` is set) in mode Normal and with every alpha divided by 4 in
// mode Disabled. A width above 0 scales the image smoothly, aspect ratio
// kept, into width x height (height 0: width) device-independent pixels.
// A file that cannot be read adds nothing. GUI thread only.
void makePluginIcon(QIcon& icon, const QString& path, int width, int height, bool tint, QIcon::State state);
