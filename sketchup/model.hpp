#pragma once
// The in-memory model behind the API: what the operations build and what the
// savers read. Nothing here knows about handles or result codes.
//
// Storage is laid out for models of tens of millions of faces: a geometry
// input keeps its points, corners and per-face data in flat arrays, and
// filling entities shares that block instead of copying it (a later change to
// the input copies the block first). A face therefore costs no allocation of
// its own.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/bulk_vector.hpp"
#include "sketchup/model_api.h"
#include "sketchup/model_stats.h"

namespace sketchup {

using support::bulk_vector;

// A vertex or corner number inside one geometry input.
using index_t = std::uint32_t;

// The marks of an edge, a bit each: soft (not drawn), smooth (shaded across).
using edge_marks_t = std::uint8_t;
inline constexpr edge_marks_t soft_mark = 1;
inline constexpr edge_marks_t smooth_mark = 2;
// Kept for a corner whose vertex index does not fit in index_t: it lies
// outside every vertex list, so filling counts the face as out of range.
inline constexpr index_t unrepresentable_index = UINT32_MAX;
// Vertex lists stay below unrepresentable_index.
inline constexpr std::size_t max_points = UINT32_MAX - 1;

struct material;

struct texture {
  void* handle = nullptr;
  bool from_file = false;
  std::string path;  // from_file: as given to SUTextureCreateFromFile
  std::uint32_t width = 0, height = 0;
  // For pixel data: 24 or 32 as given. For a file: 8 times the channels stored.
  std::uint32_t bits_per_pixel = 0;
  double s_scale = 1.0, t_scale = 1.0;  // inches per repeat across and down
  bool translucent = false;             // some pixel has alpha below 255
  // A PNG or JPEG file is kept as read, to be embedded unchanged; any other
  // image is kept decoded (rows from the top, `channels` bytes a pixel) and
  // encoded as PNG when saved. The textures of one file share these bytes.
  std::shared_ptr<const std::vector<unsigned char>> encoded;
  const char* mime_type = nullptr;  // "image/png" or "image/jpeg" with `encoded`
  std::shared_ptr<const std::vector<unsigned char>> pixels;
  int channels = 0;
  const material* owner = nullptr;  // the material it was given to
};

struct material {
  void* handle = nullptr;
  std::uint32_t id = 0;  // position in the session's creation order
  std::string name;
  su_color_t color{255, 255, 255, 255};
  double opacity = 1.0;
  bool use_opacity = false;
  texture* image = nullptr;
};

enum side_t : unsigned { front_side = 0, back_side = 1 };

// The texture coordinates one side of a face was given: pair k for corner
// corners[k] (0-based in the loop).
struct uv_pairs_t {
  std::uint32_t count = 0;
  std::array<index_t, 4> corners{};
  std::array<std::array<double, 2>, 4> uv{};
};

// The material and texture coordinates of both sides of one face.
struct face_sides_t {
  std::uint32_t material[2] = {0, 0};  // material id + 1; 0: none
  std::uint32_t uv[2] = {0, 0};        // uv record offset + 1; 0: no pairs
};

// The side of a face that a one-sided format shows: the front, or the back
// when only that has a material.
struct shown_side_t {
  std::uint32_t material_ref;  // material id + 1; 0: none
  std::uint32_t uv_ref;
};
inline side_t shown_side_of(const std::uint32_t (&material)[2]) noexcept {
  return material[front_side] == 0 && material[back_side] != 0 ? back_side : front_side;
}
inline shown_side_t shown_side(const face_sides_t& sides) noexcept {
  const side_t shown = shown_side_of(sides.material);
  return {sides.material[shown], sides.uv[shown]};
}

// The vertex list and faces of one geometry input.
//
// Materials are kept as runs of faces with the same pair (front, back):
// faces of one material come in long stretches, so a model of millions of
// faces usually holds a handful of runs instead of a record per face.
// Texture coordinates, different for every face that has them, are kept per
// face, and only once some face has them.
class face_block {
 public:
  bulk_vector<su_point3d_t> points;

  [[nodiscard]] std::size_t face_count() const noexcept { return face_ends_.size(); }
  // The corners of `count` faces from face `first` on.
  [[nodiscard]] std::size_t corner_count(std::size_t first, std::size_t count) const noexcept {
    if (count == 0) return 0;
    return face_ends_[first + count - 1] - (first == 0 ? 0 : face_ends_[first - 1]);
  }
  [[nodiscard]] std::span<const index_t> face(std::size_t f) const noexcept {
    const std::uint32_t begin = f == 0 ? 0 : face_ends_[f - 1];
    return {corners_.data() + begin, face_ends_[f] - begin};
  }
  [[nodiscard]] face_sides_t sides(std::size_t f) const noexcept {
    face_sides_t out;
    if (f < covered_) {
      const material_run& run = run_of(f);
      out.material[front_side] = run.material[front_side];
      out.material[back_side] = run.material[back_side];
    }
    out.uv[front_side] = uv_ref(f, front_side);
    out.uv[back_side] = uv_ref(f, back_side);
    return out;
  }
  // shown_side(sides(f)).material_ref, for faces asked for in increasing
  // order: `run` is the caller's place in the runs, 0 before the first call.
  // It steps through the runs instead of searching them for every face.
  [[nodiscard]] std::uint32_t shown_material_in_order(std::size_t f, std::size_t& run) const noexcept {
    if (f >= covered_) return 0;
    while (run + 1 < runs_.size() && runs_[run + 1].first_face <= f) ++run;
    const material_run& found = runs_[run];
    return found.material[shown_side_of(found.material)];
  }
  // Calls visit(first, last, material_ref) for stretches of faces
  // [first, last) that show one material, in order, together covering the
  // faces from `from` to before `to` (all of them unless given): one call
  // per run, not per face.
  template <class Visit>
  void for_each_shown_stretch(Visit&& visit, std::size_t from = 0, std::size_t to = SIZE_MAX) const {
    to = std::min(to, face_count());
    if (from >= to) return;
    for (std::size_t r = from < covered_ ? run_index(from) : runs_.size(); r < runs_.size(); ++r) {
      if (runs_[r].first_face >= to) break;
      const std::size_t first = std::max<std::size_t>(from, runs_[r].first_face);
      const std::size_t last = std::min(to, r + 1 < runs_.size() ? std::size_t{runs_[r + 1].first_face} : covered_);
      if (last > first) visit(first, last, runs_[r].material[shown_side_of(runs_[r].material)]);
    }
    if (covered_ < to) visit(std::max(covered_, from), to, std::uint32_t{0});
  }
  // The marks of face f's outer loop, one per edge (edge k runs from corner
  // k to k + 1); empty when no face of the block has any.
  [[nodiscard]] std::span<const edge_marks_t> face_marks(std::size_t f) const noexcept {
    if (corner_marks_.empty()) return {};
    const std::uint32_t begin = f == 0 ? 0 : face_ends_[f - 1];
    return {corner_marks_.data() + begin, face_ends_[f] - begin};
  }
  // Holes: face f's are holes [first, last) of holes_of(f), in the order
  // added. Faces without holes cost nothing here.
  struct hole_range {
    std::size_t first = 0, last = 0;
    [[nodiscard]] bool empty() const noexcept { return first == last; }
    [[nodiscard]] std::size_t size() const noexcept { return last - first; }
  };
  [[nodiscard]] hole_range holes_of(std::size_t f) const noexcept {
    if (holes_.empty() || holes_.back().face < f) return {};
    return holes_of_in_general(f);
  }
  [[nodiscard]] bool has_holes() const noexcept { return !holes_.empty(); }
  // Where face f's corners start in the block's list of outer corners.
  [[nodiscard]] std::size_t corner_offset(std::size_t f) const noexcept { return f == 0 ? 0 : face_ends_[f - 1]; }
  // The first hole of face f or of a later face (hole_total() if none).
  [[nodiscard]] std::size_t first_hole_from(std::size_t f) const noexcept {
    if (holes_.empty() || holes_.back().face < f) return holes_.size();
    return holes_of_in_general(f).first;
  }
  // Where hole h's corners start in the block's list of hole corners.
  [[nodiscard]] std::size_t hole_corner_offset(std::size_t h) const noexcept { return h == 0 ? 0 : holes_[h - 1].end; }
  [[nodiscard]] std::size_t hole_total() const noexcept { return holes_.size(); }
  // Hole h (a number from holes_of), its corners and its marks (empty when
  // no hole of the block has any).
  [[nodiscard]] std::span<const index_t> hole(std::size_t h) const noexcept {
    const std::uint32_t begin = h == 0 ? 0 : holes_[h - 1].end;
    return {hole_corners_.data() + begin, holes_[h].end - begin};
  }
  [[nodiscard]] std::span<const edge_marks_t> hole_marks(std::size_t h) const noexcept {
    if (hole_marks_.empty()) return {};
    const std::uint32_t begin = h == 0 ? 0 : holes_[h - 1].end;
    return {hole_marks_.data() + begin, holes_[h].end - begin};
  }
  // The face that hole h belongs to.
  [[nodiscard]] std::size_t face_of_hole(std::size_t h) const noexcept { return holes_[h].face; }

  // Loose edges, in the order added.
  struct loose_edge {
    index_t ends[2];
    edge_marks_t marks;
  };
  [[nodiscard]] std::size_t edge_count() const noexcept { return edges_.size(); }
  [[nodiscard]] const loose_edge& edge(std::size_t e) const noexcept { return edges_[e]; }
  [[nodiscard]] bool can_add_edge() const noexcept { return edges_.size() < UINT32_MAX - 1; }
  // Appends a loose edge; the strong guarantee holds.
  std::size_t add_edge(index_t from, index_t to);
  // Sets or clears marks of loose edge e (below edge_count()).
  void mark_edge(std::size_t e, edge_marks_t marks, bool on) noexcept {
    edges_[e].marks = static_cast<edge_marks_t>(on ? edges_[e].marks | marks : edges_[e].marks & ~marks);
  }

  // The pairs of a record named in face_sides_t::uv (not 0).
  [[nodiscard]] uv_pairs_t uv_record(std::uint32_t ref) const noexcept;
  // How many runs of equal materials the faces make.
  [[nodiscard]] std::size_t material_runs() const noexcept { return runs_.size(); }

  // Whether `other` fits after what this block holds, within its limits.
  [[nodiscard]] bool can_append(const face_block& other) const noexcept;
  // Appends other's points and faces, and both sides of every face as other
  // has them. The faces' corners stay as they were, counting from other's
  // first point, which is now points[points.size() before the call]: a
  // block that holds several parts this way is read a part at a time (see
  // fill_part). The strong guarantee holds.
  void append(const face_block& other);
  // Empties the block, keeping its capacity.
  void clear() noexcept;

  // Whether a face of `corner_count` corners can still be added.
  [[nodiscard]] bool can_add_face(std::size_t corner_count) const noexcept {
    return face_ends_.size() < UINT32_MAX && corner_count <= UINT32_MAX - corners_.size();
  }
  // Appends a face, with its loop's edge marks (one per corner, or none);
  // the strong guarantee holds.
  std::size_t add_face(std::span<const index_t> corners, std::span<const edge_marks_t> marks = {});
  // Whether face f can take a hole of `corner_count` corners.
  [[nodiscard]] bool can_add_hole(std::size_t corner_count) const noexcept {
    return holes_.size() < UINT32_MAX - 1 && corner_count <= UINT32_MAX - 1 - hole_corners_.size();
  }
  // Adds a hole to face f (below face_count()), after the face's other
  // holes, with its edge marks (one per corner, or none); the strong
  // guarantee holds.
  void add_hole(std::size_t f, std::span<const index_t> corners, std::span<const edge_marks_t> marks = {});
  // Gives side `side` of face f the texture pairs that the other side has,
  // and the material; for the other side's pairs given again.
  void set_side_as_other(std::size_t f, side_t side, std::uint32_t material_ref);
  // Sets one side of face f (below face_count()); the strong guarantee holds.
  void set_side(std::size_t f, side_t side, std::uint32_t material_ref, const uv_pairs_t& pairs) {
    if (pairs.count == 0 && f >= uv_refs_[side].size() && set_material_of_last_face(f, side, material_ref)) return;
    set_side_in_general(f, side, material_ref, pairs);
  }

 private:
  // The calls an importer makes, face after face, both sides alike: done
  // here, inline, without allocating. False for anything else.
  bool set_material_of_last_face(std::size_t f, side_t side, std::uint32_t material_ref) noexcept {
    if (f == covered_) {
      std::uint32_t value[2] = {0, 0};
      value[side] = material_ref;
      if (!runs_.empty() && runs_.back().material[0] == value[0] && runs_.back().material[1] == value[1]) {
        ++covered_;
        return true;
      }
      if (runs_.size() == runs_.capacity()) return false;
      runs_.push_back({static_cast<std::uint32_t>(f), {value[0], value[1]}});
      ++covered_;
      return true;
    }
    if (f + 1 != covered_) return false;
    material_run& last = runs_.back();
    if (last.material[side] == material_ref) return true;
    if (last.first_face != f) return false;
    last.material[side] = material_ref;
    if (runs_.size() >= 2) {
      const material_run& before = runs_[runs_.size() - 2];
      if (before.material[0] == last.material[0] && before.material[1] == last.material[1]) runs_.erase(runs_.size() - 1);
    }
    return true;
  }
  void set_side_in_general(std::size_t f, side_t side, std::uint32_t material_ref, const uv_pairs_t& pairs);
  // Setting a side in two steps: the room it needs, which may throw, then
  // the change, which cannot. `with_ref`: the side gets a uv record.
  void make_room_for_side(std::size_t f, side_t side, bool with_ref);
  void commit_side(std::size_t f, side_t side, std::uint32_t material_ref, std::uint32_t ref) noexcept;
  // The uv record reference of one side of face f; 0: no pairs.
  [[nodiscard]] std::uint32_t uv_ref(std::size_t f, side_t side) const noexcept {
    return f < uv_refs_[side].size() ? uv_refs_[side][f] : 0;
  }

  struct material_run {
    std::uint32_t first_face;   // the run lasts until the next run's first face
    std::uint32_t material[2];  // material id + 1 per side; 0: none
  };
  [[nodiscard]] const material_run& run_of(std::size_t f) const noexcept;
  [[nodiscard]] std::size_t run_index(std::size_t f) const noexcept;
  void set_material(std::size_t f, side_t side, std::uint32_t material_ref) noexcept;
  void merge_runs_around(std::size_t index) noexcept;

  [[nodiscard]] hole_range holes_of_in_general(std::size_t f) const noexcept;

  bulk_vector<index_t> corners_;          // every face's loop, one after another
  bulk_vector<std::uint32_t> face_ends_;  // where each face's corners end
  // Per corner of corners_, the marks of the edge from it: empty until a
  // face with marks is added.
  bulk_vector<edge_marks_t> corner_marks_;
  // Holes, by face and for one face in the order added: their corners one
  // after another, and per hole its face and where its corners end.
  struct hole_record {
    std::uint32_t face;
    std::uint32_t end;
  };
  bulk_vector<index_t> hole_corners_;
  bulk_vector<edge_marks_t> hole_marks_;  // as corner_marks_, for hole_corners_
  bulk_vector<hole_record> holes_;
  bulk_vector<loose_edge> edges_;
  bulk_vector<material_run> runs_;        // by first face
  std::size_t covered_ = 0;               // faces from here on have no material
  bulk_vector<std::uint32_t> uv_refs_[2];  // per side, for the first size() faces
  // uv records: a header word (pair count; bit 3 when the values are stored
  // as floats; bit 4 when pair k is for corner k), the corners unless bit 4
  // says them, then the values. Values that survive a round trip through
  // float, as texture coordinates from files do, take half the space.
  bulk_vector<std::uint32_t> uv_words_;
};

struct geometry_input {
  void* handle = nullptr;
  void* retired_handle = nullptr;  // while released: the last handle, for its slot
  std::shared_ptr<face_block> block = std::make_shared<face_block>();
  // The block, made private to this input first when entities share it.
  face_block& writable() {
    if (block.use_count() > 1) unshare();
    return *block;
  }
  void unshare();
};

// The corners of a loop being built. Loops up to inline_capacity corners keep
// them inline; loop objects are reused, so the common face allocates nothing.
class loop_input {
 public:
  static constexpr std::size_t inline_capacity = 8;
  void* handle = nullptr;
  void* retired_handle = nullptr;  // while spare: the last handle, for its slot

  void push_back(index_t corner) {
    if (size_ < inline_capacity) {
      inline_[size_] = corner;
      inline_marks_[size_++] = 0;
    } else {
      spill(corner);
    }
  }
  void clear() noexcept {
    size_ = 0;
    marked_ = false;
    spill_.clear();
    spill_marks_.clear();
  }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] std::span<const index_t> corners() const noexcept {
    return size_ <= inline_capacity ? std::span<const index_t>(inline_.data(), size_)
                                    : std::span<const index_t>(spill_.data(), spill_.size());
  }
  // The edges' marks, one per corner; empty while no edge has any.
  [[nodiscard]] std::span<const edge_marks_t> marks() const noexcept {
    if (!marked_) return {};
    return size_ <= inline_capacity ? std::span<const edge_marks_t>(inline_marks_.data(), size_)
                                    : std::span<const edge_marks_t>(spill_marks_.data(), spill_marks_.size());
  }
  // Sets or clears marks of edge k (below size()).
  void mark(std::size_t k, edge_marks_t marks, bool on) noexcept {
    edge_marks_t& at = size_ <= inline_capacity ? inline_marks_[k] : spill_marks_[k];
    at = static_cast<edge_marks_t>(on ? at | marks : at & ~marks);
    marked_ = marked_ || on;
  }

 private:
  void spill(index_t corner);

  std::array<index_t, inline_capacity> inline_{};
  std::array<edge_marks_t, inline_capacity> inline_marks_{};
  std::size_t size_ = 0;
  bool marked_ = false;  // some edge was marked
  std::vector<index_t> spill_;  // all corners, once there are more than inline_capacity
  std::vector<edge_marks_t> spill_marks_;
};

// Faces left out, by reason (model_stats.h lists them).
using skipped_faces_t = su_skipped_faces_t;
skipped_faces_t& operator+=(skipped_faces_t& total, const skipped_faces_t& other) noexcept;

// The faces that one SUEntitiesFill made: those of a geometry input that
// passed. A big input's block is shared with the input; a small one's is
// copied into a block that many parts share (session::small_parts), so that
// a model of many small groups keeps a few large arrays instead of a set of
// small ones per group. Either way the part is a range of its block: faces
// from first_face, whose corners index points(), the points from
// first_point.
struct fill_part {
  // The faces made when some were left out.
  struct kept_faces {
    bulk_vector<std::uint32_t> faces;  // counted from first_face
    std::size_t triangles = 0;
  };

  std::shared_ptr<const face_block> block;
  std::uint32_t first_face = 0;
  std::uint32_t faces_given = 0;  // the input's faces, made or not: the range's length
  // The input's loose edges, from first_edge of the block: those that the
  // fill made (see edge_made), in the order added.
  std::uint32_t first_edge = 0;
  std::uint32_t edges_given = 0;
  // Triangles that the holes of the faces made add: a face of n corners
  // with holes of m1, m2, ... corners splits into n - 2 + sum(m + 2).
  std::uint64_t hole_triangles = 0;
  std::uint32_t first_point = 0;
  std::uint32_t point_count = 0;
  // The material ref that every face made shows (see shown_side), unless
  // they show several.
  std::uint32_t shown_material = 0;
  bool mixed_materials = false;
  // Null when all faces were made: the common case costs one word.
  std::unique_ptr<const kept_faces> kept;

  [[nodiscard]] bool all_kept() const noexcept { return kept == nullptr; }
  // Faces made.
  [[nodiscard]] std::size_t face_count() const noexcept { return kept == nullptr ? faces_given : kept->faces.size(); }
  // Triangles over the faces made: corners - 2 each, and what holes add.
  [[nodiscard]] std::size_t triangle_count() const noexcept {
    return static_cast<std::size_t>(hole_triangles) +
           (kept == nullptr ? block->corner_count(first_face, faces_given) - 2 * std::size_t{faces_given}
                            : kept->triangles);
  }
  // The block's index of the i-th face made.
  [[nodiscard]] std::size_t face_at(std::size_t i) const noexcept {
    return std::size_t{first_face} + (kept == nullptr ? i : kept->faces[i]);
  }
  [[nodiscard]] std::span<const su_point3d_t> points() const noexcept {
    return {block->points.data() + first_point, point_count};
  }
  // Whether the fill made loose edge e of the block (one of the part's):
  // it names two points of the part at different places.
  [[nodiscard]] bool edge_made(std::size_t e) const noexcept {
    const face_block::loose_edge& edge = block->edge(e);
    if (edge.ends[0] >= point_count || edge.ends[1] >= point_count) return false;
    const su_point3d_t& a = block->points[first_point + edge.ends[0]];
    const su_point3d_t& b = block->points[first_point + edge.ends[1]];
    return !(a.x == b.x && a.y == b.y && a.z == b.z);
  }
};

// The parts of one entities. Most entities of a model of many groups have
// one, which is kept inline; from the second on, all are in a list of their
// own. Read like a vector.
class part_list {
 public:
  [[nodiscard]] std::size_t size() const noexcept {
    return more_ != nullptr && !more_->empty() ? more_->size() : (first_.block != nullptr ? 1 : 0);
  }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] const fill_part* begin() const noexcept {
    return more_ != nullptr && !more_->empty() ? more_->data() : &first_;
  }
  [[nodiscard]] const fill_part* end() const noexcept { return begin() + size(); }
  const fill_part& operator[](std::size_t i) const noexcept { return begin()[i]; }

  // Makes room for one more part: push_back after it cannot throw.
  void make_room_for_one() {
    const std::size_t count = size();
    if (count == 0) return;
    if (more_ == nullptr) more_ = std::make_unique<std::vector<fill_part>>();
    if (more_->capacity() < count + 1) more_->reserve(std::max<std::size_t>(2, 2 * count));
  }
  // A part with a block, after make_room_for_one.
  void push_back(fill_part&& part) noexcept {
    const std::size_t count = size();
    if (count == 0) {
      first_ = std::move(part);
      return;
    }
    if (count == 1) {
      more_->push_back(std::move(first_));
      first_ = fill_part{};
    }
    more_->push_back(std::move(part));
  }

 private:
  fill_part first_;  // the only part; empty (no block) once there are more
  std::unique_ptr<std::vector<fill_part>> more_;  // all parts, once there are two or more
};

struct group;

// What the edges of one entities come to (see edges.hpp).
struct edge_totals {
  std::size_t edges = 0;   // pairs of points joined by a loop or a loose edge
  std::size_t soft = 0;    // of those, the soft ones
  std::size_t smooth = 0;  // and the smooth ones
  std::size_t loose = 0;   // edges that no face has
};

// The groups of one entities, in the order added: each group links to the
// next, so a group costs no entry in a list of its parent's. Read like a
// vector of pointers, front to back.
class group_list {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = group*;
    using difference_type = std::ptrdiff_t;
    using pointer = group* const*;
    using reference = group*;
    iterator() = default;
    explicit iterator(group* at) : at_(at) {}
    group* operator*() const noexcept { return at_; }
    iterator& operator++() noexcept;
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator&, const iterator&) = default;

   private:
    group* at_ = nullptr;
  };

  [[nodiscard]] bool empty() const noexcept { return first_ == nullptr; }
  [[nodiscard]] iterator begin() const noexcept { return iterator(first_); }
  [[nodiscard]] iterator end() const noexcept { return iterator(); }
  // Adds a group that is in no list; never throws.
  void push_back(group* added) noexcept;

 private:
  group* first_ = nullptr;
  group* last_ = nullptr;
};

struct entities {
  void* handle = nullptr;
  group* owner_group = nullptr;  // null for a model's top level
  group_list groups;
  part_list parts;
  // Faces left out by its fills; kept apart, since most entities have none.
  std::unique_ptr<skipped_faces_t> skipped;
  std::size_t skipped_edges = 0;  // loose edges left out by its fills
  // Computed on demand; cleared by a fill.
  mutable std::unique_ptr<const edge_totals> edges_counted;
};

// Groups are made by a session's group_pool and live until their model is
// released, or the session ends.
struct group {
  void* handle = nullptr;
  std::string name;
  entities contents;
  entities* parent = nullptr;    // the entities it was added to
  group* next_sibling = nullptr;  // the next group of parent->groups
  std::size_t loose_index = 0;  // while in no entities: its place in session::loose_groups
  group() noexcept { contents.owner_group = this; }
  group(const group&) = delete;
  group& operator=(const group&) = delete;
};

inline group_list::iterator& group_list::iterator::operator++() noexcept {
  at_ = at_->next_sibling;
  return *this;
}

inline void group_list::push_back(group* added) noexcept {
  added->next_sibling = nullptr;
  if (last_ == nullptr) {
    first_ = added;
  } else {
    last_->next_sibling = added;
  }
  last_ = added;
}

struct model {
  void* handle = nullptr;
  entities contents;
};

// Faces in the entities alone, not in its groups.
[[nodiscard]] std::size_t face_count(const entities& contents) noexcept;

// Edges of the entities' own faces and loose edges: one for each pair of
// points that some loop or loose edge joins, points being equal when their
// coordinates are (see edges.hpp). Cached in contents.edge_count.
const edge_totals& count_edges(const entities& contents);

// What a saver reads: the model and the session's materials, in creation
// order (material id order).
struct save_input {
  const model& root;
  std::span<const std::unique_ptr<material>> materials;
};

}  // namespace sketchup
