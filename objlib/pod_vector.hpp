#pragma once
// A growable array for trivially copyable element types, kept in one malloc'd
// block. Growth goes through realloc, which for large blocks moves pages
// (mremap) instead of copying them: reading a big file never holds the old and
// the new copy of a list at once, so peak memory stays near the data's size.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace objlib {

template <class T>
class pod_vector {
  static_assert(std::is_trivially_copyable_v<T>, "pod_vector holds trivially copyable types only");

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;

  pod_vector() noexcept = default;
  pod_vector(std::initializer_list<T> items) { assign(items.begin(), items.size()); }
  pod_vector(const pod_vector& other) { assign(other.data_, other.size_); }
  pod_vector(pod_vector&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  pod_vector& operator=(const pod_vector& other) {
    if (this != &other) {
      size_ = 0;
      assign(other.data_, other.size_);
    }
    return *this;
  }
  pod_vector& operator=(pod_vector&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~pod_vector() { std::free(data_); }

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
  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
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
    std::memcpy(data_ + size_, items, count * sizeof(T));
    size_ += count;
  }
  // Room for `count` more elements; returns where the first goes. Elements
  // written there count once `commit_size` takes the new size.
  T* prepare_append(size_type count) {
    if (capacity_ - size_ < count) grow(size_ + count);
    return data_ + size_;
  }
  void commit_size(size_type count) noexcept { size_ = count; }
  void clear() noexcept { size_ = 0; }
  void reserve(size_type wanted) {
    if (wanted > capacity_) reallocate(wanted);
  }
  // New elements are value-initialised (zero for arithmetic types).
  void resize(size_type count) {
    reserve(count);
    if (count > size_) std::memset(static_cast<void*>(data_ + size_), 0, (count - size_) * sizeof(T));
    size_ = count;
  }
  // Gives back unused capacity.
  void shrink_to_fit() {
    if (size_ == 0) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
    } else if (capacity_ > size_) {
      reallocate(size_);
    }
  }

  friend bool operator==(const pod_vector& a, const pod_vector& b) noexcept {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_ * sizeof(T)) == 0);
  }

 private:
  void assign(const T* items, size_type count) {
    reserve(count);
    if (count != 0) std::memcpy(static_cast<void*>(data_), items, count * sizeof(T));
    size_ = count;
  }
  void grow(size_type needed) {
    size_type next = capacity_ < 16 ? 16 : capacity_ * 2;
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

}  // namespace objlib
