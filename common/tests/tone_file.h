// Sound files for the sound players' tests: a sine tone as a 16-bit mono
// WAV file, which both players must accept.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

constexpr std::uint32_t TONE_RATE = 44100;

inline void WriteTone(const std::filesystem::path& path, double seconds, double frequency = 440,
                      double amplitude = 10000)
{
    const std::uint32_t rate = TONE_RATE;
    const auto samples = static_cast<std::uint32_t>(rate * seconds);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + samples * 2);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out << "data";
    u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(amplitude * std::sin(i * 2 * M_PI * frequency / rate))));
}
