#pragma once

#include <QVector4D>

#include <utility>
#include <vector>

// The tables a texture thread uses to turn spectral columns into texture
// rows (vertical projection) and to fill the pixel columns between two
// analysis frames (horizontal interpolation). Owned by value by a Convert,
// which computes the source positions of the rows from its frequency scale.
//
// Source column layout (L values of level 0, then the coarser levels of
// L/2, L/4, ... values, each value the mean of two of the level before,
// and the top bin at `last`, the column's final position): see setRows.
//
// Threads: setRows and setInterpolationFactor rebuild the tables and must not
// run while another thread projects or interpolates. projectRows,
// interpolateColumns and interpolateVectors only read the tables and may run
// concurrently on different columns; projectRows uses scratch rows of the
// calling thread ("maxtexsize" floats each, allocated on the thread's first
// call and freed when the thread ends), so it never allocates per column.
class DisplayProjection
{
public:
    enum Filtering { Raw = 0, Linear = 1, Cubic = 2 };

    // Rebuilds the projection tables for positions.size() rows. Each position
    // is a source bin position of level 0 (0 .. levelLength); a position that
    // is outside that range or not finite makes its row 0. levelLength (L) is
    // the number of level-0 values, at least 1; last is the column's final
    // position (its length - 1), at least 2L - 1. levels allows rows that are
    // more than two bins apart to read a coarser level. Every index stays
    // within 0 .. last. Invalid sizes or an empty row list remove the tables.
    void setRows(const std::vector<double>& positions, int levelLength, int last, bool levels, int filtering);
    void clearRows();
    bool hasRows() const { return m_height > 0; }
    int height() const { return m_height; }

    // Fills height() rows from column (last + 1 floats); leaves rows
    // untouched when no tables have been built.
    void projectRows(const float* column, float* rows) const;

    // Catmull-Rom weights for the fractions i / factor. Factors below 2 are
    // stored without tables, and interpolation then does nothing.
    void setInterpolationFactor(int factor);
    int interpolationFactor() const { return m_factor; }

    // Fills the columns between frame columns, K = the factor (column j of n
    // floats starts at block + j * n):
    //   mode 0:  frame columns at 0, K, 2K, 3K; fills K+1 .. 2K-1 (3K + 1 columns)
    //   mode 1:  frame columns at 0, K, 2K, none after; fills K+1 .. 2K-1 (2K + 1 columns)
    //   mode -1: frame columns at 0, K, 2K, none before; fills 1 .. K-1 (2K + 1 columns)
    //   mode 2 or -2: frame columns at 0 and K; fills 1 .. K-1 (K + 1 columns)
    // A missing neighbour contributes nothing (no renormalisation); any other
    // mode, or n <= 0, does nothing.
    void interpolateColumns(float* block, int n, int mode) const;
    // The same with one four-component value per column.
    void interpolateVectors(QVector4D* block, int mode) const;

private:
    int m_height = 0;
    int m_filtering = Raw;
    std::vector<int> m_index[4];
    std::vector<float> m_weight[4];
    // Runs [first, end) of rows that lie outside the spectrum; they are
    // written as 0 after the gathers, whatever the filtering.
    std::vector<std::pair<int, int>> m_outside;

    int m_factor = 0;
    std::vector<float> m_interpolation[4];
};
