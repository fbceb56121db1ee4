// Runs a shell command and gives what it printed, stderr included: the
// tests check the system's state with its own tools.
#pragma once

#include <cstdio>
#include <string>

inline std::string Shell(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}
