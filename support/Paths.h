// Paths, free file names and guarded file and folder operations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane {

// ---- Paths ---------------------------------------------------------------------------
// Paths are UTF-16 strings. "\" is a separator as in Windows-form paths; "/" is
// accepted as well, so that Linux paths work. Folders built by this program use
// the platform's separator (DirSeparatorChar).

class InvalidPathError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

bool HasInvalidPathChar(std::u16string_view path);
// A name is taken when anything exists under it (file, folder, or link, even a
// dangling one). Gives an empty string when every candidate ~1 .. ~99999 is
// taken. Throws
// InvalidPathError (from LowerExtOfPath) when name exists and holds a
// character invalid in a path.
std::u16string MakeUniqueFileName(std::u16string_view name);
// The same with the existence test supplied by the caller.
std::u16string MakeUniqueFileName(std::u16string_view name,
                                  const std::function<bool(std::u16string_view)>& fileExists);
// The same for many files of one run: `takenUpTo` carries what earlier calls
// for this name found taken (-1: nothing yet; 0: the name itself; k: the name
// and ~1 .. ~k), and the search goes on from there, so that N files of one
// name cost N lookups, not N * N / 2. Names found taken must stay taken.
std::u16string MakeUniqueFileName(std::u16string_view name,
                                  const std::function<bool(std::u16string_view)>& fileExists, int& takenUpTo);
std::u16string MakeUniqueFileName(std::u16string_view name, int& takenUpTo);
std::u16string AddTrailingSeparator(std::u16string_view folder);
char16_t DirSeparatorChar();
std::u16string ExtractFileNameSafe(std::u16string_view path);
// Throws InvalidPathError for a path holding a character invalid in a path.
std::u16string LowerExtOfPath(std::u16string_view path);
std::u16string ChangePathExt(std::u16string_view path, std::u16string_view ext);
bool PathFileExists(std::u16string_view path);
bool PathFolderExists(std::u16string_view path);
bool TryCreateFolder(std::u16string_view folder);
bool TryDeleteFile(std::u16string_view path);
bool TryRemoveFolder(std::u16string_view folder);

// Native file-system path (StrToNative on Linux) for a UTF-16 path.
std::string NativePath(std::u16string_view path);
// The path as std::filesystem takes it (UTF-8 on Linux, UTF-16 on Windows).
std::filesystem::path ToFsPath(std::u16string_view path);

}  // namespace morvane
