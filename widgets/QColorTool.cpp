/*
 * Shows a row of hue buttons as a popup and separately deals colours from a program-wide counter.
 * The two parts share only the number of hues; picking a button does not move the counter.
 */
#include "widgets/QColorTool.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

constexpr int s_hueCount = 9;
constexpr int s_cycleStart = 3;
int s_colorCounter = s_cycleStart;

} // namespace

QColorTool::QColorTool(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int k = 0; k < s_hueCount; ++k) {
        // Multiplying before dividing keeps the integer hues exact: k = 8 gives 2880 / 9 = 320.
        const QColor color = QColor::fromHsv(k * 360 / s_hueCount, 255, 255, 255);
        auto* button = new QPushButton(this);
        button->setStyleSheet(QStringLiteral("background-color: ") + color.name(QColor::HexRgb)
                              + QStringLiteral(";"));
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        layout->addWidget(button);
        // The colour is captured by value, since the loop variable is gone when the click comes.
        connect(button, &QPushButton::clicked, this, [this, color] {
            emit colorPicked(color);
            close();
        });
    }
}

void QColorTool::showAt(QRect rect)
{
    setFixedSize(rect.size());
    move(rect.topLeft());
    show();
}

QColor QColorTool::nextColor()
{
    // The counter runs 3, 5, 7, 0, 2, 4, 6, 8, 1 and then 3 again; a stride of 2 shares no factor
    // with 9, so no hue is left out.
    const QColor color = QColor::fromHsv((s_colorCounter * 360 / s_hueCount) % 360, 255, 255, 255);
    // Only the position among the nine hues matters, so the counter wraps
    // instead of growing without bound.
    s_colorCounter = (s_colorCounter + 2) % s_hueCount;
    return color;
}

void QColorTool::resetColorCycle()
{
    s_colorCounter = s_cycleStart;
}
