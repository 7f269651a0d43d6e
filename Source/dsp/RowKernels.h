#pragma once

// Vector passes over the base-rate stages' rows, sample by sample the arithmetic the plain
// loops had: each product and sum rounded as written, never fused, so that the output
// keeps its bits on every instruction set. The widest vectors the machine has, where the
// compiler's own vectorising stops at SSE2.
namespace kavex
{
// The input stage's first pass over one channel: in[n] bounded (a non-finite sample to 0,
// others to within plus or minus bound), copy[n] = in[n], x[n] = in[n] times the gain (a
// row, or one value where gainRow is null), power[n] = x[n]^2 added to power[n], or in
// place of it where first.
void boundGainAndPower (float* in, float* copy, float* x, float* power, int numSamples, float bound, const float* gainRow, float gain, bool first) noexcept;

// power[n] = x[n]^2 added to power[n], or in place of it where first.
void addSquares (const float* x, float* power, int numSamples, bool first) noexcept;

// The smallest and the largest of numSamples (at least one) finite values.
void minAndMax (const float* data, int numSamples, float& min, float& max) noexcept;

// out[n] = bypass dry + (1 - bypass) (mix h + (1 - mix) blendDry), a result that is not
// finite written as 0; mix and bypass a row each, or one value each where mixRow is null.
void mixRow (const float* h, const float* dry, const float* blendDry, float* out, int numSamples, const float* mixRow, const float* bypassRow, float mix,
    float bypass) noexcept;
} // namespace kavex
