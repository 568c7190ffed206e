// A named mutex whose existence tells that its holder is alive.
//
// NAME is the file <object dir>/NAME.mutex, held with an open-file-description
// read lock for as long as the handle lives; the kernel drops the lock however
// the holder ends, so a killed holder's mutex is gone at once.
#pragma once
#include <memory>
#include <string>

namespace tolmara::platform {

class NamedMutex {
 public:
  // Creates NAME, or joins it when another process holds it already
  // (*already_existed then says so). Null with *error filled on failure.
  static std::unique_ptr<NamedMutex> Create(const std::string& name, bool* already_existed,
                                            std::string* error);

  // True while some process holds NAME. Takes no lock; a file that cannot be
  // opened (missing, no rights) counts as absent.
  static bool Exists(const std::string& name);

  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

 private:
  NamedMutex(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace tolmara::platform
