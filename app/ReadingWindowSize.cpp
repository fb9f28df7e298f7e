/*
 * Chooses a dialog's opening size from the stored one or its content, fits it to the screen, and
 * saves the final size when the dialog finishes. The helpers can be used alone, for instance to
 * work out the content size from a table first.
 */
#include "app/ReadingWindowSize.h"

#include "core/AppProperties.h"
#include "core/UserSettings.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QWidget>

namespace {

QByteArray key(const char* name, const char* part)
{
    return QByteArray(name) + part;
}

} // namespace

QSize ReadingWindowSize::screenRoom(const QWidget* parent)
{
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // Without a screen the room is Qt's largest widget size, so nothing is limited.
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize room = screen->availableGeometry().size();
    // A parent of 1000 x 740 with its frame and 1000 x 700 without takes 40 pixels off the height.
    if (parent)
        room -= parent->frameGeometry().size() - parent->geometry().size();
    return room;
}

QSize ReadingWindowSize::tableSize(const QTableView* table)
{
    const int frame = 2 * table->frameWidth();
    return QSize(table->horizontalHeader()->length() + table->verticalScrollBar()->sizeHint().width() + frame,
                 table->horizontalHeader()->height() + table->verticalHeader()->length() + frame);
}

void ReadingWindowSize::apply(QDialog* window, const QWidget* parent, const char* name, const QSize& contentSize)
{
    const QByteArray widthKey = key(name, "width");
    const QByteArray heightKey = key(name, "height");
    const QSize stored(appProperty(widthKey.constData()).toInt(), appProperty(heightKey.constData()).toInt());
    // A property that is not set reads as 0, which makes the size empty and selects the content
    // size.
    const QSize wanted = stored.isValid() && !stored.isEmpty() ? stored : contentSize;
    // The screen limit comes last and so wins over the minimum. A wanted 3000 x 200 with a minimum
    // of 400 x 300 and room for 1920 x 1000 opens at 1920 x 300.
    window->resize(wanted.expandedTo(window->minimumSizeHint()).boundedTo(screenRoom(parent)));
    // The keys are captured by value, because the lambda runs long after this call has returned.
    QObject::connect(window, &QDialog::finished, window, [window, widthKey, heightKey] {
        UserSettings settings;
        settings.write(widthKey.constData(), window->width());
        settings.write(heightKey.constData(), window->height());
    });
}
