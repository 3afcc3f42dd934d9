// Finding where a run of plain text ends: the output filters (the local renderer, the UTF-8
// translation) hand such runs on whole and act only on the byte that ends one. A run is made of
// bytes below a limit that are none of a few stop bytes. Sixteen bytes are tested at a time
// where the processor has SSE2, one at a time elsewhere; both give the same length.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The length of the run at the start of `bytes` (at most `count` long) of bytes that are below
// `limit` (256: no limit) and none of the `stop_count` bytes at `stops`.
inline size_t plain_run_length(const uint8_t *bytes, size_t count, unsigned limit,
                               const uint8_t *stops, size_t stop_count) {
    size_t n = 0;
#if defined(__SSE2__)
    const __m128i highest = _mm_set1_epi8(static_cast<char>(limit > 0xFF ? 0xFF : limit - 1));
    for (; n + 16 <= count; n += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + n));
        // Lanes above the highest byte allowed, then lanes holding a stop byte.
        __m128i ends = limit > 0xFF
                           ? _mm_setzero_si128()
                           : _mm_xor_si128(_mm_cmpeq_epi8(_mm_min_epu8(chunk, highest), chunk),
                                           _mm_set1_epi8(-1));
        for (size_t i = 0; i < stop_count; ++i)
            ends = _mm_or_si128(ends,
                                _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(stops[i]))));
        const int mask = _mm_movemask_epi8(ends);
        if (mask != 0) return n + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; n < count; ++n) {
        if (bytes[n] >= limit) return n;
        for (size_t i = 0; i < stop_count; ++i)
            if (bytes[n] == stops[i]) return n;
    }
    return n;
}

template <size_t N>
inline size_t plain_run_length(const uint8_t *bytes, size_t count, unsigned limit,
                               const uint8_t (&stops)[N]) {
    return plain_run_length(bytes, count, limit, stops, N);
}

// The same without stop bytes: the run of bytes below `limit`.
inline size_t plain_run_length(const uint8_t *bytes, size_t count, unsigned limit) {
    return plain_run_length(bytes, count, limit, nullptr, 0);
}
