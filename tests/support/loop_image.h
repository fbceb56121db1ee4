// A real file system on a fresh image file, attached to a loop device and
// mounted on a fresh folder for one test; unmounted, detached and removed
// when the test ends. FAT and exFAT go through their FUSE drivers when the
// kernel has no module for them, NTFS through ntfs-3g.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "support/temp_dir.h"

// What a command printed (stderr too) and whether it succeeded.
inline std::pair<std::string, bool> RunCommand(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = ::pclose(pipe);
    return {output, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// strace, for a command line: a sanitized program's leak checker cannot
// run traced, so it is turned off (the other checks stay).
inline const std::string kStrace =
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace";

// Whether strace can trace a program here: it is installed, and this run is
// not itself traced (a process has one tracer at a time; CI traces a whole
// run to learn which programs the tests start).
inline bool StraceWorks() {
    return RunCommand("strace -qq -o /dev/null true").second;
}

inline bool KernelHas(const std::string& filesystem) {
    std::ifstream in("/proc/filesystems");
    std::string line;
    while (std::getline(in, line))
        if (line.substr(line.find('\t') + 1) == filesystem) return true;
    return false;
}

class LoopImage {
public:
    // `kind`: ext4, xfs, vfat, exfat or ntfs. When it cannot be set up,
    // unavailable() says why.
    explicit LoopImage(const std::string& kind) {
        if (::geteuid() != 0) {
            why_ = "needs root to attach and mount an image";
            return;
        }
        const std::string image = dir_ / "image";
        std::filesystem::create_directory(mount_point_);
        auto [attached, ok] =
            // (xfs takes no less than 300 MB; the image is sparse.)
            RunCommand("truncate -s " + std::string(kind == "xfs" ? "320M" : "64M") + " " + image +
                       " && losetup -f --show " + image);
        if (!ok || attached.empty()) {
            why_ = "no loop device: " + attached;
            return;
        }
        device_ = attached.substr(0, attached.find('\n'));
        std::string make, mount;
        if (kind == "ext4") {
            make = "mkfs.ext4 -q -F " + device_;
            mount = "mount -t ext4 " + device_ + " " + mount_point_;
        } else if (kind == "xfs") {
            make = "mkfs.xfs -q -f " + device_;
            mount = "mount -t xfs " + device_ + " " + mount_point_;
        } else if (kind == "vfat") {
            make = "mkfs.vfat " + device_;
            mount = KernelHas("vfat") ? "mount -t vfat " + device_ + " " + mount_point_
                                      : "fusefat -o rw+ " + device_ + " " + mount_point_;
        } else if (kind == "exfat") {
            make = "mkfs.exfat " + device_;
            mount = KernelHas("exfat") ? "mount -t exfat " + device_ + " " + mount_point_
                                       : "mount.exfat-fuse " + device_ + " " + mount_point_;
        } else if (kind == "ntfs") {
            make = "mkntfs -F -Q -q " + device_;
            mount = "ntfs-3g " + device_ + " " + mount_point_;
        }
        for (const std::string& step : {make, mount}) {
            auto [output, done] = RunCommand(step);
            if (!done) {
                why_ = step + ": " + output;
                return;
            }
        }
        // A FUSE driver may answer only once its daemon runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!RunCommand("mountpoint -q " + mount_point_).second) {
            if (std::chrono::steady_clock::now() > deadline) {
                why_ = "the file system never appeared at " + mount_point_;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        mounted_ = true;
    }
    ~LoopImage() {
        if (mounted_) RunCommand("umount " + mount_point_ + " || umount -l " + mount_point_);
        if (!device_.empty()) RunCommand("losetup -d " + device_);
    }
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;

    const std::string& unavailable() const { return why_; }
    const std::string& path() const { return mount_point_; }
    std::string operator/(const std::string& name) const { return mount_point_ + "/" + name; }

private:
    TempDir dir_;
    std::string mount_point_ = dir_ / "mnt";
    std::string device_;
    std::string why_;
    bool mounted_ = false;
};
