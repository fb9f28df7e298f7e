/*
 * Computes the section heights once, in the constructor, and the text columns on request. A
 * section left out keeps height 0, which moves the later ones up and makes ReportPainter skip it.
 */
#include "project/ReportLayout.h"

#include <algorithm>

ReportLayout::ReportLayout(int width, int pictureHeight, const Sections& sections, int audibleLayers,
                           const QVector<int>& stepLayers)
    : m_width(width),
      m_scale(float(width) / 900.0f)
{
    if (sections.header)
        m_headerHeight = scaled(80.0f);
    if (sections.screenshot)
        m_pictureHeight = pictureHeight;
    // The legend has four rows of text, so fewer layers still take four rows: at width 900 that is
    // 80 units, and six layers take 120.
    if (sections.legend)
        m_legendHeight = int(float(std::max(audibleLayers, 4) * 20) * m_scale);
    // Row 0 is for the column titles. Layer counts 2, 0, 3 give step rows 1, 3, 4 and end with row
    // at 7.
    int row = 1;
    for (const int layers : stepLayers) {
        m_stepRows << row;
        row += std::max(layers, 1);
    }
    // row - 1 is m, the rows the steps' layers take.
    if (sections.history)
        m_historyHeight = int(float(row * 20) * m_scale);
}

int ReportLayout::headerColumn(int column) const
{
    switch (column) {
    case 0: return scaled(82.0f);
    case 1: return offset(m_width / 3, 2.0f);
    case 2: return offset(m_width / 2, 2.0f);
    case 3: return offset((2 * m_width) / 3, 2.0f);
    default: return 0;
    }
}

int ReportLayout::legendColumn(int column) const
{
    switch (column) {
    case 0: return scaled(2.0f);
    case 1: return offset(m_width / 12, -30.0f);
    case 2: return offset((2 * m_width) / 12, -20.0f);
    case 3: return offset((3 * m_width) / 12, -10.0f);
    case 4: return offset(m_width / 3, 2.0f);
    case 5: return offset(m_width / 2, 38.0f);
    case 6: return offset(m_width / 2, 20.0f);
    default: return 0;
    }
}
