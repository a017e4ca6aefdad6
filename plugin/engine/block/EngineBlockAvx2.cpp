// The block path's AVX2 copy: processChunks eight lanes wide. This unit alone is compiled with
// -mavx2 (and without FMA: a fused multiply-add rounds once where tick rounds twice). All it
// instantiates has internal linkage, so none of it can stand in for the baseline code.

#if ! defined(__AVX2__) || defined(__FMA__)
#error "EngineBlockAvx2.cpp must be compiled for AVX2 without FMA"
#endif

#include "BlockChunk.h"

namespace pelloran
{

void Engine::processAvx2 (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    block::processChunks<8> (*this, inL, inR, outL, outR, n);
}

} // namespace pelloran
