#include "sketchup/model.hpp"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace sumodel {

namespace {

constexpr std::uint32_t uv_float_flag = 8;
constexpr std::uint32_t uv_count_mask = 7;

bool survives_float(double value) noexcept {
  const float narrowed = static_cast<float>(value);
  return static_cast<double>(narrowed) == value;
}

}  // namespace

uv_pairs_t face_block::uv_record(std::uint32_t ref) const noexcept {
  uv_pairs_t pairs;
  const std::uint32_t* word = uv_words_.data() + (ref - 1);
  const std::uint32_t header = *word++;
  pairs.count = header & uv_count_mask;
  for (std::uint32_t k = 0; k < pairs.count; ++k) pairs.corners[k] = *word++;
  for (std::uint32_t k = 0; k < pairs.count; ++k) {
    for (int c = 0; c < 2; ++c) {
      if (header & uv_float_flag) {
        pairs.uv[k][c] = std::bit_cast<float>(*word++);
      } else {
        std::uint64_t bits = word[0] | (static_cast<std::uint64_t>(word[1]) << 32);
        word += 2;
        pairs.uv[k][c] = std::bit_cast<double>(bits);
      }
    }
  }
  return pairs;
}

std::size_t face_block::add_face(std::span<const index_t> corners) {
  if (!can_add_face(corners.size())) throw std::length_error("geometry input is full");
  const std::size_t old_size = corners_.size();
  corners_.append(corners.data(), corners.size());
  try {
    face_ends_.push_back(static_cast<std::uint32_t>(corners_.size()));
  } catch (...) {
    corners_.resize(old_size);
    throw;
  }
  return face_ends_.size() - 1;
}

std::uint32_t face_block::add_uv_record(const uv_pairs_t& pairs) {
  bool as_float = true;
  for (std::uint32_t k = 0; k < pairs.count; ++k) as_float = as_float && survives_float(pairs.uv[k][0]) && survives_float(pairs.uv[k][1]);
  const std::size_t words = 1 + pairs.count + pairs.count * (as_float ? 2 : 4);
  if (uv_words_.size() + words >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("too many texture coordinates");
  }
  const std::size_t old_size = uv_words_.size();
  const std::uint32_t ref = static_cast<std::uint32_t>(old_size) + 1;
  std::uint32_t record[1 + 4 + 4 * 4];
  std::size_t used = 0;
  record[used++] = pairs.count | (as_float ? uv_float_flag : 0);
  for (std::uint32_t k = 0; k < pairs.count; ++k) record[used++] = pairs.corners[k];
  for (std::uint32_t k = 0; k < pairs.count; ++k) {
    for (int c = 0; c < 2; ++c) {
      if (as_float) {
        record[used++] = std::bit_cast<std::uint32_t>(static_cast<float>(pairs.uv[k][c]));
      } else {
        const auto bits = std::bit_cast<std::uint64_t>(pairs.uv[k][c]);
        record[used++] = static_cast<std::uint32_t>(bits);
        record[used++] = static_cast<std::uint32_t>(bits >> 32);
      }
    }
  }
  uv_words_.append(record, used);
  return ref;
}

void face_block::set_side(std::size_t f, side_t side, std::uint32_t material_ref, const uv_pairs_t& pairs) {
  // Faces past the end of sides_ have none; if growing throws half-way, the
  // new entries say just that.
  while (sides_.size() <= f) sides_.push_back(face_sides_t{});
  face_sides_t& record = sides_[f];
  std::uint32_t ref = 0;
  if (pairs.count != 0) {
    // Both sides are usually given the same input: they share one record.
    const std::uint32_t other = record.uv[side == front_side ? back_side : front_side];
    ref = other != 0 && uv_record(other) == pairs ? other : add_uv_record(pairs);
  }
  record.material[side] = material_ref;
  record.uv[side] = ref;
}

void geometry_input::unshare() { block = std::make_shared<face_block>(*block); }

void loop_input::spill(index_t corner) {
  if (size_ == inline_capacity) spill_.assign(inline_.begin(), inline_.end());
  spill_.push_back(corner);
  ++size_;
}

skipped_faces_t& skipped_faces_t::operator+=(const skipped_faces_t& other) noexcept {
  too_few_vertices += other.too_few_vertices;
  repeated_vertex += other.repeated_vertex;
  vertex_out_of_range += other.vertex_out_of_range;
  collinear += other.collinear;
  not_planar += other.not_planar;
  return *this;
}

std::size_t face_count(const entities& contents) noexcept {
  std::size_t count = 0;
  for (const fill_part& part : contents.parts) count += part.face_count;
  return count;
}

}  // namespace sumodel
