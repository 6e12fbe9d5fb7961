#include "common/wav_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

std::string U16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string U32(unsigned v) { return U16(v & 0xFFFF) + U16(v >> 16); }

std::string Chunk(const std::string& id, const std::string& body, unsigned declared = ~0u)
{
    std::string chunk = id + U32(declared == ~0u ? unsigned(body.size()) : declared) + body;
    if (body.size() % 2)
        chunk += '\0';
    return chunk;
}

// A fmt chunk's body; avgBytes is deliberately wrong in some cases.
std::string Fmt(unsigned tag, unsigned channels, unsigned rate, unsigned bits, unsigned blockAlign = 0,
                unsigned avgBytes = 1)
{
    if (!blockAlign)
        blockAlign = channels * bits / 8;
    return U16(tag) + U16(channels) + U32(rate) + U32(avgBytes) + U16(blockAlign) + U16(bits);
}

const std::string GUID_TAIL("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);

std::string Extensible(unsigned subTag, unsigned channels, unsigned rate, unsigned bits)
{
    return Fmt(0xFFFE, channels, rate, bits) + U16(22) + U16(bits) + U32(3) + U16(subTag) + GUID_TAIL;
}

std::string Riff(const std::string& chunks) { return "RIFF" + U32(unsigned(4 + chunks.size())) + "WAVE" + chunks; }

struct WavCase {
    const char* name;
    std::string file;
    bool ok;
    unsigned channels, rate, bits;
    std::string samples;
};

class WavFiles : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavFiles, GiveTheirFormatAndWholeFramesOrNothing)
{
    const WavCase& c = GetParam();
    WavSound sound;
    sound.samples = "untouched";
    ASSERT_EQ(ParseWav(c.file, sound), c.ok);
    if (!c.ok) {
        EXPECT_EQ(sound.samples, "untouched");
        return;
    }
    EXPECT_EQ(sound.channels, c.channels);
    EXPECT_EQ(sound.sampleRate, c.rate);
    EXPECT_EQ(sound.bitsPerSample, c.bits);
    EXPECT_EQ(sound.samples, c.samples);
    // What waveOutOpen is given: the WAVEFORMATEX fields, the byte rate
    // that the samples really have, and the size of the extension.
    const std::vector<std::uint8_t>& f = sound.waveFormat;
    ASSERT_GE(f.size(), 18u);
    const unsigned blockAlign = c.channels * c.bits / 8;
    EXPECT_EQ(f[2] | f[3] << 8, int(c.channels));
    EXPECT_EQ(unsigned(f[8] | f[9] << 8 | f[10] << 16 | f[11] << 24), c.rate * blockAlign);
    EXPECT_EQ(f[12] | f[13] << 8, int(blockAlign));
    EXPECT_EQ(f.size(), 18u + (f[16] | f[17] << 8));
}

const std::string FOUR_FRAMES_16_MONO("\x01\x00\x02\x00\x03\x00\x04\x00", 8);

INSTANTIATE_TEST_SUITE_P(
    Cases, WavFiles,
    ::testing::Values(
        WavCase{"Pcm16Mono", Riff(Chunk("fmt ", Fmt(1, 1, 44100, 16)) + Chunk("data", FOUR_FRAMES_16_MONO)), true,
                1, 44100, 16, FOUR_FRAMES_16_MONO},
        WavCase{"Pcm8StereoOddDataPadded",
                Riff(Chunk("fmt ", Fmt(1, 2, 8000, 8)) + Chunk("data", "abcde") + Chunk("LIST", "x")), true, 2,
                8000, 8, "abcd"},
        WavCase{"Pcm24", Riff(Chunk("fmt ", Fmt(1, 2, 48000, 24)) + Chunk("data", std::string(12, 'z'))), true, 2,
                48000, 24, std::string(12, 'z')},
        WavCase{"Float32", Riff(Chunk("fmt ", Fmt(3, 1, 48000, 32) + U16(0)) + Chunk("data", "abcdefgh")), true,
                1, 48000, 32, "abcdefgh"},
        WavCase{"ExtensiblePcm", Riff(Chunk("fmt ", Extensible(1, 2, 44100, 16)) + Chunk("data", "abcdefgh")),
                true, 2, 44100, 16, "abcdefgh"},
        WavCase{"OtherChunksFirstAndDataBeforeFmt",
                Riff(Chunk("LIST", "INFOabc") + Chunk("data", FOUR_FRAMES_16_MONO) + Chunk("fmt ", Fmt(1, 1, 22050, 16))),
                true, 1, 22050, 16, FOUR_FRAMES_16_MONO},
        WavCase{"DataSizeBeyondTheEndPlaysWhatIsThere",
                Riff(Chunk("fmt ", Fmt(1, 1, 44100, 16)) + "data" + U32(0xFFFFFFFF) + "abcdefg"), true, 1, 44100,
                16, "abcdef"},
        WavCase{"Empty", "", false, 0, 0, 0, ""},
        WavCase{"NotRiff", "RIFX" + U32(4) + "WAVE", false, 0, 0, 0, ""},
        WavCase{"NotWave", Riff("").replace(8, 4, "AVI "), false, 0, 0, 0, ""},
        WavCase{"NoFmt", Riff(Chunk("data", FOUR_FRAMES_16_MONO)), false, 0, 0, 0, ""},
        WavCase{"NoData", Riff(Chunk("fmt ", Fmt(1, 1, 44100, 16))), false, 0, 0, 0, ""},
        WavCase{"NoWholeFrame", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16)) + Chunk("data", "abc")), false, 0, 0, 0,
                ""},
        WavCase{"FmtTooShort", Riff(Chunk("fmt ", Fmt(1, 1, 44100, 16).substr(0, 14)) + Chunk("data", "ab")), false,
                0, 0, 0, ""},
        WavCase{"FmtCutByTheEnd", Riff(Chunk("data", "ab") + "fmt " + U32(16) + "abc"), false, 0, 0, 0, ""},
        WavCase{"Compressed", Riff(Chunk("fmt ", Fmt(2, 1, 44100, 4, 256)) + Chunk("data", "ab")), false, 0, 0, 0,
                ""},
        WavCase{"ZeroChannels", Riff(Chunk("fmt ", Fmt(1, 0, 44100, 16, 2)) + Chunk("data", "ab")), false, 0, 0, 0,
                ""},
        WavCase{"NineChannels", Riff(Chunk("fmt ", Fmt(1, 9, 44100, 16)) + Chunk("data", std::string(18, 'a'))),
                false, 0, 0, 0, ""},
        WavCase{"BlockAlignWrong", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16, 2)) + Chunk("data", "abcd")), false, 0,
                0, 0, ""},
        WavCase{"OddBits", Riff(Chunk("fmt ", Fmt(1, 1, 44100, 12, 2)) + Chunk("data", "abcd")), false, 0, 0, 0,
                ""},
        WavCase{"RateZero", Riff(Chunk("fmt ", Fmt(1, 1, 0, 16)) + Chunk("data", "abcd")), false, 0, 0, 0, ""},
        WavCase{"ExtensibleTooShort", Riff(Chunk("fmt ", Extensible(1, 1, 44100, 16).substr(0, 30)) +
                                           Chunk("data", "abcd")),
                false, 0, 0, 0, ""},
        WavCase{"ExtensibleUnknownGuid",
                Riff(Chunk("fmt ", Extensible(1, 1, 44100, 16).substr(0, 39) + "!") + Chunk("data", "abcd")), false,
                0, 0, 0, ""}),
    [](const ::testing::TestParamInfo<WavCase>& p) { return std::string(p.param.name); });

TEST(ReadWavFile, ReadsAFileUpToItsSizeLimit)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tallion-wav-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = Riff(Chunk("fmt ", Fmt(1, 1, 44100, 16)) + Chunk("data", FOUR_FRAMES_16_MONO));
    std::ofstream(folder / "a.wav", std::ios::binary) << file;

    WavSound sound;
    EXPECT_TRUE(ReadWavFile((folder / "a.wav").u8string(), sound, file.size()));
    EXPECT_EQ(sound.samples, FOUR_FRAMES_16_MONO);
    EXPECT_FALSE(ReadWavFile((folder / "a.wav").u8string(), sound, file.size() - 1));
    EXPECT_FALSE(ReadWavFile((folder / "missing.wav").u8string(), sound, 1 << 20));
    EXPECT_FALSE(ReadWavFile(folder.u8string(), sound, 1 << 20));
    std::filesystem::remove_all(folder);
}

} // namespace
