// Runs the write helper (which saves 1024x768x32@60 to a path) as an
// unprivileged user when we are root, as root may write any file.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "support/temp_dir.h"

// The helper's output and exit status (3: the save was refused). The
// helper is copied out first: the build folder may be closed to others.
inline std::pair<std::string, int> WriteAsUser(const std::string& path) {
    TempDir bin;
    ::chmod(bin.path().c_str(), 0755);
    std::filesystem::copy_file(WRITE_HELPER, bin / "helper");
    std::string command = (bin / "helper") + " '" + path + "'";
    if (::geteuid() == 0)
        command = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + command;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = ::pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}
