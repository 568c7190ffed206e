/*
 * Filesystem helpers: creating a directory path one level at a time, telling whether two paths are
 * one file by device and inode, and replacing a file through a temporary beside it that is renamed
 * over the target, so readers see either the old or the new content whole.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolmara::platform {

bool MakeDirectories(const std::string& path, mode_t mode, std::string* error) {
  // The search starts at index 1 so that a leading slash gives no empty prefix: "/a/b" creates
  // "/a", then "/a/b".
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
    // An existing level is not an error; any other failure stops at that level and names it.
    if (!prefix.empty() && ::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
      *error = prefix + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  // Both paths must stat; stat follows links, so a link and its target count as the same file.
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

AtomicWrite WriteFileAtomically(const std::string& path, const std::string& content, mode_t new_file_mode,
                                int* error) {
  // The process number keeps two savers apart, e.g. "tolmara.ini.saving.1234" beside
  // "tolmara.ini", on the same filesystem so the rename can work.
  const std::string temporary = path + ".saving." + std::to_string(::getpid());
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  // A replaced file keeps its permission bits; only a new file takes new_file_mode.
  const mode_t mode = exists ? (existing.st_mode & 07777) : new_file_mode;
  // A file of that name is never written through: a stale one is left by a crash,
  // and a link there may be someone's attempt to have this process write elsewhere.
  constexpr int kFresh = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temporary.c_str(), kFresh, mode);
  // A leftover temporary is removed once and creation is retried; a second failure is reported.
  if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) fd = ::open(temporary.c_str(), kFresh, mode);
  if (fd < 0) {
    *error = errno;
    return AtomicWrite::kCannotCreate;
  }
  // The temporary takes the old file's owner and mode, since the rename puts it in that file's
  // place.
  if (exists) {
    (void)!::fchown(fd, existing.st_uid, existing.st_gid);  // only root may; others keep their own
    ::fchmod(fd, mode);
  }
  const char* data = content.data();
  size_t left = content.size();
  // Partial writes advance and continue, an interrupted write is retried, and any other error or
  // zero write stops with bytes left.
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    data += written;
    left -= static_cast<size_t>(written);
  }
  // fsync before the rename, so the name never points at contents that are not yet on disk.
  const bool complete = left == 0 && ::fsync(fd) == 0;
  *error = complete ? 0 : (errno != 0 ? errno : EIO);
  ::close(fd);
  // On any failure the temporary is removed and the original stays as it was.
  if (!complete) {
    ::unlink(temporary.c_str());
    return AtomicWrite::kWriteFailed;
  }
  // rename replaces the target in one step, so no reader sees a partly written file.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = errno;
    ::unlink(temporary.c_str());
    return AtomicWrite::kCannotReplace;
  }
  return AtomicWrite::kDone;
}

}  // namespace tolmara::platform
