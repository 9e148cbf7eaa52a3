#pragma once
// Windows only: runs a program with its standard output and error going to
// files, as the tests' shell commands do on Linux (cmd.exe quotes and
// redirects differently), and gives its exit status.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

namespace orvane::test_support {

inline std::wstring wide_text(const std::string& text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

// One argument as the C runtime's command-line parser reads it back.
inline std::wstring quoted_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// -1 when the program cannot be started. `err_file` may equal `out_file`.
inline int run_process(const std::vector<std::string>& arguments, const std::string& out_file,
                       const std::string& err_file) {
  std::wstring command;
  for (const std::string& argument : arguments) {
    if (!command.empty()) command.push_back(L' ');
    command += quoted_argument(wide_text(argument));
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto open = [&](const std::string& path, DWORD access, DWORD disposition) {
    return ::CreateFileW(wide_text(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE in = open("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = open(out_file, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = err_file == out_file ? out : open(err_file, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // Starting a process can fail for the moment on a loaded machine (seen
  // once under wine, with nothing in the program's error output): that says
  // nothing of the program, so it is tried again, and a last failure is said
  // in the error output.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) ::Sleep(200);
    started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                               &process) != 0;
  }
  DWORD status = static_cast<DWORD>(-1);
  if (!started && err != INVALID_HANDLE_VALUE) {
    const std::string said =
        "the test could not start the program: system error " + std::to_string(::GetLastError()) + "\n";
    DWORD written = 0;
    ::WriteFile(err, said.data(), static_cast<DWORD>(said.size()), &written, nullptr);
  }
  if (started) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
  }
  for (const HANDLE handle : {in, out, err == out ? INVALID_HANDLE_VALUE : err})
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  return started ? static_cast<int>(status) : -1;
}

}  // namespace orvane::test_support
