/*
 * Builds a replacement title bar for a dock widget in the constructor: a label, a spacer and a
 * button with a menu. After that signals do the work, from the window title to the label and from
 * the button and the menu's action to the panel.
 */
#include "widgets/QDockWidgetExt.h"

#include "widgets/IconBuilder.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

QDockWidgetExt::QDockWidgetExt(QWidget* parent)
    : QDockWidget(parent)
{
    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("docktitle"));
    m_titleLayout = new QHBoxLayout(m_titleBar);
    m_titleLayout->setSpacing(0);
    m_titleLayout->setContentsMargins(0, 0, 0, 0);

    m_titleLabel = new QLabel(windowTitle(), m_titleBar);
    m_spacer = new QWidget(m_titleBar);
    m_spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_settingsButton = new QToolButton(m_titleBar);
    QIcon icon;
    makeIcon(icon, QStringLiteral(":/icons/items.png"), 32, 32);
    m_settingsButton->setIcon(icon);
    m_settingsButton->setIconSize(QSize(32, 32));
    m_settingsButton->setObjectName(QStringLiteral("compacticon"));
    m_settingsButton->setToolTip(tr("Panel Settings"));

    m_menu = new QMenu(this);
    m_closeAction = m_menu->addAction(tr("Close"));
    connect(m_closeAction, &QAction::triggered, this, &QDockWidget::close);
    m_settingsButton->setMenu(m_menu);
    // A tool button with a menu opens it only after a long press by default; this makes a plain
    // click open it.
    connect(m_settingsButton, &QToolButton::clicked, m_settingsButton, &QToolButton::showMenu);

    m_titleLayout->addWidget(m_titleLabel, 0, Qt::AlignLeft);
    m_titleLayout->addWidget(m_spacer, 0, Qt::AlignRight);
    m_titleLayout->addWidget(m_settingsButton, 0, Qt::AlignRight);

    connect(this, &QWidget::windowTitleChanged, m_titleLabel, &QLabel::setText);
    // A custom title bar removes the standard close and float buttons, so the menu's action takes
    // over closing.
    setTitleBarWidget(m_titleBar);
}
