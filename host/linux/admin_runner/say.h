#pragma once

#include <cstdio>
#include <string>

// The runner's messages on standard error. They never repeat the command: it can hold
// private paths.
inline void say(const std::string &message)
{
    std::fprintf(stderr, "admin-runner: %s\n", message.c_str());
}
