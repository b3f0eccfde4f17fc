// Internal to the whole-file drivers (DrawingFile.cpp, StreamedConversion.cpp):
// how the steps of a load or save turn what goes wrong into a FileResult.
#pragma once

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "jww/Drawing.h"
#include "support/AtomicFile.h"

namespace morvane::filesteps {

// The first failure of an operation is its cause; later ones are its echoes.
inline void Note(FileResult& result, FileResult::Status status, const char* message, std::string detail,
                 std::optional<uint64_t> offset) {
    if (!result) return;
    result.status = status;
    result.message = message;
    result.detail = std::move(detail);
    result.offset = offset;
}

// Runs one step of a load or save and hands whatever it throws to `fail`
// (message, detail, offset): errors of the sections carry their own offset,
// the rest get the position that `where` gives (none for a save). False when
// the step threw.
template <class Step, class Fail, class Where>
bool Guarded(Step&& step, Fail&& fail, Where&& where) {
    auto other = [&](const char* detail) { fail(kFileIoError, detail, where()); };
    try {
        step();
        return true;
    } catch (const FormatError& e) {
        fail(e.what(), e.detail, std::optional<uint64_t>(e.offset));
    } catch (const std::bad_alloc&) {
        other("out of memory");
    } catch (const std::length_error&) {
        other("an array would be larger than memory allows");
    } catch (const std::exception& e) {
        other(e.what());
    } catch (...) {
        other("unknown error");
    }
    return false;
}

inline std::optional<uint64_t> NoOffset() { return std::nullopt; }

// The failure recorder of one operation: Note with its status.
inline auto Recorder(FileResult& result, FileResult::Status status) {
    return [&result, status](const char* message, std::string detail, std::optional<uint64_t> offset) {
        Note(result, status, message, std::move(detail), offset);
    };
}

inline AtomicFile::Options FileOptions(const SaveFileOptions& o) {
    AtomicFile::Options a;
    a.linkUnnamed = o.linkUnnamed;
    return a;
}

}  // namespace morvane::filesteps
