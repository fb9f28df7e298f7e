/*
 * Checks the vector kernels for float and complex arrays against plain scalar loops written here.
 * allCases pairs each kernel name with a function of a length that builds seeded input, runs
 * kernel and reference, and returns an empty string or a description of the mismatch.
 * matchesScalarReference runs those functions over a table of lengths and chunk sizes, while the
 * other tests use hand-computed values and edge cases. Most arrays carry a few values beyond the
 * length under test, and these are compared too, so a write past the end shows up as a mismatch.
 * The chunk size is a setting that outlives a single test, so cleanup resets it after each one.
 */
#include "core/VectorKernels.h"

#include "tests/support/TestSupport.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

using Floats = std::vector<float>;
using Complexes = std::vector<Complex>;
using KernelCase = std::function<QString(int n)>;
// Qt Test stores column values in QVariant, which needs the type registered. The macro has to
// stand at global scope, so the aliases live outside the anonymous namespace.
Q_DECLARE_METATYPE(KernelCase)
Q_DECLARE_METATYPE(Floats)

namespace {

// Cases that plant a decoy just past the end, such as maxAbsolute at index n and pairMinMax at 2n
// and 2n + 1, rely on this padding being there.
constexpr int kGuard = 4;        // values past the end that no kernel may touch
constexpr float kGuardValue = 1234.5f;

// Returns n + kGuard values, all random, so the tail doubles as a guard. Callers depend on the
// same seed giving the same values: they call this twice to get equal starting contents for the
// kernel and the reference.
Floats randomFloats(int n, unsigned seed, float lo = -2.0f, float hi = 2.0f)
{
    return TestSupport::randomFloats(size_t(n) + kGuard, seed, lo, hi);
}

Complexes randomComplex(int n, unsigned seed)
{
    // The loop below reads 2 * (n + kGuard) floats. randomFloats adds its own padding on top, so
    // the last index stays in range.
    const Floats f = randomFloats(2 * n + 2 * kGuard, seed);
    Complexes v(size_t(n) + kGuard);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = Complex{f[2 * i], f[2 * i + 1]};
    return v;
}

// Creates an output array that holds the guard value everywhere, not only in the tail. An element
// the kernel fails to write keeps 1234.5 and differs from the reference.
Floats guarded(int n)
{
    return Floats(size_t(n) + kGuard, kGuardValue);
}

Complexes guardedComplex(int n)
{
    // The two parts have opposite signs, so swapped parts are noticed as well as overwritten ones.
    return Complexes(size_t(n) + kGuard, Complex{kGuardValue, -kGuardValue});
}

// Puts each real part before its imaginary part, so an index reported by compare for complex data
// is twice the element number, plus one for the imaginary part: index 7 is the imaginary part of
// element 3.
Floats flat(const Complexes& c)
{
    Floats f;
    for (const Complex& x : c) {
        f.push_back(x.re);
        f.push_back(x.im);
    }
    return f;
}

// Element-wise comparison with a relative tolerance; NaNs compare equal to
// NaNs. The message names the first mismatch, empty when all agree.
QString compare(const Floats& got, const Floats& want, float tolerance = 0.0f)
{
    if (got.size() != want.size())
        return QStringLiteral("size %1, expected %2").arg(got.size()).arg(want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const float g = got[i];
        const float w = want[i];
        if (std::isnan(g) && std::isnan(w))
            continue;
        // Has to come before the subtraction below: two equal infinities would give a NaN
        // difference and be reported as a mismatch. It also treats 0 and -0 as equal, which is why
        // stridedMinMaxCase compares bytes instead.
        if (g == w)
            continue;
        // The allowance is absolute up to magnitude 1 and relative above it. With 1e-6, an
        // expected 0.5 may be off by 1e-6 and an expected 200 by 2e-4. If just one side is NaN the
        // test is false and the mismatch is reported.
        if (std::fabs(g - w) <= tolerance * std::max(1.0f, std::fabs(w)))
            continue;
        return QStringLiteral("index %1: got %2, expected %3").arg(i).arg(double(g), 0, 'g', 9).arg(double(w), 0, 'g', 9);
    }
    return QString();
}

QString compare(const Complexes& got, const Complexes& want, float tolerance = 0.0f)
{
    return compare(flat(got), flat(want), tolerance);
}

// Binary float kernels: checked out of place and in place (dst == a).
using BinaryKernel = void (*)(float*, const float*, const float*, qint64);
// The reference receives the old destination value first, then both operands. Accumulating kernels
// such as addProducts use that first argument and the others ignore it, so one helper covers both
// kinds.
KernelCase binaryCase(BinaryKernel kernel, std::function<float(float, float, float)> ref)
{
    return [=](int n) {
        const Floats a = randomFloats(n, 1);
        Floats b = randomFloats(n, 2);
        // Starts from the same seed as got below, so both accumulate onto equal values. The loop
        // stops at n, which leaves the tail as it was and makes it the expected guard.
        Floats want = randomFloats(n, 3);
        for (int i = 0; i < n; ++i)
            want[i] = ref(want[i], a[i], b[i]);
        Floats got = randomFloats(n, 3);
        kernel(got.data(), a.data(), b.data(), n);
        // No tolerance is given, so the kernel has to round exactly as the scalar expression does.
        // The sizes include the tail, which must be unchanged.
        QString error = compare(got, want);
        if (!error.isEmpty())
            return error;
        Floats inPlace = randomFloats(n, 3);
        kernel(inPlace.data(), inPlace.data(), b.data(), n);
        // Built afresh because the kernel has already overwritten inPlace. Each old value serves
        // as both destination and first operand: for addProducts, 2 with b = 0.5 becomes 2 + 2 *
        // 0.5 = 3.
        Floats wantInPlace = randomFloats(n, 3);
        for (int i = 0; i < n; ++i)
            wantInPlace[i] = ref(wantInPlace[i], wantInPlace[i], b[i]);
        error = compare(inPlace, wantInPlace);
        return error.isEmpty() ? error : QStringLiteral("in place: ") + error;
    };
}

using ScalarKernel = void (*)(float*, const float*, float, qint64);
// Works like binaryCase with one constant in place of the second array. In place, addScaled turns
// 2 into 2 + 2 * -0.75 = 0.5.
KernelCase scalarCase(ScalarKernel kernel, std::function<float(float, float, float)> ref)
{
    return [=](int n) {
        const float value = -0.75f;
        const Floats a = randomFloats(n, 4);
        Floats want = randomFloats(n, 5);
        for (int i = 0; i < n; ++i)
            want[i] = ref(want[i], a[i], value);
        Floats got = randomFloats(n, 5);
        kernel(got.data(), a.data(), value, n);
        QString error = compare(got, want);
        if (!error.isEmpty())
            return error;
        Floats inPlace = randomFloats(n, 5);
        kernel(inPlace.data(), inPlace.data(), value, n);
        Floats wantInPlace = randomFloats(n, 5);
        for (int i = 0; i < n; ++i)
            wantInPlace[i] = ref(wantInPlace[i], wantInPlace[i], value);
        error = compare(inPlace, wantInPlace);
        return error.isEmpty() ? error : QStringLiteral("in place: ") + error;
    };
}

// Kernels that write one float per complex value.
KernelCase complexToFloatCase(void (*kernel)(float*, const Complex*, int), std::function<float(Complex)> ref,
                              float tolerance = 0.0f)
{
    return [=](int n) {
        const Complexes x = randomComplex(n, 6);
        Floats want = guarded(n);
        for (int i = 0; i < n; ++i)
            want[i] = ref(x[i]);
        Floats got = guarded(n);
        kernel(got.data(), x.data(), n);
        return compare(got, want, tolerance);
    };
}

// Compares a kernel that divides a product of two spectra by the squared magnitude. The numerator
// function is the part in which the frequency and time variants differ.
KernelCase reassignmentCase(void (*kernel)(float*, const Complex*, const Complex*, const float*, int),
                            std::function<float(Complex, Complex)> numerator)
{
    return [=](int n) {
        const Complexes w = randomComplex(n, 7);
        const Complexes x = randomComplex(n, 8);
        Floats magnitude = guarded(n);
        // The magnitude is computed once and handed to the kernel. The reference squares this
        // rounded root instead of using re * re + im * im, because the comparison is exact and the
        // two can differ in the last bit.
        for (int i = 0; i < n; ++i)
            magnitude[i] = std::sqrt(x[i].re * x[i].re + x[i].im * x[i].im);
        Floats want = guarded(n);
        for (int i = 0; i < n; ++i)
            want[i] = numerator(w[i], x[i]) / (magnitude[i] * magnitude[i]);
        Floats got = guarded(n);
        kernel(got.data(), w.data(), x.data(), magnitude.data(), n);
        return compare(got, want);
    };
}

// Clamps to the range 0 to 1, with NaN mapped to 0. sharpenRef needs the NaN rule for cells
// without an offset, where it divides 0 by 0.
float clampUnitRef(float x)
{
    if (std::isnan(x))
        return 0.0f;
    return std::min(1.0f, std::max(0.0f, x));
}

// Scalar model of the factor sharpenWeights applies to one cell, built from the cell's two offsets
// and those of two neighbours. With t0 and f0 both 0, the quotient for r is 0 / 0 and clamps to 0,
// w1 becomes 0 as well, and w2 is 1, so the cell keeps its full weight.
float sharpenRef(float t0, float f0, float t1, float f1, float colStep, float tUp, float fUp, float rowStep,
                 float timeGain, float freqGain)
{
    const float u = timeGain * t0;
    const float t = freqGain * f0;
    const float a = u / colStep;
    const float b = t / rowStep;
    const float v = 1.0f - (a + b);
    const float p = freqGain * f1 * a + v * t + freqGain * fUp * b;
    const float q = timeGain * t1 * a + v * u + timeGain * tUp * b;
    const float r = clampUnitRef((p * t + q * u) / (t * t + u * u));
    const float w1 = clampUnitRef(r * (1.0f / std::sqrt((t * t + u * u) / 4.0f)));
    // Each factor stays at 1 up to a scaled offset of 0.5 and falls linearly to 0 at 1. An offset
    // of 0.75 gives 2 - 1.5 = 0.5.
    const float w2 = clampUnitRef(2.0f - 2.0f * std::fabs(t)) * clampUnitRef(2.0f - 2.0f * std::fabs(u));
    return std::isnan(w1) ? w2 : std::max(w1, w2);
}

// Scalar model of stretchMix: adds the source, resampled by step and scaled by gain, onto dst. It
// changes src as well when step is above 1, so the caller needs a separate copy of the source for
// the kernel.
void stretchMixRef(float* dst, float* src, float step, int srcFrames, int dstFrames, int channels, float gain)
{
    if (step > 1.0f) {
        const float c = float(1.0 - std::exp(-0.5 / step));
        // Frame 0 is left alone and each later frame moves a fraction c from its already smoothed
        // predecessor towards its own value. The order therefore matters: going backwards would
        // mix in unsmoothed frames.
        for (int k = 1; k < srcFrames; ++k)
            for (int j = 0; j < channels; ++j)
                src[k * channels + j] = (src[k * channels + j] - src[(k - 1) * channels + j]) * c
                                        + src[(k - 1) * channels + j];
    }
    // Centres the shortened result. With 17 source and 17 destination frames at step 1.5 this is
    // (17 - 11.33) * 0.5 = 2.83, cut to 2. The start is negative when the result is longer than
    // the destination.
    int frame = step > 1.0f ? int((float(dstFrames) - float(srcFrames) / step) * 0.5f) : 0;
    for (float pos = 0.0f; frame < dstFrames; ++frame, pos += step) {
        const int e = int(pos);
        if (e >= srcFrames)
            break;
        // The last source frame has no successor, so it is blended with itself rather than reading
        // past the end.
        const int next = e + 1 < srcFrames ? e + 1 : e;
        const float g = (pos - float(e)) * gain;
        // Frames before the destination are skipped, yet pos still advances in the loop header, so
        // the visible part starts in the middle of the source and not at its beginning.
        if (frame >= 0)
            for (int j = 0; j < channels; ++j)
                dst[frame * channels + j] += (gain - g) * src[e * channels + j] + g * src[next * channels + j];
    }
}

// The strided minimum and maximum against the dense kernel over a copy,
// bit for bit: n values (parts 1) or pairs (parts 2) of one channel of
// frames two and three samples wide, the last channel's values ending the
// array, with a NaN and signed zeros at the low end (then the high end) of
// the values, where the order of the comparisons decides which zero wins.
QString stridedMinMaxCase(int n, int parts)
{
    for (const int channels : {2, 3}) {
        for (const float sign : {1.0f, -1.0f}) {
            const int stride = channels * parts;
            const int channel = channels - 1;
            // As the chosen channel is the last one, this comes to n * stride for a positive n,
            // and the last value read is the last in the array. No guard values follow it here.
            const size_t size = size_t(n > 0 ? (n - 1) * stride + (channel + 1) * parts : 0);
            Floats frames = TestSupport::randomFloats(size, 1, 0.0f, 2.0f * sign);
            float* src = frames.data() + channel * parts;
            // Places zeros at positions 1, 4, 7 and so on, with -0 first and the signs
            // alternating. For pairs, the even turns fall on the first part and the odd ones on
            // the second, so a part sees zeros of just one sign.
            for (int i = 1; i < n; i += 3)
                src[i * stride + (i / 3) % parts] = (i / 3) % 2 ? 0.0f : -0.0f;
            // Position 5 is not one of those that receive a zero, so the NaN replaces none of
            // them.
            if (n > 5)
                src[5 * stride] = std::numeric_limits<float>::quiet_NaN();
            Floats dense(size_t(n * parts));
            for (int i = 0; i < n; ++i)
                for (int p = 0; p < parts; ++p)
                    dense[size_t(i * parts + p)] = src[i * stride + p];
            // For single values only the first two entries are filled. The others stay 0 on both
            // sides, so the whole arrays can still be compared.
            float got[4] = {};
            float want[4] = {};
            if (parts == 1) {
                const QVector2D g = minMaxStrided(src, stride, n);
                const QVector2D w = minMax(dense.data(), n);
                got[0] = g.x(), got[1] = g.y(), want[0] = w.x(), want[1] = w.y();
            } else {
                pairMinMaxStrided(got, src, stride, n);
                pairMinMax(want, dense.data(), n);
            }
            // A byte comparison tells -0 from 0, which compare would accept. The message prints
            // hex because the differing values could look the same as decimals.
            if (std::memcmp(got, want, sizeof got) != 0)
                return QStringLiteral("%1 channels, values of sign %2: got the bits %3, expected %4")
                    .arg(channels)
                    .arg(double(sign))
                    .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(got), sizeof got).toHex()))
                    .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(want), sizeof want).toHex()));
        }
    }
    return QString();
}

struct NamedCase
{
    const char* name;
    bool chunked; // a 64-bit kernel, also run with a small chunk size
    KernelCase run;
};

// To cover another kernel, add an entry here: the data function derives its rows from this list.
// Set chunked for kernels that split their work by the chunk size, so that they also get the rows
// with small chunks.
std::vector<NamedCase> allCases()
{
    std::vector<NamedCase> cases;
    cases.push_back({"copyFloats", true, [](int n) {
        const Floats a = randomFloats(n, 1);
        Floats got = guarded(n);
        copyFloats(got.data(), a.data(), n);
        Floats want = guarded(n);
        std::copy(a.begin(), a.begin() + n, want.begin());
        return compare(got, want);
    }});
    cases.push_back({"zeroFloats", true, [](int n) {
        // Starts from random values, so an element that was not cleared is visible and the tail
        // has something to lose.
        Floats got = randomFloats(n, 1);
        Floats want = got;
        std::fill(want.begin(), want.begin() + n, 0.0f);
        zeroFloats(got.data(), n);
        return compare(got, want);
    }});
    cases.push_back({"multiplyFloats", true, binaryCase(multiplyFloats, [](float, float a, float b) { return a * b; })});
    cases.push_back({"addFloats", true, binaryCase(addFloats, [](float, float a, float b) { return a + b; })});
    cases.push_back({"subtractFloats", true, binaryCase(subtractFloats, [](float, float a, float b) { return a - b; })});
    cases.push_back({"divideFloats", true, binaryCase(divideFloats, [](float, float a, float b) { return a / b; })});
    cases.push_back({"addProducts", true, binaryCase(addProducts, [](float acc, float a, float b) { return acc + a * b; })});
    cases.push_back({"scaleFloats", true, scalarCase(scaleFloats, [](float, float a, float v) { return a * v; })});
    cases.push_back({"addConstant", true, scalarCase(addConstant, [](float, float a, float v) { return a + v; })});
    cases.push_back({"addScaled", true, scalarCase(addScaled, [](float acc, float a, float v) { return acc + a * v; })});
    cases.push_back({"copyComplex", true, [](int n) {
        const Complexes a = randomComplex(n, 1);
        Complexes got = guardedComplex(n);
        copyComplex(got.data(), a.data(), n);
        Complexes want = guardedComplex(n);
        std::copy(a.begin(), a.begin() + n, want.begin());
        return compare(got, want);
    }});
    cases.push_back({"zeroComplex", true, [](int n) {
        Complexes got = randomComplex(n, 1);
        Complexes want = got;
        std::fill(want.begin(), want.begin() + n, Complex{});
        zeroComplex(got.data(), n);
        return compare(got, want);
    }});
    cases.push_back({"multiplyComplexByFloats", true, [](int n) {
        const Complexes a = randomComplex(n, 1);
        const Floats w = randomFloats(n, 2);
        Complexes want = guardedComplex(n);
        for (int i = 0; i < n; ++i)
            want[i] = Complex{a[i].re * w[i], a[i].im * w[i]};
        Complexes got = guardedComplex(n);
        multiplyComplexByFloats(got.data(), a.data(), w.data(), n);
        QString error = compare(got, want);
        if (!error.isEmpty())
            return error;
        Complexes inPlace = a;
        multiplyComplexByFloats(inPlace.data(), inPlace.data(), w.data(), n);
        // The in-place array began as a copy of a, so its expected tail is the tail of a and not
        // the guard value left in want.
        std::copy(a.begin() + n, a.end(), want.begin() + n);
        return compare(inPlace, want);
    }});
    cases.push_back({"scaleComplex", true, [](int n) {
        Complexes a = randomComplex(n, 1);
        Complexes want = a;
        for (int i = 0; i < n; ++i)
            want[i] = Complex{a[i].re * 3.0f, a[i].im * 3.0f};
        // Source and destination are the same array here, so this kernel is checked in place only.
        scaleComplex(a.data(), a.data(), 3.0f, n);
        return compare(a, want);
    }});
    cases.push_back({"subtractComplex", true, [](int n) {
        const Complexes a = randomComplex(n, 1);
        const Complexes b = randomComplex(n, 2);
        Complexes want = guardedComplex(n);
        for (int i = 0; i < n; ++i)
            want[i] = Complex{a[i].re - b[i].re, a[i].im - b[i].im};
        Complexes got = guardedComplex(n);
        subtractComplex(got.data(), a.data(), b.data(), n);
        return compare(got, want);
    }});
    cases.push_back({"sqrtFloats", false, [](int n) {
        const Floats a = randomFloats(n, 1, 0.0f, 100.0f);
        Floats want = guarded(n);
        for (int i = 0; i < n; ++i)
            want[i] = std::sqrt(a[i]);
        Floats got = guarded(n);
        sqrtFloats(got.data(), a.data(), n);
        return compare(got, want);
    }});
    cases.push_back({"maxAbsolute", false, [](int n) {
        Floats a = randomFloats(n, 1);
        if (n > 0)
            a[size_t(n) / 2] = -7.0f; // the largest magnitude is a negative value
        // Larger than the planted -7, so reading one element too many changes the result. With n =
        // 0 it sits at index 0 and the expected answer is still 0.
        a[size_t(n)] = 100.0f;        // past the end
        float want = 0.0f;
        for (int i = 0; i < n; ++i)
            want = std::max(want, std::fabs(a[i]));
        return compare(Floats{maxAbsolute(a.data(), n)}, Floats{want});
    }});
    cases.push_back({"sumFloats", false, [](int n) {
        const Floats a = randomFloats(n, 1);
        // The reference adds up in double, and the comparison allows a small error because the
        // order of the additions affects rounding.
        double want = 0.0;
        for (int i = 0; i < n; ++i)
            want += a[i];
        return compare(Floats{sumFloats(a.data(), n)}, Floats{float(want)}, 1e-6f);
    }});
    cases.push_back({"complexPowerSpectrum", false,
                     complexToFloatCase(complexPowerSpectrum, [](Complex c) { return c.re * c.re + c.im * c.im; })});
    cases.push_back({"complexMagnitude", false, complexToFloatCase(complexMagnitude, [](Complex c) {
                         return std::sqrt(c.re * c.re + c.im * c.im);
                     })});
    cases.push_back({"complexPhase", false,
                     complexToFloatCase(complexPhase, [](Complex c) { return std::atan2(c.im, c.re); })});
    cases.push_back({"minMax", false, [](int n) {
        Floats a = randomFloats(n, 1);
        a[size_t(n)] = -100.0f;
        // The expected range of nothing is 0 to 0, unlike pairMinMax below, which is expected to
        // leave its starting limits. The empty case also has to skip minmax_element, whose end
        // iterator must not be dereferenced.
        if (n == 0)
            return compare(Floats{minMax(a.data(), 0).x(), minMax(a.data(), 0).y()}, Floats{0.0f, 0.0f});
        const auto range = std::minmax_element(a.begin(), a.begin() + n);
        const QVector2D got = minMax(a.data(), n);
        return compare(Floats{got.x(), got.y()}, Floats{*range.first, *range.second});
    }});
    cases.push_back({"sampleDownFloats", false, [](int n) {
        const Floats a = randomFloats(3 * n + 1, 1);
        Floats want = guarded(n);
        // Factor 3 and phase 1 pick indexes 1, 4, 7 and so on. The last is 3n - 2, within the 3n +
        // 1 values requested.
        for (int i = 0; i < n; ++i)
            want[i] = a[1 + 3 * i];
        Floats got = guarded(n);
        sampleDownFloats(got.data(), a.data(), 3, 1, n);
        return compare(got, want);
    }});
    cases.push_back({"sampleDownComplex", false, [](int n) {
        const Complexes a = randomComplex(2 * n + 1, 1);
        Complexes want = guardedComplex(n);
        for (int i = 0; i < n; ++i)
            want[i] = a[1 + 2 * i];
        Complexes got = guardedComplex(n);
        sampleDownComplex(got.data(), a.data(), 2, 1, n);
        return compare(got, want);
    }});
    cases.push_back({"halveColumn", false, [](int n) {
        const Floats a = randomFloats(2 * n, 1);
        Floats want = guarded(n);
        for (int i = 0; i < n; ++i)
            want[i] = (a[2 * i] + a[2 * i + 1]) * 0.5f;
        Floats got = guarded(n);
        halveColumn(got.data(), a.data(), n);
        return compare(got, want);
    }});
    cases.push_back({"frequencyReassignment", false, reassignmentCase(frequencyReassignment, [](Complex d, Complex x) {
                         return d.im * x.re - d.re * x.im;
                     })});
    cases.push_back({"timeReassignment", false, reassignmentCase(timeReassignment, [](Complex t, Complex x) {
                         return t.re * x.re + t.im * x.im;
                     })});
    cases.push_back({"sharpenWeights", false, [](int n) {
        // One value more than n, since the kernel is also given these arrays shifted by one
        // element as the upper neighbours.
        const Floats t0 = randomFloats(n + 1, 1, -1.5f, 1.5f);
        Floats f0 = randomFloats(n + 1, 2, -1.5f, 1.5f);
        const Floats t1 = randomFloats(n, 3, -1.5f, 1.5f);
        const Floats f1 = randomFloats(n, 4, -1.5f, 1.5f);
        Floats t0z = t0;
        // Both offsets become 0 in every seventh cell, which brings in the 0 / 0 case of
        // sharpenRef. These cells also serve as the upper neighbour of the cell before them.
        for (int i = 0; i < n; i += 7) // cells without any offset
            t0z[i] = f0[i] = 0.0f;
        const Floats w = randomFloats(n, 5, 0.0f, 1.0f);
        Floats want = w;
        for (int i = 0; i < n; ++i)
            want[i] *= sharpenRef(t0z[i], f0[i], t1[i], f1[i], 4.0f, t0z[i + 1], f0[i + 1], 1.0f, 0.8f, 1.2f);
        Floats got = w;
        sharpenWeights(got.data(), t0z.data(), f0.data(), t1.data(), f1.data(), 4.0f, t0z.data() + 1,
                       f0.data() + 1, 1.0f, 0.8f, 1.2f, n);
        return compare(got, want, 1e-6f);
    }});
    cases.push_back({"minMaxStrided", false, [](int n) { return stridedMinMaxCase(n, 1); }});
    cases.push_back({"pairMinMaxStrided", false, [](int n) { return stridedMinMaxCase(n, 2); }});
    cases.push_back({"pairMinMax", false, [](int n) {
        Floats a = randomFloats(2 * n, 1);
        a[size_t(2 * n)] = -100.0f;
        a[size_t(2 * n) + 1] = 100.0f;
        // Starting limits that any ordinary value replaces. They are also the expected result for
        // n = 0, where the loop does not run.
        Floats want{FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
        for (int k = 0; k < n; ++k) {
            want[0] = std::min(want[0], a[2 * k]);
            want[1] = std::max(want[1], a[2 * k]);
            want[2] = std::min(want[2], a[2 * k + 1]);
            want[3] = std::max(want[3], a[2 * k + 1]);
        }
        Floats got(4);
        pairMinMax(got.data(), a.data(), n);
        return compare(got, want);
    }});
    cases.push_back({"stretchMix", false, [](int n) {
        // n source frames of two channels, into destinations of n frames
        // (step 1.5: a shorter result, centred) and of n / 2 frames (step 1).
        for (const float step : {1.5f, 1.0f}) {
            Floats srcGot = randomFloats(2 * n, 1);
            Floats srcWant = srcGot;
            // At step 1 the destination has half the frames of the source, so the mix must stop at
            // the destination's end. At step 1.5 the source runs out first for the longer lengths.
            const int dstFrames = step > 1.0f ? n : n / 2;
            Floats got = randomFloats(2 * dstFrames, 2);
            Floats want = got;
            stretchMix(got.data(), srcGot.data(), step, n, dstFrames, 2, 0.5f);
            stretchMixRef(want.data(), srcWant.data(), step, n, dstFrames, 2, 0.5f);
            QString error = compare(got, want);
            // The source is compared too: above step 1 the kernel must leave the same smoothed
            // values as the reference, and at step 1 it must leave the source unchanged.
            if (error.isEmpty())
                error = compare(srcGot, srcWant);
            if (!error.isEmpty())
                return QStringLiteral("step %1: ").arg(double(step)) + error;
        }
        return QString();
    }});
    cases.push_back({"gatherFloats", false, [](int n) {
        const Floats a = randomFloats(50, 1);
        std::mt19937 gen(9);
        std::vector<int> index(size_t(n) + kGuard);
        // Fills the padding with valid indexes as well. Indexes repeat once n exceeds 50, so the
        // same source value is gathered more than once.
        for (int& i : index)
            i = int(gen() % 50);
        Floats want = guarded(n);
        for (int i = 0; i < n; ++i)
            want[i] = a[size_t(index[i])];
        Floats got = guarded(n);
        gatherFloats(got.data(), a.data(), index.data(), n);
        return compare(got, want);
    }});
    return cases;
}

// Reports the denormal mode of the calling thread. The volatile variables keep the product from
// being worked out at compile time, where the current mode would have no effect.
bool denormalsAreFlushed()
{
    volatile float tiny = 1e-39f; // a denormal
    volatile float one = 1.0f;
    return tiny * one == 0.0f;
}

} // namespace

class TestVectorKernels : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, even when a check has failed
    // and returned early. A size of 0 restores the default, as chunkSize verifies.
    void cleanup() { setVectorKernelChunkSizeForTesting(0); }

    void matchesScalarReference_data()
    {
        QTest::addColumn<KernelCase>("run");
        QTest::addColumn<int>("n");
        QTest::addColumn<qint64>("chunk");
        for (const NamedCase& c : allCases()) {
            // Covers nothing, fewer than four elements, exactly four, one more than four, and two
            // longer lengths that leave a remainder: 17 is 4 * 4 + 1 and 4099 is 4 * 1024 + 3.
            for (const int n : {0, 1, 3, 4, 5, 17, 4099})
                QTest::addRow("%s/%d", c.name, n) << c.run << n << qint64(0);
            if (c.chunked)
                for (const int n : {17, 4099})
                    QTest::addRow("%s/%d/chunks of 5", c.name, n) << c.run << n << qint64(5);
        }
    }

    void matchesScalarReference()
    {
        QFETCH(KernelCase, run);
        QFETCH(int, n);
        QFETCH(qint64, chunk);
        // Set before the kernel runs and undone by cleanup, not here.
        setVectorKernelChunkSizeForTesting(chunk);
        const QString error = run(n);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The kernels already run while the rows are built. Each row stores a copy of the result, so
    // d, offsets and out can be reused for the next example.
    void examples_data()
    {
        QTest::addColumn<Floats>("got");
        QTest::addColumn<Floats>("want");

        Floats x{1.0f, -2.0f, 3.0f, 8.0f, 5.0f};
        scaleFloats(x.data(), x.data(), 0.5f, 5);
        QTest::newRow("scaleFloats halves in place") << x << Floats{0.5f, -1.0f, 1.5f, 4.0f, 2.5f};

        const Floats a{6.0f, 1.0f}, b{2.0f, 4.0f};
        Floats d(2);
        subtractFloats(d.data(), a.data(), b.data(), 2);
        QTest::newRow("subtractFloats first minus second") << d << Floats{4.0f, -3.0f};
        divideFloats(d.data(), a.data(), b.data(), 2);
        QTest::newRow("divideFloats first over second") << d << Floats{3.0f, 0.25f};

        const Floats zero{0.0f, 0.0f}, num{1.0f, -1.0f};
        // The exact-equality test in compare lets these infinities match. The tolerance alone
        // could not.
        divideFloats(d.data(), num.data(), zero.data(), 2);
        QTest::newRow("divideFloats by zero is infinite")
            << d << Floats{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};

        const Floats m{-3.0f, 2.0f};
        QTest::newRow("maxAbsolute of -3 and 2") << Floats{maxAbsolute(m.data(), 2)} << Floats{3.0f};
        QTest::newRow("sumFloats of nothing") << Floats{sumFloats(m.data(), 0)} << Floats{0.0f};

        const Floats interleaved{0, 1, 2, 3, 4, 5};
        Floats picked(2);
        sampleDownFloats(picked.data(), interleaved.data(), 3, 1, 2);
        QTest::newRow("sampleDownFloats factor 3 phase 1") << picked << Floats{1.0f, 4.0f};

        const Floats column{1, 3, 5, 7};
        Floats halved(2);
        halveColumn(halved.data(), column.data(), 2);
        QTest::newRow("halveColumn") << halved << Floats{2.0f, 6.0f};

        const Floats pairs{1.0f, -1.0f, 3.0f, 0.0f};
        Floats out(4);
        pairMinMax(out.data(), pairs.data(), 2);
        // The output order is minimum and maximum of the first values, then of the second ones: 1
        // and 3 give 1, 3, while -1 and 0 give -1, 0.
        QTest::newRow("pairMinMax of two pairs") << out << Floats{1.0f, 3.0f, -1.0f, 0.0f};
        pairMinMax(out.data(), pairs.data(), 0);
        QTest::newRow("pairMinMax of nothing") << out << Floats{FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};

        // Five bins: the fifth runs outside the four-lane part and must be
        // divided by its squared magnitude like the others.
        const Complexes xs{{1, 0}, {0, 1}, {1, 1}, {2, 0}, {0, 2}};
        const Complexes xd{{0, 2}, {-2, 0}, {0, 2}, {0, 4}, {-4, 0}};
        const Floats mag{1.0f, 1.0f, std::sqrt(2.0f), 2.0f, 2.0f};
        Floats offsets(5);
        frequencyReassignment(offsets.data(), xd.data(), xs.data(), mag.data(), 5);
        // For the fifth bin, d.im * x.re - d.re * x.im = 0 + 4 * 2 = 8, and 8 / (2 * 2) = 2.
        // Dividing by the magnitude only once would give 4.
        QTest::newRow("frequencyReassignment of five bins") << offsets << Floats{2.0f, 2.0f, 1.0f, 2.0f, 2.0f};
        timeReassignment(offsets.data(), xd.data(), xs.data(), mag.data(), 5);
        QTest::newRow("timeReassignment of five bins") << offsets << Floats{0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

        // Step 1, gain 1: the source added frame by frame, unsmoothed.
        Floats src{1, 10, 2, 20, 3, 30};
        Floats dst{100, 100, 100, 100, 100, 100, 100, 100};
        stretchMix(dst.data(), src.data(), 1.0f, 3, 4, 2, 1.0f);
        // Three source frames cover the first three destination frames, and the fourth keeps its
        // 100s.
        QTest::newRow("stretchMix step 1") << dst << Floats{101, 110, 102, 120, 103, 130, 100, 100};

        // Step 2: the smoothed source, every second frame, centred. Four
        // source frames give two destination frames, placed from
        // (6 - 4 / 2) * 0.5 = 2 on.
        Floats src2{8, 0, 8, 0};
        Floats dst2(6, 0.0f);
        stretchMix(dst2.data(), src2.data(), 2.0f, 4, 6, 1, 1.0f);
        // The smoothing constant is 1 - exp(-0.5 / 2), about 0.221. That takes the frames 8, 0, 8
        // to 8, about 6.23 and about 6.62, and the two destination frames take the first and third
        // of these.
        const float c = float(1.0 - std::exp(-0.25));
        const float s1 = (0.0f - 8.0f) * c + 8.0f;
        const float s2 = (8.0f - s1) * c + s1;
        QTest::newRow("stretchMix step 2") << dst2 << Floats{0, 0, 8.0f, s2, 0, 0};
        QTest::newRow("stretchMix step 2 smooths in place") << Floats(src2.begin(), src2.begin() + 3)
                                                            << Floats{8.0f, s1, s2};
    }

    void examples()
    {
        QFETCH(Floats, got);
        QFETCH(Floats, want);
        const QString error = compare(got, want, 1e-6f);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void stretchMixLongerThanDestinationStaysInside()
    {
        // 100 source frames at step 2 give 50 frames; centred in 10 they
        // would start at frame -20. Only the 10 in range are written.
        Floats src(100);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = float(i);
        Floats dst(10 + 2 * kGuard, 0.0f);
        // The destination begins kGuard elements into the array, so writes before the start are
        // caught as well as writes past the end.
        stretchMix(dst.data() + kGuard, src.data(), 2.0f, 100, 10, 1, 1.0f);
        for (int i = 0; i < kGuard; ++i) {
            QCOMPARE(dst[size_t(i)], 0.0f);
            QCOMPARE(dst[dst.size() - 1 - size_t(i)], 0.0f);
        }
        // Destination frame 0 takes source frame 2 * 20 = 40 (smoothed,
        // so a little behind the ramp).
        QVERIFY(dst[kGuard] > 35.0f && dst[kGuard] < 40.0f);
    }

    void chunkSize()
    {
        QCOMPARE(vectorKernelChunkSize(), qint64(2147483647));
        setVectorKernelChunkSizeForTesting(3);
        QCOMPARE(vectorKernelChunkSize(), qint64(3));
        // The scalar applies in every chunk, and no chunk is left out.
        Floats x(10, 2.0f);
        // Ten elements in chunks of 3 make 3, 3, 3 and 1. Each element should go once from 2 to 2
        // + 2 * 0.5 = 3. A skipped one would stay at 2 and one processed twice would reach 4.5.
        addScaled(x.data(), x.data(), 0.5f, 10);
        QCOMPARE(x, Floats(10, 3.0f));
        setVectorKernelChunkSizeForTesting(0);
        QCOMPARE(vectorKernelChunkSize(), qint64(2147483647));
    }

    // Counts are signed, and a negative one must act like zero instead of turning into a huge
    // length. The array kernels leave x as it was, and maxAbsolute and sumFloats return 0.
    void negativeCountsDoNothing()
    {
        Floats x{1.0f, 2.0f};
        const Floats y{5.0f, 6.0f};
        zeroFloats(x.data(), -1);
        copyFloats(x.data(), y.data(), -5);
        addFloats(x.data(), x.data(), y.data(), 0);
        sqrtFloats(x.data(), y.data(), -2);
        QCOMPARE(x, (Floats{1.0f, 2.0f}));
        QCOMPARE(maxAbsolute(y.data(), -1), 0.0f);
        QCOMPARE(sumFloats(y.data(), -1), 0.0f);
    }

    void sumIsAccurate()
    {
        // 2^24 + many ones: a float accumulator would stop growing.
        Floats x(100001, 1.0f);
        // From 2^24 on, neighbouring floats are 2 apart, so adding 1 rounds back to the same
        // value. The true sum, 16777216 + 100000, is even and can be held exactly in a float.
        x[0] = 16777216.0f;
        QCOMPARE(sumFloats(x.data(), int(x.size())), 16877216.0f);
    }

    void reassignmentRestoresCallersDenormalMode_data()
    {
        QTest::addColumn<bool>("frequency");
        QTest::addColumn<bool>("callerFlushes");
        QTest::newRow("frequency, caller keeps denormals") << true << false;
        QTest::newRow("frequency, caller flushes them") << true << true;
        QTest::newRow("time, caller keeps denormals") << false << false;
        QTest::newRow("time, caller flushes them") << false << true;
    }

    // The reassignment kernels must flush denormals while they compute and then give the calling
    // thread its own mode back. Both starting modes are tried, since a kernel that simply turned
    // flushing off at the end would pass with only one of them.
    void reassignmentRestoresCallersDenormalMode()
    {
#if !defined(__SSE2__)
        QSKIP("the denormal mode is set only on SSE2");
#else
        QFETCH(bool, frequency);
        QFETCH(bool, callerFlushes);
        // A denormal real part over a magnitude whose square is normal:
        // 0.025 when the kernel honoured the denormal, 0 when it flushed it.
        const Complex x{1e-39f, 0.0f};
        // Chosen so that the denormal real part of x ends up as the numerator in both variants:
        // the frequency formula multiplies it by d.im and the time formula by t.re.
        const Complex derivative = frequency ? Complex{0.0f, 1.0f} : Complex{1.0f, 0.0f};
        // The square is 4e-38, above the smallest normal float of about 1.18e-38. The divisor
        // therefore survives flushing, and only the numerator decides between 1e-39 / 4e-38 =
        // 0.025 and 0.
        const float magnitude = 2e-19f;
        float out = -1.0f;
        // Starts as the opposite of the expected value, so the check fails if the worker never
        // stores a result.
        bool after = !callerFlushes;
        // On a thread of its own, so the test's mode stays as it was.
        std::thread worker([&] {
            // Clears the two mode bits and keeps the rest of the control register. The next line
            // sets them again only for a caller that flushes, so the starting mode does not depend
            // on what the thread inherited.
            const unsigned others = _mm_getcsr() & ~0x8040u;
            _mm_setcsr(others | (callerFlushes ? 0x8040u : 0u));
            if (frequency)
                frequencyReassignment(&out, &derivative, &x, &magnitude, 1);
            else
                timeReassignment(&out, &derivative, &x, &magnitude, 1);
            // Must run on the worker, after the kernel, because the mode belongs to the thread.
            after = denormalsAreFlushed();
        });
        // The worker writes to out and after by reference, so it has to finish before they are
        // read.
        worker.join();
        QCOMPARE(out, 0.0f);
        QCOMPARE(after, callerFlushes);
#endif
    }
};

// Runs the tests without creating an application object, as none of them needs an event loop. The
// moc output is included after it because a class with Q_OBJECT defined in a source file needs its
// generated code in the same translation unit.
QTEST_APPLESS_MAIN(TestVectorKernels)
#include "tst_vectorkernels.moc"
