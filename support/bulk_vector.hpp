#pragma once
// A growable array for the bulk data of big files and models: coordinates,
// face corners, per-face records, the reader's blocks. For trivially copyable
// types only.
//
// Blocks from bulk_threshold bytes on get pages of their own (mmap) and
// grow by moving pages instead of copying bytes (mremap): growing a
// big array never copies it and never holds two copies at once, so peak
// memory stays near the data's size. (realloc would do the same only above
// malloc's mmap threshold, which glibc raises up to 32 MiB as blocks are
// freed; below it, every growth copies.) Smaller blocks use malloc. Where
// the system cannot move pages (Windows), big blocks are realloc'd as well
// (support/platform.hpp).
//
// (Tried: asking for huge pages with madvise. On a busy machine the
// kernel's compaction for them cost more system time than the page faults
// saved.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "support/platform.hpp"

namespace support {

namespace bulk_memory {

inline constexpr std::size_t bulk_threshold = std::size_t{1} << 20;
inline constexpr std::size_t page_size = 4096;

// A block of `bytes` holding the first keep_bytes of `old` (null, or a block
// of old_bytes from here); `old` is gone afterwards. Throws std::bad_alloc,
// and then `old` is still there.
inline void* resize(void* old, std::size_t old_bytes, std::size_t bytes, std::size_t keep_bytes) {
  const bool old_mapped = old != nullptr && old_bytes >= bulk_threshold;
  if (bytes < bulk_threshold) {
    void* block = old_mapped ? std::malloc(bytes) : std::realloc(old, bytes);
    if (block == nullptr) throw std::bad_alloc();
    if (old_mapped) {
      std::memcpy(block, old, keep_bytes);
      platform::unmap_pages(old, old_bytes);
    }
    return block;
  }
  void* block = old_mapped ? platform::remap_pages(old, old_bytes, bytes) : platform::map_pages(bytes);
  if (block == nullptr) throw std::bad_alloc();
  if (!old_mapped && old != nullptr) {
    std::memcpy(block, old, keep_bytes);
    std::free(old);
  }
  return block;
}

inline void release(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes >= bulk_threshold) {
    platform::unmap_pages(block, bytes);
  } else {
    std::free(block);
  }
}

}  // namespace bulk_memory

template <class T>
class bulk_vector {
  static_assert(std::is_trivially_copyable_v<T>, "bulk_vector holds trivially copyable types only");

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;

  bulk_vector() noexcept = default;
  bulk_vector(std::initializer_list<T> items) { assign(items.begin(), items.size()); }
  explicit bulk_vector(std::span<const T> items) { assign(items.data(), items.size()); }
  bulk_vector(const bulk_vector& other) { assign(other.data_, other.size_); }
  bulk_vector(bulk_vector&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        block_bytes_(std::exchange(other.block_bytes_, 0)) {}
  bulk_vector& operator=(const bulk_vector& other) {
    if (this != &other) {
      bulk_vector copy(other);
      swap(copy);
    }
    return *this;
  }
  bulk_vector& operator=(bulk_vector&& other) noexcept {
    bulk_vector moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~bulk_vector() { bulk_memory::release(data_, block_bytes_); }

  void swap(bulk_vector& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(block_bytes_, other.block_bytes_);
  }

  [[nodiscard]] size_type size() const noexcept { return size_; }
  [[nodiscard]] size_type capacity() const noexcept { return capacity_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T& operator[](size_type i) noexcept { return data_[i]; }
  const T& operator[](size_type i) const noexcept { return data_[i]; }
  T& front() noexcept { return data_[0]; }
  const T& front() const noexcept { return data_[0]; }
  T& back() noexcept { return data_[size_ - 1]; }
  const T& back() const noexcept { return data_[size_ - 1]; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }
  operator std::span<const T>() const noexcept { return {data_, size_}; }

  void push_back(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_] = T{std::forward<Args>(args)...};
    return data_[size_++];
  }
  void append(const T* items, size_type count) {
    if (count == 0) return;
    if (capacity_ - size_ < count) grow(size_ + count);
    // Most appends are a face's few corners: a loop beats a call to memcpy.
    if (count <= 8) {
      for (size_type i = 0; i < count; ++i) data_[size_ + i] = items[i];
    } else {
      std::memcpy(static_cast<void*>(data_ + size_), items, count * sizeof(T));
    }
    size_ += count;
  }
  // Makes room for `count` more elements, growing as push_back does: after
  // it, that many push_back or append calls cannot throw.
  void make_room(size_type count) {
    if (capacity_ - size_ < count) grow(size_ + count);
  }
  // Where the element after the last goes: after make_room(n), n elements
  // may be written from there and then counted with commit(n).
  T* spare() noexcept { return data_ + size_; }
  void commit(size_type count) noexcept { size_ += count; }
  // The same, for a writer that keeps its own end: the size becomes `count`.
  void commit_size(size_type count) noexcept { size_ = count; }
  void insert(size_type at, const T& value) {
    make_room(1);
    std::memmove(static_cast<void*>(data_ + at + 1), data_ + at, (size_ - at) * sizeof(T));
    data_[at] = value;
    ++size_;
  }
  void erase(size_type at) noexcept {
    std::memmove(static_cast<void*>(data_ + at), data_ + at + 1, (size_ - at - 1) * sizeof(T));
    --size_;
  }
  void pop_back() noexcept { --size_; }
  void clear() noexcept { size_ = 0; }
  void reserve(size_type wanted) {
    if (wanted > capacity_) reallocate(wanted);
  }
  // New elements are zero bytes; shrinking keeps the capacity.
  void resize(size_type count) {
    if (count > capacity_) grow(count);
    if (count > size_) std::memset(static_cast<void*>(data_ + size_), 0, (count - size_) * sizeof(T));
    size_ = count;
  }
  friend bool operator==(const bulk_vector& a, const bulk_vector& b) noexcept {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_ * sizeof(T)) == 0);
  }

  // Gives back to the system the pages that hold nothing but elements
  // [from, to), where the block has pages of its own; those elements read as
  // zero bytes afterwards, and nothing else changes. Returns where the next
  // call for the elements after these should start: `from` itself while the
  // range is less than a page. For arrays that a consumer reads once, front
  // to back, and then no more: a file's records while a model is built.
  size_type discard(size_type from, size_type to) noexcept {
    if (block_bytes_ < bulk_memory::bulk_threshold) return to;
    constexpr std::uintptr_t page = bulk_memory::page_size;
    const auto start = reinterpret_cast<std::uintptr_t>(data_);
    const std::uintptr_t first = (start + from * sizeof(T) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + to * sizeof(T)) & ~(page - 1);
    if (to <= from || last <= first) return from;
    platform::discard_pages(reinterpret_cast<void*>(first), last - first);
    return (last - start) / sizeof(T);
  }

  void shrink_to_fit() {
    if (size_ == 0) {
      bulk_memory::release(data_, block_bytes_);
      data_ = nullptr;
      capacity_ = 0;
      block_bytes_ = 0;
    } else if (capacity_ > size_) {
      reallocate(size_);
    }
  }

 private:
  void assign(const T* items, size_type count) {
    reserve(count);
    if (count != 0) std::memcpy(static_cast<void*>(data_), items, count * sizeof(T));
    size_ = count;
  }
  // Out of line: the callers' fast paths stay small enough to inline.
  [[gnu::noinline]] void grow(size_type needed) {
    // Small blocks grow by half, so that many small arrays (a model of many
    // small groups) keep little spare room; mapped blocks double, since
    // their spare pages cost nothing until they are written.
    size_type next = capacity_ < 16                                      ? 16
                     : block_bytes_ >= bulk_memory::bulk_threshold ? capacity_ * 2
                                                                         : capacity_ + capacity_ / 2;
    if (next < needed) next = needed;
    reallocate(next);
  }
  void reallocate(size_type count) {
    if (count > static_cast<size_type>(-1) / sizeof(T) / 2) throw std::bad_alloc();
    std::size_t bytes = count * sizeof(T);
    if (bytes >= bulk_memory::bulk_threshold) bytes = (bytes + bulk_memory::page_size - 1) & ~(bulk_memory::page_size - 1);
    data_ = static_cast<T*>(bulk_memory::resize(data_, block_bytes_, bytes, size_ * sizeof(T)));
    block_bytes_ = bytes;
    capacity_ = bytes / sizeof(T);
  }

  T* data_ = nullptr;
  size_type size_ = 0;
  size_type capacity_ = 0;
  std::size_t block_bytes_ = 0;  // as allocated: it decides how the block goes back
};

}  // namespace support
