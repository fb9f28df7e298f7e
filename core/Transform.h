#pragma once

#include "pluginapi/Complex.h"
#include "core/TransformSettings.h"
#include "core/WindowTable.h"

#include <memory>

class TransformPlan;
struct fftwf_plan_s;

// The short-time Fourier transform: five settings, the DFT plans for one
// frame of N * R points, and seven tables derived from the analysis window.
//
// Frame f of a layer is centred on sample f * hop; its N samples sit at offset
// (R - 1) * N / 2 of an N * R block padded with zeros. A real frame has
// N*R/2 + 1 bins (packed real-to-complex layout); a complex frame N*R bins,
// negative bin k stored at k + N*R. Neither direction is normalised: the
// analysis window sums to 2 so a sine of amplitude A centred on a bin gives a
// magnitude of about A, and `synthesisWindow` carries the 1 / (N * R).
//
// A Transform is a value: every copy owns its plans and tables. forward(),
// forwardWith(), inverse() and isSilent() only read it and may run
// concurrently from any number of threads (each thread has its own scratch);
// setup(), assignment and destruction must not overlap them.
class Transform : public TransformSettings
{
public:
    // Makes the FFT library's planner safe to call from several threads.
    // Start-up calls it before any transform runs; further calls do nothing.
    static void initialiseLibrary();

    // Real, rectangle, size 0: no plan, empty tables.
    Transform();
    // The default transform, then setup(); refused sizes leave it the default.
    Transform(int type, int window, int size, int overlap, int zeroPadding);
    Transform(const Transform& other);
    Transform& operator=(const Transform& other);
    virtual ~Transform();

    // Stores the settings and rebuilds the plans and the tables. With N < 1
    // or R < 1 there is no plan and the previous tables are kept. Sizes
    // whose DFT length N * R exceeds TransformSettings::maxLength() are
    // refused: false, and nothing changes (settings, plan and tables).
    bool setup(int type, int window, int size, int overlap, int zeroPadding);

    bool hasPlan() const { return m_plan != nullptr; }

    // A DFT plan for `length` points: real-to-complex (packed) when type is 1,
    // complex otherwise; null when length < 1.
    static std::unique_ptr<TransformPlan> createSpec(int length, int type);

    // `total` floats holding the periodic window `windowType` of `count`
    // samples at offset (total - count) / 2, zeros elsewhere; unnormalised.
    static WindowTable createWindow(int windowType, int count, int total);

    // Forward DFT of N * R samples (input) into binCount() bins. Nothing when
    // there is no plan. Input and spectrum must not overlap.
    void forward(const float* input, Complex* spectrum) const;
    // Forward DFT with another plan of this transform's making: `type` 1 reads
    // plan-length real samples and writes length / 2 + 1 bins, otherwise
    // plan-length complex samples into as many bins.
    static void forwardWith(const float* input, Complex* spectrum, const TransformPlan* plan, int type);
    // Inverse DFT of binCount() bins into N * R samples, unnormalised. The
    // spectrum is left unchanged. Nothing when there is no plan.
    void inverse(const Complex* spectrum, float* output) const;

    // True when the first N * type floats of `frame` are all +0 or -0
    // (a NaN or any other value makes it false).
    bool isSilent(const float* frame) const;

    const WindowTable& analysisWindow() const { return m_analysisWindow; }
    const WindowTable& synthesisWindow() const { return m_synthesisWindow; }
    const WindowTable& timeWeightedWindow() const { return m_timeWeightedWindow; }
    const WindowTable& derivativeWindow() const { return m_derivativeWindow; }
    const WindowTable& cumulativeWindow() const { return m_cumulativeWindow; }
    const WindowTable& windowSpectrum() const { return m_windowSpectrum; }
    const WindowTable& zeroFrame() const { return m_zeroFrame; }
    // Bytes of per-thread scratch that a call with this transform's plan may use.
    int scratchSize() const { return m_scratchSize; }

private:
    void rebuildPlan();

    std::unique_ptr<TransformPlan> m_plan;
    WindowTable m_analysisWindow;
    WindowTable m_synthesisWindow;
    WindowTable m_timeWeightedWindow;
    WindowTable m_derivativeWindow;
    WindowTable m_cumulativeWindow;
    WindowTable m_windowSpectrum;
    WindowTable m_zeroFrame;
    int m_scratchSize = 0;
};

// The FFT library's plans for one DFT length and sample type (forward and
// inverse). Made and destroyed under the program-wide planner lock; executed
// concurrently without it.
class TransformPlan
{
public:
    TransformPlan(int length, int type);
    ~TransformPlan();
    TransformPlan(const TransformPlan&) = delete;
    TransformPlan& operator=(const TransformPlan&) = delete;

    int length() const { return m_length; }
    bool isReal() const { return m_type == 1; }
    int binCount() const { return isReal() ? m_length / 2 + 1 : m_length; }
    // Bytes of per-thread scratch a forward or inverse call may need.
    int scratchBytes() const;

    void forward(const float* input, Complex* spectrum) const;
    void inverse(const Complex* spectrum, float* output) const;

private:
    int m_length = 0;
    int m_type = 1;
    fftwf_plan_s* m_forward = nullptr;
    fftwf_plan_s* m_inverse = nullptr;
};
