#pragma once

// The windows of the short-time Fourier transform, in setting-word order.
enum class WindowType : int {
    Kaiser15 = 0,
    BlackmanHarris = 1,
    Blackman = 2,
    Hann = 3,
    Hamming = 4,
    Bartlett = 5,
    Rectangle = 6,
};
