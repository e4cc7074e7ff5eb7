/*
 * Builds the portable kernels and holds the pointer to the set in use. The first request decides
 * it, from the environment variable or the CPU check; later requests just load the pointer.
 */
#include "engine/dsp/KwLstmKernels.h"

// These must precede the include: 5 vectors of 4 lanes cover 20 gates, so the 80 gates take four
// parts.
#define KWLSTM_VARIANT portable
#define KWLSTM_LANES 4
#define KWLSTM_PART_VECTORS 5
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

// A KwLstmLayer built earlier keeps the set it took at construction.
void forcePlainKernels (bool plain) noexcept { active().store (plain ? &portable::set : best(), std::memory_order_relaxed); }
} // namespace kwlstm
