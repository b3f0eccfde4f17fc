// morvane-cli as a child process for the tests: its exit status, stdout and
// stderr, optional resource limits, and what the child used.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "Drawings.h"
#include "TempFolder.h"
#include "app/AppSettings.h"
#include "app/SettingsFile.h"

namespace morvane {

struct CliResult {
    int exit = -1;      // the exit status, or 128 + the signal that ended the child
    int signal = 0;     // the signal that ended the child, 0 when it exited
    std::string out, err;
    long peakKb = 0;    // the child's peak resident memory
    double seconds = 0; // wall time
    std::vector<std::string> OutLines() const {
        std::vector<std::string> lines;
        for (size_t p = 0, e; (e = out.find('\n', p)) != std::string::npos; p = e + 1)
            lines.push_back(out.substr(p, e - p));
        return lines;
    }
};

// Limits set in the child before it runs the program (0: unchanged).
struct ChildLimits {
    uint64_t addressSpace = 0;  // RLIMIT_AS
    uint64_t fileSize = 0;      // RLIMIT_FSIZE
    bool killOnFileSize = false;  // SIGXFSZ kills the child; otherwise writes fail with EFBIG
    // The child may start no thread (RLIMIT_NPROC of 1). Root, whom the limit
    // does not bind, runs the child as the user "nobody" (65534).
    bool noThreads = false;
};

// Starts `program` with `args` and the extra environment `env` (NAME=value),
// stdout and stderr into the files `outPath` and `errPath`.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::filesystem::path& outPath,
                   const std::filesystem::path& errPath, const ChildLimits& limits = {});

// Waits for a child of StartProgram and collects what it printed and used.
CliResult WaitProgram(pid_t pid, const std::filesystem::path& outPath, const std::filesystem::path& errPath,
                      std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());

// A copy of the command line in its own program folder (bin/), so that its
// default settings file and its working folder are the test's own, with the
// folders src/, out/ and tmp/ ($TMPDIR) and a settings file s.dat that sets
// the first memo line to "CLI".
struct CliFixture {
    TempFolder tmp;
    std::string cli;
    std::string settings;

    CliFixture();
    std::string Source(const std::string& name, bool unicode = false);
    std::string Path(const std::string& name) const { return (tmp.path() / name).string(); }
    std::vector<std::string> Env() const { return {"TMPDIR=" + Path("tmp"), "HOME=" + Path("home")}; }
    // Starts a run whose output goes to files named after `tag`.
    pid_t Start(const std::vector<std::string>& args, const std::string& tag, const ChildLimits& limits = {}) {
        return StartProgram(cli, args, Env(), OutPath(tag), ErrPath(tag), limits);
    }
    CliResult Wait(pid_t pid, const std::string& tag,
                   std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now()) {
        return WaitProgram(pid, OutPath(tag), ErrPath(tag), started);
    }
    CliResult Run(const std::vector<std::string>& args, const ChildLimits& limits = {}) {
        auto started = std::chrono::steady_clock::now();
        return Wait(Start(args, "run", limits), "run", started);
    }
    std::filesystem::path OutPath(const std::string& tag) const { return tmp.path() / (".stdout-" + tag); }
    std::filesystem::path ErrPath(const std::string& tag) const { return tmp.path() / (".stderr-" + tag); }
};

#define SKIP_WITHOUT_CLI()                                                            \
    if (std::string(MORVANE_CLI_PATH).empty()) GTEST_SKIP() << "morvane-cli not built"

}  // namespace morvane
