// A fresh temporary folder for one test, removed with everything in it
// when the test is done.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallion-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot make a temporary folder";
        folder = pattern;
    }
    ~TempFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return folder; }
    // The path of a file in the folder.
    std::string File(const std::string& name) const { return (folder / name).string(); }

    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The file's bytes; empty when it cannot be read.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Remove(const std::string& name) const { std::filesystem::remove(folder / name); }
    // The names of what the folder holds, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path folder;
};

// A temporary folder that is the process's working directory while the
// object lives: the pages are read relative to the working directory.
class TempWorkingDirectory : public TempFolder {
public:
    TempWorkingDirectory() : previous(std::filesystem::current_path()) { std::filesystem::current_path(Path()); }
    ~TempWorkingDirectory()
    {
        std::error_code error;
        std::filesystem::current_path(previous, error);
    }

private:
    std::filesystem::path previous;
};
