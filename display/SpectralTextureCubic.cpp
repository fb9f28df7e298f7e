/*
 * Runs one segment's cubic interpolation in time through a shared Convert, whose interpolation
 * factor is set beforehand.
 */
#include "display/SpectralTextureCubic.h"

#include "core/Convert.h"

SpectralTextureCubic::SpectralTextureCubic(const Convert* convert, float* column, int height, int mode)
    : m_convert(convert), m_column(column), m_height(height), m_mode(mode)
{
    setAutoDelete(true);
}

void SpectralTextureCubic::run()
{
    m_convert->interpolateColumns(m_column, m_height, m_mode);
}
