#include "engine/dsp/KwConvolution.h"
#include "engine/dsp/KwConvolutionKernels.h"
#include "engine/dsp/KwFftwPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
std::vector<float> noise (int length, unsigned seed, double decayPerSample = 0.0)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = uniform (random) * (float) std::exp (-decayPerSample * i);
    return x;
}

std::vector<double> direct (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) h[k] * x[n - k];
    return y;
}

// Error energy against the reference's, in dB.
double errorDb (const std::vector<float>& actual, const std::vector<double>& expected)
{
    double err = 0.0, ref = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        err += (actual[i] - expected[i]) * (actual[i] - expected[i]);
        ref += expected[i] * expected[i];
    }
    return 10.0 * std::log10 (std::max (err, 1.0e-300) / ref);
}

// Runs `x` through channel 0 in calls whose lengths cycle through `blocks`.
std::vector<float> run (KwConvolution& conv, std::vector<float> x, const std::vector<int>& blocks)
{
    size_t start = 0;
    for (size_t b = 0; start < x.size(); ++b)
    {
        const int n = (int) std::min ((size_t) blocks[b % blocks.size()], x.size() - start);
        float* io[] = { x.data() + start };
        conv.process (io, io, 1, n);
        start += (size_t) n;
    }
    return x;
}

struct Case
{
    const char* what;
    int responseLength, maximumBlockSize, tailPartition;
    std::vector<int> blocks;
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.what; }

class ConvolutionCase : public ::testing::TestWithParam<Case>
{
};

TEST_P (ConvolutionCase, MatchesADirectConvolution)
{
    const auto& c = GetParam();
    const auto h = noise (c.responseLength, 7, 4.0 / c.responseLength);
    const auto x = noise (c.responseLength + 3000, 11);
    KwConvolution conv (h.data(), (int) h.size(), c.maximumBlockSize, c.tailPartition);
    EXPECT_EQ (conv.getResponseLength(), c.responseLength);
    EXPECT_LT (errorDb (run (conv, x, c.blocks), direct (x, h)), -110.0);
}

INSTANTIATE_TEST_SUITE_P (
    Partitions, ConvolutionCase,
    ::testing::Values (Case { "response shorter than the head", 700, 128, 1024, { 128 } },
                       Case { "response as long as the head", 2048, 128, 1024, { 128 } },
                       Case { "tail of one sample", 2049, 128, 1024, { 128 } },
                       Case { "response of odd length with a tail", 9601, 128, 1024, { 128 } },
                       Case { "one sample per call", 2500, 512, 1024, { 1 } },
                       Case { "31 samples per call", 9601, 512, 1024, { 31 } },
                       Case { "blocks of the prepared maximum", 9601, 512, 1024, { 512 } },
                       Case { "block length changing between calls", 9601, 512, 1024, { 1, 31, 128, 512, 7, 300 } },
                       Case { "prepared maximum not a power of two", 5000, 480, 1024, { 480, 100 } },
                       Case { "head partition longer than the tail's", 6000, 2048, 1024, { 2048, 1000 } },
                       Case { "single-sample response", 1, 128, 1024, { 128, 5 } }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

TEST (Convolution, PartitionsFollowTheBlockSizeAndTheTailLength)
{
    const auto h = noise (9600, 3);
    struct Expect
    {
        int maximumBlockSize, tailPartition, head, tail, tailCount;
    };
    // The head covers two tail partitions; the tail the rest.
    for (const auto& e : { Expect { 128, 1024, 128, 1024, 8 }, Expect { 100, 1000, 128, 1024, 8 },
                           Expect { 2048, 1024, 2048, 2048, 3 } })
    {
        KwConvolution conv (h.data(), (int) h.size(), e.maximumBlockSize, e.tailPartition);
        EXPECT_EQ (conv.getHeadPartition(), e.head) << e.maximumBlockSize;
        EXPECT_EQ (conv.getTailPartition(), e.tail) << e.maximumBlockSize;
        EXPECT_EQ (conv.getTailPartitions(), e.tailCount) << e.maximumBlockSize;
    }
}

// Two channels share the response's spectra but never each other's history: each comes out as a one-channel run
// gives it, to the bit.
TEST (Convolution, StereoIsTwoMonoRuns)
{
    const auto h = noise (5000, 5, 0.001);
    const auto left = noise (8000, 21), right = noise (8000, 22);
    KwConvolution stereo (h.data(), (int) h.size(), 128, 1024);
    auto l = left, r = right;
    for (size_t start = 0; start < l.size(); start += 96)
    {
        float* io[] = { l.data() + start, r.data() + start };
        stereo.process (io, io, 2, (int) std::min ((size_t) 96, l.size() - start));
    }
    for (const auto& [in, out] : { std::pair { &left, &l }, std::pair { &right, &r } })
    {
        KwConvolution mono (h.data(), (int) h.size(), 128, 1024);
        const auto expected = run (mono, *in, { 96 });
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ ((*out)[i], expected[i]) << i;
    }
}

// After a reset nothing of the earlier input rings on: the output is a fresh convolution's.
TEST (Convolution, ResetForgetsTheHistory)
{
    const auto h = noise (4000, 9, 0.001);
    const auto x = noise (3000, 13);
    KwConvolution conv (h.data(), (int) h.size(), 64, 512);
    run (conv, noise (1500, 17), { 50 });
    conv.reset();
    EXPECT_LT (errorDb (run (conv, x, { 64 }), direct (x, h)), -110.0);
}

// Both kernel sets against a double-precision complex multiply-accumulate: one and two channels, partition counts
// from 1 to the most a call takes, on spectra the convolution's layout would hold.
TEST (ConvolutionKernels, MultiplyAccumulateMatchesComplexArithmetic)
{
    constexpr int stride = 48;
    std::vector<const kwconv::Kernels*> sets { &kwconv::plainKernels() };
    if (const auto* avx2 = kwconv::avx2Kernels())
        sets.push_back (avx2);
    const auto fill = [] (float* p, unsigned seed) {
        const auto v = noise (2 * stride, seed);
        std::copy (v.begin(), v.end(), p);
    };
    struct Spectra
    {
        float* p = kwAllocateFloats (2 * stride);
        ~Spectra() { kwFreeFloats (p); }
    };
    for (const auto* set : sets)
        for (const int parts : { 1, 3, kwconv::maxParts })
        {
            std::vector<Spectra> x0 ((size_t) parts), x1 ((size_t) parts), h ((size_t) parts);
            Spectra acc0, acc1, sum;
            fill (acc0.p, 1);
            fill (acc1.p, 2);
            std::vector<std::complex<double>> expect0 (stride), expect1 (stride);
            for (int b = 0; b < stride; ++b)
            {
                expect0[(size_t) b] = { acc0.p[b], acc0.p[stride + b] };
                expect1[(size_t) b] = { acc1.p[b], acc1.p[stride + b] };
            }
            std::vector<const float*> px0, px1, ph;
            for (int p = 0; p < parts; ++p)
            {
                fill (x0[(size_t) p].p, 10 + (unsigned) p);
                fill (x1[(size_t) p].p, 20 + (unsigned) p);
                fill (h[(size_t) p].p, 30 + (unsigned) p);
                px0.push_back (x0[(size_t) p].p);
                px1.push_back (x1[(size_t) p].p);
                ph.push_back (h[(size_t) p].p);
                const auto at = [] (const Spectra& s, int b) {
                    return std::complex<double> (s.p[b], s.p[stride + b]);
                };
                for (int b = 0; b < stride; ++b)
                {
                    expect0[(size_t) b] += at (x0[(size_t) p], b) * at (h[(size_t) p], b);
                    expect1[(size_t) b] += at (x1[(size_t) p], b) * at (h[(size_t) p], b);
                }
            }
            // sum = acc + x * h with the first partition, before the accumulators move on.
            set->multiplyAddInto (sum.p, acc0.p, px0[0], ph[0], stride);
            const std::complex<double> first = std::complex<double> (acc0.p[5], acc0.p[stride + 5])
                                               + std::complex<double> (px0[0][5], px0[0][stride + 5])
                                                     * std::complex<double> (ph[0][5], ph[0][stride + 5]);
            EXPECT_NEAR (sum.p[5], first.real(), 1e-5) << set->name;
            EXPECT_NEAR (sum.p[stride + 5], first.imag(), 1e-5) << set->name;

            set->accumulate (acc0.p, px0.data(), acc1.p, px1.data(), ph.data(), parts, stride);
            for (int b = 0; b < stride; ++b)
            {
                ASSERT_NEAR (acc0.p[b], expect0[(size_t) b].real(), 1e-5) << set->name << " bin " << b;
                ASSERT_NEAR (acc0.p[stride + b], expect0[(size_t) b].imag(), 1e-5) << set->name << " bin " << b;
                ASSERT_NEAR (acc1.p[b], expect1[(size_t) b].real(), 1e-5) << set->name << " bin " << b;
                ASSERT_NEAR (acc1.p[stride + b], expect1[(size_t) b].imag(), 1e-5) << set->name << " bin " << b;
            }
        }
}
} // namespace
