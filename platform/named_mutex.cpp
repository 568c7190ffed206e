#include "named_mutex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "object_dir.h"

namespace tolmara::platform {
namespace {

bool SetLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A releasing holder unlinks the file; a lock taken on an unlinked file is invisible.
bool StillAtPath(int fd, const std::string& path) {
  struct stat by_fd {}, by_path {};
  return ::fstat(fd, &by_fd) == 0 && ::stat(path.c_str(), &by_path) == 0 &&
         by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

}  // namespace

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name, bool* already_existed,
                                               std::string* error) {
  if (!EnsureObjectDirectory(error)) return nullptr;
  const std::string path = ObjectPath(name, "mutex");
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      *error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    // A write lock succeeds only when nobody holds the mutex; it is then
    // turned into the read lock that marks us as a holder, atomically.
    const bool first = SetLock(fd, F_WRLCK);
    if ((first || SetLock(fd, F_RDLCK)) && StillAtPath(fd, path)) {
      if (first) SetLock(fd, F_RDLCK);
      *already_existed = !first;
      return std::unique_ptr<NamedMutex>(new NamedMutex(fd, path));
    }
    ::close(fd);  // a holder is releasing it right now; try again
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  *error = path + ": could not be locked";
  return nullptr;
}

bool NamedMutex::Exists(const std::string& name) {
  int fd = ::open(ObjectPath(name, "mutex").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

NamedMutex::~NamedMutex() {
  // The last holder removes the file; it may do so only while nobody else holds it.
  if (SetLock(fd_, F_WRLCK) && StillAtPath(fd_, path_)) ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace tolmara::platform
