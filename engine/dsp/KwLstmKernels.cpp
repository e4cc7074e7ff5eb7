#include "engine/dsp/KwLstmKernels.h"

#define KWLSTM_VARIANT portable
#define KWLSTM_LANES 4
#define KWLSTM_NAME "plain"
#include "engine/dsp/KwLstmKernelBody.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if VESKA_AVX2_KERNELS
namespace kwlstm::avx2
{
extern const Kernels set;
}
#endif

namespace kwlstm
{
namespace
{
const Kernels* best() noexcept
{
#if VESKA_AVX2_KERNELS
    // The CPU's features, checked once; the compiler's check includes the operating system's support for the
    // AVX registers.
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return &avx2::set;
#endif
    return &portable::set;
}

std::atomic<const Kernels*>& active() noexcept
{
    static std::atomic<const Kernels*> chosen { [] {
        const char* choice = std::getenv ("VESKA_DSP_KERNELS");
        return choice != nullptr && std::strcmp (choice, "plain") == 0 ? &portable::set : best();
    }() };
    return chosen;
}
} // namespace

const Kernels& kernels() noexcept { return *active().load (std::memory_order_relaxed); }

const Kernels& plainKernels() noexcept { return portable::set; }

const Kernels* avx2Kernels() noexcept
{
    // Asks best() and not active(), so forcing the portable set does not hide the AVX2 one.
    const auto* b = best();
    return b != &portable::set ? b : nullptr;
}

void packWeights (const float* weights, float* packed) noexcept
{
    constexpr float log2e = 1.44269504088896341f;
    for (int p = 0; p < gateCount; ++p)
    {
        // Groups of 8, 8 and 4 units; within a group forget, input, output, candidate.
        const int groupUnits = p < 64 ? 8 : 4;
        const int firstUnit = p < 64 ? 8 * (p / 32) : 16;
        const int within = p < 64 ? p % 32 : p - 64;
        const int gate = within / groupUnits;
        const int source = gate * hiddenSize + firstUnit + within % groupUnits;
        const float factor = gate < 3 ? -log2e : -2.0f * log2e;
        for (int j = 0; j < rowCount; ++j)
            packed[j * gateCount + p] = factor * weights[j * gateCount + source];
    }
}

// A KwLstmLayer built earlier keeps the set it took at construction.
void forcePlainKernels (bool plain) noexcept { active().store (plain ? &portable::set : best(), std::memory_order_relaxed); }
} // namespace kwlstm
