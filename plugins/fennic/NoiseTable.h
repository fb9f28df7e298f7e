#pragma once

#include "pluginapi/Complex.h"

#include <functional>
#include <vector>

// The Noise Spray's fixed noise texture over the time-frequency plane:
// Side x Side complex values, each component between -1 and 1, that repeat
// every Side frames and every Side bins. Empty until filled. GUI thread only.
class NoiseTable
{
public:
    static constexpr int Side = 1024;

    // Sizes the table to Side x Side and fills it in index order, index
    // row x Side + column; per entry the first draw gives the imaginary
    // part, the second the real part, each 2 x draw / 32767 - 1 in single
    // precision. `draw` answers integers 0 .. 32767.
    void fill(const std::function<int()>& draw);

    bool isEmpty() const { return m_values.empty(); }

    // The value under the cell: row frame AND (Side - 1), column bin AND
    // (Side - 1), so negative indices wrap too; 0 while the table is empty.
    Complex at(int frame, int bin) const;

    // The entry at `index` (row x Side + column); below size() only.
    Complex entry(int index) const { return m_values[size_t(index)]; }
    int size() const { return int(m_values.size()); }

private:
    std::vector<Complex> m_values;
};
