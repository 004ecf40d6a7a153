#include "core/file_path.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace libtarro {

void CheckPath(std::string const& path) {
    if (path.find('\0') != std::string::npos) throw std::invalid_argument("embedded null byte");
}

bool IsDirectory(std::string const& path) noexcept {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

int OrEio(int code) { return code != 0 ? code : EIO; }

}  // namespace

FileWriteError::FileWriteError(std::string const& path, int code)
    : std::runtime_error("Failed to write file " + path + ": " +
                         std::generic_category().message(OrEio(code))),
      path_(path),
      code_(OrEio(code)) {}

}  // namespace libtarro
