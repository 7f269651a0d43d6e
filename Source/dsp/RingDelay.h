#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kavex::dsp
{
// A fixed delay per channel (up to two channels) over a ring sized once in prepare.
class RingDelay
{
public:
    void prepare (int maximumDelaySamples)
    {
        length = maximumDelaySamples + 1;
        for (auto& line : lines)
            line.assign ((std::size_t) length, 0.0f);
        reset();
    }

    void reset() noexcept
    {
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), 0.0f);
        writePos[0] = writePos[1] = 0;
    }

    // out[n] = in[n - delay], delay 0 .. the prepared maximum; in and out may be the same.
    void process (int channel, const float* in, float* out, int numSamples, int delay) noexcept
    {
        auto* const line = lines[channel].data();
        int pos = writePos[channel];

        for (int n = 0; n < numSamples; ++n)
        {
            line[pos] = in[n];
            int read = pos - delay;
            if (read < 0)
                read += length;
            out[n] = line[read];
            if (++pos == length)
                pos = 0;
        }

        writePos[channel] = pos;
    }

private:
    std::vector<float> lines[2];
    int writePos[2]{};
    int length = 1;
};
} // namespace kavex::dsp
