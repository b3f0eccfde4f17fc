#include "support/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "support/Paths.h"

namespace morvane {

namespace {

// Bytes of the destination's name kept in the temporary name.
constexpr size_t kTempStemBytes = 120;

// The folder ("." for a bare name) and the file name of a native path.
void SplitNativePath(const std::string& path, std::string& folder, std::string& name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');  // not = ".": GCC 12 at -O3 warns falsely (-Wrestrict)
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// The leading part of a UTF-8 name, cut at a character boundary.
std::string Utf8Prefix(const std::string& s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// Random bits for temporary names: one generator per thread, seeded once from
// the system (opening the system's random source for every save would cost
// more than writing a small drawing's header).
uint64_t TempNameBits() {
    thread_local std::mt19937_64 bits = [] {
        std::random_device rd;
        std::seed_seq seed{rd(), rd(), rd(), rd()};
        return std::mt19937_64(seed);
    }();
    return bits();
}

// Links the unnamed file under `to` unless `to` exists. Gives 0 or the errno;
// EEXIST when the name is taken.
int LinkNoReplace(int fd, const std::string& to) {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    int err = errno;
    if (err == EEXIST) return err;
    // Without /proc: by the descriptor itself, which needs the right to open
    // any file by its handle.
    if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno == EEXIST ? EEXIST : err;
}

// Errors of linking that say it is not allowed here (no /proc, a sandbox, a
// file system that links no unnamed files), rather than that this name or this
// disk cannot take the file (EEXIST, ENOSPC, ENAMETOOLONG …): only these are
// worth the way through a hidden named file.
bool LinkRefused(int err) {
    return err == ENOENT || err == EPERM || err == EACCES || err == EOPNOTSUPP || err == EXDEV || err == ENOSYS;
}

// Moves `from` to `to` unless `to` exists. Gives 0 or the errno; EEXIST when
// the name is taken.
int MoveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    // The file system cannot rename without replacing. A hard link refuses a
    // taken name just as well; the temporary name is then dropped.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    err = errno;
    if (err != EPERM && err != EOPNOTSUPP) return err;
    // No hard links either (FAT): claim the name with an exclusive create and
    // rename over that empty claim.
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    err = errno;
    ::unlink(to.c_str());
    return err;
}

}  // namespace

AtomicFile::~AtomicFile() {
    fd_.Reset();
    if (!path_.empty()) ::unlink(path_.c_str());
}

// A new hidden file beside `dest`, never ending in ".jww", so that a file left
// by a killed process is neither mistaken for a drawing nor picked up by a
// batch. A file that replaces a regular one takes over its permissions.
bool AtomicFile::CreateNamed(const std::string& dest, std::string& why) {
    std::string folder, name;
    SplitNativePath(dest, folder, name);
    if (name.empty()) {
        why = "the file name is empty";
        return false;
    }
    int err = EEXIST;
    for (int attempt = 0; attempt < kMaxNameAttempts && err == EEXIST; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(TempNameBits()));
        std::string path = folder + "/." + Utf8Prefix(name, kTempStemBytes) + suffix;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            err = errno;
            continue;
        }
        path_ = std::move(path);
        fd_ = UniqueFd(fd);
        struct stat old {};
        if (mode_ == Mode::Replace && ::stat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd, old.st_mode & 07777);
        else if (options_.newFileMode)
            ::fchmod(fd, *options_.newFileMode);
        return true;
    }
    why = ErrnoText("cannot create the file", err);
    return false;
}

bool AtomicFile::Create(const std::u16string& target, Mode mode, std::string& why, const Options& options) {
    target_ = target;
    mode_ = mode;
    options_ = options;
    const std::string dest = NativePath(target);
    std::string folder, name;
    SplitNativePath(dest, folder, name);
    if (mode == Mode::NeverReplace && !name.empty()) {
        int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = UniqueFd(fd);
            unnamed_ = true;
            if (options_.newFileMode) ::fchmod(fd, *options_.newFileMode);
            return true;
        }
        // EOPNOTSUPP (no unnamed files here), EISDIR (a kernel without them),
        // or a folder that is missing, which the named file reports as well.
    }
    return CreateNamed(dest, why);
}

bool AtomicFile::Finish(std::string& why) {
    if (options_.sync && ::fsync(fd_.get()) != 0) {
        why = ErrnoText("writing the file failed", errno);
        return false;
    }
    if (unnamed_) {
        // Closed once linked (until then only its descriptor names it); a
        // copy of the descriptor is closed first, so that a file system that
        // reports a delayed write error at close does so before the name exists.
        const int copy = ::dup(fd_.get());
        if (copy < 0 || ::close(copy) != 0) {
            why = ErrnoText("closing the file failed", errno);
            return false;
        }
        return true;
    }
    if (!fd_.Close()) {
        why = ErrnoText("closing the file failed", errno);
        return false;
    }
    return true;
}

// Linking was refused: the finished file is copied into a hidden named file
// beside `dest`, which then goes into place by rename.
bool AtomicFile::GiveHiddenName(const std::string& dest, std::string& why) {
    AtomicFile named;
    named.mode_ = Mode::NeverReplace;
    named.options_ = options_;
    if (!named.CreateNamed(dest, why)) return false;
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0 || !CopyFileData(fd_.get(), named.fd_.get())) {
        why = ErrnoText("copying the file failed", errno);
        return false;
    }
    if (!named.fd_.Close()) {
        why = ErrnoText("closing the file failed", errno);
        return false;
    }
    fd_.Reset();
    unnamed_ = false;
    path_ = std::move(named.path_);
    named.path_.clear();
    return true;
}

bool AtomicFile::Commit(std::u16string& used, std::string& why) {
    const bool replace = mode_ == Mode::Replace;
    std::u16string name = target_;
    for (int attempt = 0; attempt < kMaxNameAttempts && !name.empty(); ++attempt) {
        const std::string dest = NativePath(name);
        int err = 0;
        if (unnamed_) {
            err = options_.linkUnnamed ? LinkNoReplace(fd_.get(), dest) : EPERM;
            if (err == 0 && !fd_.Close()) {
                why = ErrnoText("closing the file failed", errno);
                ::unlink(dest.c_str());
                return false;
            }
            if (LinkRefused(err)) {
                if (!GiveHiddenName(dest, why)) return false;
                err = MoveNoReplace(path_, dest);
            }
        } else {
            err = replace ? (::rename(path_.c_str(), dest.c_str()) == 0 ? 0 : errno) : MoveNoReplace(path_, dest);
        }
        if (err == 0) {
            path_.clear();
            used = name;
            return true;
        }
        if (replace || err != EEXIST) {
            why = ErrnoText("cannot give the file its name", err);
            return false;
        }
        name = MakeUniqueFileName(target_);
    }
    why = "no free file name";
    return false;
}

}  // namespace morvane
