/*
 * Builds the shared pieces of a dock panel: the dock's set-up, a column with the main widget over
 * a button bar, the bar and its buttons, and the size hints that keep list items in step with the
 * row widgets they carry. Layouts and actions get a Qt parent here, which deletes them with it.
 */
#include "panels/PanelParts.h"

#include "widgets/IconBuilder.h"

#include <QAction>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

void setUpPanelDock(QDockWidget* dock, const QString& objectName, const QString& title)
{
    dock->setObjectName(objectName);
    dock->setWindowTitle(title);
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                      | QDockWidget::DockWidgetFloatable);
}

void setPanelContent(QDockWidget* dock, QWidget* content, QWidget* main, QWidget* bar)
{
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(main);
    layout->addWidget(bar);
    // The content needs its layout before this call, or QDockWidget may not show it. From here the
    // dock owns the content.
    dock->setWidget(content);
}

QWidget* makeCompactBar(QWidget* parent, QHBoxLayout** layout)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("compactcontrols"));
    bar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(CompactBarGap, 0, CompactBarGap, 0);
    barLayout->setSpacing(CompactBarGap);
    *layout = barLayout;
    return bar;
}

QToolButton* makeCompactButton(QWidget* parent, const QString& imagePath, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("compacticon"));
    button->setIconSize(QSize(128, 128));
    auto* action = new QAction(button);
    QIcon icon;
    makeIcon(icon, imagePath);
    action->setIcon(icon);
    action->setText(text);
    // The button takes its icon and text from the action and follows later changes to it.
    button->setDefaultAction(action);
    return button;
}

QSize styledRowSize(QWidget* row)
{
    // Without polishing, the hints could still be those from before the style sheet.
    row->ensurePolished();
    // As narrow as the row's controls allow: the list lays a row out at its
    // whole width anyway, and a wider hint would make a narrow list pan.
    const QSize size(row->minimumSizeHint().width(), row->sizeHint().height());
    // The row's own limits win over the hints, the maximum last: a hint 40 high with a maximum of
    // 30 gives 30.
    return size.expandedTo(row->minimumSize()).boundedTo(row->maximumSize());
}

void fitItemsToRowsLater(QListWidget* list)
{
    // Queued, so the sizes are taken once control is back in the event loop. With the list as
    // context, the call is dropped if the list is deleted first.
    QMetaObject::invokeMethod(
        list,
        [list] {
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem* item = list->item(i);
                if (QWidget* row = list->itemWidget(item))
                    item->setSizeHint(styledRowSize(row));
            }
        },
        Qt::QueuedConnection);
}
