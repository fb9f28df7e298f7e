#pragma once

#include <QPixmap>

// A pixmap loaded from an image file. With a width > 0 it is scaled, ignoring
// the aspect ratio, to (width, height or width when 0) times the application's
// device pixel ratio, so the caller marks it with the ratio it draws at.
// A file that cannot be read gives a null pixmap. GUI thread only.
class QPixmapExt : public QPixmap
{
public:
    explicit QPixmapExt(const QString& path, int width = 0, int height = 0);
};
