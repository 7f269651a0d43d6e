#include "VectorMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KAVEX_SSE2 1
#else
#define KAVEX_SSE2 0
#endif

namespace kavex
{
namespace
{
#if KAVEX_SSE2
// exp (x) for x in [-88, 88]: range reduction by ln 2 in two parts and a degree-5
// polynomial, accurate to about 1 ulp.
inline __m128 vectorExp (__m128 x) noexcept
{
    const __m128 log2e = _mm_set1_ps (1.44269504088896341f);
    const __m128 c1 = _mm_set1_ps (0.693359375f);
    const __m128 c2 = _mm_set1_ps (-2.12194440e-4f);

    const __m128i n = _mm_cvtps_epi32 (_mm_mul_ps (x, log2e)); // round to nearest
    const __m128 fn = _mm_cvtepi32_ps (n);
    __m128 r = _mm_sub_ps (x, _mm_mul_ps (fn, c1));
    r = _mm_sub_ps (r, _mm_mul_ps (fn, c2));

    __m128 p = _mm_set1_ps (1.9875691500e-4f);
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.3981999507e-3f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (8.3334519073e-3f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (4.1665795894e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.6666665459e-1f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (5.0000001201e-1f));
    const __m128 r2 = _mm_mul_ps (r, r);
    p = _mm_add_ps (_mm_add_ps (_mm_mul_ps (p, r2), r), _mm_set1_ps (1.0f));

    const __m128i scale = _mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23);
    return _mm_mul_ps (p, _mm_castsi128_ps (scale));
}

// tanh: an odd polynomial near zero, where 1 - 2 / (e^2a + 1) would cancel, and that
// form above; |x| beyond 9.1 is exactly +-1 in single precision anyway.
inline __m128 vectorTanh (__m128 x) noexcept
{
    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 sign = _mm_and_ps (x, signMask);
    const __m128 a = _mm_min_ps (_mm_andnot_ps (signMask, x), _mm_set1_ps (9.1f));

    const __m128 z = _mm_mul_ps (a, a);
    __m128 poly = _mm_set1_ps (-5.70498872745e-3f);
    poly = _mm_add_ps (_mm_mul_ps (poly, z), _mm_set1_ps (2.06390887954e-2f));
    poly = _mm_add_ps (_mm_mul_ps (poly, z), _mm_set1_ps (-5.37397155531e-2f));
    poly = _mm_add_ps (_mm_mul_ps (poly, z), _mm_set1_ps (1.33314422036e-1f));
    poly = _mm_add_ps (_mm_mul_ps (poly, z), _mm_set1_ps (-3.33332819422e-1f));
    const __m128 small = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (poly, z), a), a);

    const __m128 e = vectorExp (_mm_add_ps (a, a));
    const __m128 large = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e, _mm_set1_ps (1.0f))));

    const __m128 useSmall = _mm_cmplt_ps (a, _mm_set1_ps (0.625f));
    const __m128 magnitude = _mm_or_ps (_mm_and_ps (useSmall, small), _mm_andnot_ps (useSmall, large));
    return _mm_or_ps (magnitude, sign);
}

// Applies op to every group of four samples; a short tail goes through the same op in a
// padded group, so that every sample gets the same arithmetic whatever the run length.
template <typename Op>
void forEachGroupOfFour (float* data, int numSamples, Op&& op) noexcept
{
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
        _mm_storeu_ps (data + i, op (_mm_loadu_ps (data + i)));

    if (i < numSamples)
    {
        float tail[4] = {};
        const int remaining = numSamples - i;
        std::copy (data + i, data + numSamples, tail);
        _mm_storeu_ps (tail, op (_mm_loadu_ps (tail)));
        std::copy (tail, tail + remaining, data + i);
    }
}
#endif
} // namespace

void applySaturationCurve (float* data, int numSamples, float k, float kBias) noexcept
{
#if KAVEX_SSE2
    // The offset comes from the same tanh as the samples, so that silence stays exactly 0.
    const __m128 vk = _mm_set1_ps (k);
    const __m128 vBias = _mm_set1_ps (kBias);
    const __m128 vOffset = vectorTanh (vBias);
    forEachGroupOfFour (data, numSamples, [&] (__m128 x)
        { return _mm_sub_ps (vectorTanh (_mm_add_ps (_mm_mul_ps (vk, x), vBias)), vOffset); });
#else
    const float offset = std::tanh (kBias);
    for (int i = 0; i < numSamples; ++i)
        data[i] = std::tanh (k * data[i] + kBias) - offset;
#endif
}

void vectorTanh (float* data, int numSamples) noexcept
{
    applySaturationCurve (data, numSamples, 1.0f, 0.0f);
}

void vectorExp (float* data, int numSamples) noexcept
{
#if KAVEX_SSE2
    const __m128 lowest = _mm_set1_ps (-87.0f);
    const __m128 highest = _mm_set1_ps (88.0f);
    forEachGroupOfFour (data, numSamples, [&] (__m128 x)
        { return vectorExp (_mm_min_ps (_mm_max_ps (x, lowest), highest)); });
#else
    for (int i = 0; i < numSamples; ++i)
        data[i] = std::exp (data[i]);
#endif
}
} // namespace kavex
