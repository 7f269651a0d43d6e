#include "PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/AllocationCounter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

using kavex::test::AllocationCounts;
using kavex::test::ScopedAllocationCounter;

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kPreparedBlockSize = 512;

// Full blocks, shorter ones, a single sample and one longer than prepared (chunked).
constexpr std::array<int, 6> kBlockSizes{ 512, 512, 100, 1, 1500, 333 };
constexpr int kLongestBlock = 1500;

constexpr int kLearnController = 20;
// The knobs the learned controller is moved between. Never drive: the tests steer the
// automatic choice through the drive parameter.
constexpr std::array<int, 3> kLearnSlots{ 2, 3, 5 };

using Transition = std::pair<int, int>;

// The real processor prepared at 48 kHz for 512 samples, fed a stereo sine and a MIDI
// buffer of controller, note and pitch-wheel messages in every block. Only processBlock
// runs inside the counting scope; the signal, the MIDI buffer, the parameters and the
// learn arm are set up between blocks, as the message thread and the host would.
class CountingRig
{
public:
    CountingRig()
    {
        midiTemplate.addEvent (juce::MidiMessage::controllerEvent (1, kLearnController, 64), 0);
        midiTemplate.addEvent (juce::MidiMessage::noteOn (2, 60, 0.8f), 10);
        midiTemplate.addEvent (juce::MidiMessage::controllerEvent (3, 21, 100), 50);
        midiTemplate.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 120);
        midiTemplate.addEvent (juce::MidiMessage::controllerEvent (16, kLearnController, 70), 200);

        processor.toggleMidiLearn (kLearnSlots[0]);
        processor.prepareToPlay (kSampleRate, kPreparedBlockSize);
    }

    void setParameter (const char* id, float plainValue)
    {
        auto* const parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // One host block, of the next length in the cycle; bypass is on for ten blocks in
    // every sixty and the controller is learned for another knob every hundred blocks.
    AllocationCounts processBlock()
    {
        const auto numSamples = kBlockSizes[(size_t) blockIndex % kBlockSizes.size()];

        if (blockIndex % 60 == 40 || blockIndex % 60 == 50)
            setParameter ("bypass", blockIndex % 60 == 40 ? 1.0f : 0.0f);

        if (blockIndex % 100 == 99)
            processor.toggleMidiLearn (kLearnSlots[(size_t) (blockIndex / 100 + 1) % kLearnSlots.size()]);

        fillSine (numSamples);
        midi = midiTemplate;
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numSamples);
        const auto activeBefore = KavexTorvaProcessorProbe::activeOversampling (processor);

        AllocationCounts counts;
        {
            const ScopedAllocationCounter counter;
            processor.processBlock (block, midi);
            counts = counter.getCounts();
        }

        if (KavexTorvaProcessorProbe::activeOversampling (processor) != activeBefore)
            transitions.emplace_back (activeBefore, KavexTorvaProcessorProbe::activeOversampling (processor));

        ++blockIndex;
        return counts;
    }

    AllocationCounts processBlocks (int count)
    {
        AllocationCounts counts;

        for (int i = 0; i < count; ++i)
            counts += processBlock();

        return counts;
    }

    // The knob the learn controller is bound to, or -1.
    int slotOfLearnController() const
    {
        for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
            if (processor.midiCcForSlot[slot].load() == kLearnController)
                return slot;

        return -1;
    }

    std::vector<Transition> transitions;

private:
    void fillSine (int numSamples)
    {
        for (int n = 0; n < numSamples; ++n, ++sampleIndex)
        {
            const auto t = (double) sampleIndex / kSampleRate;
            buffer.setSample (0, n, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)));
            buffer.setSample (1, n, (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t)));
        }
    }

    KavexTorvaAudioProcessor processor;
    juce::AudioBuffer<float> buffer{ 2, kLongestBlock };
    juce::MidiBuffer midiTemplate, midi;
    int blockIndex = 0;
    long long sampleIndex = 0;
};

//==============================================================================
// Counting needs the replaced allocation functions, which a sanitizer build does without.
template <typename Base = ::testing::Test>
class CountingTest : public Base
{
protected:
    void SetUp() override
    {
        if (! kavex::test::isAllocationCountingAvailable())
            GTEST_SKIP() << "allocation counting is not available in a sanitizer build";
    }
};

//==============================================================================
// The counter itself: each way of allocating and locking is seen inside a scope, so the
// processor tests below cannot pass because nothing is being counted.
struct CountedRoute
{
    const char* name;
    void (*run)();
};

void* volatile escapedPointer = nullptr; // keeps the compiler from eliding a pair

struct alignas (64) OverAligned
{
    float values[16];
};

const CountedRoute kAllocationRoutes[] = {
    { "OperatorNew", []
        { escapedPointer = new int (1); delete static_cast<int*> (escapedPointer); } },
    { "OperatorNewArray", []
        { escapedPointer = new char[100]; delete[] static_cast<char*> (escapedPointer); } },
    { "AlignedOperatorNew", []
        { escapedPointer = new OverAligned(); delete static_cast<OverAligned*> (escapedPointer); } },
    { "NothrowOperatorNew", []
        { escapedPointer = new (std::nothrow) int (1); delete static_cast<int*> (escapedPointer); } },
    { "Malloc", []
        { escapedPointer = std::malloc (100); std::free (escapedPointer); } },
    { "Calloc", []
        { escapedPointer = std::calloc (10, 10); std::free (escapedPointer); } },
    { "Realloc", []
        { escapedPointer = std::realloc (nullptr, 100); std::free (escapedPointer); } },
    { "AlignedAlloc", []
        { escapedPointer = std::aligned_alloc (64, 128); std::free (escapedPointer); } },
    { "PosixMemalign", []
        { void* p = nullptr; if (posix_memalign (&p, 64, 128) == 0) escapedPointer = p; std::free (p); } },
    { "JuceHeapBlock", []
        { juce::HeapBlock<float> block (1000); escapedPointer = block.get(); } },
    { "JuceString", []
        { const juce::String text ("a text too long for any small-string buffer"); escapedPointer = const_cast<char*> (text.toRawUTF8()); } },
};

using AllocationCounterRoute = CountingTest<::testing::TestWithParam<CountedRoute>>;

TEST_P (AllocationCounterRoute, AllocationInsideTheScopeIsCounted)
{
    AllocationCounts counts;
    {
        const ScopedAllocationCounter counter;
        GetParam().run();
        counts = counter.getCounts();
    }
    EXPECT_GE (counts.allocations, 1) << counts;
    EXPECT_GE (counts.deallocations, 1) << counts;
}

INSTANTIATE_TEST_SUITE_P (EveryRoute, AllocationCounterRoute, ::testing::ValuesIn (kAllocationRoutes),
    [] (const auto& info)
    { return std::string (info.param.name); });

const CountedRoute kLockRoutes[] = {
    { "StdMutex", []
        { static std::mutex mutex; const std::lock_guard lock (mutex); } },
    { "StdMutexTryLock", []
        { static std::mutex mutex; if (mutex.try_lock()) mutex.unlock(); } },
    { "StdSharedMutexShared", []
        { static std::shared_mutex mutex; const std::shared_lock lock (mutex); } },
    { "StdSharedMutexExclusive", []
        { static std::shared_mutex mutex; const std::unique_lock lock (mutex); } },
    { "JuceCriticalSection", []
        { static juce::CriticalSection section; const juce::ScopedLock lock (section); } },
};

using LockCounterRoute = CountingTest<::testing::TestWithParam<CountedRoute>>;
using AllocationCounter = CountingTest<>;

TEST_P (LockCounterRoute, LockInsideTheScopeIsCounted)
{
    AllocationCounts counts;
    {
        const ScopedAllocationCounter counter;
        GetParam().run();
        counts = counter.getCounts();
    }
    EXPECT_GE (counts.locks, 1) << counts;
}

INSTANTIATE_TEST_SUITE_P (EveryRoute, LockCounterRoute, ::testing::ValuesIn (kLockRoutes),
    [] (const auto& info)
    { return std::string (info.param.name); });

void allocateAndLockOnSignal (const std::atomic<bool>& go, std::atomic<bool>& done)
{
    while (! go.load())
        std::this_thread::yield();

    static std::mutex mutex;
    const std::lock_guard lock (mutex);
    escapedPointer = std::malloc (100);
    std::free (escapedPointer);
    done.store (true);
}

TEST_F (AllocationCounter, AnotherThreadsAllocationsAndLocksAreNotCounted)
{
    std::atomic<bool> go{ false }, done{ false };
    std::thread other (allocateAndLockOnSignal, std::cref (go), std::ref (done));

    AllocationCounts counts;
    {
        const ScopedAllocationCounter counter;
        go.store (true);

        while (! done.load())
            ; // spin: yielding or sleeping could lock or allocate on this thread

        counts = counter.getCounts();
    }
    other.join();
    EXPECT_TRUE (counts.isZero()) << counts;
}

//==============================================================================
// processBlock after prepareToPlay: no allocation, no deallocation, no lock.
using AllocationAtHeldQuality = CountingTest<::testing::TestWithParam<int>>;
using PluginProcessorAllocation = CountingTest<>;

TEST_P (AllocationAtHeldQuality, ProcessBlockNeitherAllocatesNorLocks)
{
    CountingRig rig;
    rig.setParameter ("quality", (float) GetParam());
    rig.setParameter ("drive", 80.0f);
    rig.setParameter ("mix", 60.0f);

    const auto counts = rig.processBlocks (200);
    EXPECT_TRUE (counts.isZero()) << counts;
    EXPECT_EQ (rig.slotOfLearnController(), kLearnSlots[2]) << "learned anew inside the counted blocks";
}

const char* const kQualityNames[] = { "Auto", "2x", "4x", "8x" };

INSTANTIATE_TEST_SUITE_P (EveryChoice, AllocationAtHeldQuality, ::testing::Values (0, 1, 2, 3),
    [] (const auto& info)
    { return std::string (kQualityNames[info.param]); });

TEST_F (PluginProcessorAllocation, AutomaticSwitchesWhileDriveRampsNeitherAllocateNorLock)
{
    CountingRig rig;
    rig.setParameter ("quality", 0.0f);

    // 0 to 100 % and back, 0.25 % a block: about two seconds between neighbouring
    // thresholds, ten times the hold.
    constexpr int kBlocksPerRamp = 400;
    AllocationCounts counts;

    for (int i = 0; i <= 2 * kBlocksPerRamp; ++i)
    {
        const auto rising = i <= kBlocksPerRamp;
        rig.setParameter ("drive", 100.0f * (float) (rising ? i : 2 * kBlocksPerRamp - i) / (float) kBlocksPerRamp);
        counts += rig.processBlock();
    }

    EXPECT_TRUE (counts.isZero()) << counts;
    EXPECT_THAT (rig.transitions, ::testing::IsSupersetOf ({ Transition{ 1, 2 }, Transition{ 2, 3 }, Transition{ 3, 2 }, Transition{ 2, 1 } }));
}

TEST_F (PluginProcessorAllocation, ExplicitQualityChangesNeitherAllocateNorLock)
{
    CountingRig rig;

    // Every ordered pair of factors, each choice held past the hold, and a change
    // requested inside every hold as well.
    constexpr std::array<int, 7> kChoices{ 1, 2, 3, 1, 3, 2, 1 };
    AllocationCounts counts;

    for (const auto choice : kChoices)
    {
        rig.setParameter ("quality", (float) choice);
        counts += rig.processBlocks (3);
        rig.setParameter ("quality", (float) (choice % 3 + 1));
        counts += rig.processBlocks (2);
        rig.setParameter ("quality", (float) choice);
        counts += rig.processBlocks (30);
    }

    EXPECT_TRUE (counts.isZero()) << counts;
    EXPECT_THAT (rig.transitions, ::testing::IsSupersetOf ({ Transition{ 1, 2 }, Transition{ 2, 3 }, Transition{ 3, 1 }, Transition{ 1, 3 }, Transition{ 3, 2 }, Transition{ 2, 1 } }));
}
} // namespace
