#pragma once

// Signals for the voice tests and what they measure of what comes out.
#include <cstdint>
#include <span>
#include <vector>

namespace mediatest {

// nSamples of a sine of dHz at nRate with the given peak, from phase 0 at sample nFrom.
std::vector<int16_t> Sine(double dHz, double dPeak, size_t nSamples, uint32_t nRate = 48000,
                          size_t nFrom = 0);
// A speech-like signal: a tone gliding between 150 and 600 Hz whose loudness rises and falls
// four times a second, as syllables do.
std::vector<int16_t> SpeechLike(size_t nSamples, double dPeak, uint32_t nRate = 48000);
// The power of one frequency in the samples (Goertzel), normalised so a sine of peak A gives A^2/4.
double ToneLevel(std::span<const int16_t> samples, double dHz, uint32_t nRate = 48000);
// The frequency with the most power between dFrom and dTo, in steps of dStep.
double PeakFrequency(std::span<const int16_t> samples, double dFrom, double dTo, double dStep,
                     uint32_t nRate = 48000);
double Rms(std::span<const int16_t> samples);

}  // namespace mediatest
