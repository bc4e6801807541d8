// Measuring every entry, four or eight in a step.
#include "palette/nearest_entry.h"

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#endif
// The C library's header is C with a GNU extension (`_Bool`) that clang's C++ refuses.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#endif

namespace morvidex {

namespace {

#if defined(__SSE2__)

// Each lane keeps the first of the nearest entries it meets, meeting its entries in ascending
// order; across the lanes, the nearest is the lowest distance and, of the lanes that have it,
// the lowest position. Comparisons without branches: which lane wins is data, and a branch
// on it is mispredicted as often as not.
__m128i lowerOf(__m128i a, __m128i b) {
    const __m128i aAbove = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(aAbove, b), _mm_andnot_si128(aAbove, a));
}

__m128i leastOfLanes(__m128i value) {
    value = lowerOf(value, _mm_shuffle_epi32(value, 0x4E));
    return lowerOf(value, _mm_shuffle_epi32(value, 0xB1));
}

std::pair<uint16_t, uint32_t> findFourAtATime(const int16_t* groups, size_t groupCount,
                                              __m128i redGreen, __m128i blue) {
    const __m128i none = _mm_set1_epi32(INT32_MAX);
    __m128i best = none;
    __m128i bestPosition = _mm_setzero_si128();
    __m128i position = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i four = _mm_set1_epi32(4);
    auto measure = [&](const int16_t* pairs, const int16_t* blues) {
        const __m128i rg =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs)), redGreen);
        const __m128i b0 =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blues)), blue);
        const __m128i distance = _mm_add_epi32(_mm_madd_epi16(rg, rg), _mm_madd_epi16(b0, b0));
        const __m128i nearer = _mm_cmpgt_epi32(best, distance);
        best = _mm_or_si128(_mm_and_si128(nearer, distance), _mm_andnot_si128(nearer, best));
        bestPosition =
            _mm_or_si128(_mm_and_si128(nearer, position), _mm_andnot_si128(nearer, bestPosition));
        position = _mm_add_epi32(position, four);
    };
    for (size_t g = 0; g < groupCount; ++g) {
        const int16_t* group = groups + g * 32;
        measure(group, group + 16);
        measure(group + 8, group + 24);
    }
    const __m128i least = leastOfLanes(best);
    const __m128i there = _mm_cmpeq_epi32(best, least);
    const __m128i winner = leastOfLanes(
        _mm_or_si128(_mm_and_si128(there, bestPosition), _mm_andnot_si128(there, none)));
    return {static_cast<uint16_t>(_mm_cvtsi128_si32(winner)),
            static_cast<uint32_t>(_mm_cvtsi128_si32(least))};
}

#if defined(__GNUC__)
#define MORVIDEX_EIGHT_AT_A_TIME 1

// Whether the processor and the system let AVX2 be used. The C library asked the processor at
// start-up; asking it again is a trap to the hypervisor per question in a virtual machine
// (about 6 us each here), and the compiler's own check asks a few dozen questions in a
// constructor that every run would pay for, converting or not.
bool avx2Usable() {
#if defined(CPU_FEATURE_ACTIVE)
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    return __builtin_cpu_supports("avx2") != 0;
#endif
}

__attribute__((target("avx2"))) __m256i leastOfEightLanes(__m256i value) {
    value = _mm256_min_epi32(value, _mm256_shuffle_epi32(value, 0x4E));
    value = _mm256_min_epi32(value, _mm256_shuffle_epi32(value, 0xB1));
    return _mm256_min_epi32(value, _mm256_permute2x128_si256(value, value, 1));
}

__attribute__((target("avx2"))) std::pair<uint16_t, uint32_t> findEightAtATime(
    const int16_t* groups, size_t groupCount, int32_t redGreen, int32_t blue) {
    const __m256i queryPairs = _mm256_set1_epi32(redGreen);
    const __m256i queryBlue = _mm256_set1_epi32(blue);
    const __m256i none = _mm256_set1_epi32(INT32_MAX);
    __m256i best = none;
    __m256i bestPosition = _mm256_setzero_si256();
    __m256i position = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i eight = _mm256_set1_epi32(8);
    for (size_t g = 0; g < groupCount; ++g) {
        const int16_t* group = groups + g * 32;
        const __m256i rg = _mm256_sub_epi16(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group)), queryPairs);
        const __m256i b0 = _mm256_sub_epi16(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + 16)), queryBlue);
        const __m256i distance =
            _mm256_add_epi32(_mm256_madd_epi16(rg, rg), _mm256_madd_epi16(b0, b0));
        const __m256i nearer = _mm256_cmpgt_epi32(best, distance);
        best = _mm256_min_epi32(best, distance);
        bestPosition = _mm256_blendv_epi8(bestPosition, position, nearer);
        position = _mm256_add_epi32(position, eight);
    }
    const __m256i least = leastOfEightLanes(best);
    const __m256i winner =
        leastOfEightLanes(_mm256_blendv_epi8(none, bestPosition, _mm256_cmpeq_epi32(best, least)));
    return {static_cast<uint16_t>(_mm256_cvtsi256_si32(winner)),
            static_cast<uint32_t>(_mm256_cvtsi256_si32(least))};
}
#endif

// A 16-bit pair as one 32-bit number: `low` in the low half.
int32_t pairOf(int32_t low, int32_t high) {
    return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) |
                                (static_cast<uint32_t>(low) & 0xFFFFu));
}

#endif

}  // namespace

NearestEntry::NearestEntry(std::span<const Rgb6> entries, Width width) {
    shown_.reserve(entries.size());
    for (const Rgb6& entry : entries) {
        shown_.push_back(shownOf(entry));
    }
    const size_t groupCount = (entries.size() + kGroup - 1) / kGroup;
    groups_.assign(groupCount * 32, 0);
    for (size_t i = 0; i < groupCount * kGroup; ++i) {
        const ScaledColour& colour = shown_[std::min(i, shown_.size() - 1)];
        int16_t* group = groups_.data() + (i / kGroup) * 32;
        const size_t lane = i % kGroup;
        group[2 * lane] = static_cast<int16_t>(colour.red);
        group[2 * lane + 1] = static_cast<int16_t>(colour.green);
        group[16 + 2 * lane] = static_cast<int16_t>(colour.blue);
    }
    bySum_.reserve(shown_.size());
    for (size_t i = 0; i < shown_.size(); ++i) {
        const ScaledColour& colour = shown_[i];
        bySum_.push_back({colour.red + colour.green + colour.blue, static_cast<uint16_t>(i)});
    }
    std::stable_sort(bySum_.begin(), bySum_.end(),
                     [](const BySum& a, const BySum& b) { return a.sum < b.sum; });
    width_ = entries.empty() ? Width::One : width;  // none to measure: the walk finds none
#if defined(MORVIDEX_EIGHT_AT_A_TIME)
    if (width_ == Width::Eight && !avx2Usable()) {
        width_ = Width::Four;
    }
#else
    if (width_ == Width::Eight) {
        width_ = Width::Four;
    }
#endif
}

std::pair<uint16_t, uint32_t> NearestEntry::find(ScaledColour colour) const {
#if defined(__SSE2__)
    auto inRange = [](int32_t channel) { return channel >= 0 && channel <= kScaledMax; };
    if (width_ != Width::One && inRange(colour.red) && inRange(colour.green) &&
        inRange(colour.blue)) {
        const size_t groupCount = groups_.size() / 32;
        const int32_t redGreen = pairOf(colour.red, colour.green);
        const int32_t blue = pairOf(colour.blue, 0);
#if defined(MORVIDEX_EIGHT_AT_A_TIME)
        if (width_ == Width::Eight) {
            return findEightAtATime(groups_.data(), groupCount, redGreen, blue);
        }
#endif
        return findFourAtATime(groups_.data(), groupCount, _mm_set1_epi32(redGreen),
                               _mm_set1_epi32(blue));
    }
#endif
    return findOneByOne(colour);
}

// Without vectors: the entries by the sum of their channels, searched from the colour's sum
// outwards on both sides, a side given up once the sums alone put an entry farther than the
// best found (a difference d of the sums means a distance of at least d x d / 3).
std::pair<uint16_t, uint32_t> NearestEntry::findOneByOne(ScaledColour colour) const {
    const int32_t sum = colour.red + colour.green + colour.blue;
    const auto start =
        std::lower_bound(bySum_.begin(), bySum_.end(), sum,
                         [](const BySum& entry, int32_t value) { return entry.sum < value; });
    uint16_t best = UINT16_MAX;
    uint32_t bestDistance = UINT32_MAX;
    auto consider = [&](const BySum& entry) {
        const uint32_t distance = distanceOf(shown_[entry.position], colour);
        if (distance < bestDistance || (distance == bestDistance && entry.position < best)) {
            best = entry.position;
            bestDistance = distance;
        }
    };
    auto beyond = [&](const BySum& entry) {
        const int64_t d = entry.sum - sum;
        return static_cast<uint64_t>(d * d) > 3 * uint64_t{bestDistance};
    };
    for (auto up = start; up != bySum_.end() && !beyond(*up); ++up) {
        consider(*up);
    }
    for (auto down = start; down != bySum_.begin();) {
        --down;
        if (beyond(*down)) {
            break;
        }
        consider(*down);
    }
    return {best, bestDistance};
}

}  // namespace morvidex
