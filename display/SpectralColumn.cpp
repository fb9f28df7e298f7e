#include "display/SpectralColumn.h"

#include "core/VectorKernels.h"

void buildSpectralPyramid(float* column, int length, bool complex)
{
    const int half = length / 2;
    const int total = complex ? 2 * length : length;
    // The first level overwrites the Nyquist bin of a real column.
    column[total - 1] = complex ? column[0] : column[half];
    int levelStart = 0;
    for (int count = complex ? length : half; count > 1; count /= 2) {
        halveColumn(column + levelStart + count, column + levelStart, count / 2);
        levelStart += count;
    }
}
