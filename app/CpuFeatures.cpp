/*
 * Builds a 64-bit word of processor features from compiler probes, narrows it by named masks, and
 * names its highest level. One atomic word is shared by the whole process: the first call that
 * reads or sets it also runs the detection. Narrowing only returns a new word, so a caller has to
 * store the result with setActive() for it to take effect.
 */
#include "app/CpuFeatures.h"

#include <atomic>

namespace {

// Pairs a "-cpu" value with the bits it lets through. The mask 0x80cdf of "sse42", for instance,
// keeps Sse42 (0x80) and Aes (0x400) but clears Movbe (0x20) and Avx (0x100).
struct Limit
{
    const char* word;
    quint64 mask;
};

// Each word keeps the features of its level and those below it.
constexpr Limit kLimits[] = {
    {"sse42", 0x80cdf},
    {"avx", 0x86fdf},
    {"avx2", 0xfefff},
    {"avx512", 0x1fefff},
};

std::atomic<quint64>& activeWord()
{
    // A function-local static is initialised once, on first use and safely across threads, so it
    // is ready even for a caller that runs during static initialisation.
    static std::atomic<quint64> s_word{CpuFeatures::detect()};
    return s_word;
}

} // namespace

quint64 CpuFeatures::detect()
{
    struct Probe
    {
        bool present;
        quint64 bits;
    };
    // Fills the processor data that __builtin_cpu_supports() reads; it has to precede the probes
    // when this runs before the program's constructors.
    __builtin_cpu_init();
    // The compiler's "avx" test already includes the system's support for
    // the AVX registers, so it also stands for AvxEnabledBySystem.
    const Probe probes[] = {
        {bool(__builtin_cpu_supports("mmx")), Mmx},
        {bool(__builtin_cpu_supports("sse")), Sse},
        {bool(__builtin_cpu_supports("sse2")), Sse2},
        {bool(__builtin_cpu_supports("sse3")), Sse3},
        {bool(__builtin_cpu_supports("ssse3")), Ssse3},
        {bool(__builtin_cpu_supports("movbe")), Movbe},
        {bool(__builtin_cpu_supports("sse4.1")), Sse41},
        {bool(__builtin_cpu_supports("sse4.2")), Sse42},
        {bool(__builtin_cpu_supports("avx")), Avx | AvxEnabledBySystem},
        {bool(__builtin_cpu_supports("aes")), Aes},
        {bool(__builtin_cpu_supports("pclmul")), Clmul},
        {bool(__builtin_cpu_supports("rdrnd")), Rdrand},
        {bool(__builtin_cpu_supports("f16c")), F16c},
        {bool(__builtin_cpu_supports("avx2")), Avx2},
        {bool(__builtin_cpu_supports("adx")), Adcox},
        {bool(__builtin_cpu_supports("rdseed")), Rdseed},
        {bool(__builtin_cpu_supports("prfchw")), Prefetchw},
        {bool(__builtin_cpu_supports("sha")), Sha},
        {bool(__builtin_cpu_supports("avx512f")), Avx512f},
        {bool(__builtin_cpu_supports("avx512cd")), Avx512cd},
        {bool(__builtin_cpu_supports("avx512er")), Avx512er},
        {bool(__builtin_cpu_supports("avx512pf")), Avx512pf},
        {bool(__builtin_cpu_supports("avx512bw")), Avx512bw},
        {bool(__builtin_cpu_supports("avx512dq")), Avx512dq},
        {bool(__builtin_cpu_supports("avx512vl")), Avx512vl},
        {bool(__builtin_cpu_supports("avx512vbmi")), Avx512vbmi},
    };
    quint64 word = 0;
    for (const Probe& probe : probes) {
        if (probe.present)
            word |= probe.bits;
    }
    return word;
}

quint64 CpuFeatures::limit(quint64 word, const QList<QByteArray>& cpuValues)
{
    for (const QByteArray& value : cpuValues) {
        for (const Limit& limit : kLimits) {
            // Masks are combined with AND, so a later value can never bring a bit back and the
            // order does not matter: 0x8fff with "avx2" stays 0x8fff, and "sse42" then leaves
            // 0xcdf.
            if (value == limit.word)
                word &= limit.mask;
        }
    }
    return word;
}

QString CpuFeatures::label(quint64 word)
{
    struct Level
    {
        quint64 bit;
        const char* name;
    };
    const Level levels[] = {
        {Ssse3, "SSSE3"}, {Sse41, "SSE4.1"}, {Sse42, "SSE4.2"}, {Avx, "AVX"}, {Avx2, "AVX2"}, {Avx512f, "AVX512"},
    };
    const char* name = "SSE3";
    // The table runs from weakest to strongest and the loop does not stop at a hit, so the last
    // match wins: 0x150 (Ssse3, Sse41, Avx) gives "AVX".
    for (const Level& level : levels) {
        if (word & level.bit)
            name = level.name;
    }
    return QLatin1String(name);
}

quint64 CpuFeatures::active()
{
    // Relaxed order is enough because the word stands alone: no other data is published through
    // it.
    return activeWord().load(std::memory_order_relaxed);
}

void CpuFeatures::setActive(quint64 word)
{
    activeWord().store(word, std::memory_order_relaxed);
}
