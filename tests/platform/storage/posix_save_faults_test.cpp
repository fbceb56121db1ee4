// Saves on loop-mounted ext4, FAT and exFAT with a fault injected by strace
// at each call the save makes: an error (EIO, ENOSPC) returned instead of
// the call, or the program killed as it makes it. A save that reports
// success leaves the new content, one that reports failure the old (for a
// new file: none), a killed one either; a load then never sees a part of a
// file, and the next save leaves the new content and nothing else. Every
// case needs root and strace, and is skipped without them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/display_mode.h"
#include "support/loop_image.h"
#include "support/temp_dir.h"

namespace {

// One call of a save, as strace counts it: the `when`-th call of `name`.
struct Call {
    std::string name;
    int when;
    bool folder_sync;  // an fsync of a folder (the one that makes a rename last)
};

// Calls that the C library and the loader make for themselves, not the
// save: memory, signals, the exit, the message printed.
const std::set<std::string> kNotTheSave = {"brk",
                                           "mmap",
                                           "munmap",
                                           "mprotect",
                                           "madvise",
                                           "exit_group",
                                           "rt_sigaction",
                                           "rt_sigprocmask",
                                           "futex",
                                           "write",
                                           "arch_prctl",
                                           "set_tid_address",
                                           "set_robust_list",
                                           "rseq",
                                           "prlimit64",
                                           "getrandom"};

// The calls that the save of `name` in `folder` makes, from its first
// opening of the file on, each with its place in strace's count.
std::vector<Call> CallsOfASave(const std::string& folder, const std::string& name) {
    TempDir log_dir;
    const std::string log = log_dir / "log";
    RunCommand("cd " + folder + " && " + kStrace + " -qq -s 4096 -o " + log + " " + WRITE_HELPER +
               " " + name);
    std::ifstream in(log);
    std::map<std::string, int> count;
    std::set<std::string> folder_fds;
    std::vector<Call> calls;
    bool saving = false, renamed = false;
    for (std::string line; std::getline(in, line);) {
        const size_t paren = line.find('(');
        if (paren == std::string::npos || line.starts_with("+++") || line.starts_with("---"))
            continue;
        const std::string call = line.substr(0, paren);
        const int when = ++count[call];
        if (call != "execve" && line.find("\"" + name + "\"") != std::string::npos) saving = true;
        // The folders open, by descriptor (a number is used again once closed).
        const size_t result = line.rfind(" = ");
        const std::string fd = line.substr(paren + 1, line.find_first_of(",)", paren) - paren - 1);
        const std::string opened =
            result == std::string::npos
                ? ""
                : line.substr(result + 3, line.find(' ', result + 3) - result - 3);
        const bool opens_folder = call == "openat" && line.find("O_DIRECTORY") != std::string::npos;
        if (call == "openat" && opens_folder)
            folder_fds.insert(opened);
        else if (call == "openat")
            folder_fds.erase(opened);
        else if (call == "close")
            folder_fds.erase(fd);
        if ((call.starts_with("rename") || call == "linkat") &&
            line.find(", \"" + name + "\"") != std::string::npos)
            renamed = true;  // the file has its new content under its name
        if (!saving || kNotTheSave.count(call)) continue;
        // Opening the folder after the file took its name, and syncing it,
        // make the rename last.
        const bool folder_sync =
            (call == "fsync" && folder_fds.count(fd) > 0) || (renamed && opens_folder);
        calls.push_back({call, when, folder_sync});
    }
    return calls;
}

struct Fault {
    const char* name;
    const char* inject;
};
const Fault kFaults[] = {
    {"EIO", "error=EIO"}, {"ENOSPC", "error=ENOSPC"}, {"kill", "signal=SIGKILL"}};

// Runs the save of `name` in `folder` with `fault` at `call`; gives its
// exit status (3 for a save refused, 137 for a kill).
int SaveWithFault(const std::string& folder, const std::string& name, const Call& call,
                  const Fault& fault) {
    const std::string inject =
        call.name + ":" + fault.inject + ":when=" + std::to_string(call.when);
    auto [output, ok] = RunCommand(
        "cd " + folder + " && " + kStrace + " -qq -o /dev/null -e trace=" + call.name +
        " -e inject=" + inject + " " + WRITE_HELPER + " " + name + " >/dev/null 2>&1; echo $?");
    return std::atoi(output.c_str());
}

std::optional<std::string> Content(const std::string& path) {
    if (!std::filesystem::exists(path)) return std::nullopt;
    return ReadFile(path);
}

// A save killed once its copy had the file's name but before the copy's
// mark was cut off: the new content, then past a NUL the mark, which a
// value ends at and the next save takes off.
bool NewWithMark(const std::optional<std::string>& now, const std::string& expected) {
    return now && now->starts_with(expected) && now->size() > expected.size() &&
           (*now)[expected.size()] == '\0';
}

TEST(PosixSaveFaults, EveryCallOfASaveFailedOrKilledLeavesTheOldFileOrTheNew) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount images";
    if (!StraceWorks()) GTEST_SKIP() << "needs strace";
    // An existing file larger than a FAT cluster, and a new one.
    const std::string old_content = "; " + std::string(3000, 'c') + "\r\n[Screen]\r\nWidth=1\r\n";
    const std::string old_saved = "; " + std::string(3000, 'c') +
                                  "\r\n[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\n"
                                  "Frequency=60\r\n";
    const std::string new_saved =
        "[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\nFrequency=60\r\n";
    std::string wrong;
    int runs = 0;
    for (const char* kind : {"ext4", "vfat", "exfat"}) {
        LoopImage image(kind);
        if (!image.unavailable().empty()) GTEST_SKIP() << image.unavailable();
        const std::string folder = image / "d", path = folder + "/f.ini";
        for (bool existing : {true, false}) {
            auto fresh = [&] {
                RunCommand("rm -rf " + folder + " && mkdir " + folder);
                if (existing) WriteFile(path, old_content);
            };
            fresh();
            const std::vector<Call> calls = CallsOfASave(folder, "f.ini");
            const std::string expected = existing ? old_saved : new_saved;
            ASSERT_EQ(Content(path), expected) << kind;
            for (const Call& call : calls)
                for (const Fault& fault : kFaults) {
                    fresh();
                    const int status = SaveWithFault(folder, "f.ini", call, fault);
                    ++runs;
                    // A load first: it must never see a part of a file.
                    if (std::filesystem::exists(path)) ReadDisplayMode(path);
                    const std::optional<std::string> now = Content(path);
                    const std::optional<std::string> old =
                        existing ? std::optional<std::string>(old_content) : std::nullopt;
                    bool sound = false;
                    if (status == 0)
                        sound = now == expected;
                    else if (status == 3)  // refused: the old file, or the new one when
                                           // only the rename's lasting could not be made sure
                        sound = now == old || (call.folder_sync && now == expected);
                    else
                        sound = now == old || now == expected || NewWithMark(now, expected);
                    // A folder that may not keep the rename is a failed save.
                    if (call.folder_sync && fault.inject[0] == 'e' && status != 3) sound = false;
                    const std::string where = std::string(kind) +
                                              (existing ? " existing " : " new ") + call.name +
                                              "#" + std::to_string(call.when) + " " + fault.name;
                    if (!sound)
                        wrong += where + ": exit " + std::to_string(status) + ", file " +
                                 (now ? std::to_string(now->size()) + " bytes" : "absent") + "\n";
                    // The next save settles whatever was left.
                    auto [output, saved] = RunCommand(std::string(WRITE_HELPER) + " " + path);
                    if (!saved || Content(path) != expected ||
                        RunCommand("ls -A " + folder).first != "f.ini\n")
                        wrong += where + ": the next save left " +
                                 RunCommand("ls -A " + folder + " | tr '\\n' ' '").first + "\n";
                }
        }
    }
    EXPECT_EQ(wrong, "") << runs << " saves with a fault";
    std::printf("%d saves with a fault\n", runs);
}

}  // namespace
