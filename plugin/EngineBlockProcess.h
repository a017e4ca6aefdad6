// The body of Engine::process, included twice by EngineBlock.cpp: once for baseline x86-64
// and once under the AVX2 target, each time with PELLORAN_PROCESS_COPY naming the copy.
// Both copies do the same float operations in the same order on the same operands.
// No include guard, on purpose.

void Engine::PELLORAN_PROCESS_COPY (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    BlockPath* const block = blockPath.get();   // null only before the first prepare
    const bool fits = block != nullptr && block->fits;
    const int shortestFdnDelay = fits ? block->shortestFdnDelay : 0;
    int p = subBlockPhase;
    bool settled = false;   // an update in this call left the smoothed distance where it was

    for (int pos = 0; pos < n;)
    {
        // At a period start, the updates of every period the chunk may span run together (an
        // update needs nothing from the audio), their controls kept period by period; a
        // settled distance stops them after the first.
        const int longest = fits ? std::min ({ n - pos, maxLongChunk, shortestFdnDelay }) : 0;
        int updated = 0;   // periods from this one on whose updates have run
        if (p == 0)
        {
            if (block != nullptr)
            {
                const int most = longest > controlPeriod ? (longest + controlPeriod - 1) / controlPeriod : 1;
                updated = cachedControlUpdates (*this, most, block->scratch.periods, block->updates);
                settled = block->updates.settled;
            }
            else
            {
                controlUpdate (distance);   // never prepared: nothing to keep
            }
        }

        int c = std::min (n - pos, controlPeriod - p);

        if (! fits || c > shortestFdnDelay)
        {
            // Only where a flutter line is shorter than the chunk: below about 400 Hz, under
            // every supported rate.
            float* out[2] = { outL, outR };
            for (int k = 1; k <= c; ++k)
                tick (inL[pos + k - 1], inR[pos + k - 1], (float) (p + k) * 0.03125f, out, nullptr, pos + k - 1);
            p = (p + c) % controlPeriod;
            subBlockPhase = p;
            pos += c;
            continue;
        }
        ChunkScratch& s = block->scratch;
        PeriodControls* const periods = s.periods;

        // While nothing ramps (a settled distance), every ramped value and weight is the same
        // for all samples of the chunk: they are formed for the first four only, and the
        // later steps read those (ro is the step's offset into them).
        if (updated == 0)
            periods[0].keep (*this);
        const Targets& a = periods[0].from;
        const Targets& b = periods[0].to;
        bool still = a.width == b.width && a.directGain == b.directGain
                     && a.groundGain == b.groundGain && a.groundDelay == b.groundDelay
                     && a.echoGain[0] == b.echoGain[0] && a.echoGain[1] == b.echoGain[1]
                     && a.echoDelay[0] == b.echoDelay[0] && a.echoDelay[1] == b.echoDelay[1]
                     && a.echoL[0] == b.echoL[0] && a.echoL[1] == b.echoL[1]
                     && a.echoR[0] == b.echoR[0] && a.echoR[1] == b.echoR[1]
                     && a.farBlend == b.farBlend && a.flutterSend == b.flutterSend
                     && a.makeUp == b.makeUp;

        // Once settled, every later update of the call repeats this one: the same targets
        // and coefficients, and (with nothing ramping) the same value for every sample. So
        // the chunk may run on through the next period starts; their one effect, `from`
        // taking `to`'s doubles as well, is done after it.
        //
        // Otherwise, at a period start, the chunk spans the periods updated ahead, each
        // sample ramping and filtering with its own period's values.
        bool crossesPeriods = false;
        int numPeriods = 1;
        if (still && settled && updated <= 1 && longest > c)
        {
            c = longest;
            crossesPeriods = p + c > controlPeriod;
        }
        else if (updated > 1)
        {
            c = longest;
            numPeriods = updated;
            still = false;
        }
        // Nearer than the far blend's start, every echo is its raw read: raw + (smooth - raw) * 0
        // is raw, but for a zero's sign, which the one-poles that follow do not keep.
        bool rawEchoes = true;
        for (int j = 0; j < numPeriods; ++j)
            rawEchoes = rawEchoes && periods[j].from.farBlend == 0.0f && periods[j].to.farBlend == 0.0f;

        // Every echo delay more than a sample past the smoothing radius all chunk long (a ramp
        // stays within its ends, give or take a rounding): every smoothed read is interpolated.
        bool smoothReadsAll = true;
        for (int j = 0; j < numPeriods; ++j)
            for (int e = 0; e < 2; ++e)
                smoothReadsAll = smoothReadsAll
                                 && std::min (periods[j].from.echoDelay[e], periods[j].to.echoDelay[e]) - (float) radius2 > 2.0f;

        // Period of the step at chunk offset t.
        auto periodOf = [numPeriods] (int t) { return numPeriods > 1 ? t / controlPeriod : 0; };

        const int padded = (c + 3) & ~3;

        // The first pass reads every input of the chunk before any output of it is written
        // (the outputs may be the same memory, and inR may be inL), in whole groups of four:
        // a chunk that ends inside one is read from a copy with zeros after it.
        const float* chunkL = inL + pos;
        const float* chunkR = inR + pos;
        if (padded != c)
        {
            std::copy (chunkL, chunkL + c, s.inL);
            std::copy (chunkR, chunkR + c, s.inR);
            std::fill (s.inL + c, s.inL + padded, 0.0f);
            std::fill (s.inR + c, s.inR + padded, 0.0f);
            chunkL = s.inL;
            chunkR = s.inR;
        }
        float* const mid = s.mid();
        float* const left = s.left();
        float* const right = s.right();

        // Ramps, mid/side and the Lagrange weights.
        {
            Ramps ramps;   // period rampsOf's, made when a four-wide step first needs them
            int rampsOf = -1;
            const __m128 half = _mm_set1_ps (0.5f), one = _mm_set1_ps (1.0f);
            const __m128 radius = _mm_set1_ps ((float) radius2);

            for (int t = 0; t < padded; t += 4)
            {
                const int j = periodOf (t);
#ifdef PELLORAN_RAMP_EIGHT
                // While ramping, eight samples at a time, never across the start of a period.
                const int end = numPeriods > 1 ? std::min (padded & ~7, (j + 1) * controlPeriod) : padded & ~7;
                if (! still && t + 8 <= end)
                {
                    const Ramps8 ramps8 (periods[j].from, periods[j].to);
                    for (; t + 8 <= end; t += 8)
                        rampEight (s, chunkL, chunkR, ramps8, p + t - j * controlPeriod, t, smoothReadsAll ? -1.0f : (float) radius2);
                    t -= 4;   // the loop's step
                    continue;
                }
#endif
                if (rampsOf != j)
                {
                    ramps = Ramps (periods[j].from, periods[j].to);
                    rampsOf = j;
                }
                const Ramp& width = ramps.width;
                const Ramp& directGain = ramps.directGain;
                const Ramp& groundGain = ramps.groundGain;
                const Ramp& groundDelay = ramps.groundDelay;
                const Ramp& farBlend = ramps.farBlend;
                const Ramp& flutterSend = ramps.flutterSend;
                const Ramp& makeUp = ramps.makeUp;
                const Ramp* const echoDelay = ramps.echoDelay;
                const Ramp* const echoGain = ramps.echoGain;
                const Ramp* const echoPanL = ramps.echoPanL;
                const Ramp* const echoPanR = ramps.echoPanR;
                const int u = p + t - j * controlPeriod;   // phase of the step's first sample
                const __m128 fr = _mm_mul_ps (_mm_cvtepi32_ps (_mm_setr_epi32 (u + 1, u + 2, u + 3, u + 4)),
                                              _mm_set1_ps (0.03125f));
                const __m128 l = _mm_loadu_ps (chunkL + t), r = _mm_loadu_ps (chunkR + t);
                const __m128 M = _mm_mul_ps (_mm_add_ps (l, r), half);
                const __m128 S = _mm_mul_ps (_mm_sub_ps (l, r), half);
                const __m128 w = width.at (fr);
                _mm_store_ps (mid + t, M);
                _mm_store_ps (left + t, _mm_add_ps (M, _mm_mul_ps (w, S)));
                _mm_store_ps (right + t, _mm_sub_ps (M, _mm_mul_ps (w, S)));
                _mm_store_ps (s.send + t, _mm_mul_ps (M, flutterSend.at (fr)));
                if (still && t > 0)
                    continue;

                _mm_store_ps (s.blend + t, farBlend.at (fr));
                _mm_store_ps (s.directGain + t, directGain.at (fr));
                _mm_store_ps (s.groundGain + t, groundGain.at (fr));
                _mm_store_ps (s.makeUp + t, makeUp.at (fr));
                s.ground.set (t, groundDelay.at (fr));

                for (int e = 0; e < 2; ++e)
                {
                    const __m128 De = echoDelay[e].at (fr);
                    s.echo[e].set (t, De);
                    _mm_store_ps (s.echoGain[e] + t, echoGain[e].at (fr));
                    _mm_store_ps (s.echoPanL[e] + t, echoPanL[e].at (fr));
                    _mm_store_ps (s.echoPanR[e] + t, echoPanR[e].at (fr));

                    // Above one sample, De - radius2 is exact in float, so the smoothed read
                    // has the raw read's fraction and weights, radius2 samples further back.
                    if (! smoothReadsAll)
                        _mm_store_ps (s.smoothSelect[e] + t, _mm_cmpgt_ps (_mm_sub_ps (De, radius), one));
                }
            }
        }

        // Reads reach two samples beyond a delay. Whole groups keep the rows aligned.
        int longestGroundDelay = 0;
        for (int t = 0; t < (still ? 4 : padded); ++t)
            longestGroundDelay = std::max (longestGroundDelay, s.ground.delay[t]);
        const int groundReach = (longestGroundDelay + 2 + 3) & ~3;
        {
            for (int ch = 0; ch < 2; ++ch)
                copyFromLine (groundLines[ch], (unsigned) writeIdx - (unsigned) groundReach, groundReach, s.groundRow[ch].data());
            s.smoothMid[3] = echoSmooth[((unsigned) writeIdx - 1u) & (unsigned) echoMask];

            int slotR = histIdx;   // histL and histR share one index
            convolveChunk (kernel1, histR, slotR, right, s.groundRow[1].data() + groundReach, c, padded, PELLORAN_CONVOLVE_ROW);
            convolveChunk (kernel1, histL, histIdx, left, s.groundRow[0].data() + groundReach, c, padded, PELLORAN_CONVOLVE_ROW);
            convolveChunk (kernel2, hist2, hist2Idx, mid, s.smoothMid + 4, c, padded, PELLORAN_CONVOLVE_ROW);

            for (int ch = 0; ch < 2; ++ch)
                copyToLine (s.groundRow[ch].data() + groundReach, c, groundLines[ch], (unsigned) writeIdx);
        }

        // The recursive part, four samples per step (eight in the AVX2 copy): delay lines, path
        // one-poles, gains and pans, the flutter network and the output shelves. Their
        // recursions are independent chains, so one loop lets them overlap.
        //
        // A step writes its samples into the ground and echo lines before reading: reads
        // reach back at most the longest delay + 2 samples, and the lines' headroom keeps the
        // (up to seven) samples written ahead out of that reach. The chunk is no longer
        // than the shortest flutter line, so every flutter read was written before the chunk.
        {
            float* const raw = echoRaw.data();
            float* const smooth = echoSmooth.data();
            const auto em = (unsigned) echoMask;
            const auto radius = (unsigned) radius2;
            const auto w0 = (unsigned) writeIdx;

            // Each period's path one-pole coefficients and output shelves.
            __m128 kPathsOf[maxPeriods], kEchoesOf[maxPeriods];
            // b0, b1, a1 of the low shelf in lanes 0, 1 and of the mid shelf in lanes 2, 3; at a
            // period's last sample the low shelf already runs the next period's first.
            __m128 shelfOf[maxPeriods][3], shelfEdgeOf[maxPeriods][3];
            for (int j = 0; j < numPeriods; ++j)
            {
                const float* k = periods[j].oneMinusA;
                kPathsOf[j] = _mm_setr_ps (k[0], k[0], k[1], k[1]);
                kEchoesOf[j] = _mm_setr_ps (k[2], k[3], 0.0f, 0.0f);
                const auto& lo = periods[j].shelfLow;
                const auto& mi = periods[j].shelfMid;
                const auto& nextLo = periods[std::min (j + 1, numPeriods - 1)].shelfLow;
                shelfOf[j][0] = _mm_setr_ps (lo.b0, lo.b0, mi.b0, mi.b0);
                shelfOf[j][1] = _mm_setr_ps (lo.b1, lo.b1, mi.b1, mi.b1);
                shelfOf[j][2] = _mm_setr_ps (lo.a1, lo.a1, mi.a1, mi.a1);
                shelfEdgeOf[j][0] = _mm_setr_ps (nextLo.b0, nextLo.b0, mi.b0, mi.b0);
                shelfEdgeOf[j][1] = _mm_setr_ps (nextLo.b1, nextLo.b1, mi.b1, mi.b1);
                shelfEdgeOf[j][2] = _mm_setr_ps (nextLo.a1, nextLo.a1, mi.a1, mi.a1);
            }
            __m128 p1 = _mm_setr_ps (directState[0], directState[2], groundState[0], groundState[2]);
            __m128 p2 = _mm_setr_ps (directState[1], directState[3], groundState[1], groundState[3]);
            __m128 e1 = _mm_setr_ps (echoState[0][0], echoState[1][0], 0.0f, 0.0f);
            __m128 e2 = _mm_setr_ps (echoState[0][1], echoState[1][1], 0.0f, 0.0f);
#ifdef PELLORAN_WIDE_PATHS
            __m256 q1 = _mm256_set_m128 (e1, p1), q2 = _mm256_set_m128 (e2, p2);
#endif

            // Flutter lines: where a line's stretch for this chunk wraps, it is read from and
            // written to a copy instead.
            const auto fm = (unsigned) fdnMask;
            const auto f0 = (unsigned) fdnWriteIdx;
            const float* readFrom[numFdnLines];
            float* writeTo[numFdnLines];
            bool copied = false;
            for (int l = 0; l < numFdnLines; ++l)
            {
                float* line = fdnLine[l].data();
                const unsigned r = (f0 - (unsigned) fdnDelay[l]) & fm;
                const unsigned wr = f0 & fm;
                // The next chunk's stretches have long left the nearest cache.
                _mm_prefetch ((const char*) (line + ((r + 32u) & fm)), _MM_HINT_T0);
                _mm_prefetch ((const char*) (line + ((r + 48u) & fm)), _MM_HINT_T0);
                _mm_prefetch ((const char*) (line + ((wr + 32u) & fm)), _MM_HINT_T0);
                _mm_prefetch ((const char*) (line + ((wr + 48u) & fm)), _MM_HINT_T0);
                if (r + (unsigned) padded <= fm + 1u)
                {
                    readFrom[l] = line + r;
                }
                else
                {
                    copyFromLine (fdnLine[l], r, padded, s.fdnRead[l]);
                    readFrom[l] = s.fdnRead[l];
                }
                if (wr + (unsigned) padded <= fm + 1u)
                {
                    writeTo[l] = line + wr;
                }
                else
                {
                    writeTo[l] = s.fdnWrite[l];
                    copied = true;
                }
            }

            PELLORAN_FLUTTER_LINES flutter (*this);
            const float signMagnitude = fdnOutL[0] < 0.0f ? -fdnOutL[0] : fdnOutL[0];   // of every flutter sign

            // Output shelves: the low shelf of left and right in lanes 0 and 1, the mid shelf in
            // lanes 2 and 3, one sample behind, so that one register runs both stages.
            __m128 shelfIn = _mm_setr_ps (shelfPrevIn[0][0], shelfPrevIn[0][1], shelfPrevIn[1][0], shelfPrevIn[1][1]);
            __m128 shelfOut = _mm_setr_ps (shelfPrevOut[0][0], shelfPrevOut[0][1], shelfPrevOut[1][0], shelfPrevOut[1][1]);
            float* const dstL = outL + pos;
            float* const dstR = outR + pos;

            // The steps, in two versions: while nothing ramps, every step reads the first
            // step's ramped values and weights (ro is 0).
            auto runSteps = [&] (auto nothingRampsTag) __attribute__ ((always_inline))
            {
                constexpr bool nothingRamps = decltype (nothingRampsTag)::value;
                // One sample of both shelves: the low shelf takes x (left, right in lanes 0, 1)
                // while the mid shelf takes the low shelf's previous output. `keep` names the lanes
                // that must not move: 0 none, 1 the low shelf's, 2 the mid shelf's.
                auto shelveSample = [&] (__m128 x, const __m128* c, int keep) __attribute__ ((always_inline))
                {
                    const __m128 in = _mm_movelh_ps (x, shelfOut);
                    const __m128 y = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (c[1], shelfIn), _mm_mul_ps (c[0], in)), _mm_mul_ps (c[2], shelfOut));
                    shelfIn = keep == 1 ? _mm_shuffle_ps (shelfIn, in, _MM_SHUFFLE (3, 2, 1, 0))
                                        : (keep == 2 ? _mm_shuffle_ps (in, shelfIn, _MM_SHUFFLE (3, 2, 1, 0)) : in);
                    shelfOut = keep == 1 ? _mm_shuffle_ps (shelfOut, y, _MM_SHUFFLE (3, 2, 1, 0))
                                         : (keep == 2 ? _mm_shuffle_ps (y, shelfOut, _MM_SHUFFLE (3, 2, 1, 0)) : y);
                    return y;
                };
                // Shelves and make-up for the `count` samples from t on, whose sums (lanes =
                // samples) are given, and writes them out. The low shelf has already taken sample
                // t and here takes the following ones, up to `next` (left, right in lanes 0, 1:
                // the next step's first sample), if there is one.
                auto shelveStep = [&] (__m128 sumL, __m128 sumR, int t, int count, __m128 next, bool hasNext) __attribute__ ((always_inline))
                {
                    const int j = numPeriods > 1 ? t / controlPeriod : 0;
                    const bool edge = numPeriods > 1 && (t + 4) % controlPeriod == 0 && t + 4 < c;
                    const __m128 lr01 = _mm_unpacklo_ps (sumL, sumR), lr23 = _mm_unpackhi_ps (sumL, sumR);
                    const __m128 x[4] = { lr01, _mm_movehl_ps (lr01, lr01), lr23, _mm_movehl_ps (lr23, lr23) };
                    __m128 z[4];
                    for (int k = 0; k < 4; ++k)
                    {
                        if (k >= count)
                        {
                            z[k] = _mm_setzero_ps();
                            continue;
                        }
                        const bool last = k == count - 1;
                        z[k] = shelveSample (last ? next : x[k + 1], last && edge ? shelfEdgeOf[j] : shelfOf[j], last && ! hasNext ? 1 : 0);
                    }
                    const __m128 z01 = _mm_shuffle_ps (z[0], z[1], _MM_SHUFFLE (3, 2, 3, 2));
                    const __m128 z23 = _mm_shuffle_ps (z[2], z[3], _MM_SHUFFLE (3, 2, 3, 2));
                    const __m128 makeUp = _mm_load_ps (s.makeUp + (nothingRamps ? 0 : t));
                    const __m128 outLeft = _mm_mul_ps (_mm_shuffle_ps (z01, z23, _MM_SHUFFLE (2, 0, 2, 0)), makeUp);
                    const __m128 outRight = _mm_mul_ps (_mm_shuffle_ps (z01, z23, _MM_SHUFFLE (3, 1, 3, 1)), makeUp);
                    if (count == 4)
                    {
                        _mm_storeu_ps (dstL + t, outLeft);
                        _mm_storeu_ps (dstR + t, outRight);
                    }
                    else
                    {
                        alignas (16) float l4[4], r4[4];
                        _mm_store_ps (l4, outLeft);
                        _mm_store_ps (r4, outRight);
                        std::copy (l4, l4 + count, dstL + t);
                        std::copy (r4, r4 + count, dstR + t);
                    }
                };
                // A step's sums wait for the next step's (the low shelf runs a sample ahead), so
                // that their recursion overlaps the next step's one-poles instead of waiting
                // behind them. They come in fours (lanes = samples), up to two groups a step.
                __m128 pendingL[2] {}, pendingR[2] {};
                int pendingT = -1, pendingCount = 0;
                auto shelvePending = [&] (bool hasNext, __m128 nextL, __m128 nextR) __attribute__ ((always_inline))
                {
                    const __m128 next = _mm_unpacklo_ps (nextL, nextR);
                    if (pendingT < 0)
                    {
                        shelveSample (next, shelfOf[0], 2);   // the chunk's first sample, low shelf only
                        return;
                    }
                    if (pendingCount > 4)
                    {
                        shelveStep (pendingL[0], pendingR[0], pendingT, 4, _mm_unpacklo_ps (pendingL[1], pendingR[1]), true);
                        shelveStep (pendingL[1], pendingR[1], pendingT + 4, pendingCount - 4, next, hasNext);
                    }
                    else
                    {
                        shelveStep (pendingL[0], pendingR[0], pendingT, pendingCount, next, hasNext);
                    }
                };

                __m128 kPaths = kPathsOf[0], kEchoes = kEchoesOf[0];
                auto startPeriod = [&] (int t) __attribute__ ((always_inline))
                {
                    if (numPeriods > 1 && t % controlPeriod == 0)
                    {
                        kPaths = kPathsOf[t / controlPeriod];
                        kEchoes = kEchoesOf[t / controlPeriod];
                    }
                };

                // The path one-poles of four samples from t on, sample by sample: direct L, R,
                // ground L, R, echo 0, 1. The results, lanes = samples, in that order.
                auto runPaths = [&] (int t, int count, __m128 groundL, __m128 groundR, __m128 y0, __m128 y1, __m128 (&lanes)[6])
                    __attribute__ ((always_inline))
                {
                    __m128 a0 = _mm_load_ps (left + t), a1 = _mm_load_ps (right + t);
                    _MM_TRANSPOSE4_PS (a0, a1, groundL, groundR);
                    __m128 paths[4] = { a0, a1, groundL, groundR };
                    const __m128 y01 = _mm_unpacklo_ps (y0, y1), y23 = _mm_unpackhi_ps (y0, y1);
                    __m128 echoes[4] = { y01, _mm_movehl_ps (y01, y01), y23, _mm_movehl_ps (y23, y23) };   // lanes 0, 1
#ifdef PELLORAN_WIDE_PATHS
                    // All six in one register.
                    const __m256 kAll = _mm256_set_m128 (kEchoes, kPaths);
                    for (int k = 0; k < count; ++k)
                    {
                        const __m256 both = onePole8 (onePole8 (_mm256_set_m128 (echoes[k], paths[k]), q1, kAll), q2, kAll);
                        paths[k] = _mm256_castps256_ps128 (both);
                        echoes[k] = _mm256_extractf128_ps (both, 1);
                    }
#else
                    for (int k = 0; k < count; ++k)
                    {
                        paths[k] = onePole (onePole (paths[k], p1, kPaths), p2, kPaths);
                        echoes[k] = onePole (onePole (echoes[k], e1, kEchoes), e2, kEchoes);
                    }
#endif
                    _MM_TRANSPOSE4_PS (paths[0], paths[1], paths[2], paths[3]);
                    const __m128 e01 = _mm_movelh_ps (echoes[0], echoes[1]), e23 = _mm_movelh_ps (echoes[2], echoes[3]);
                    for (int i = 0; i < 4; ++i)
                        lanes[i] = paths[i];
                    lanes[4] = _mm_shuffle_ps (e01, e23, _MM_SHUFFLE (2, 0, 2, 0));
                    lanes[5] = _mm_shuffle_ps (e01, e23, _MM_SHUFFLE (3, 1, 3, 1));
                };

                // A ramped row's values for the step at t, as many as `like` has lanes; while
                // nothing ramps, the first four's in every lane.
                auto ramped = [] (auto like, const float* row, int t) __attribute__ ((always_inline))
                {
                    if (nothingRamps)
                        vLoadFirstFour (like, row);
                    else
                        vLoad (like, row + t);
                    return like;
                };

                // Gains, pans and the sum of direct, ground and echoes, then the flutter mixes,
                // Householder feedback and the line writes, for the samples from t on; V holds
                // four or eight of them (lanes = samples). Returns the sums for the shelves.
                auto mixStep = [&] (int t, int count, const auto (&lanes)[6], const auto (&fy)[numFdnLines], auto& sumL, auto& sumR)
                    __attribute__ ((always_inline))
                {
                    using V = std::decay_t<decltype (lanes[0])>;
                    auto at = [&] (const float* row) __attribute__ ((always_inline)) { return ramped (lanes[0], row, t); };
                    const V echo0 = vMul (lanes[4], at (s.echoGain[0]));
                    const V echo1 = vMul (lanes[5], at (s.echoGain[1]));
                    const V zero = vSplat (lanes[0], 0.0f);
                    const V echoL = vAdd (vAdd (zero, vMul (echo0, at (s.echoPanL[0]))), vMul (echo1, at (s.echoPanL[1])));
                    const V echoR = vAdd (vAdd (zero, vMul (echo0, at (s.echoPanR[0]))), vMul (echo1, at (s.echoPanR[1])));
                    const V dg = at (s.directGain), gg = at (s.groundGain);
                    const V partialL = vAdd (vAdd (vMul (lanes[0], dg), vMul (lanes[2], gg)), echoL);
                    const V partialR = vAdd (vAdd (vMul (lanes[1], dg), vMul (lanes[3], gg)), echoR);

                    // A sign times y is the magnitude times y, negated exactly, and adding a
                    // negated term is subtracting it.
                    const V m = vSplat (lanes[0], signMagnitude);
                    V sum = zero, flutterL = zero, flutterR = zero;
                    for (int l = 0; l < numFdnLines; ++l)
                    {
                        const V scaled = vMul (m, fy[l]);
                        sum = vAdd (sum, fy[l]);
                        flutterL = ((fdnLeftSigns >> l) & 1u) != 0 ? vSub (flutterL, scaled) : vAdd (flutterL, scaled);
                        flutterR = ((fdnRightSigns >> l) & 1u) != 0 ? vSub (flutterR, scaled) : vAdd (flutterR, scaled);
                    }
                    const V q = vMul (vSplat (lanes[0], 0.25f), sum);
                    V send;
                    vLoad (send, s.send + t);
                    send = vMul (m, send);
                    for (int l = 0; l < numFdnLines; ++l)
                    {
                        const V d = vSub (fy[l], q);
                        vStore (writeTo[l] + t, ((fdnInputSigns >> l) & 1u) != 0 ? vSub (d, send) : vAdd (send, d), count);
                    }
                    sumL = vAdd (partialL, flutterL);
                    sumR = vAdd (partialR, flutterR);
                };

                int t = 0;
#ifdef PELLORAN_WIDE_PATHS
                // Eight samples a step while eight remain: the reads, gains and mixes eight
                // lanes wide, the recursions four samples at a time as below.
                for (; t + 8 <= c; t += 8)
                {
                    const int ro = nothingRamps ? 0 : t;
                    startPeriod (t);

                    const unsigned w = w0 + (unsigned) t;
                    store8 (raw, w, em, _mm256_loadu_ps (mid + t));
                    store8 (smooth, w, em, _mm256_loadu_ps (s.smoothMid + 4 + t));

                    const auto now = (unsigned) groundReach;
                    const __m256 groundL = read8<nothingRamps> (s.ground, s.groundRow[0].data(), ~0u, now + (unsigned) t, ro, 0);
                    const __m256 groundR = read8<nothingRamps> (s.ground, s.groundRow[1].data(), ~0u, now + (unsigned) t, ro, 0);
                    const __m256 atDelayOne = _mm256_loadu_ps (s.smoothMid + 3 + t);
                    const __m256 blend = ramped (__m256 {}, s.blend, t);
                    __m256 y[2];
                    for (int e = 0; e < 2; ++e)
                    {
                        const __m256 r = read8<nothingRamps> (s.echo[e], raw, em, w, ro, 0);
                        if (rawEchoes)
                        {
                            y[e] = r;
                            continue;
                        }
                        __m256 sm = read8<nothingRamps> (s.echo[e], smooth, em, w, ro, radius);
                        if (! smoothReadsAll)
                        {
                            const __m256 select = ramped (__m256 {}, s.smoothSelect[e], t);
                            sm = _mm256_or_ps (_mm256_and_ps (select, sm), _mm256_andnot_ps (select, atDelayOne));
                        }
                        y[e] = _mm256_add_ps (r, _mm256_mul_ps (_mm256_sub_ps (sm, r), blend));
                    }

                    __m128 fyLow[numFdnLines], fyHigh[numFdnLines];
                    flutter.run (readFrom, t, 4, fyLow);
                    flutter.run (readFrom, t + 4, 4, fyHigh);
                    __m256 fy[numFdnLines];
                    for (int l = 0; l < numFdnLines; ++l)
                        fy[l] = _mm256_set_m128 (fyHigh[l], fyLow[l]);

                    __m128 low[6], high[6];
                    runPaths (t, 4, _mm256_castps256_ps128 (groundL), _mm256_castps256_ps128 (groundR),
                              _mm256_castps256_ps128 (y[0]), _mm256_castps256_ps128 (y[1]), low);
                    runPaths (t + 4, 4, _mm256_extractf128_ps (groundL, 1), _mm256_extractf128_ps (groundR, 1),
                              _mm256_extractf128_ps (y[0], 1), _mm256_extractf128_ps (y[1], 1), high);
                    __m256 lanes[6];
                    for (int i = 0; i < 6; ++i)
                        lanes[i] = _mm256_set_m128 (high[i], low[i]);

                    __m256 sumL, sumR;
                    mixStep (t, 8, lanes, fy, sumL, sumR);
                    shelvePending (true, _mm256_castps256_ps128 (sumL), _mm256_castps256_ps128 (sumR));
                    pendingL[0] = _mm256_castps256_ps128 (sumL);
                    pendingL[1] = _mm256_extractf128_ps (sumL, 1);
                    pendingR[0] = _mm256_castps256_ps128 (sumR);
                    pendingR[1] = _mm256_extractf128_ps (sumR, 1);
                    pendingT = t;
                    pendingCount = 8;
                }
#endif
                for (; t < c; t += 4)
                {
                    const int count = std::min (4, c - t);
                    const int ro = nothingRamps ? 0 : t;
                    startPeriod (t);

                    // Ground and echo lines.
                    const unsigned w = w0 + (unsigned) t;
                    store4 (raw, w, em, _mm_load_ps (mid + t), count);
                    store4 (smooth, w, em, _mm_load_ps (s.smoothMid + 4 + t), count);

                    const auto now = (unsigned) groundReach;   // row index of the chunk's first sample
                    const __m128 groundL = s.ground.read (s.groundRow[0].data(), ~0u, now + (unsigned) t, ro, 0);
                    const __m128 groundR = s.ground.read (s.groundRow[1].data(), ~0u, now + (unsigned) t, ro, 0);
                    const __m128 atDelayOne = _mm_loadu_ps (s.smoothMid + 3 + t);
                    const __m128 blend = _mm_load_ps (s.blend + ro);
                    __m128 y[2];
                    for (int e = 0; e < 2; ++e)
                    {
                        const __m128 r = s.echo[e].read (raw, em, w, ro, 0);
                        if (rawEchoes)
                        {
                            y[e] = r;
                            continue;
                        }
                        __m128 sm = s.echo[e].read (smooth, em, w, ro, radius);
                        if (! smoothReadsAll)
                        {
                            const __m128 select = _mm_load_ps (s.smoothSelect[e] + ro);
                            sm = _mm_or_ps (_mm_and_ps (select, sm), _mm_andnot_ps (select, atDelayOne));
                        }
                        y[e] = _mm_add_ps (r, _mm_mul_ps (_mm_sub_ps (sm, r), blend));
                    }

                    // The flutter lines' outputs (lanes = samples).
                    __m128 fy[numFdnLines];
                    flutter.run (readFrom, t, count, fy);

                    __m128 lanes[6], sumL, sumR;
                    runPaths (t, count, groundL, groundR, y[0], y[1], lanes);
                    mixStep (t, count, lanes, fy, sumL, sumR);
                    shelvePending (true, sumL, sumR);
                    pendingL[0] = sumL;
                    pendingR[0] = sumR;
                    pendingT = t;
                    pendingCount = count;
                }
                shelvePending (false, _mm_setzero_ps(), _mm_setzero_ps());
            };
            if (still)
                runSteps (std::true_type {});
            else
                runSteps (std::false_type {});

            if (copied)
                for (int l = 0; l < numFdnLines; ++l)
                    if (writeTo[l] == s.fdnWrite[l])
                        for (int t = 0; t < c; ++t)
                            fdnLine[l][(f0 + (unsigned) t) & fm] = s.fdnWrite[l][t];

            writeIdx = (int) (w0 + (unsigned) c);
            fdnWriteIdx = (int) (f0 + (unsigned) c);

            alignas (16) float a[4], b[4];
#ifdef PELLORAN_WIDE_PATHS
            p1 = _mm256_castps256_ps128 (q1);
            p2 = _mm256_castps256_ps128 (q2);
            e1 = _mm256_extractf128_ps (q1, 1);
            e2 = _mm256_extractf128_ps (q2, 1);
#endif
            _mm_store_ps (a, p1);
            _mm_store_ps (b, p2);
            directState[0] = a[0]; directState[1] = b[0]; directState[2] = a[1]; directState[3] = b[1];
            groundState[0] = a[2]; groundState[1] = b[2]; groundState[2] = a[3]; groundState[3] = b[3];
            _mm_store_ps (a, e1);
            _mm_store_ps (b, e2);
            echoState[0][0] = a[0]; echoState[0][1] = b[0]; echoState[1][0] = a[1]; echoState[1][1] = b[1];

            flutter.save (*this);

            _mm_store_ps (a, shelfIn);
            _mm_store_ps (b, shelfOut);
            shelfPrevIn[0][0] = a[0]; shelfPrevIn[0][1] = a[1]; shelfPrevOut[0][0] = b[0]; shelfPrevOut[0][1] = b[1];
            shelfPrevIn[1][0] = a[2]; shelfPrevIn[1][1] = a[3]; shelfPrevOut[1][0] = b[2]; shelfPrevOut[1][1] = b[3];
        }

        if (crossesPeriods)
            from = to;
        p = (p + c) % controlPeriod;
        subBlockPhase = p;
        pos += c;
    }
}
