#pragma once

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <utility>

// A channel remix matrix. The weight of input i into output o is
// items[o * inputs + i]; applied to a frame, out[o] = sum_i items[o * inputs + i] * in[i].
struct Matrix
{
    // The most weights a matrix holds: far more than any channel layout
    // needs, and small enough that every index fits an int.
    static constexpr int MaxSize = 1 << 20;

    int inputs = 0;
    int outputs = 0;
    std::unique_ptr<float[]> items; // null when size() is 0

    // The identity, or its top-left part when the counts differ. Counts
    // whose product exceeds MaxSize give the empty matrix (no inputs, no
    // outputs), since they come from formats read from outside.
    Matrix(int inputCount = 0, int outputCount = 0) : inputs(inputCount), outputs(outputCount)
    {
        if (size() <= 0) {
            if (inputs > 0 && outputs > 0)
                inputs = outputs = 0;
            return;
        }
        items = std::make_unique<float[]>(size_t(size()));
        for (int i = 0; i < std::min(inputs, outputs); ++i)
            items[size_t(i) * inputs + i] = 1.0f;
    }

    Matrix(const Matrix& other) : inputs(other.inputs), outputs(other.outputs)
    {
        if (size() > 0) {
            items = std::make_unique<float[]>(size_t(size()));
            std::copy_n(other.items.get(), size(), items.get());
        }
    }

    Matrix& operator=(const Matrix& other)
    {
        if (this == &other)
            return *this;
        if (inputs != other.inputs || outputs != other.outputs) {
            inputs = other.inputs;
            outputs = other.outputs;
            items = size() > 0 ? std::make_unique<float[]>(size_t(size())) : nullptr;
        }
        if (items)
            std::copy_n(other.items.get(), size(), items.get());
        return *this;
    }

    // A moved-from matrix is empty (no inputs, no outputs), so its counts
    // never promise weights it no longer holds.
    Matrix(Matrix&& other) noexcept
        : inputs(std::exchange(other.inputs, 0)), outputs(std::exchange(other.outputs, 0)),
          items(std::move(other.items))
    {
    }

    Matrix& operator=(Matrix&& other) noexcept
    {
        if (this != &other) {
            inputs = std::exchange(other.inputs, 0);
            outputs = std::exchange(other.outputs, 0);
            items = std::move(other.items);
        }
        return *this;
    }

    // inputs * outputs, formed without overflow; 0 when either count is not
    // positive or the product exceeds MaxSize.
    int size() const
    {
        if (inputs <= 0 || outputs <= 0)
            return 0;
        const qint64 product = qint64(inputs) * outputs;
        return product <= MaxSize ? int(product) : 0;
    }

    float weight(int input, int output) const { return items[size_t(output) * inputs + input]; }
    void setWeight(int input, int output, float value) { items[size_t(output) * inputs + input] = value; }

    // Remixing of interleaved frames: out[o] = sum_i weight(i, o) * in[i] for
    // every frame. The frame widths are given separately from the matrix so a
    // matrix of other counts never reads or writes outside a frame: inputs past
    // either count are ignored and outputs past the matrix's count are zero.
    // A complex value is a (real, imaginary) pair of floats. Output and input
    // must not overlap.

    // Real frames to real frames.
    void remixReal(float* output, int outputChannels, const float* input, int inputChannels,
                   qint64 frames) const
    {
        remix<1, 1>(output, outputChannels, input, inputChannels, frames);
    }

    // Real frames to complex frames: the sums go to the real parts, the imaginary parts are 0.
    void remixRealToComplex(float* output, int outputChannels, const float* input, int inputChannels,
                            qint64 frames) const
    {
        remix<1, 2>(output, outputChannels, input, inputChannels, frames);
    }

    // Complex to complex: real and imaginary parts are summed with the same weights.
    void remixComplex(float* output, int outputChannels, const float* input, int inputChannels,
                      qint64 frames) const
    {
        remix<2, 2>(output, outputChannels, input, inputChannels, frames);
    }

    // Complex frames to real frames: the sums of the real parts.
    void remixComplexToReal(float* output, int outputChannels, const float* input, int inputChannels,
                            qint64 frames) const
    {
        remix<2, 1>(output, outputChannels, input, inputChannels, frames);
    }

    // A matrix without outputs counts as the identity.
    bool isIdentity() const
    {
        for (int o = 0; o < outputs; ++o)
            for (int i = 0; i < inputs; ++i)
                if (weight(i, o) != (i == o ? 1.0f : 0.0f))
                    return false;
        return true;
    }

private:
    // InFloats and OutFloats are the floats per value (1 real, 2 complex);
    // only the real part of a complex input feeds a real output.
    template <int InFloats, int OutFloats>
    void remix(float* output, int outputChannels, const float* input, int inputChannels, qint64 frames) const
    {
        const int usedInputs = items ? std::max(0, std::min(inputs, inputChannels)) : 0;
        const int usedOutputs = items ? std::max(0, std::min(outputs, outputChannels)) : 0;
        const qint64 inStride = qint64(std::max(0, inputChannels)) * InFloats;
        const qint64 outStride = qint64(std::max(0, outputChannels)) * OutFloats;
        constexpr int Parts = InFloats < OutFloats ? InFloats : OutFloats;
        for (qint64 f = 0; f < frames; ++f) {
            const float* in = input + f * inStride;
            float* out = output + f * outStride;
            std::fill_n(out, outStride, 0.0f);
            for (int o = 0; o < usedOutputs; ++o) {
                const float* row = items.get() + size_t(o) * inputs;
                for (int part = 0; part < Parts; ++part) {
                    float sum = 0.0f;
                    for (int i = 0; i < usedInputs; ++i)
                        sum += row[i] * in[i * InFloats + part];
                    out[o * OutFloats + part] = sum;
                }
            }
        }
    }
};
