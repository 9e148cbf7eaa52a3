// The platform layer on Linux (and other POSIX systems).

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/platform.hpp"

namespace support::platform {

// Thin functions over POSIX and Linux calls cover memory pages, files, signals and shared
// libraries, and report failure in their return value. A new file can be created without a name,
// filled through write_all and write_all_at, and linked to its path by name_unnamed_file once
// complete; replace_file swaps a named one in instead. Questions about a file's kind or identity
// go through stat or fstat, so a symbolic link answers for its target. No variables are shared;
// the only lasting effect on the process is its signal settings.
const char* const shared_library_suffix = ".so";

void* map_pages(std::size_t bytes) noexcept {
  // Fresh anonymous pages read as zero. The kernel rejects a length of zero, which comes back as
  // nullptr like any other failure.
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void* remap_pages(void* block, std::size_t old_bytes, std::size_t bytes) noexcept {
  // The kernel may move the mapping to another address without copying its contents, so old
  // pointers into it are dead after success. On failure the old block stays mapped and still
  // belongs to the caller.
  void* moved = ::mremap(block, old_bytes, bytes, MREMAP_MAYMOVE);
  return moved == MAP_FAILED ? nullptr : moved;
}

void unmap_pages(void* block, std::size_t bytes) noexcept { ::munmap(block, bytes); }

// The range stays mapped, but private anonymous pages lose their contents and read as zero when
// next touched. The first address must lie on a page boundary.
void discard_pages(void* first, std::size_t bytes) noexcept { ::madvise(first, bytes, MADV_DONTNEED); }

int create_new_file(const std::string& path) noexcept {
  // O_EXCL makes an existing name fail with EEXIST instead of being opened and overwritten. The
  // process's umask narrows 0666.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int create_unnamed_file([[maybe_unused]] const std::string& folder) noexcept {
#ifdef O_TMPFILE
  // The file has no directory entry, so it vanishes with its last descriptor unless
  // name_unnamed_file links it first. An empty folder means the current one.
  return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  errno = EOPNOTSUPP;
  return -1;
#endif
}

bool name_unnamed_file(int fd, const std::string& path) noexcept {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Following the /proc link reaches the open file itself. linkat never replaces anything: an
  // existing path fails with EEXIST.
  int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
#ifdef AT_EMPTY_PATH
  // ENOENT can mean that /proc is not mounted, so the descriptor is linked directly. If the
  // target's folder is what is missing, this fails too.
  if (linked != 0 && errno == ENOENT) linked = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
#endif
  return linked == 0;
}

int open_for_reading(const std::string& path) noexcept {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait. O_NOCTTY keeps a terminal
  // from becoming the process's controlling one.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

std::string path_of_open_file(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  struct stat info {};
  // The /proc name leads to the file already open even if the path has since been given to
  // another; without /proc the path has to do.
  return ::stat(self.c_str(), &info) == 0 ? self : path;
}

bool write_all(int fd, const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // A write may take only part: of 10 bytes with 4 taken, the next round sends the remaining 6
    // from the fifth on.
    const ssize_t done = ::write(fd, bytes, size);
    if (done < 0) {
      // A signal that arrived before anything was written is no failure; the same bytes are tried
      // again.
      if (errno == EINTR) continue;
      return false;
    }
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

bool write_all_at(int fd, std::uint64_t offset, const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // pwrite leaves the file position alone, so later write_all calls go on where they stopped.
    const ssize_t done = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += done;
    offset += static_cast<std::uint64_t>(done);
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

bool close_file(int fd) noexcept { return ::close(fd) == 0; }

bool remove_file(const std::string& path) noexcept { return ::unlink(path.c_str()) == 0; }

bool replace_file(const std::string& from, const std::string& to) noexcept {
  // The switch is atomic: a reader of the target sees the old file or the new one. Both paths must
  // be on one file system.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool copy_permissions(int fd, const std::string& model) noexcept {
  struct stat replaced {};
  // With no regular file to imitate there is nothing to copy, which counts as success.
  if (::stat(model.c_str(), &replaced) != 0 || !S_ISREG(replaced.st_mode)) return true;
  // The mask drops the file type and keeps the mode bits: 0100644 becomes 0644.
  return ::fchmod(fd, replaced.st_mode & 07777) == 0;
}

namespace {

file_kind kind_of_mode(mode_t mode) noexcept {
  if (S_ISREG(mode)) return file_kind::regular;
  if (S_ISDIR(mode)) return file_kind::folder;
  if (S_ISFIFO(mode)) return file_kind::fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return file_kind::device;
  if (S_ISSOCK(mode)) return file_kind::socket;
  return file_kind::other;
}

file_identity identity_of(const struct stat& info) noexcept {
  return file_identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                       static_cast<std::uint64_t>(info.st_size),
                       static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

file_type type_of_mode(mode_t mode) noexcept {
  if (S_ISREG(mode)) return file_type::regular;
  if (S_ISDIR(mode)) return file_type::folder;
  if (S_ISFIFO(mode)) return file_type::fifo;
  if (S_ISSOCK(mode)) return file_type::socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return file_type::device;
  return file_type::other;
}

}  // namespace

file_type type_of_open_file(int fd) noexcept {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return file_type::other;
  const file_type type = type_of_mode(info.st_mode);
  // Only an open descriptor can be asked about a terminal, so type_of_file reports one as a
  // device.
  return type == file_type::device && ::isatty(fd) != 0 ? file_type::terminal : type;
}

std::optional<file_type> type_of_file(const std::string& path) noexcept {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return type_of_mode(info.st_mode);
}

std::optional<file_identity> regular_file_identity(int fd) noexcept {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return identity_of(info);
}

bool is_regular_file(const std::string& path) noexcept {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int reading_error(const std::string& path) noexcept {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  // -1 is no errno value; it tells the caller that the path exists but is not a regular file.
  if (!S_ISREG(info.st_mode)) return -1;
  // Only a real attempt shows whether permissions allow reading.
  const int fd = open_for_reading(path);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

int folder_write_error(const std::string& folder) noexcept {
  const char* const name = folder.empty() ? "." : folder.c_str();
  struct stat info {};
  if (::stat(name, &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  // Making a file there needs writing and searching it; the mount counts too
  // (EROFS), and so do access lists.
  return ::access(name, W_OK | X_OK) == 0 ? 0 : errno;
}

bool same_file(const std::string& a, const std::string& b) noexcept {
  struct stat first {}, second {};
  // Device and inode together identify a file, so hard links and different spellings compare
  // equal.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::optional<std::string> stored_name(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole text.
  return path.substr(path.rfind('/') + 1);
}

std::optional<std::string> resolved_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  // The text is copied because realpath allocated its result with malloc, which must be released
  // with free.
  std::string text(resolved);
  std::free(resolved);
  return text;
}

file_kind kind_of(int fd) noexcept {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? kind_of_mode(info.st_mode) : file_kind::none;
}

file_kind kind_at(const std::string& path) noexcept {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? kind_of_mode(info.st_mode) : file_kind::none;
}

std::int64_t read_at(int fd, std::uint64_t offset, void* buffer, std::size_t size) noexcept {
  for (;;) {
    // A short count or 0 at the end of the file goes straight to the caller; only an interrupted
    // call is repeated.
    const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::optional<std::string> resolved_path_of(int fd) {
#ifdef F_GETPATH
  char path[PATH_MAX];
  if (::fcntl(fd, F_GETPATH, path) == -1) return std::nullopt;
  return std::string(path);
#else
  // The kernel's link for the descriptor names the file that was opened,
  // not the path that led to it.
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  // A pipe's link reads like "pipe:[123]", which is not absolute and names no file.
  if (error || !path.is_absolute()) return std::nullopt;
  return path.string();
#endif
}

std::optional<file_identity> identity_at(const std::string& path) noexcept {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return identity_of(info);
}

std::string executable_path() {
  std::error_code error;
  const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : tool.string();
}

int process_id() noexcept { return static_cast<int>(::getpid()); }

bool is_folder_separator(char c) noexcept { return c == '/'; }

std::size_t root_length(std::string_view path) noexcept { return !path.empty() && path.front() == '/' ? 1 : 0; }

void set_binary(std::FILE*) noexcept {}

bool is_terminal(std::FILE* stream) noexcept { return ::isatty(::fileno(stream)) != 0; }

void install_stop_handler(stop_handler handler) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART is set, so a blocking call may return EINTR after the handler has run.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  // A file past the size limit (ulimit -f) makes the write fail, and the
  // tool say so, instead of killing it.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

bool can_make_windows() noexcept { return true; }

// RTLD_NOW makes an unresolved symbol fail here rather than at its first use.
void* load_library(const std::string& path) noexcept { return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* library_symbol(void* library, const char* name) noexcept { return ::dlsym(library, name); }

void close_library(void* library) noexcept { ::dlclose(library); }

std::string library_error() {
  // Reading the message also clears it, so a second call in a row gives "unknown reason".
  const char* reason = ::dlerror();
  return reason != nullptr ? reason : "unknown reason";
}

}  // namespace support::platform
