#pragma once

#include "Silence.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kavex::dsp
{
// A fixed delay per channel (up to two channels) over a ring sized once in prepare. The
// ring has room for a whole block beyond the longest delay, so that a block goes in and
// comes out as at most two contiguous copies each. It holds the last maximumDelaySamples
// inputs before its write position: no later block reads further back.
class RingDelay
{
public:
    void prepare (int maximumDelaySamples, int maximumBlockSize = 1)
    {
        held = std::max (0, maximumDelaySamples);
        length = held + std::max (1, maximumBlockSize);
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

    // Every sample held is +0: silence in gives silence out, wherever the ring stands. The
    // rest of the ring may keep older samples, which no block reads.
    bool isSilent() const noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* const line = lines[ch].data();
            const int from = writePos[ch] - held;
            const bool silent = from >= 0 ? isPositiveZero (line + from, held)
                                          : isPositiveZero (line + from + length, -from) && isPositiveZero (line, writePos[ch]);
            if (! silent)
                return false;
        }
        return true;
    }

    // out[n] = in[n - delay], delay 0 .. the prepared maximum; in and out may be the same.
    // Any numSamples: a block longer than the prepared maximum goes through in pieces.
    void process (int channel, const float* in, float* out, int numSamples, int delay) noexcept
    {
        auto* const line = lines[channel].data();
        int pos = writePos[channel];

        // One sample, the smallest block a host sends, in the fewest steps.
        if (numSamples == 1)
        {
            line[pos] = in[0];
            out[0] = line[wrapped (pos - delay)];
            writePos[channel] = wrapped (pos + 1);
            return;
        }

        // A short block sample by sample: two copies each way would cost more in calls
        // than they move. Each sample is written before the one delay behind it is read,
        // which the ring always still holds.
        if (numSamples <= kShortBlock)
        {
            int read = pos >= delay ? pos - delay : pos - delay + length;
            for (int n = 0; n < numSamples; ++n)
            {
                line[pos] = in[n];
                out[n] = line[read];
                if (++pos == length)
                    pos = 0;
                if (++read == length)
                    read = 0;
            }
            writePos[channel] = pos;
            return;
        }
        processLong (channel, in, out, numSamples, delay);
    }

private:
    static constexpr int kShortBlock = 16;

    // process for a block longer than kShortBlock, out of line: the short block's loop,
    // inlined where it is called, stays small.
    [[gnu::noinline]] void processLong (int channel, const float* in, float* out, int numSamples, int delay) noexcept
    {
        auto* const line = lines[channel].data();
        int pos = writePos[channel];

        if (delay <= numSamples && numSamples + delay <= length)
        {
            // The block's own samples come out delay samples later, as one move within the
            // block, and only the newest ones the ring must hold go into it: little more
            // than one copy of the block, not two. They are taken before the move, which
            // may overwrite them, and land past the ring's delay samples to read.
            const int kept = std::min (numSamples, held);
            copyIn (line, wrapped (pos + numSamples - kept), in + numSamples - kept, kept);
            std::copy_backward (in, in + numSamples - delay, out + numSamples);
            copyOut (line, wrapped (pos - delay), out, delay);
            writePos[channel] = wrapped (pos + numSamples);
            return;
        }

        // A piece is written before it is read: it must not reach the oldest samples it
        // still has to read.
        const int piece = length - delay;

        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (piece, numSamples - done);
            copyIn (line, pos, in + done, n);
            const int read = pos >= delay ? pos - delay : pos - delay + length;
            copyOut (line, read, out + done, n);
            pos += n;
            if (pos >= length)
                pos -= length;
            done += n;
        }

        writePos[channel] = pos;
    }

    // A position within one length of the ring, before or after it.
    int wrapped (int position) const noexcept
    {
        return position < 0 ? position + length : position >= length ? position - length : position;
    }

    void copyIn (float* line, int at, const float* source, int n) const noexcept
    {
        const int first = std::min (n, length - at);
        std::copy (source, source + first, line + at);
        std::copy (source + first, source + n, line);
    }

    void copyOut (const float* line, int at, float* destination, int n) const noexcept
    {
        const int first = std::min (n, length - at);
        std::copy (line + at, line + at + first, destination);
        std::copy (line, line + (n - first), destination + first);
    }

    std::vector<float> lines[2];
    int writePos[2]{};
    int held = 0, length = 1;
};
} // namespace kavex::dsp
