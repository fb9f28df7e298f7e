#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The processor's feature word: one bit per instruction-set feature, in a
// fixed layout (below). Start-up reads it, narrows it with "-cpu" and keeps
// the result as the word in force, which the start banner reports. The
// transforms choose their code paths themselves; the word changes nothing
// there.
class CpuFeatures
{
public:
    enum Feature : quint64 {
        Mmx = 0x1,
        Sse = 0x2,
        Sse2 = 0x4,
        Sse3 = 0x8,
        Ssse3 = 0x10,
        Movbe = 0x20,
        Sse41 = 0x40,
        Sse42 = 0x80,
        Avx = 0x100,
        AvxEnabledBySystem = 0x200,
        Aes = 0x400,
        Clmul = 0x800,
        Rdrand = 0x2000,
        F16c = 0x4000,
        Avx2 = 0x8000,
        Adcox = 0x10000,
        Rdseed = 0x20000,
        Prefetchw = 0x40000,
        Sha = 0x80000,
        Avx512f = 0x100000,
        Avx512cd = 0x200000,
        Avx512er = 0x400000,
        Avx512pf = 0x800000,
        Avx512bw = 0x1000000,
        Avx512dq = 0x2000000,
        Avx512vl = 0x4000000,
        Avx512vbmi = 0x8000000,
    };

    // The features of the running processor (and system).
    static quint64 detect();

    // `word` narrowed by each "-cpu" value in turn: "sse42", "avx", "avx2" and
    // "avx512" (exact) keep only the bits of their mask, which also clears
    // every bit above bit 31; any other value keeps the word unchanged.
    static quint64 limit(quint64 word, const QList<QByteArray>& cpuValues);

    // The strongest of SSE3, SSSE3, SSE4.1, SSE4.2, AVX, AVX2 and AVX512
    // present in `word` ("SSE3" when none of the others is).
    static QString label(quint64 word);

    // The word in force for this process (detect() until set).
    static quint64 active();
    static void setActive(quint64 word);
};
