#include "common/environment.h"

#include <cstdlib>

std::optional<std::string> EnvironmentValue(const std::string& name)
{
    // Values are taken as the bytes they are: UTF-8 on any system set up
    // for more than ASCII. The locale is not asked: the program never sets
    // one, and the C locale refuses every byte above 127.
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}
