#pragma once

#include "engine/CoarseLevels.h"
#include "engine/ColumnRing.h"
#include "engine/HealColumns.h"
#include "engine/QuietColumns.h"

#include <QtGlobal>

// The inner loops of the heal passes that run over many cells. Each has a
// plain form and, where the processor has AVX, a wide one that works on
// four doubles at a time; both make every sum from the same terms in the
// same order with the same operations, so they give the same bits.
namespace HealKernels {

// Whether the wide forms run: on where the processor and the system support
// AVX. Tests turn them off to compare; turning them on where they are not
// supported leaves them off.
bool wideVectors();
void setWideVectors(bool on);

// Columns the level of a cell is averaged over in time, in order.
const int AveragedColumns = 2 * HealColumns::Margin + 1;

// Sums per bin b the level times the weight and the weight of the cells of
// the 25 columns `columns` (level and weight per bin), in that order, as
// doubles: sums[2b] and sums[2b + 1]. A cell of weight 0 adds nothing: no
// noise peak there, or one wholly selected.
void addPeaks(double* sums, int count, const float* const* columns);

// The level and weight pairs summed over the 33 bins around each bin (fewer
// at the edges), from the lowest bin up, as doubles.
void smoothLevels(double* sums, const float* levels, int count);

// Where reconstruction finds a column's synthesised cells: the columns
// `from` to `to` are held in the rings, the others come from `far`; the
// walks step over the runs of `quiet` (may be null).
struct GatherColumns
{
    const ColumnRing<2>& smooth;
    const ColumnRing<1>& unselected;
    const CoarseLevels* far;
    const QuietColumns* quiet;
    int channel;
    qint64 from;
    qint64 to;

    // A column's level and weight pairs (the one of row n at
    // levels + levelStride * n) and its unselected marks (at
    // marks + markStride * n, unselected above markAbove).
    struct Cells
    {
        const float* levels;
        int levelStride;
        const float* marks;
        int markStride;
        float markAbove;
    };
    Cells at(qint64 column) const
    {
        if (column >= from && column <= to)
            return {smooth.column(channel, column), 2, unselected.column(channel, column), 1, HealColumns::Unselected};
        const float* cells = far->cell(channel, column, 0);
        return {cells, 3, cells + 2, 3, 0.5f};
    }
};

// The step between the cells that the level is gathered from, and how many
// unselected cells end a direction.
const int GatherStep = 4;
const int GatherCells = 6;

// Adds to the level and weight of each of `count` cells of column q (rows
// `rows`, sums at sums[2i] and sums[2i + 1]) those of every 4th cell of its
// row in one direction from it, each divided by its distance in columns:
// towards column `end` (the first or the last that may be gathered), until
// 6 unselected cells have been added. The rows walk together, column by
// column, each adding its own terms in its own order; columns that add
// nothing and end no walk are stepped over.
void gatherRows(const GatherColumns& columns, qint64 q, qint64 end, const int* rows, int count, double* sums);

} // namespace HealKernels
