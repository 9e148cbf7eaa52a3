#pragma once
// Where Linux and Windows differ, in one place: page mapping for big blocks,
// files (open, write at an offset, replace, identity, resolved paths), paths
// with their folder separators, binary standard streams, the tool's stop
// requests and terminal, and loading a shared library. platform_posix.cpp
// and platform_windows.cpp implement it; the rest of the code never asks
// which system it runs on. Paths are UTF-8 on both.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace support::platform {

// What marks the plug-in's one export.
#ifdef _WIN32
#define SUPPORT_PLATFORM_EXPORT __declspec(dllexport)
#else
#define SUPPORT_PLATFORM_EXPORT __attribute__((visibility("default")))
#endif

// True where `\` separates folders and paths may start with a drive letter.
#ifdef _WIN32
inline constexpr bool windows_paths = true;
#else
inline constexpr bool windows_paths = false;
#endif

// The file name ending of a shared library: ".so" or ".dll".
extern const char* const shared_library_suffix;

// ---- Memory: blocks of whole pages that grow without copying where the
// system can move pages (mremap); null when the system refuses.
void* map_pages(std::size_t bytes) noexcept;
void* remap_pages(void* block, std::size_t old_bytes, std::size_t bytes) noexcept;
void unmap_pages(void* block, std::size_t bytes) noexcept;
// Gives whole pages inside a block from map_pages back to the system while
// the block stays: they read as zero bytes if touched again. Does nothing
// where blocks are not pages of their own (Windows).
void discard_pages(void* first, std::size_t bytes) noexcept;

// ---- Files. Descriptors are the C library's; every call sets errno on failure.
// A new file at `path`, for writing in binary, created only if none is there.
int create_new_file(const std::string& path) noexcept;
// A file for writing in `folder` that has no name (Linux's O_TMPFILE); -1
// where the system cannot make one.
int create_unnamed_file(const std::string& folder) noexcept;
// Gives the unnamed file `fd` the name `path`.
bool name_unnamed_file(int fd, const std::string& path) noexcept;
// An existing file for reading in binary, opened without waiting for a pipe
// (and without making a terminal the process's own).
int open_for_reading(const std::string& path) noexcept;
// A path that opens the very file that `fd` has open, whatever its own path
// names by then: /proc/self/fd/N on Linux (where /proc is mounted);
// elsewhere `path`, as given.
std::string path_of_open_file(int fd, const std::string& path);
// Writes all of it, at the end or at `offset`.
bool write_all(int fd, const void* data, std::size_t size) noexcept;
bool write_all_at(int fd, std::uint64_t offset, const void* data, std::size_t size) noexcept;
bool close_file(int fd) noexcept;
bool remove_file(const std::string& path) noexcept;
// Moves `from` over `to`, replacing a file there in one step.
bool replace_file(const std::string& from, const std::string& to) noexcept;
// Gives the open file `fd` the permission bits of the regular file at
// `model`, if there is one (Windows files have none to keep).
bool copy_permissions(int fd, const std::string& model) noexcept;

// What tells one file's contents from another's: device, file number, size
// and modification time.
struct file_identity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
};
// The identity of the open file; nullopt when it is no regular file.
std::optional<file_identity> regular_file_identity(int fd) noexcept;
// What a file is, for saying why one that is no regular file is not read.
enum class file_type { regular, folder, fifo, socket, terminal, device, other };
// The type of the open file; other when the system cannot tell.
file_type type_of_open_file(int fd) noexcept;
// The type of the file at `path` (links followed); nullopt when there is
// none, or it cannot be looked at. A terminal shows as a device here.
std::optional<file_type> type_of_file(const std::string& path) noexcept;
bool is_regular_file(const std::string& path) noexcept;
// Why `path` cannot be opened for reading as a regular file, as an errno
// value: ENOENT, EACCES, ..., EISDIR for a folder, and -1 for anything else
// that is no regular file (a device, a pipe); 0 when it can be.
int reading_error(const std::string& path) noexcept;
// Why no file can be made in `folder` ("" for the current one), as an
// errno value: ENOENT when there is no such folder, ENOTDIR when it is no
// folder, EACCES or EROFS when no file may be made there, another value
// when finding out failed; 0 when a file can be made there.
int folder_write_error(const std::string& folder) noexcept;
// Whether both paths name the same existing file, however spelled.
bool same_file(const std::string& a, const std::string& b) noexcept;
// The last component of the existing `path` as its folder stores it, in
// that letter case (which a case-blind system, Windows, may not have been
// asked with); nullopt when there is no such file.
std::optional<std::string> stored_name(const std::string& path);
// The absolute path with links and `..` resolved; nullopt when it does not exist.
std::optional<std::string> resolved_path(const std::string& path);

// ---- Files opened to be read, checked on the open file itself: what was
// checked is then what is read, whatever happens to the path meanwhile.
// What a path names, or an open file is.
enum class file_kind { none, regular, folder, fifo, device, socket, other };
// What the open file `fd` is.
file_kind kind_of(int fd) noexcept;
// What `path` names, links followed; `none` when nothing is there (errno
// says why).
file_kind kind_at(const std::string& path) noexcept;
// Reads up to `size` bytes from `offset` of the open file into `buffer`:
// how many it read (0 at the end), or -1 with errno set. The file's own
// position is not used, so that readers of one descriptor never meet.
std::int64_t read_at(int fd, std::uint64_t offset, void* buffer, std::size_t size) noexcept;
// The absolute path, links resolved, at which the open file `fd` lies now:
// where it was opened, whatever link led there. nullopt when the system
// cannot tell.
std::optional<std::string> resolved_path_of(int fd);
// The device and file number (and size and time) of what `path` names,
// links followed, of any kind; nullopt when nothing is there.
std::optional<file_identity> identity_at(const std::string& path) noexcept;
// The running executable's own path; empty when unknown.
std::string executable_path();
int process_id() noexcept;

// ---- Paths, as this system reads them.
bool is_folder_separator(char c) noexcept;
// The length of the root that starts `path`: "/", "C:\", "C:" or "\\"; 0 for none.
std::size_t root_length(std::string_view path) noexcept;

// ---- Standard streams: bytes pass unchanged (no LF to CR LF on Windows).
void set_binary(std::FILE* stream) noexcept;
bool is_terminal(std::FILE* stream) noexcept;

// ---- Stop requests to the tool: Ctrl-C, SIGTERM and SIGHUP on Linux; Ctrl-C,
// Ctrl-Break and the console's closing on Windows. The handler gets the
// POSIX signal number that stands for the request (SIGINT, SIGTERM or
// SIGHUP), so that exit statuses are the same on both.
using stop_handler = void (*)(int signal_number);
void install_stop_handler(stop_handler handler) noexcept;

// ---- Windows on screen: whether a window can be made at all. Where the
// toolkit's own start already tells (GTK fails without a display), true;
// Windows's toolkit starts without one (wine with no display) and fails
// only at its first window.
bool can_make_windows() noexcept;

// ---- Shared libraries.
void* load_library(const std::string& path) noexcept;
void* library_symbol(void* library, const char* name) noexcept;
void close_library(void* library) noexcept;
// Why the last load_library or library_symbol failed, after the library's
// path as dlerror() gives it ("PATH: REASON").
std::string library_error();

}  // namespace support::platform
