#pragma once

#include "pluginapi/Matrix.h"

#include <QtGlobal>

// Converts interleaved float frames from one sampling format to another:
// remixes the channels with a Matrix and changes the sample rate.
//
// The order of the virtual operations is part of the binary contract with the
// separately built plug-ins: never reorder, insert or remove one.
//
// Frames are interleaved 32-bit floats; an input frame is input channels x
// input sample type floats wide, an output frame output channels x output
// sample type floats. Counts are in frames. Used by one thread at a time.
// Every operation returns 0 and does nothing when the input or the output
// format has no channels. Plug-ins get instances from the IUtil factories and
// delete them through the virtual destructor.
class IResampler
{
public:
    virtual ~IResampler() = default;

    // Replaces the remix matrix (weight of input i into output o at o * inputs + i).
    virtual void setMatrix(Matrix remix) = 0;

    // Input frames of delay before the converter yields its first frame.
    // Clears the converter first and leaves it holding the zeros it was fed.
    virtual qint64 latency() = 0;

    // Converts one block of a stream. A null output appends to the internal
    // buffer; outputFrames 0 means round(inputFrames x ratio); a null input
    // with inputFrames 0 ends the stream and drains the converter (into a
    // null output with outputFrames 0: everything it still holds).
    // Returns the frames produced.
    virtual qint64 process(const float* input, qint64 inputFrames, float* output, qint64 outputFrames) = 0;

    // Converts a whole signal into output (outputFrames 0 as above) and clears
    // the converter. Returns the frames written.
    virtual qint64 processAll(const float* input, qint64 inputFrames, float* output, qint64 outputFrames) = 0;

    // Whether the internal buffer holds no frame, and how many it holds.
    virtual bool isEmpty() const = 0;
    virtual qint64 available() const = 0;

    // Moves min(frames, available()) frames from the front of the internal
    // buffer to output; returns that count.
    virtual qint64 read(float* output, qint64 frames) = 0;

    // Resets the converter and empties the internal buffer; returns 0.
    virtual qint64 clear() = 0;

protected:
    IResampler() = default;
    IResampler(const IResampler&) = delete;
    IResampler& operator=(const IResampler&) = delete;
};
