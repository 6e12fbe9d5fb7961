// What the fuzz targets share: a check that stops the run with a message
// (so that libFuzzer saves the input, and a replay test fails), and a
// working directory of the run's own for targets that read files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#define FUZZ_CHECK(condition)                                                                        \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);      \
            std::abort();                                                                            \
        }                                                                                            \
    } while (false)

inline std::string_view AsText(const std::uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A fresh temporary folder, made the working directory for the rest of the
// run (the program reads its page files from the working directory) and
// removed when the run ends normally. The path is never destroyed: the
// handler that removes the folder is registered before the path is made,
// so it runs after a static path's destructor would have (seen as a crash
// at the end of the Windows build's replays).
inline const std::filesystem::path& FuzzWorkingDirectory()
{
    static const std::filesystem::path& path = *[] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallion-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::filesystem::current_path(pattern);
        std::atexit([] {
            std::error_code error;
            std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
            std::filesystem::remove_all(path, error);
        });
        return new std::filesystem::path(pattern);
    }();
    return path;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}
