#include "sketchup/output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sketchup/save_progress.hpp"
#include "support/platform.hpp"

namespace sketchup {

namespace platform = support::platform;

namespace {

constexpr std::size_t buffer_size = 1 << 20;

// The folder part of `target`, with its last separator; empty for a bare name.
std::string folder_of_target(const std::string& target) {
  std::size_t end = target.size();
  while (end > 0 && !platform::is_folder_separator(target[end - 1])) --end;
  if (end == 0) end = platform::root_length(target);  // "C:name"
  return target.substr(0, end);
}

// A short name of our own beside the target: same file system, so the
// replace is atomic, and no risk of passing the name length limit.
std::string temporary_name(const std::string& folder) {
  static unsigned serial = 0;
  char name[64];
  std::snprintf(name, sizeof name, ".orvane-%d-%u.tmp", platform::process_id(), ++serial);
  return folder + name;
}

}  // namespace

output_file::output_file(std::string target, save_progress* progress)
    : target_(std::move(target)), progress_(progress) {
  const std::string folder = folder_of_target(target_);
  // No name until it is complete: nothing is left if the process dies.
  fd_ = platform::create_unnamed_file(folder);
  if (fd_ < 0 && !create_named(folder)) {
    error_ = errno;
    return;
  }
  buffer_ = std::make_unique<unsigned char[]>(buffer_size);
}

bool output_file::create_named(const std::string& folder) noexcept {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = temporary_name(folder);
    fd_ = platform::create_new_file(path);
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
    platform::close_file(fd_);
    fd_ = -1;
    if (!temporary_.empty()) platform::remove_file(temporary_);
  }
}

bool output_file::flush() noexcept {
  if (!ok()) return false;
  if (used_ > 0 && !platform::write_all(fd_, buffer_.get(), used_)) fail();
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
      if (!platform::write_all(fd_, bytes, size)) fail();
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes, size);
  used_ += size;
}

void output_file::write_at(std::uint64_t offset, const void* data, std::size_t size) {
  if (!flush()) return;
  if (!platform::write_all_at(fd_, offset, data, size)) fail();
}

bool output_file::link_into_place() noexcept {
  // An unnamed file gets a temporary name beside the target, which the
  // replace below then moves over it: a link cannot replace a file.
  const std::string folder = folder_of_target(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = temporary_name(folder);
    if (platform::name_unnamed_file(fd_, path)) {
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
  if (!platform::copy_permissions(fd_, target_)) {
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
  if (!platform::close_file(fd) || !platform::replace_file(temporary_, target_)) {
    fail();
    platform::remove_file(temporary_);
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
