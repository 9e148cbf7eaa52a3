#pragma once
// POSIX only: work done as a user whom permission bits bind. Root reads and
// writes whatever the bits say, and the tests may run as root: a file that
// cannot be read or a folder that cannot be written is then tested in a
// child process that has given root's rights up.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace orvane::test_support {

// "nobody", whose files these are not.
inline constexpr uid_t unprivileged_id = 65534;

// Runs `work` in a child process, as `unprivileged_id` when this process is
// root, and gives back the text it returned; nullopt when the child could
// not give root's rights up, or ended in another way.
inline std::optional<std::string> run_unprivileged(const std::function<std::string()>& work) {
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(ends[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged_id) != 0 || ::setuid(unprivileged_id) != 0))
      std::_Exit(2);
    const std::string text = work();
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote = ::write(ends[1], text.data() + done, text.size() - done);
      if (wrote <= 0) std::_Exit(3);
      done += static_cast<std::size_t>(wrote);
    }
    std::_Exit(0);
  }
  ::close(ends[1]);
  std::string text;
  char block[4096];
  for (ssize_t got; (got = ::read(ends[0], block, sizeof block)) > 0;)
    text.append(block, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace orvane::test_support
