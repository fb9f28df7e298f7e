/*
 * Arranges tool buttons in pairs whose box layouts are all turned together when the bar is
 * expanded, retracted or made compact. The expand button's checked state is the expanded state
 * itself, and m_compact overrides it only in the layout, so leaving compact mode needs nothing
 * restored. Separately, setUpOverflow() adjusts the overflow arrow of any tool bar.
 */
#include "widgets/QToolBarExt.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// Looks up the tool bar's internal overflow button by its object name; if there is none, nothing
// changes.
void pointOverflowArrow(QToolBar* bar)
{
    // The toolkit's own arrow image is drawn dark, unseen on a dark bar.
    if (auto* arrow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"),
                                                   Qt::FindDirectChildrenOnly))
        arrow->setArrowType(bar->orientation() == Qt::Vertical ? Qt::DownArrow : Qt::RightArrow);
}

} // namespace

void QToolBarExt::setUpOverflow(QToolBar* bar)
{
    pointOverflowArrow(bar);
    // The direction depends on the orientation, so it is set again at each change; with bar as
    // context, the connection ends with it.
    connect(bar, &QToolBar::orientationChanged, bar, [bar] { pointOverflowArrow(bar); });
}

QToolBarExt::QToolBarExt(const QString& title, QWidget* parent)
    : QToolBar(title, parent)
{
    m_expandButton = new QToolButton(this);
    m_expandButton->setCheckable(true);
    // Checked before toggled is connected, so construction does not run expand().
    m_expandButton->setChecked(true);
    m_expandButton->setObjectName(QStringLiteral("expand"));
    m_expandButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    showExpandDirection();
    connect(m_expandButton, &QToolButton::toggled, this, qOverload<bool>(&QToolBarExt::expand));
    m_expandAction = QToolBar::addWidget(m_expandButton);

    connect(this, &QToolBar::orientationChanged, this, [this](Qt::Orientation orientation) {
        // Checking the button reaches expand(true) through toggled; if it is already checked, no
        // signal follows.
        if (orientation == Qt::Horizontal)
            m_expandButton->setChecked(true);
        showExpandButton();
    });
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

bool QToolBarExt::isExpanded() const
{
    return m_expandButton->isChecked();
}

QAction* QToolBarExt::addWidget(QWidget* widget)
{
    QAction* action = nullptr;
    // The flag alternates: the first widget opens a group, the second joins it and sets the flag,
    // so the third opens another. A new group starts in the direction the existing ones have now.
    if (m_newGroup) {
        auto* group = new QWidget;
        auto* layout =
            new QBoxLayout(isExpanded() && !m_compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, group);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        action = QToolBar::addWidget(group);
        m_groupLayouts.append(layout);
        m_newGroup = false;
    } else {
        // The group's action is the last one on the bar, provided nothing was added past this
        // class in between; addSeparator() sets the flag, so a separator is not taken for a group.
        action = actions().last();
        m_newGroup = true;
    }
    m_groupLayouts.last()->addWidget(widget);
    return action;
}

QAction* QToolBarExt::addAction(QAction* action)
{
    auto* button = new QToolButton;
    button->setDefaultAction(action);
    return addWidget(button);
}

QAction* QToolBarExt::addSeparator()
{
    // A group holding a single widget is closed as well.
    m_newGroup = true;
    return QToolBar::addSeparator();
}

void QToolBarExt::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    layOutGroups(isExpanded());
    showExpandButton();
}

void QToolBarExt::showExpandButton()
{
    // The action is hidden, not the button, because a tool bar controls the visibility of its
    // widgets through their actions.
    m_expandAction->setVisible(orientation() == Qt::Vertical && !m_compact);
}

void QToolBarExt::layOutGroups(bool sideBySide)
{
    sideBySide = sideBySide && !m_compact;
    for (QBoxLayout* layout : qAsConst(m_groupLayouts))
        layout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void QToolBarExt::expand(bool on)
{
    {
        // The button's toggled signal leads here; announce the change once.
        const QSignalBlocker blocker(m_expandButton);
        // After a click the button already has this state; on a direct call this line sets it, and
        // the blocker keeps toggled from calling back in here.
        m_expandButton->setChecked(on);
    }
    layOutGroups(on);
    showExpandDirection();
    emit expanded(on);
}

void QToolBarExt::expand()
{
    expand(true);
}

void QToolBarExt::retract()
{
    m_expandButton->setChecked(false);
    layOutGroups(false);
    showExpandDirection();
    emit expanded(false);
}

void QToolBarExt::showExpandDirection()
{
    // The button points where a press takes the bar: back to one column
    // when it is expanded, out to two when it is not.
    m_expandButton->setArrowType(isExpanded() ? Qt::LeftArrow : Qt::RightArrow);
}

void QToolBarExt::mousePressEvent(QMouseEvent* event)
{
    // Equality means that the left button is the only one held.
    if (event->buttons() == Qt::LeftButton && !actionAt(event->pos()))
        emit noActionClicked();
    QToolBar::mousePressEvent(event);
}
