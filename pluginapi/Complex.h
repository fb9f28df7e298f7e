#pragma once

// A complex value of two 32-bit floats; arrays of n values are 2n floats.
struct Complex
{
    float re = 0.0f;
    float im = 0.0f;
};
