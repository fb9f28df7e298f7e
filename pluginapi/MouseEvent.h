#pragma once

#include <QtGlobal>

// The pointer record sent by the views as MousePositionChange and handed to
// tool plug-ins. Pressure: -1 no contact, 0 contact without a pressed button
// (a release ends a stroke), above 0 pressed (1.0 for a mouse button).
struct MouseEvent
{
    double time = 0.0, freq = 0.0;         // samples (fractional), Hz
    double x = 0.0, y = 0.0;               // view pixels, y downwards
    double timeStep = 0.0, freqStep = 0.0; // time and frequency spanned by one pixel
    float pressure = -1.0f;
    double lastTime = 0.0, lastFreq = 0.0;
    double lastX = 0.0, lastY = 0.0;
    double lastTimeStep = 0.0, lastFreqStep = 0.0;
    float lastPressure = -1.0f;
    int modifiers = 0;     // Qt::KeyboardModifiers
    int lastModifiers = 0;

    // Moves the current values into the previous ones, then takes the new
    // ones. On first contact the previous position equals the new one, so a
    // stroke's first record has no movement.
    void advance(double newTime, double newFreq, double newX, double newY, double newTimeStep,
                 double newFreqStep, float newPressure, int newModifiers)
    {
        lastTime = time;
        lastFreq = freq;
        lastX = x;
        lastY = y;
        lastTimeStep = timeStep;
        lastFreqStep = freqStep;
        lastPressure = pressure;
        lastModifiers = modifiers;
        time = newTime;
        freq = newFreq;
        x = newX;
        y = newY;
        timeStep = newTimeStep;
        freqStep = newFreqStep;
        pressure = newPressure;
        modifiers = newModifiers;
        if (lastPressure < 0.0f && pressure >= 0.0f) {
            lastTime = time;
            lastFreq = freq;
            lastX = x;
            lastY = y;
        }
    }

    bool isPressed() const { return pressure > 0.0f; }

    enum StrokePhase : int { NoStrokeChange = 0, StrokeBegins = 1, StrokeEnds = 2 };
    // Whether this record begins a stroke (pressed after no press), ends one
    // (no press after a press) or neither (hover, drag, no contact).
    int strokePhase() const
    {
        if (lastPressure <= 0.0f && pressure > 0.0f)
            return StrokeBegins;
        if (lastPressure > 0.0f && pressure <= 0.0f)
            return StrokeEnds;
        return NoStrokeChange;
    }
};
