#pragma once

#include <QVector>

// The geometry of a report, in report units (one pixel of the image, one dot
// of the PDF), apart from any painting so that it can be checked by number.
// W is the report width and s = W / 900; every position is truncated toward
// zero from a value computed in single precision, integer divisions of W
// done first.
class ReportLayout
{
public:
    struct Sections
    {
        bool header = false;
        bool screenshot = false;
        bool legend = false;
        bool history = false;
    };

    // `pictureHeight` counts only with the screenshot; `audibleLayers` is
    // the number of layers the legend lists; `stepLayers` the number of
    // layers each listed history step touched.
    ReportLayout(int width, int pictureHeight, const Sections& sections, int audibleLayers,
                 const QVector<int>& stepLayers);

    int width() const { return m_width; }
    float scale() const { return m_scale; }
    int headerHeight() const { return m_headerHeight; }
    int pictureHeight() const { return m_pictureHeight; }
    int legendHeight() const { return m_legendHeight; }
    int historyHeight() const { return m_historyHeight; }
    int height() const { return m_headerHeight + m_pictureHeight + m_legendHeight + m_historyHeight; }
    int pictureTop() const { return m_headerHeight; }
    int legendTop() const { return m_headerHeight + m_pictureHeight; }
    int historyTop() const { return legendTop() + m_legendHeight; }

    // int(units · s)
    int scaled(float units) const { return int(units * m_scale); }
    // int(base + units · s)
    int offset(int base, float units) const { return int(float(base) + units * m_scale); }

    // The x of the header's text columns: int(82 s), int(W/3 + 2 s),
    // int(W/2 + 2 s), int((2W)/3 + 2 s); any other column gives 0.
    int headerColumn(int column) const;
    // The x of the legend's text columns 0 to 6 (see the legend table).
    int legendColumn(int column) const;
    // The baseline of legend row 0 to 3.
    int legendBaseline(int row) const { return offset(legendTop(), 19.0f * float(row + 1)); }
    // The row counter r of each listed history step (1 for the first), and
    // the y of row r: (r · 19) · s + the history's top.
    const QVector<int>& stepRows() const { return m_stepRows; }
    float historyRowY(int row) const { return float(row * 19) * m_scale + float(historyTop()); }

private:
    int m_width = 0;
    float m_scale = 0.0f;
    int m_headerHeight = 0;
    int m_pictureHeight = 0;
    int m_legendHeight = 0;
    int m_historyHeight = 0;
    QVector<int> m_stepRows;
};
