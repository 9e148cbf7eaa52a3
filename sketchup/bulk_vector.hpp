#pragma once
// A growable array for the bulk data of big models: points, corners, per-face
// records. For trivially copyable types only.
//
// Growth goes through realloc, which for large blocks moves pages (mremap)
// instead of copying them: growing a big array never holds the old and the
// new copy at once, so peak memory stays near the data's size.
//
// (Tried: huge pages for the large blocks, through madvise. On a busy
// machine the kernel's compaction for them cost more system time than the
// page faults it saved.)

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace sumodel {

template <class T>
class bulk_vector {
  static_assert(std::is_trivially_copyable_v<T>, "bulk_vector holds trivially copyable types only");

 public:
  using value_type = T;
  using size_type = std::size_t;

  bulk_vector() noexcept = default;
  bulk_vector(std::initializer_list<T> items) { assign(items.begin(), items.size()); }
  explicit bulk_vector(std::span<const T> items) { assign(items.data(), items.size()); }
  bulk_vector(const bulk_vector& other) { assign(other.data_, other.size_); }
  bulk_vector(bulk_vector&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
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
  ~bulk_vector() { std::free(data_); }

  void swap(bulk_vector& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  [[nodiscard]] size_type size() const noexcept { return size_; }
  [[nodiscard]] size_type capacity() const noexcept { return capacity_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T& operator[](size_type i) noexcept { return data_[i]; }
  const T& operator[](size_type i) const noexcept { return data_[i]; }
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
  void append(const T* items, size_type count) {
    if (count == 0) return;
    if (capacity_ - size_ < count) grow(size_ + count);
    std::memcpy(static_cast<void*>(data_ + size_), items, count * sizeof(T));
    size_ += count;
  }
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
  void shrink_to_fit() {
    if (size_ == 0) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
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
  void grow(size_type needed) {
    size_type next = capacity_ < 16 ? 16 : capacity_ + capacity_ / 2;
    if (next < needed) next = needed;
    reallocate(next);
  }
  void reallocate(size_type count) {
    if (count > static_cast<size_type>(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = std::realloc(data_, count * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(block);
    capacity_ = count;
  }

  T* data_ = nullptr;
  size_type size_ = 0;
  size_type capacity_ = 0;
};

}  // namespace sumodel
