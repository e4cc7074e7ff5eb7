// The network kernels for CPUs with AVX2 and FMA; this unit alone is compiled with -mavx2 -mfma (CMakeLists.txt)
// and is only called after KwLstmKernels.cpp has checked the CPU.

#if defined(__AVX2__) && defined(__FMA__)
    #define KWLSTM_VARIANT avx2
    #define KWLSTM_LANES 8
        #define KWLSTM_NAME "avx2-fma"
    #include "engine/dsp/KwLstmKernelBody.h"
#endif
