/*
 * Runs a program as a child process for tests. StartProgram forks; the child redirects stdout and
 * stderr into files, edits its environment and signal dispositions, applies the ChildLimits and
 * execs. WaitProgram blocks until that child ends, then returns its exit status, ending signal,
 * peak memory and wall time, along with the two files' contents, and deletes the files. CliFixture
 * sets up a temporary folder with a copy of the CLI, working folders and a settings file. Its
 * Start and Wait derive both file paths from a tag, so a Start and its Wait must use the same tag,
 * and runs in flight at the same time need different tags.
 */
#include "tests/CliRunner.h"

namespace morvane {

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::filesystem::path& outPath,
                   const std::filesystem::path& errPath, const ChildLimits& limits) {
    // The parent returns at once with the child's pid, or -1 if fork failed. Everything below runs
    // only in the child.
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Both files are created with mode 0600 and truncated, so a reused tag starts empty.
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // These are cleared before `env` is applied, so an entry in `env` can still set them.
    for (const char* v : {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME"}) ::unsetenv(v);
    // As started from a terminal, whatever the test runner ignores.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, SIG_DFL);
    // putenv keeps the pointer itself. The strings stay alive in the child until execv copies the
    // environment.
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    // Core dumps are off, so a child that crashes leaves no core file behind.
    struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    if (limits.addressSpace) {
        // The soft and hard limits are equal, so the child cannot raise them again.
        struct rlimit as {limits.addressSpace, limits.addressSpace};
        ::setrlimit(RLIMIT_AS, &as);
    }
    if (limits.fileSize) {
        std::signal(SIGXFSZ, limits.killOnFileSize ? SIG_DFL : SIG_IGN);  // kept across exec
        struct rlimit fs {limits.fileSize, limits.fileSize};
        ::setrlimit(RLIMIT_FSIZE, &fs);
    }
    if (limits.noThreads) {
        // The order of the calls matters: supplementary groups and gid are dropped while still
        // root, and the uid last, since after setuid the right to change groups is gone. A failure
        // exits with 126, which the caller can tell apart from 127 for a failed exec.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(126);
        // The limit counts the user's processes. With a limit of 1, creating a thread fails while
        // the user already runs a process.
        struct rlimit one {1, 1};
        ::setrlimit(RLIMIT_NPROC, &one);
        // The leak check at exit needs a thread of its own.
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    }
    // argv[0] is the program path, then the arguments, then the null pointer execv needs as
    // terminator.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

CliResult WaitProgram(pid_t pid, const std::filesystem::path& outPath, const std::filesystem::path& errPath,
                      std::chrono::steady_clock::time_point started) {
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    CliResult r;
    // Timing runs from `started`. Run takes it before Start so that start-up is included, while
    // the default only measures from the call to WaitProgram.
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.peakKb = usage.ru_maxrss;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // A child killed by signal 9 gives exit 137 and signal 9, and one that exits with 2 gives exit
    // 2 and signal 0.
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + r.signal;
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    // Removing the files lets the same tag be used again.
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
}

CliFixture::CliFixture() {
    // An empty path means the CLI was not built. `cli` then stays empty, and tests stop at
    // SKIP_WITHOUT_CLI.
    if (std::string(MORVANE_CLI_PATH).empty()) return;
    for (const char* d : {"bin", "src", "out", "tmp"}) std::filesystem::create_directories(tmp.path() / d);
    cli = (tmp.path() / "bin" / "morvane-cli").string();
    std::filesystem::copy_file(MORVANE_CLI_PATH, cli);
    settings = (tmp.path() / "s.dat").string();
    AppSettings a;
    a.drawing.memoUpper = {true, u"CLI"};
    a.destination = Destination::AskEachRun;
    WriteSettingsFile(Utf8ToStr(settings), a);
}

std::string CliFixture::Source(const std::string& name, bool unicode) {
    // EXPECT_TRUE only records a failure, so the path is returned even when the drawing was not
    // made.
    EXPECT_TRUE(MakeDrawing(tmp.path() / "src" / name, u"メモ", unicode));
    return (tmp.path() / "src" / name).string();
}

}  // namespace morvane
