/*
 * Builds FFTW plans and window tables for one set of transform settings and runs frames through
 * them. setup() stores the settings, makes the plan, scales the analysis window and then derives
 * further tables from the scaled values, so that order matters. forward() and inverse() hand over
 * to the plan, which works directly on suitably aligned buffers and otherwise copies through a
 * scratch block owned by the calling thread. Planning is serialised by one mutex, while threads
 * that execute share just the read-only plan.
 */
#include "core/Transform.h"

#include "core/VectorKernels.h"

#include <QMutex>
#include <QMutexLocker>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// FFTW's planner is not reentrant: every plan is made and destroyed under
// this lock. Executing a plan needs no lock.
QMutex& plannerMutex()
{
    static QMutex mutex;
    return mutex;
}

size_t roundUp64(size_t bytes)
{
    // 100 becomes 128 and 128 stays. Offsetting by a multiple of 64 keeps the second scratch
    // region as aligned as the start of the block.
    return (bytes + 63) / 64 * 64;
}

// One growing block per thread, from the library's allocator so it has the
// alignment the plans were made with. Never shrinks: a thread alternates
// between plans of different sizes.
class ThreadScratch
{
public:
    ~ThreadScratch()
    {
        if (m_block)
            fftwf_free(m_block);
    }
    char* reserve(size_t bytes)
    {
        // Growing discards the old contents and invalidates pointers handed out earlier, so a
        // caller asks once for all it needs and splits the block itself.
        if (bytes > m_bytes) {
            if (m_block)
                fftwf_free(m_block);
            m_block = static_cast<char*>(fftwf_malloc(bytes));
            m_bytes = bytes;
        }
        return m_block;
    }

private:
    char* m_block = nullptr;
    size_t m_bytes = 0;
};

thread_local ThreadScratch t_scratch;

bool isAligned(const void* pointer)
{
    // FFTW reports 0 for a pointer aligned like its own allocations, which is what the plans were
    // made with.
    return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(pointer))) == 0;
}

// The modified Bessel function I0 summed as a single-precision series, stopping
// when the next term adds less than a millionth of the sum.
float besselI0(float a)
{
    const float a2 = a * a;
    float sum = 1.0f;
    float term = 1.0f;
    for (int k = 1; k < 1000; ++k) {
        // Each term follows from the last, which avoids powers and factorials: for a = 2 the terms
        // are 1, 1, 0.25, 0.028 and so on. The negated test below also ends the loop on a NaN.
        term = term * a2 / float(4 * k * k);
        if (!(term > 1e-6f * sum))
            break;
        sum += term;
    }
    return sum;
}

constexpr double twoPi = 6.283185307179586476925286766559;

} // namespace

// ---------------------------------------------------------------- TransformPlan

TransformPlan::TransformPlan(int length, int type)
    : m_length(length), m_type(type == 1 ? 1 : 2)
{
    Q_ASSERT(length >= 1);
    const size_t timeBytes = sizeof(float) * size_t(length) * size_t(m_type);
    const size_t binBytes = sizeof(fftwf_complex) * size_t(binCount());
    // These arrays just show the planner the layout and alignment; the transforms later run on
    // other arrays, so both can be freed once the plans exist.
    float* time = static_cast<float*>(fftwf_malloc(timeBytes));
    fftwf_complex* bins = static_cast<fftwf_complex*>(fftwf_malloc(binBytes));
    {
        QMutexLocker locker(&plannerMutex());
        if (isReal()) {
            m_forward = fftwf_plan_dft_r2c_1d(length, time, bins, FFTW_ESTIMATE);
            m_inverse = fftwf_plan_dft_c2r_1d(length, bins, time, FFTW_ESTIMATE);
        } else {
            auto* complexTime = reinterpret_cast<fftwf_complex*>(time);
            m_forward = fftwf_plan_dft_1d(length, complexTime, bins, FFTW_FORWARD, FFTW_ESTIMATE);
            m_inverse = fftwf_plan_dft_1d(length, bins, complexTime, FFTW_BACKWARD, FFTW_ESTIMATE);
        }
    }
    fftwf_free(time);
    fftwf_free(bins);
}

TransformPlan::~TransformPlan()
{
    QMutexLocker locker(&plannerMutex());
    if (m_forward)
        fftwf_destroy_plan(m_forward);
    if (m_inverse)
        fftwf_destroy_plan(m_inverse);
}

int TransformPlan::scratchBytes() const
{
    // The block holds the time samples first, then the bins. A real length of 4096 takes 16384
    // bytes plus 2049 * 8 = 16392 rounded up to 16448, 32832 in all.
    return int(roundUp64(sizeof(float) * size_t(m_length) * size_t(m_type))
               + roundUp64(sizeof(fftwf_complex) * size_t(binCount())));
}

void TransformPlan::forward(const float* input, Complex* spectrum) const
{
    // New-array execution needs the alignment the plan was made with; blocks
    // from other allocators go through the thread's scratch.
    const bool inputAligned = isAligned(input);
    const bool outputAligned = isAligned(spectrum);
    const size_t timeBytes = sizeof(float) * size_t(m_length) * size_t(m_type);
    // The whole block is reserved even when one side alone is misaligned, so the bins keep the
    // same offset in both cases.
    char* scratch = (inputAligned && outputAligned) ? nullptr : t_scratch.reserve(size_t(scratchBytes()));
    float* in = const_cast<float*>(input); // out-of-place forward plans leave their input untouched
    if (!inputAligned) {
        in = reinterpret_cast<float*>(scratch);
        std::memcpy(in, input, timeBytes);
    }
    auto* out = reinterpret_cast<fftwf_complex*>(outputAligned ? static_cast<void*>(spectrum)
                                                               : scratch + roundUp64(timeBytes));
    if (isReal())
        fftwf_execute_dft_r2c(m_forward, in, out);
    else
        fftwf_execute_dft(m_forward, reinterpret_cast<fftwf_complex*>(in), out);
    if (!outputAligned)
        std::memcpy(static_cast<void*>(spectrum), out, sizeof(fftwf_complex) * size_t(binCount()));
}

void TransformPlan::inverse(const Complex* spectrum, float* output) const
{
    const size_t timeBytes = sizeof(float) * size_t(m_length) * size_t(m_type);
    const size_t binBytes = sizeof(fftwf_complex) * size_t(binCount());
    const bool outputAligned = isAligned(output);
    if (!isReal() && outputAligned && isAligned(spectrum)) {
        // Out-of-place complex transforms preserve their input.
        fftwf_execute_dft(m_inverse, reinterpret_cast<fftwf_complex*>(const_cast<Complex*>(spectrum)),
                          reinterpret_cast<fftwf_complex*>(output));
        return;
    }
    char* scratch = t_scratch.reserve(size_t(scratchBytes()));
    // The real inverse overwrites its input, and callers keep their spectrum:
    // it runs on a copy.
    auto* bins = reinterpret_cast<fftwf_complex*>(scratch + roundUp64(timeBytes));
    std::memcpy(bins, spectrum, binBytes);
    // A misaligned output is computed in the time part of the block, which does not overlap the
    // bins, and copied out at the end.
    float* out = outputAligned ? output : reinterpret_cast<float*>(scratch);
    if (isReal())
        fftwf_execute_dft_c2r(m_inverse, bins, out);
    else
        fftwf_execute_dft(m_inverse, bins, reinterpret_cast<fftwf_complex*>(out));
    if (!outputAligned)
        std::memcpy(output, out, timeBytes);
}

// ---------------------------------------------------------------- Transform

void Transform::initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

Transform::Transform() = default;

Transform::Transform(int type, int window, int size, int overlap, int zeroPadding)
{
    setup(type, window, size, overlap, zeroPadding);
}

Transform::Transform(const Transform& other)
    : TransformSettings(other),
      m_analysisWindow(other.m_analysisWindow),
      m_synthesisWindow(other.m_synthesisWindow),
      m_timeWeightedWindow(other.m_timeWeightedWindow),
      m_derivativeWindow(other.m_derivativeWindow),
      m_cumulativeWindow(other.m_cumulativeWindow),
      m_windowSpectrum(other.m_windowSpectrum),
      m_zeroFrame(other.m_zeroFrame)
{
    // A plan cannot be copied, so a new one is made from the settings that the base class has just
    // taken over.
    rebuildPlan();
}

Transform& Transform::operator=(const Transform& other)
{
    if (this == &other)
        return *this;
    TransformSettings::operator=(other);
    m_analysisWindow = other.m_analysisWindow;
    m_synthesisWindow = other.m_synthesisWindow;
    m_timeWeightedWindow = other.m_timeWeightedWindow;
    m_derivativeWindow = other.m_derivativeWindow;
    m_cumulativeWindow = other.m_cumulativeWindow;
    m_windowSpectrum = other.m_windowSpectrum;
    m_zeroFrame = other.m_zeroFrame;
    rebuildPlan();
    return *this;
}

Transform::~Transform() = default;

void Transform::rebuildPlan()
{
    m_plan.reset();
    m_plan = length() >= 1 ? createSpec(length(), type) : nullptr;
    m_scratchSize = m_plan ? m_plan->scratchBytes() : 0;
}

std::unique_ptr<TransformPlan> Transform::createSpec(int length, int type)
{
    if (length < 1)
        return nullptr;
    // Repeated here so that a plan made before start-up's own call is covered too; the once flag
    // makes further calls cheap.
    initialiseLibrary();
    return std::make_unique<TransformPlan>(length, type);
}

WindowTable Transform::createWindow(int windowType, int count, int total)
{
    WindowTable table(total);
    if (count <= 0 || count > total)
        return table;
    // Centres the window in the block: 128 samples in 4096 start at offset 1984.
    float* out = table.data + (total - count) / 2;
    const float b = float(count);
    const float i0Peak = besselI0(15.0f);
    for (int j = 0; j < count; ++j) {
        // Dividing by the count, not the count minus one, makes the window periodic: type 3 with 4
        // samples gives 0, 0.5, 1, 0.5.
        const float r = float(j) / b;
        const double c1 = std::cos(twoPi * 1.0 * double(r));
        const double c2 = std::cos(twoPi * 2.0 * double(r));
        const double c3 = std::cos(twoPi * 3.0 * double(r));
        switch (windowType) {
        case 0: {
            // x runs from -1 up to just below 1. At the first sample a is 0 and the value is 1 /
            // I0(15); at the middle of an even count a is 15 and the value is 1.
            const float x = float(2.0 * double(j) / double(b) - 1.0);
            const float a = float(std::sqrt(1.0 - double(x * x))) * 15.0f;
            out[j] = float(double(besselI0(a)) / double(i0Peak));
            break;
        }
        case 1:
            out[j] = float(0.35875 - 0.48829 * c1 + 0.14128 * c2 - 0.01168 * c3);
            break;
        case 2:
            out[j] = float(0.42 - 0.5 * c1 + 0.08 * c2);
            break;
        case 3:
            out[j] = float(0.5 - 0.5 * c1);
            break;
        case 4:
            out[j] = float(0.53836 - 0.46164 * c1);
            break;
        case 5:
            out[j] = float(1.0 - std::fabs(2.0 * double(r) - 1.0));
            break;
        case 6:
            out[j] = 1.0f;
            break;
        default:
            break;
        }
    }
    return table;
}

bool Transform::setup(int newType, int newWindow, int newSize, int newOverlap, int newZeroPadding)
{
    // Sizes below 1 pass this test on purpose: they are stored and leave the transform without a
    // plan, while an oversized request returns before anything is touched.
    if (newSize >= 1 && newZeroPadding >= 1 && !isSupported(newSize, newZeroPadding))
        return false;
    type = newType;
    window = newWindow;
    size = newSize;
    overlap = newOverlap;
    zeroPadding = newZeroPadding;
    m_plan.reset();
    m_scratchSize = 0;
    // Without a frame length or a DFT length there is nothing to transform;
    // callers check hasPlan() and the last usable tables stay.
    if (size < 1 || zeroPadding < 1)
        return true;
    rebuildPlan();

    const int n = size;
    const int r = zeroPadding;
    // An overlap below 1 or above N would divide by zero below; such settings
    // are clamped to one-sample hops for the tables.
    const int hopSamples = std::max(1, overlap >= 1 ? n / overlap : n);

    m_analysisWindow = createWindow(window, n, n);
    m_synthesisWindow = WindowTable(n);
    m_timeWeightedWindow = WindowTable(n);
    m_derivativeWindow = WindowTable(n);
    m_cumulativeWindow = WindowTable(n, float(overlap), true);
    m_windowSpectrum = WindowTable(2048, float(r * 64), true);
    m_zeroFrame = WindowTable(length());

    // Scales the window to a sum of 2; a rectangle of 8 samples becomes 0.25 throughout. The
    // synthesis, time-weighted, derivative and cumulative tables read these scaled values, so this
    // has to come first.
    float* w = m_analysisWindow.data;
    float sum = 0.0f;
    for (int j = 0; j < n; ++j)
        sum += w[j];
    const float gain = float(2.0 / double(sum));
    scaleFloats(w, w, gain, n);

    const float synthesisDivisor = float(r * n);
    for (int j = 0; j < n; ++j) {
        // A triangle centred on the frame and zero one hop away, so neighbouring frames add up to
        // 1: with N = 2048 and a hop of 512, sample 1280 weighs 0.5 here and 0.5 in the next
        // frame. Dividing by the window undoes the analysis weighting, and by R * N the gain of
        // the unnormalised DFT pair. With an overlap of 2 or more the first sample, where a window
        // may be zero, has k = 0 and skips the division.
        const float k = std::max(0.0f, 1.0f - std::fabs(float(n / 2 - j) / float(hopSamples)));
        m_synthesisWindow[j] = k > 0.0f ? k / (w[j] * synthesisDivisor) : 0.0f;
    }

    for (int j = 0; j < n; ++j)
        m_timeWeightedWindow[j] = w[j] * float(j - n / 2) / float(n) * float(overlap);

    float* d = m_derivativeWindow.data;
    // Slopes are per frame length: inner samples use the difference across two steps, hence N / 2,
    // and the ends a single step, hence N. One sample has no neighbour to compare with.
    if (n >= 2) {
        for (int j = 1; j <= n - 2; ++j)
            d[j] = (w[j + 1] - w[j - 1]) * float(n / 2);
        d[0] = (w[1] - w[0]) * float(n);
        d[n - 1] = (w[n - 1] - w[n - 2]) * float(n);
        // Dividing by 2 pi turns radians into cycles, and one cycle per frame length spans R bins
        // of the padded DFT.
        const float factor = float(double(-float(r)) / twoPi);
        scaleFloats(d, d, factor, n);
    }

    float running = 0.0f;
    for (int u = 0; u < n; ++u) {
        running += w[u];
        // Stored backwards, so entry 0 holds the full sum and scaling by it makes the table fall
        // from 1: a rectangle of 4 gives 1, 0.75, 0.5, 0.25.
        m_cumulativeWindow[n - 1 - u] = running;
    }
    scaleFloats(m_cumulativeWindow.data, m_cumulativeWindow.data, 1.0f / m_cumulativeWindow[0], n);

    // The spectrum of a short window of the same type, for plug-ins that fit
    // partials: 128 samples centred in 4096, so 32 points per bin.
    const std::unique_ptr<TransformPlan> spectrumPlan = createSpec(4096, 1);
    const WindowTable shortWindow = createWindow(window, 128, 4096);
    // A real DFT of 4096 points yields 2049 bins; the table takes the first 2048 and is scaled so
    // that bin 0 is 1.
    Complex bins[2049];
    spectrumPlan->forward(shortWindow.data, bins);
    complexMagnitude(m_windowSpectrum.data, bins, 2048);
    scaleFloats(m_windowSpectrum.data, m_windowSpectrum.data, 1.0f / m_windowSpectrum[0], 2048);
    return true;
}

void Transform::forward(const float* input, Complex* spectrum) const
{
    forwardWith(input, spectrum, m_plan.get(), type);
}

void Transform::forwardWith(const float* input, Complex* spectrum, const TransformPlan* plan, int planType)
{
    if (!plan)
        return;
    Q_ASSERT(plan->isReal() == (planType == 1));
    Q_UNUSED(planType);
    plan->forward(input, spectrum);
}

void Transform::inverse(const Complex* spectrum, float* output) const
{
    if (m_plan)
        m_plan->inverse(spectrum, output);
}

bool Transform::isSilent(const float* frame) const
{
    // Compared as bit patterns without the sign: true only for +0 and -0, so
    // a NaN (which no comparison sees as non-zero) also counts as sound.
    const int n = size * (isReal() ? 1 : 2);
    // Eight independent lanes so the compiler can use vector registers.
    quint32 lanes[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        quint32 block[8];
        // Copying the bytes reads the floats as integers without breaking aliasing rules or
        // needing alignment.
        std::memcpy(block, frame + i, sizeof block);
        for (int k = 0; k < 8; ++k)
            lanes[k] |= block[k];
    }
    quint32 bits = 0;
    for (int k = 0; k < 8; ++k)
        bits |= lanes[k];
    for (; i < n; ++i) {
        quint32 value;
        std::memcpy(&value, frame + i, sizeof value);
        bits |= value;
    }
    // OR keeps any bit set in any sample. Dropping the top bit lets -0 (0x80000000) pass, while
    // even the smallest denormal leaves a bit behind.
    return (bits & 0x7fffffffu) == 0;
}
