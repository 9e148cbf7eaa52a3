#pragma once
// Writing a file so that it appears whole or not at all.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sketchup {

class save_progress;

// Where writers put bytes. Errors are not reported per write: a sink keeps
// the first one, and its owner checks at the end.
class byte_sink {
 public:
  virtual ~byte_sink() = default;
  virtual void write(const void* data, std::size_t size) = 0;
};

// A sink that can also change bytes it has already passed on: for a header
// whose lengths are known only once the body is written.
class rewritable_sink : public byte_sink {
 public:
  // Replaces `size` bytes at `offset`, all of them already written.
  virtual void write_at(std::uint64_t offset, const void* data, std::size_t size) = 0;
};

// A file written apart from the target in the target's folder, buffered,
// and moved over the target by commit(). Where the system allows it (Linux's
// O_TMPFILE) the file has no name until then, so even a killed process
// leaves nothing behind; elsewhere it has a temporary name beginning
// ".orvane-". Destroyed without a successful commit, it is discarded: the
// target is never left partial, and an existing target is never touched. A
// file that replaces another keeps that one's permission bits.
class output_file final : public rewritable_sink {
 public:
  // Creates the file; false when that fails (see ok()). Bytes written are
  // counted in `progress`, which may stop the writing by throwing.
  explicit output_file(std::string target, save_progress* progress = nullptr);
  ~output_file() override;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  void write(const void* data, std::size_t size) override;
  void write_at(std::uint64_t offset, const void* data, std::size_t size) override;
  // Whether every step so far has worked.
  [[nodiscard]] bool ok() const noexcept { return fd_ >= 0 && !failed_; }
  // Flushes, closes and moves it into place; true when the target now
  // holds the file.
  bool commit();
  // The errno of the first step that failed; 0 when none did.
  [[nodiscard]] int system_error() const noexcept { return error_; }

 private:
  bool flush() noexcept;
  void discard() noexcept;
  void fail() noexcept;
  bool create_named(const std::string& folder) noexcept;
  bool link_into_place() noexcept;

  std::string target_;
  std::string temporary_;  // empty while the file has no name
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  save_progress* progress_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t used_ = 0;
};

// Passes bytes on as base64 text (RFC 4648, with padding).
class base64_sink final : public byte_sink {
 public:
  explicit base64_sink(byte_sink& out) : out_(out) {}
  void write(const void* data, std::size_t size) override;
  // Writes the last partial group; call once, after the last write.
  void finish();

 private:
  void emit(const unsigned char* group, std::size_t count);
  byte_sink& out_;
  unsigned char carry_[3] = {};
  std::size_t carried_ = 0;
  char text_[4096] = {};
  std::size_t text_used_ = 0;
};

}  // namespace sketchup
