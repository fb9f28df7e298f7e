/*
 * Draws a square texture of complex noise once and serves it by wrapped frame and bin.
 */
#include "plugins/fennic/NoiseTable.h"

void NoiseTable::fill(const std::function<int()>& draw)
{
    m_values.assign(size_t(Side) * Side, Complex());
    for (Complex& value : m_values) {
        value.im = float(2 * draw()) / 32767.0f - 1.0f;
        value.re = float(2 * draw()) / 32767.0f - 1.0f;
    }
}

Complex NoiseTable::at(int frame, int bin) const
{
    if (m_values.empty())
        return Complex();
    const int row = frame & (Side - 1);
    // The mask wraps because Side is a power of two: bin 1025 reads column 1, bin -1 column 1023.
    const int column = bin & (Side - 1);
    return m_values[size_t(row) * Side + size_t(column)];
}
