#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include "common/environment.h"

#include <windows.h>

#include <vector>

#include "common/windows_file.h"

std::optional<std::string> EnvironmentValue(const std::string& name)
{
    std::wstring wideName;
    if (!ToWide(name, wideName))
        return std::nullopt;

    // The variable may change between asking for its size and reading it,
    // so the read is repeated until the buffer was large enough.
    std::vector<wchar_t> wide(256);
    DWORD length = 0;
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        length = GetEnvironmentVariableW(wideName.c_str(), wide.data(), static_cast<DWORD>(wide.size()));
        if (length == 0) {
            // Zero is also the length of a value that is set but empty.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string();
        }
        if (length < wide.size())
            break;
        wide.resize(length);
    }

    // A value with a lone surrogate is no text; it is not guessed at.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(length),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string value(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(length), value.data(),
                            size, nullptr, nullptr) != size)
        return std::string();
    return value;
}
