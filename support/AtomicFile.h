// A file that appears under its name complete or not at all: written beside
// its destination under no name or a hidden one, then linked or renamed into
// place in one step. A write that fails, or a process killed midway, leaves
// nothing under the destination name and no temporary file behind.
//
// Two ways into place:
//   Replace       a file of that name is replaced (the settings file, Save);
//                 the new file keeps the permissions of the one it replaces.
//   NeverReplace  a file of that name is never touched: when the name is
//                 taken by the time the file goes into place, the next free
//                 "~N" name (MakeUniqueFileName) is taken instead (SaveNew).
// A NeverReplace file is written unnamed (O_TMPFILE) where the file system
// allows it, so that a killed process leaves nothing and the folder is
// changed once, by the link; otherwise, and for Replace, under a hidden name
// "." + name + "." + random digits + ".tmp" that never ends in a drawing's
// extension. Neither way follows a link planted under the temporary name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/FileHandle.h"

namespace morvane {

struct AtomicFileOptions {
    // Hands the bytes to the storage (fsync) before the file gets its
    // name. Off for drawings: the rename already makes the output complete
    // or absent for every reader and after a killed process; only a power
    // cut can lose the newest outputs, and a batch of small drawings would
    // otherwise wait on the disk's journal for each file.
    bool sync = false;
    // Permissions of a file that replaces none (ignoring the umask); none
    // given: 0666 less the umask.
    std::optional<mode_t> newFileMode;
    // False: an unnamed file is never linked by its descriptor but takes
    // the way of a system that refuses that (no /proc, a sandbox): it is
    // copied into a hidden named file, which is then renamed into place.
    bool linkUnnamed = true;
};

class AtomicFile {
public:
    enum class Mode { Replace, NeverReplace };

    using Options = AtomicFileOptions;

    // Attempts at a free temporary name, and at a free "~N" name when the
    // destination is taken while the file goes into place.
    static constexpr int kMaxNameAttempts = 100;

    AtomicFile() = default;
    ~AtomicFile();  // removes the temporary file unless it went into place
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file for `target`. False with the reason in `why`.
    bool Create(const std::u16string& target, Mode mode, std::string& why, const Options& options = {});
    // The temporary file, open for reading and writing, until Finish.
    int fd() const { return fd_.get(); }
    // Once everything is written to fd(): syncs when asked and closes the
    // file, so that a file system that reports a delayed write error at
    // close does so before the name exists.
    bool Finish(std::string& why);
    // Gives the finished file its name. `used` receives the name it took.
    bool Commit(std::u16string& used, std::string& why);

private:
    bool CreateNamed(const std::string& dest, std::string& why);
    bool GiveHiddenName(const std::string& dest, std::string& why);

    std::u16string target_;
    Mode mode_ = Mode::Replace;
    Options options_;
    std::string path_;  // the hidden name; empty when unnamed or in place
    UniqueFd fd_;
    bool unnamed_ = false;
};

}  // namespace morvane
