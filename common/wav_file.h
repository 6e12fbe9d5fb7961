// A WAV file's sample format and samples, for sound output that takes
// samples as they are (waveOut on Windows). Plain C++: the bytes are read
// as the file format stores them, little-endian on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct WavSound {
    std::uint16_t formatTag = 0; // 1 integer PCM, 3 IEEE float, 0xFFFE extensible
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t blockAlign = 0; // bytes of one frame: one sample of every channel
    // The format as Windows' WAVEFORMATEX lays it out (18 bytes, or 40 for
    // the extensible form), its average byte rate made to match the
    // samples. waveOutOpen takes it as it is.
    std::vector<std::uint8_t> waveFormat;
    // Whole frames only.
    std::string samples;
};

// Reads a RIFF WAVE file held in memory. Integer PCM of 8, 16, 24 or 32
// bits, IEEE float of 32 or 64 bits, and the extensible form of either,
// with 1 to 8 channels. Chunks may come in any order; unknown ones are
// passed over. A data chunk cut short by the end of the file plays what
// there is. Returns false, leaving the sound as it was, for anything else
// (not a WAV file, a compressed format, inconsistent sizes, no samples).
bool ParseWav(std::string_view bytes, WavSound& sound);

// The same for a file; a file larger than maxBytes is not read at all.
bool ReadWavFile(const std::string& path, WavSound& sound, std::size_t maxBytes);
