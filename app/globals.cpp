/*
 * Sets up the null window pointer and the base path before main runs.
 */
#include "app/globals.h"

#include <filesystem>
#include <system_error>

namespace {
std::string WorkingDirectory()
{
    // Without this, a failed lookup would throw before main and end the program.
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? std::string() : cwd.u8string();
}
} // namespace

std::atomic<Frame1*> mainFrame{nullptr};
const std::string baseDirectory = WorkingDirectory() + "/";
