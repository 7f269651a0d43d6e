#pragma once

#include <hwy/targets.h>

namespace kavex::test
{
// For its lifetime, every vector kernel dispatches to one instruction set (if the CPU has
// it), so that bit-exact figures do not depend on the machine the tests run on.
class ScopedHighwayTarget
{
public:
    explicit ScopedHighwayTarget (int64_t target)
        : available ((hwy::SupportedTargets() & target) != 0)
    {
        if (! available)
            return;
        hwy::SetSupportedTargetsForTest (target);
        hwy::GetChosenTarget().Update (hwy::SupportedTargets());
    }

    ~ScopedHighwayTarget()
    {
        if (! available)
            return;
        hwy::SetSupportedTargetsForTest (0);
        hwy::GetChosenTarget().Update (hwy::SupportedTargets());
    }

    bool isAvailable() const noexcept { return available; }

private:
    bool available;
};
} // namespace kavex::test
