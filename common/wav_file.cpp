#include "common/wav_file.h"

#include "common/regular_file.h"

#include <cstring>

namespace {

std::uint16_t U16(std::string_view b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t U32(std::string_view b, std::size_t at)
{
    return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    Put16(out, at, value);
    Put16(out, at + 2, value >> 16);
}

// The GUID of an extensible format's sub-format after its first two bytes
// (which hold the plain format tag): the same for every standard one.
constexpr unsigned char GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool SupportedBits(std::uint16_t tag, std::uint16_t bits)
{
    if (tag == 1)
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (tag == 3)
        return bits == 32 || bits == 64;
    return false;
}

// The first fmt and the first data chunk among the chunks after the RIFF
// header; false when either is missing or the fmt chunk is cut short.
bool FindChunks(std::string_view bytes, std::string_view& fmt, std::string_view& data)
{
    bool haveFmt = false, haveData = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint32_t size = U32(bytes, at + 4);
        const std::size_t start = at + 8;
        const std::size_t available = bytes.size() - start;
        if (id == "data" && !haveData) {
            // Recorders that never went back to fill in the size leave it
            // too large (or at its maximum): the samples run to the end.
            data = bytes.substr(start, size < available ? size : available);
            haveData = true;
        } else if (id == "fmt " && !haveFmt) {
            if (size > available)
                return false;
            fmt = bytes.substr(start, size);
            haveFmt = true;
        }
        if (size >= available)
            break;
        // Chunks start at even offsets.
        at = start + size + (size & 1);
    }
    return haveFmt && haveData;
}

// The sample format of a fmt chunk into sound's format fields; false, with
// sound untouched, for a format that is not played.
bool ReadFormat(std::string_view fmt, WavSound& sound)
{
    if (fmt.size() < 16)
        return false;
    const std::uint16_t tag = U16(fmt, 0);
    const std::uint16_t channels = U16(fmt, 2);
    const std::uint32_t rate = U32(fmt, 4);
    const std::uint16_t blockAlign = U16(fmt, 12);
    const std::uint16_t bits = U16(fmt, 14);

    std::uint16_t sampleTag = tag;
    if (tag == 0xFFFE) {
        if (fmt.size() < 40 || U16(fmt, 16) < 22 || std::memcmp(fmt.data() + 26, GUID_TAIL, sizeof GUID_TAIL) != 0)
            return false;
        sampleTag = U16(fmt, 24);
    }
    if (!SupportedBits(sampleTag, bits) || channels < 1 || channels > 8 || rate < 1000 || rate > 768000 ||
        blockAlign != channels * (bits / 8))
        return false;
    sound.formatTag = tag;
    sound.channels = channels;
    sound.sampleRate = rate;
    sound.bitsPerSample = bits;
    sound.blockAlign = blockAlign;
    return true;
}

// WavSound::waveFormat for the fmt chunk that sound's format fields were
// read from: the chunk's first 16 bytes with the average byte rate made to
// match the samples, then for the extensible form its 22 further bytes.
std::vector<std::uint8_t> WaveFormatEx(std::string_view fmt, const WavSound& sound)
{
    const bool extensible = sound.formatTag == 0xFFFE;
    std::vector<std::uint8_t> format(extensible ? 40 : 18, 0);
    std::memcpy(format.data(), fmt.data(), 16);
    Put32(format, 8, sound.sampleRate * sound.blockAlign);
    if (extensible) {
        Put16(format, 16, 22);
        std::memcpy(format.data() + 18, fmt.data() + 18, 22);
    }
    return format;
}

} // namespace

bool ParseWav(std::string_view bytes, WavSound& sound)
{
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return false;
    std::string_view fmt, data;
    if (!FindChunks(bytes, fmt, data))
        return false;
    WavSound result;
    if (!ReadFormat(fmt, result))
        return false;
    const std::size_t usable = data.size() - data.size() % result.blockAlign;
    if (usable == 0)
        return false;
    result.waveFormat = WaveFormatEx(fmt, result);
    result.samples.assign(data.data(), usable);
    sound = std::move(result);
    return true;
}

bool ReadWavFile(const std::string& path, WavSound& sound, std::size_t maxBytes)
{
    // Only a regular file of a sensible size: a folder, a device, a pipe or
    // a huge file is no sound, and none of them is waited for.
    std::string bytes;
    if (ReadRegularFile(path, bytes, maxBytes) != FileReadResult::Read)
        return false;
    return ParseWav(bytes, sound);
}
