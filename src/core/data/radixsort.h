#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace qor {

// Merges `tail`, in order, into the ordered run at the front of `out`, which has room for
// both: each tail entry finds its place by halving and the run's entries after it move up
// at once, so each run entry moves once at most. Ties keep the run's entries first.
template <typename T, typename Less>
void mergeTail(T *out, size_t run, const std::vector<T> &tail, Less less)
{
    size_t end = run;
    for (size_t rest = tail.size(); rest > 0; --rest) {
        const T &e = tail[rest - 1];
        const size_t at = size_t(std::upper_bound(out, out + end, e, less) - out);
        std::move_backward(out + at, out + end, out + end + rest);
        out[at + rest - 1] = e;
        end = at;
    }
}

// Sorts entries by unsigned 64-bit keys, the most significant key last in `keys`,
// keeping the order of entries whose keys are all equal. One pass per byte that
// differs among the entries: far fewer than a comparison sort makes over a large
// list, and each pass reads the list in order.
template <typename T, size_t K>
void radixSort(std::vector<T> &entries, const std::array<uint64_t T::*, K> &keys)
{
    const size_t n = entries.size();
    if (n < 2)
        return;
    auto less = [&](const T &a, const T &b) {
        for (size_t k = K; k-- > 0;)
            if (a.*keys[k] != b.*keys[k])
                return a.*keys[k] < b.*keys[k];
        return false;
    };
    // Lists often come in order already, or nearly (numbers handed out in turn, deals entered
    // as they happen): the pass that finds the bytes that differ also finds how far they are.
    std::array<uint64_t, K> first, differs{};
    for (size_t k = 0; k < K; ++k)
        first[k] = entries[0].*keys[k];
    size_t ordered = n;   // the length of the leading run in order
    for (size_t p = 0; p < n; ++p) {
        const T &e = entries[p];
        for (size_t k = 0; k < K; ++k)
            differs[k] |= e.*keys[k] ^ first[k];
        if (ordered == n && p > 0 && less(e, entries[p - 1]))
            ordered = p;
    }
    if (ordered == n)
        return;
    if (ordered >= n - n / 8) {
        // A short tail out of order: sorted alone, then merged in.
        std::vector<T> tail(entries.begin() + ptrdiff_t(ordered), entries.end());
        radixSort(tail, keys);
        mergeTail(entries.data(), ordered, tail, less);
        return;
    }

    struct Digit {
        uint64_t T::*key;
        unsigned shift;
    };
    std::vector<Digit> digits;
    for (size_t k = 0; k < K; ++k)
        for (unsigned shift = 0; shift < 64; shift += 8)
            if ((differs[k] >> shift) & 0xFF)
                digits.push_back({keys[k], shift});

    std::vector<std::array<uint32_t, 256>> counts(digits.size(), std::array<uint32_t, 256>{});
    for (const T &e : entries)
        for (size_t d = 0; d < digits.size(); ++d)
            ++counts[d][(e.*digits[d].key >> digits[d].shift) & 0xFF];

    std::vector<T> other(n);
    std::vector<T> *from = &entries, *to = &other;
    for (size_t d = 0; d < digits.size(); ++d) {
        std::array<uint32_t, 256> at;
        uint32_t sum = 0;
        for (size_t v = 0; v < 256; ++v) {
            at[v] = sum;
            sum += counts[d][v];
        }
        const uint64_t T::*key = digits[d].key;
        const unsigned shift = digits[d].shift;
        T *out = to->data();
        for (const T &e : *from)
            out[at[(e.*key >> shift) & 0xFF]++] = e;
        std::swap(from, to);
    }
    if (from != &entries)
        entries.swap(*from);
}

} // namespace qor
