#pragma once

#include <QtGlobal>

// A small pseudo-random generator of 15-bit integers (0 .. 32767), a linear
// congruence on 32 bits whose upper bits are drawn. Every generator starts
// from the same state unless given another, so the same draws follow.
class NoiseGenerator
{
public:
    static constexpr int Maximum = 32767;

    explicit NoiseGenerator(quint32 state = 1) : m_state(state) {}

    int next()
    {
        m_state = m_state * 1103515245u + 12345u;
        return int((m_state >> 16) & 0x7fffu);
    }

private:
    quint32 m_state;
};
