#include "sketchup/output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sketchup/save_progress.hpp"

namespace sketchup {

namespace {

constexpr std::size_t buffer_size = 1 << 20;

bool write_all(int fd, const unsigned char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

output_file::output_file(std::string target, save_progress* progress)
    : target_(std::move(target)), progress_(progress) {
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
#ifdef O_TMPFILE
  // No name until it is complete: nothing is left if the process dies.
  fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
  if (fd_ < 0 && !create_named(folder)) {
    error_ = errno;
    return;
  }
  buffer_ = std::make_unique<unsigned char[]>(buffer_size);
}

bool output_file::create_named(const std::string& folder) noexcept {
  // A short name of our own beside the target: same file system, so the
  // rename is atomic, and no risk of passing the name length limit.
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".orvane-%ld-%u.tmp", static_cast<long>(::getpid()), ++serial);
    std::string path = folder + name;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = std::move(path);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

output_file::~output_file() { discard(); }

void output_file::fail() noexcept {
  if (!failed_) error_ = errno;
  failed_ = true;
}

void output_file::discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }
}

bool output_file::flush() noexcept {
  if (!ok()) return false;
  if (used_ > 0 && !write_all(fd_, buffer_.get(), used_)) fail();
  used_ = 0;
  return !failed_;
}

void output_file::write(const void* data, std::size_t size) {
  if (!ok()) return;
  if (progress_ != nullptr) progress_->bytes(size);
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Large writes come from writers that buffer already: no second copy.
  if (size >= buffer_size / 16 || used_ + size > buffer_size) {
    if (!flush()) return;
    if (size >= buffer_size / 16) {
      if (!write_all(fd_, bytes, size)) fail();
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes, size);
  used_ += size;
}

void output_file::write_at(std::uint64_t offset, const void* data, std::size_t size) {
  if (!flush()) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t done = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (done < 0) {
      if (errno == EINTR) continue;
      fail();
      return;
    }
    bytes += done;
    offset += static_cast<std::uint64_t>(done);
    size -= static_cast<std::size_t>(done);
  }
}

bool output_file::link_into_place() noexcept {
  // An unnamed file gets a temporary name beside the target, which the
  // rename below then moves over it: a link cannot replace a file.
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".orvane-%ld-%u.tmp", static_cast<long>(::getpid()), ++serial);
    std::string path = folder + name;
    int linked = ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
#ifdef AT_EMPTY_PATH
    if (linked != 0 && errno == ENOENT) linked = ::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
#endif
    if (linked == 0) {
      temporary_ = std::move(path);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool output_file::commit() {
  if (!flush()) {
    discard();
    return false;
  }
  // The file that this one replaces keeps its permissions.
  struct stat replaced {};
  if (::stat(target_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
      ::fchmod(fd_, replaced.st_mode & 07777) != 0) {
    fail();
    discard();
    return false;
  }
  if (temporary_.empty() && !link_into_place()) {
    fail();
    discard();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    fail();
    ::unlink(temporary_.c_str());
    return false;
  }
  return true;
}

void base64_sink::emit(const unsigned char* group, std::size_t count) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const unsigned bits = (unsigned{group[0]} << 16) | (count > 1 ? unsigned{group[1]} << 8 : 0u) |
                        (count > 2 ? unsigned{group[2]} : 0u);
  if (text_used_ + 4 > sizeof text_) {
    out_.write(text_, text_used_);
    text_used_ = 0;
  }
  text_[text_used_++] = alphabet[(bits >> 18) & 63];
  text_[text_used_++] = alphabet[(bits >> 12) & 63];
  text_[text_used_++] = count > 1 ? alphabet[(bits >> 6) & 63] : '=';
  text_[text_used_++] = count > 2 ? alphabet[bits & 63] : '=';
}

void base64_sink::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0 && carried_ > 0) {
    carry_[carried_++] = *bytes++;
    --size;
    if (carried_ == 3) {
      emit(carry_, 3);
      carried_ = 0;
    }
  }
  for (; size >= 3; bytes += 3, size -= 3) emit(bytes, 3);
  for (; size > 0; --size) carry_[carried_++] = *bytes++;
}

void base64_sink::finish() {
  if (carried_ > 0) emit(carry_, carried_);
  carried_ = 0;
  out_.write(text_, text_used_);
  text_used_ = 0;
}

}  // namespace sketchup
