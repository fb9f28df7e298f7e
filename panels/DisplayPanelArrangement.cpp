// Where the Display panel's sections stand: side by side in a dock of the
// usual width, in a column in a narrow one.

#include "panels/DisplayPanel.h"

#include "display/Colormap.h"
#include "widgets/QLineEditExt.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int SideBySideColumns = 7;
constexpr int PreviewHeight = 13;
// The colour maps' previews: as wide as the list of the usual dock shows
// them, and short enough in a column to leave the name beside them.
constexpr int WidePreviewWidth = 128;
constexpr int NarrowPreviewWidth = 40;

int widthOf(const QWidget* widget, bool labelShown)
{
    if (const auto* field = dynamic_cast<const QLineEditExt*>(widget))
        return field->minimumWidthWithLabel(labelShown);
    return widget->minimumSizeHint().width();
}

// In a column a section of one field has its name in the heading.
bool labelShownInColumn(const QList<QWidget*>& widgets)
{
    return widgets.size() > 1;
}

} // namespace

void DisplayPanel::setArrangement(Arrangement arrangement)
{
    if (arrangement == m_arrangement)
        return;
    m_arrangement = arrangement;
    clearGrid();
    if (arrangement == Arrangement::Column)
        placeInColumn();
    else
        placeSideBySide();
    // Laid out at once: the moved widgets would otherwise stand nowhere
    // until the event loop comes round.
    m_grid->activate();
}

void DisplayPanel::fitToWidth(int width)
{
    setArrangement(width >= widthNeeded(Arrangement::SideBySide) ? Arrangement::SideBySide : Arrangement::Column);
}

int DisplayPanel::widthNeeded(Arrangement arrangement) const
{
    // The arrangement in place tells exactly; the other one is reckoned
    // from its widgets (the colour map's width from its previews').
    if (arrangement == m_arrangement)
        return m_grid->minimumSize().width();
    const int spacing = m_grid->horizontalSpacing();
    const bool column = arrangement == Arrangement::Column;
    const int preview = column ? NarrowPreviewWidth : WidePreviewWidth;
    const int colormap = m_colormapBox->minimumSizeHint().width() - m_colormapBox->iconSize().width() + preview;
    const int composite = m_compositeButton->minimumSizeHint().width();
    int widest = column ? std::max(colormap, composite + spacing + m_compositeTitle->minimumSizeHint().width())
                        : colormap + composite;
    for (const SectionParts& section : m_sections) {
        if (!section.action->isChecked())
            continue;
        const int reset = section.reset->minimumSizeHint().width();
        if (column) {
            widest = std::max(widest, reset + spacing + section.title->minimumSizeHint().width());
            for (const QWidget* widget : section.widgets)
                widest = std::max(widest, widthOf(widget, labelShownInColumn(section.widgets)));
            continue;
        }
        int row = reset;
        for (const QWidget* widget : section.widgets)
            row += spacing + widthOf(widget, true);
        widest = std::max(widest, row);
    }
    return widest;
}

void DisplayPanel::clearGrid()
{
    // The widgets stay the container's children; only their places go.
    while (QLayoutItem* item = m_grid->takeAt(0))
        delete item;
    for (int column = 0; column < SideBySideColumns; ++column)
        m_grid->setColumnStretch(column, 0);
}

void DisplayPanel::placeSideBySide()
{
    auto* rowLayout = static_cast<QHBoxLayout*>(m_colormapRow->layout());
    rowLayout->addWidget(m_colormapBox);
    rowLayout->addWidget(m_compositeButton);
    showMovedWidgets();
    m_colormapRow->show();
    m_compositeTitle->hide();
    showColormapPreviews(WidePreviewWidth);

    m_grid->addWidget(m_colormapRow, 0, 0, 1, SideBySideColumns);
    for (int section = 0; section < SectionCount; ++section) {
        m_grid->addWidget(m_sections[section].reset, section + 1, 0);
        showSectionTitle(Section(section));
    }
    m_grid->addWidget(m_fields[MinAmplitude], 1, 1, 1, 3);
    m_grid->addWidget(m_fields[MaxAmplitude], 1, 4, 1, 3);
    m_grid->addWidget(m_fields[BrightnessCurve], 2, 1, 1, 6);
    m_grid->addWidget(m_windowBox, 3, 1, 1, 6);
    m_grid->addWidget(m_fields[SamplingSize], 4, 1, 1, 6);
    m_grid->addWidget(m_fields[Resolution], 5, 1, 1, 3);
    m_grid->addWidget(m_fields[Sharpness], 5, 4, 1, 3);
    const Field thirds[3][3] = {{LowestPower, PowerRange, HighestPower},
                                {StartTime, TimeLength, EndTime},
                                {BottomFrequency, FrequencyRange, TopFrequency}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            m_grid->addWidget(m_fields[thirds[row][column]], 6 + row, 1 + 2 * column, 1, 2);
    }
    m_grid->addWidget(m_fields[DisplacementX], 9, 1, 1, 3);
    m_grid->addWidget(m_fields[DisplacementY], 9, 4, 1, 3);
    m_grid->addWidget(m_filler, 10, 0, 1, SideBySideColumns);
    for (QLineEditExt* field : m_fields)
        field->setLabelShown(true);
}

void DisplayPanel::placeInColumn()
{
    // Taken out of their row first: a widget moved between layouts draws
    // the toolkit's complaint.
    m_colormapRow->layout()->removeWidget(m_colormapBox);
    m_colormapRow->layout()->removeWidget(m_compositeButton);
    m_colormapRow->hide();
    showColormapPreviews(NarrowPreviewWidth);

    int row = 0;
    m_grid->addWidget(m_compositeButton, row, 0);
    m_grid->addWidget(m_compositeTitle, row++, 1);
    m_compositeTitle->show();
    m_grid->addWidget(m_colormapBox, row++, 0, 1, 2);
    showMovedWidgets();
    for (int section = 0; section < SectionCount; ++section) {
        const SectionParts& parts = m_sections[section];
        m_grid->addWidget(parts.reset, row, 0);
        m_grid->addWidget(parts.title, row++, 1);
        showSectionTitle(Section(section));
        const bool labelShown = labelShownInColumn(parts.widgets);
        for (QWidget* widget : parts.widgets) {
            m_grid->addWidget(widget, row++, 0, 1, 2);
            if (auto* field = dynamic_cast<QLineEditExt*>(widget))
                field->setLabelShown(labelShown);
        }
    }
    m_grid->addWidget(m_filler, row, 0, 1, 2);
    m_grid->setColumnStretch(1, 1);
}

void DisplayPanel::showMovedWidgets()
{
    // A widget given another parent is hidden until shown again.
    m_colormapBox->show();
    m_compositeButton->show();
}

void DisplayPanel::showSectionTitle(Section section)
{
    const SectionParts& parts = m_sections[section];
    if (parts.title && parts.action)
        parts.title->setVisible(m_arrangement == Arrangement::Column && parts.action->isChecked());
}

void DisplayPanel::showColormapPreviews(int width)
{
    const QSize size(width, PreviewHeight);
    if (m_colormapBox->count() > 0 && m_colormapBox->iconSize() == size && !m_colormapBox->itemIcon(0).isNull())
        return;
    m_colormapBox->setIconSize(size);
    for (int id = 0; id < m_colormapBox->count(); ++id)
        m_colormapBox->setItemIcon(id, QIcon(QPixmap::fromImage(colormapGradient(id, width, PreviewHeight, 1.0f))));
}
