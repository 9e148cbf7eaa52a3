#pragma once
// Writing a file so that it appears whole or not at all.

#include <cstddef>
#include <memory>
#include <string>

namespace sumodel {

// Where writers put bytes. Errors are not reported per write: a sink keeps
// the first one, and its owner checks at the end.
class byte_sink {
 public:
  virtual ~byte_sink() = default;
  virtual void write(const void* data, std::size_t size) = 0;
};

// A file written under a temporary name in the target's folder, buffered,
// and renamed over the target by commit(). Destroyed without a successful
// commit, it removes the temporary file: the target is never left partial,
// and an existing target is never touched.
class output_file final : public byte_sink {
 public:
  // Creates the temporary file; false when that fails (see ok()).
  explicit output_file(std::string target);
  ~output_file() override;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  void write(const void* data, std::size_t size) override;
  // Whether every step so far has worked.
  [[nodiscard]] bool ok() const noexcept { return fd_ >= 0 && !failed_; }
  // Flushes, closes and renames; true when the target now holds the file.
  bool commit();

 private:
  bool flush() noexcept;
  void discard() noexcept;

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool failed_ = false;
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

}  // namespace sumodel
