// Picks the pixel kernels once, from the processor's features; QLN_NO_SIMD=1 forces the
// plain path (for comparisons and for hunting a suspected fast-path fault).

#include "bGraphics_kernels.h"

#include <QtGlobal>

#include <atomic>

namespace kit {
namespace {

bool cpuHas(KernelPath path)
{
    switch (path) {
    case KernelPath::Plain:
        return true;
#ifdef QLN_KIT_X86
    case KernelPath::Sse2:
        return __builtin_cpu_supports("sse2");
    case KernelPath::Avx2:
        // Both features are required, so a processor with AVX2 but no FMA falls back to SSE2.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    default:
        return false;
#endif
    }
    return false;
}

const PixelKernels *kernelsFor(KernelPath path)
{
    switch (path) {
#ifdef QLN_KIT_X86
    case KernelPath::Sse2:
        return &sse2Kernels;
    case KernelPath::Avx2:
        return &avx2Kernels;
#endif
    default:
        return &plainKernels;
    }
}

KernelPath startupPath()
{
    // Any non-zero integer forces the plain path; an unset or non-numeric variable reads as 0 and
    // leaves the choice to the processor.
    if (qEnvironmentVariableIntValue("QLN_NO_SIMD") != 0)
        return KernelPath::Plain;
    if (cpuHas(KernelPath::Avx2))
        return KernelPath::Avx2;
    if (cpuHas(KernelPath::Sse2))
        return KernelPath::Sse2;
    return KernelPath::Plain;
}

struct Selection
{
    // Must stay declared before kernels, whose initialiser reads it: members are initialised in
    // declaration order.
    std::atomic<KernelPath> path{startupPath()};
    std::atomic<const PixelKernels *> kernels{kernelsFor(path.load())};
};

Selection &selection()
{
    // Built on the first call, and the language makes that initialisation happen once even when
    // threads race to it.
    static Selection s;
    return s;
}

} // namespace

const PixelKernels &pixelKernels()
{
    // Relaxed order is enough because the pointer leads to constant tables, not to data prepared
    // just before the store.
    return *selection().kernels.load(std::memory_order_relaxed);
}

bool kernelPathAvailable(KernelPath path)
{
    return cpuHas(path);
}

bool setKernelPath(KernelPath path)
{
    // A refused path leaves the current selection untouched.
    if (!cpuHas(path))
        return false;
    selection().path = path;
    selection().kernels = kernelsFor(path);
    return true;
}

KernelPath kernelPath()
{
    return selection().path.load();
}

} // namespace kit
