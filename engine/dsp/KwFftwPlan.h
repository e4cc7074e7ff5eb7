#pragma once

#include <cstddef>

// FFTW plans for JUCE's FFT that never allocate while they run.
//
// JUCE plans its real transforms in place. FFTW 3.3 runs some in-place real plans (the inverse at 1024 and 16384
// points among them, and every size from 256 up without FFTW_NO_BUFFERING) through solvers that allocate scratch
// memory on each execution, so the cabinet's convolution allocated on the audio thread in every block. The build
// points the FFTW calls of JUCE's FFT at these functions instead (see CMakeLists.txt). Each plan made here owns an
// aligned input and output array, allocated when it is planned, and is an out-of-place FFTW plan between them with
// buffering ruled out: executing it copies the caller's input in, runs, and copies the result out, in place or not.
// Out-of-place FFTW plans of every power-of-two size allocate nothing when they run.
//
// A plan's arrays are shared by its executions: one juce::dsp::FFT must not transform on two threads at once
// (the tuner owns its FFT objects). Planning and destroying are as thread-unsafe as
// FFTW's own; JUCE serialises them.

extern "C"
{
    void* kwFftwPlanComplex (int n, void* in, void* out, int sign, int flags);
    void* kwFftwPlanRealToComplex (int n, void* in, void* out, int flags);
    void* kwFftwPlanComplexToReal (int n, void* in, void* out, int flags);
    void kwFftwDestroyPlan (void* plan);
    void kwFftwExecuteComplex (void* plan, void* in, void* out);
    void kwFftwExecuteRealToComplex (void* plan, void* in, void* out);
    void kwFftwExecuteComplexToReal (void* plan, void* in, void* out);
}

// A real transform of `size` points (a power of two) between a real array and a split spectrum of size / 2 + 1
// bins, for code that multiplies spectra itself: the real parts start at `spectrum`, the imaginary parts at
// `spectrum + imaginaryOffset`. Planned when constructed, off the audio thread; forward and inverse then run on any
// arrays from kwAllocateFloats (at offsets that are multiples of 16 floats), allocating nothing. The inverse is
// unscaled (a round trip multiplies by `size`). FFTW transforms to and from interleaved bins in an array of the
// plan's own, twice as fast as its split-array transforms, which it runs without its vector code: so one plan
// transforms on one thread at a time.
class KwRealFft
{
public:
    KwRealFft (int size, int imaginaryOffset);
    ~KwRealFft();
    KwRealFft (const KwRealFft&) = delete;
    KwRealFft& operator= (const KwRealFft&) = delete;

    int getSize() const noexcept { return size; }
    void forward (const float* in, float* spectrum) const noexcept;
    void inverse (const float* spectrum, float* out) const noexcept;

private:
    void destroyPlans() noexcept;

    int size, imaginaryOffset;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
    float* interleaved = nullptr; // size / 2 + 1 bins, real and imaginary part side by side
};

// Zeroed floats aligned for the transforms' vector code; kwFreeFloats takes them back.
float* kwAllocateFloats (size_t count);
void kwFreeFloats (float* p) noexcept;
