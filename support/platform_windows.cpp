// The platform layer on Windows. Paths arrive as UTF-8 and reach the system
// as UTF-16 through its wide functions, whatever the process's code page.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "support/platform.hpp"

namespace support::platform {

namespace {

// Win32 and C runtime calls are made to answer like their POSIX counterparts, with errno codes
// where callers expect them. Paths pass through wide on the way in and utf8 on the way out, and
// set_errno_from_last_error translates system errors. Questions about a path either read its
// attributes or open a handle without access rights, ask, and close it again; handles taken from a
// descriptor stay the runtime's. Two variables outlive a call: the stop handler that console
// events use, and the last library path, which library_error puts before the system's message.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures, in UTF-16 units, and the second fills the buffer. The two bytes
  // of an "é" need one unit, so the byte count would not do as the length.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

std::string utf8(const wchar_t* text, std::size_t size) {
  if (size == 0) return {};
  // Passing the size explicitly keeps a terminating zero out of both the count and the result.
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), out.data(), length, nullptr, nullptr);
  return out;
}

// errno for the system's last error, for callers that report strerror().
void set_errno_from_last_error() noexcept {
  // Must run straight after the failed call, before another system call replaces the last error.
  // Codes without a case of their own become EIO, so a caller that needs a finer distinction has
  // to look at the code first.
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: errno = EEXIST; break;
    default: errno = EIO; break;
  }
}

std::string last_error_text() {
  // Taken first, since the calls below may set a last error of their own.
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer,
  // which is why the pointer's own address is passed in the place of a buffer. LocalFree has to
  // release it.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? utf8(text, length) : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  // System messages end in a line break, which would split the line that the caller builds around
  // them.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

// The volume and file index that tell files apart, with the size and the
// time of the last write (in 100 ns steps, kept in nanoseconds).
file_identity identity_of(const BY_HANDLE_FILE_INFORMATION& info) noexcept {
  // The high half is widened before the shift, which a 32-bit value could not take: high 1 and low
  // 2 give 4294967298.
  const auto join = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
  return file_identity{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                       join(info.nFileSizeHigh, info.nFileSizeLow),
                       static_cast<std::int64_t>(
                           join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)) *
                           100};
}

}  // namespace

const char* const shared_library_suffix = ".dll";

// No way to move pages: the C library's realloc, which may copy.
void* map_pages(std::size_t bytes) noexcept { return std::malloc(bytes); }

// The old size is not needed, as the C library knows it. On failure the result is null and the old
// block stays valid.
void* remap_pages(void* block, std::size_t, std::size_t bytes) noexcept { return std::realloc(block, bytes); }

void unmap_pages(void* block, std::size_t) noexcept { std::free(block); }

// The contents stay as they were, so portable callers must not expect discarded pages to read as
// zero.
void discard_pages(void*, std::size_t) noexcept {}

int create_new_file(const std::string& path) noexcept {
  // Binary mode keeps "\n" from being written as "\r\n", and NOINHERIT keeps child processes from
  // getting the descriptor. An existing path fails with EEXIST.
  return ::_wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int create_unnamed_file(const std::string&) noexcept {
  // This fails on each call, so a caller needs a named file from create_new_file instead.
  errno = ENOSYS;
  return -1;
}

bool name_unnamed_file(int, const std::string&) noexcept {
  errno = ENOSYS;
  return false;
}

int open_for_reading(const std::string& path) noexcept {
  // Without binary mode the runtime would change line ends and take a Ctrl-Z byte as the end of
  // the file.
  return ::_wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

// No FIFOs in the file system: the path opens what it did.
std::string path_of_open_file(int, const std::string& path) { return path; }

bool write_all(int fd, const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // _write returns an int, so one call is kept to 1 GiB, which fits: a block of 3 GiB goes out
    // in three or more rounds.
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int done = ::_write(fd, bytes, chunk);
    if (done < 0) return false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

bool write_all_at(int fd, std::uint64_t offset, const void* data, std::size_t size) noexcept {
  // Writes happen from one thread: the file position is ours to move and
  // put back.
  const __int64 end = ::_lseeki64(fd, 0, SEEK_END);
  // The end is remembered as the place to return to, so the position must be there already when
  // this is called; later write_all calls then append as before.
  if (end < 0 || ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
  const bool written = write_all(fd, data, size);
  // The position is restored first, even after a failed write, and the result is true only if both
  // worked.
  return ::_lseeki64(fd, end, SEEK_SET) >= 0 && written;
}

bool close_file(int fd) noexcept { return ::_close(fd) == 0; }

bool remove_file(const std::string& path) noexcept { return ::_wunlink(wide(path).c_str()) == 0; }

bool replace_file(const std::string& from, const std::string& to) noexcept {
  // Without leave to copy, a move to another volume fails. WRITE_THROUGH returns only when the
  // move has reached the disk.
  if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  set_errno_from_last_error();
  return false;
}

// Nothing is carried over, and true lets the caller go on with the new file's own permissions.
bool copy_permissions(int, const std::string&) noexcept { return true; }

std::optional<file_identity> regular_file_identity(int fd) noexcept {
  // The handle still belongs to the descriptor and must not be closed here.
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info{};
  // The tests run in order: pipes and consoles drop out before the file information is asked for,
  // and the attributes are looked at only once that call has filled them.
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return std::nullopt;
  return identity_of(info);
}

file_type type_of_open_file(int fd) noexcept {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return file_type::other;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!::GetFileInformationByHandle(handle, &info)) return file_type::other;
      return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_type::folder : file_type::regular;
    }
    case FILE_TYPE_CHAR: {
      // _isatty says yes for NUL too: only a console has a console mode.
      DWORD mode = 0;
      return ::GetConsoleMode(handle, &mode) ? file_type::terminal : file_type::device;
    }
    // Windows reports sockets as pipes too, so file_type::socket never comes from here.
    case FILE_TYPE_PIPE: return file_type::fifo;
    default: return file_type::other;
  }
}

std::optional<file_type> type_of_file(const std::string& path) noexcept {
  if (path.empty()) return std::nullopt;
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass for a folder in the next test.
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return file_type::folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return file_type::device;
  return file_type::regular;
}

bool is_regular_file(const std::string& path) noexcept {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

int reading_error(const std::string& path) noexcept {
  // The same answer that stat gives for an empty path on POSIX.
  if (path.empty()) return ENOENT;
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    set_errno_from_last_error();
    return errno;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  // As on POSIX, -1 stands for a path that exists but is not a regular file.
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return -1;
  // Attributes say nothing about access rights or another program's lock; opening the file does.
  const int fd = open_for_reading(path);
  if (fd < 0) return errno;
  ::_close(fd);
  return 0;
}

int folder_write_error(const std::string& folder) noexcept {
  // The current folder stands in for an empty name, which also lets back() below rely on at least
  // one character.
  const std::string name = folder.empty() ? "." : folder;
  const DWORD attributes = ::GetFileAttributesW(wide(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    set_errno_from_last_error();
    return errno;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  // A folder's permissions are an access list that no attribute shows (its
  // read-only attribute means nothing): a file made there, which goes again
  // as its handle closes, tells. "C:" is the drive's current folder.
  std::wstring probe = wide(name);
  const bool drive_only = name.size() == 2 && name[1] == ':';
  // A backslash after "C:" would turn the drive's current folder into its root, so none is added
  // there.
  if (!drive_only && !is_folder_separator(name.back())) probe.push_back(L'\\');
  // The process id gives tools that run at the same time different probe names.
  probe += L".orvane-check-" + std::to_wstring(::_getpid());
  const HANDLE file =
      ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return 0;
  }
  // Tested before the general translation, which has no case for it and would report EIO.
  if (::GetLastError() == ERROR_WRITE_PROTECT) return EROFS;
  set_errno_from_last_error();
  // Another run's probe is there: files can be made.
  return errno == EEXIST ? 0 : errno;
}

bool same_file(const std::string& a, const std::string& b) noexcept {
  const auto identity = [](const std::string& path) -> std::optional<BY_HANDLE_FILE_INFORMATION> {
    // Asking for no access works on files that cannot be read. BACKUP_SEMANTICS is what allows a
    // folder to be opened.
    const HANDLE file = ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    if (!known) return std::nullopt;
    return info;
  };
  const auto first = identity(a), second = identity(b);
  // A file index is unique only within its volume, so the serial number has to match as well. If
  // either path cannot be opened the answer is false.
  return first && second && first->dwVolumeSerialNumber == second->dwVolumeSerialNumber &&
         first->nFileIndexHigh == second->nFileIndexHigh && first->nFileIndexLow == second->nFileIndexLow;
}

std::optional<std::string> stored_name(const std::string& path) {
  WIN32_FIND_DATAW found{};
  // The search returns the name in the letter case the folder holds: asking for "MODEL.OBJ" can
  // give "Model.obj".
  const HANDLE search = ::FindFirstFileW(wide(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(search);
  return utf8(found.cFileName, std::wcslen(found.cFileName));
}

namespace {

// The path of the open file, as the system resolved it (links followed).
std::optional<std::string> final_path(HANDLE file) {
  std::vector<wchar_t> name(1024);
  DWORD length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  // On success the length leaves out the terminator, so it is below the buffer's size. A buffer
  // that is too small returns the size needed, and the second call gets that much room.
  if (length >= name.size()) {
    name.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  }
  // Zero is a failure, and a length that still does not fit means the path grew between the two
  // calls.
  if (length == 0 || length >= name.size()) return std::nullopt;
  std::wstring_view text(name.data(), length);
  // The prefix of four characters goes: "\\?\C:\a" becomes "C:\a".
  if (text.starts_with(L"\\\\?\\")) text.remove_prefix(4);
  return utf8(text.data(), text.size());
}

// What names the file at `path`, for asking about it: no access to its
// contents, folders too; INVALID_HANDLE_VALUE (with errno) when nothing is there.
HANDLE open_to_ask(const std::string& path) noexcept {
  const HANDLE file = ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Translated at once, so callers find errno set even after further calls.
  if (file == INVALID_HANDLE_VALUE) set_errno_from_last_error();
  return file;
}

file_kind kind_of_handle(HANDLE file) noexcept {
  switch (::GetFileType(file)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      // The handle is known to be a disk file, but without its attributes a folder cannot be told
      // from a regular file.
      if (!::GetFileInformationByHandle(file, &info)) return file_kind::other;
      return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::folder : file_kind::regular;
    }
    case FILE_TYPE_CHAR: return file_kind::device;
    case FILE_TYPE_PIPE: return file_kind::fifo;
    default: return file_kind::other;
  }
}

}  // namespace

std::optional<std::string> resolved_path(const std::string& path) {
  const HANDLE file = open_to_ask(path);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // The result is a copy, so the handle can be closed before it is returned.
  std::optional<std::string> resolved = final_path(file);
  ::CloseHandle(file);
  return resolved;
}

file_kind kind_of(int fd) noexcept {
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return file == INVALID_HANDLE_VALUE ? file_kind::none : kind_of_handle(file);
}

file_kind kind_at(const std::string& path) noexcept {
  if (path.empty()) {
    errno = ENOENT;
    return file_kind::none;
  }
  const HANDLE file = open_to_ask(path);
  if (file == INVALID_HANDLE_VALUE) return file_kind::none;
  const file_kind kind = kind_of_handle(file);
  ::CloseHandle(file);
  return kind;
}

std::int64_t read_at(int fd, std::uint64_t offset, void* buffer, std::size_t size) noexcept {
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // The offset goes with the request: the file's own position plays no part.
  OVERLAPPED at{};
  // The 64-bit offset is split in halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  // One call reads at most 1 GiB, so a caller that wants more has to ask again from the new
  // offset.
  const DWORD wanted = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD got = 0;
  if (::ReadFile(file, buffer, wanted, &got, &at)) return got;
  // A read at an offset past the end fails with this code; 0 is what pread returns there.
  if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
  set_errno_from_last_error();
  return -1;
}

std::optional<std::string> resolved_path_of(int fd) {
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return final_path(file);
}

std::optional<file_identity> identity_at(const std::string& path) noexcept {
  const HANDLE file = open_to_ask(path);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  if (!known) return std::nullopt;
  return identity_of(info);
}

std::string executable_path() {
  std::vector<wchar_t> name(1024);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    // A name that does not fit is cut and its length equals the buffer's size, so only a smaller
    // length is complete. Otherwise the buffer doubles, from 1024 to 2048 and so on.
    if (length < name.size()) return utf8(name.data(), length);
    name.resize(name.size() * 2);
  }
}

int process_id() noexcept { return ::_getpid(); }

bool is_folder_separator(char c) noexcept { return c == '/' || c == '\\'; }

std::size_t root_length(std::string_view path) noexcept {
  // Results by example: "C:\a" gives 3, "C:a" 2, "\\server" 2, "\a" 1 and "a" 0. The drive is
  // tested first because its colon is no separator.
  const bool letter = !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (letter && path.size() >= 2 && path[1] == ':')
    return path.size() >= 3 && is_folder_separator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && is_folder_separator(path[0]) && is_folder_separator(path[1])) return 2;
  return !path.empty() && is_folder_separator(path[0]) ? 1 : 0;
}

void set_binary(std::FILE* stream) noexcept { ::_setmode(::_fileno(stream), _O_BINARY); }

bool is_terminal(std::FILE* stream) noexcept { return ::_isatty(::_fileno(stream)) != 0; }

namespace {

// Written by install_stop_handler and read by on_console_event, which Windows runs on a thread of
// its own.
stop_handler installed_handler = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  if (installed_handler == nullptr) return FALSE;
  switch (event) {
    // TRUE tells Windows that the event is dealt with; after FALSE the next handler gets it, and
    // the default one ends the process.
    case CTRL_C_EVENT: installed_handler(SIGINT); return TRUE;
    case CTRL_BREAK_EVENT: installed_handler(SIGTERM); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: installed_handler(1); return TRUE;  // as SIGHUP
    default: return FALSE;
  }
}

}  // namespace

void install_stop_handler(stop_handler handler) noexcept {
  // Stored before the registration, so that the first event already finds it.
  installed_handler = handler;
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

namespace {

std::string last_library;  // the path of the last load_library call

}  // namespace

bool can_make_windows() noexcept {
  // Creating a tiny window is the test itself. It is never shown, since WS_VISIBLE is not among
  // its styles.
  const HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return false;
  ::DestroyWindow(window);
  return true;
}

void* load_library(const std::string& path) noexcept {
  try {
    // Copying the text may throw, which must not leave a noexcept function. The load goes on
    // regardless; only the path in a later message would be out of date.
    last_library = path;
  } catch (...) {
  }
  // The altered search looks for the library's own dependencies in the library's folder rather
  // than the program's; Windows defines this for absolute paths.
  return reinterpret_cast<void*>(::LoadLibraryExW(wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* library_symbol(void* library, const char* name) noexcept {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void* library) noexcept { ::FreeLibrary(static_cast<HMODULE>(library)); }

// The system's last error belongs to the calling thread and is soon replaced, so ask right after
// the failure and on the same thread.
std::string library_error() { return last_library + ": " + last_error_text(); }

}  // namespace support::platform
