/*
 * Shapes a run of samples in place with one vector kernel call.
 */
#include "SaturationCurve.h"

#include "VectorMath.h"

namespace kavex::dsp
{
void SaturationCurve::apply (float* data, int numSamples) const noexcept
{
    kavex::applySaturationCurve (data, numSamples, k, kBias);
}
} // namespace kavex::dsp
