#pragma once
// Paths that reach the C file API, and the failure of a write to an open file.
//
// The C file API reads a path up to its first NUL byte, so "a.lp\0.x" would
// silently name "a.lp": every path taken from a caller goes through
// `CheckPath` before a file is opened, created or handed to a library.

#include <stdexcept>
#include <string>

namespace libtarro {

/// Throws std::invalid_argument "embedded null byte" (the text of Python's
/// own refusal) when `path` holds a NUL byte.
void CheckPath(std::string const& path);

/// Whether `path` names a directory, symbolic links followed; false when it
/// names nothing or cannot be examined.
bool IsDirectory(std::string const& path) noexcept;

/// A write, flush or close of a file that failed after the file was opened;
/// the file is left as far as it got. Python sees OSError (errno, text, path).
class FileWriteError : public std::runtime_error {
public:
    /// `code` is the operating system's error number (EIO when none was set).
    FileWriteError(std::string const& path, int code);

    std::string const& path() const noexcept { return path_; }
    int code() const noexcept { return code_; }

private:
    std::string path_;
    int code_;
};

}  // namespace libtarro
