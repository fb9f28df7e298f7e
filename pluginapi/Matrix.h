#pragma once

#include <algorithm>
#include <memory>

// A channel remix matrix. The weight of input i into output o is
// items[o * inputs + i]; applied to a frame, out[o] = sum_i items[o * inputs + i] * in[i].
struct Matrix
{
    int inputs = 0;
    int outputs = 0;
    std::unique_ptr<float[]> items; // null when inputs * outputs <= 0

    // The identity, or its top-left part when the counts differ.
    Matrix(int inputCount = 0, int outputCount = 0) : inputs(inputCount), outputs(outputCount)
    {
        if (size() <= 0)
            return;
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

    Matrix(Matrix&&) noexcept = default;
    Matrix& operator=(Matrix&&) noexcept = default;

    int size() const { return inputs > 0 && outputs > 0 ? inputs * outputs : 0; }

    float weight(int input, int output) const { return items[size_t(output) * inputs + input]; }
    void setWeight(int input, int output, float value) { items[size_t(output) * inputs + input] = value; }

    // A matrix without outputs counts as the identity.
    bool isIdentity() const
    {
        for (int o = 0; o < outputs; ++o)
            for (int i = 0; i < inputs; ++i)
                if (weight(i, o) != (i == o ? 1.0f : 0.0f))
                    return false;
        return true;
    }
};
