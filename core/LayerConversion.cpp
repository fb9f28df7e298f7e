#include "Layer.h"

void Layer::convertFormat(SamplingFormat format, Matrix remix, QProgressDialog* progress)
{
    Q_UNUSED(format)
    Q_UNUSED(remix)
    Q_UNUSED(progress)
}

void Layer::resample(double ratio)
{
    Q_UNUSED(ratio)
}
