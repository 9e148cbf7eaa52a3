/*
 * Stores geometry in flat arrays that refer to one another by position: faces and holes as ends
 * into corner arrays, materials as runs of faces that share the same pair, and texture coordinates
 * as packed records of 32-bit words. A face is added first, and its holes and sides are then set
 * by its number. Additions check limits and reserve room before they change anything, so that the
 * steps after that need not allocate. Optional data such as marks and uv refs stays empty or short
 * until it is needed, and what lies past its end counts as none. Whole blocks can be joined, which
 * shifts every stored position by what was there before.
 */
#include "sketchup/model.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace sketchup {

namespace {

// A header keeps the count in its low three bits, so a record holds at most 7 pairs, and the flags
// in the two bits above. Three pairs in corner order that survive as floats give 3 + 8 + 16 = 27.
constexpr std::uint32_t uv_count_mask = 7;
constexpr std::uint32_t uv_float_flag = 8;
constexpr std::uint32_t uv_in_order_flag = 16;

// True for 0.5 but not for 0.1, whose nearest float widens to a different double. NaN equals
// nothing, itself included, so it is kept as a double.
bool survives_float(double value) noexcept {
  const float narrowed = static_cast<float>(value);
  return static_cast<double>(narrowed) == value;
}

// The header of the record for `pairs`: the count; whether every value
// survives as a float, which then stores them at half the size; and whether
// pair k is for corner k, as importers give them, which then leaves the
// corners out.
std::uint32_t record_header(const uv_pairs_t& pairs) noexcept {
  bool as_float = true;
  bool in_order = true;
  for (std::uint32_t k = 0; k < pairs.count; ++k) {
    as_float = as_float && survives_float(pairs.uv[k][0]) && survives_float(pairs.uv[k][1]);
    in_order = in_order && pairs.corners[k] == k;
  }
  return pairs.count | (as_float ? uv_float_flag : 0) | (in_order ? uv_in_order_flag : 0);
}

// The words of the record with that header.
std::size_t record_length(std::uint32_t header) noexcept {
  const std::uint32_t count = header & uv_count_mask;
  // With header 27 this is 1 + 0 + 3 * 2 = 7 words. Three pairs out of order and in doubles have
  // header 3 and take 1 + 3 + 3 * 4 = 16.
  return 1 + ((header & uv_in_order_flag) ? 0 : count) + count * ((header & uv_float_flag) ? 2 : 4);
}

// Writes the record for `pairs` with that header to `words`, record_length
// of them.
void encode(const uv_pairs_t& pairs, std::uint32_t header, std::uint32_t* words) noexcept {
  const bool as_float = (header & uv_float_flag) != 0;
  std::size_t used = 0;
  words[used++] = header;
  // The order is header, corners if kept, then values. uv_record walks the words in the same
  // order, so the two must change together.
  if ((header & uv_in_order_flag) == 0) {
    for (std::uint32_t k = 0; k < pairs.count; ++k) words[used++] = pairs.corners[k];
  }
  for (std::uint32_t k = 0; k < pairs.count; ++k) {
    for (int c = 0; c < 2; ++c) {
      if (as_float) {
        words[used++] = std::bit_cast<std::uint32_t>(static_cast<float>(pairs.uv[k][c]));
      } else {
        const auto bits = std::bit_cast<std::uint64_t>(pairs.uv[k][c]);
        // The low half goes first, whatever the machine's byte order, and uv_record joins the
        // halves the same way.
        words[used++] = static_cast<std::uint32_t>(bits);
        words[used++] = static_cast<std::uint32_t>(bits >> 32);
      }
    }
  }
}

}  // namespace

// A ref is the position of the record's header plus one, which leaves 0 free to mean no record.
// Callers must rule out 0 first, as it would point before the array.
uv_pairs_t face_block::uv_record(std::uint32_t ref) const noexcept {
  uv_pairs_t pairs;
  const std::uint32_t* word = uv_words_.data() + (ref - 1);
  const std::uint32_t header = *word++;
  pairs.count = header & uv_count_mask;
  const bool in_order = (header & uv_in_order_flag) != 0;
  // Corners left out of the record are put back as 0, 1, 2 and so on. Otherwise reading them also
  // moves word on to the first value.
  for (std::uint32_t k = 0; k < pairs.count; ++k) pairs.corners[k] = in_order ? k : *word++;
  if (header & uv_float_flag) {
    for (std::uint32_t k = 0; k < pairs.count; ++k, word += 2) {
      pairs.uv[k] = {std::bit_cast<float>(word[0]), std::bit_cast<float>(word[1])};
    }
  } else {
    for (std::uint32_t k = 0; k < pairs.count; ++k, word += 4) {
      pairs.uv[k] = {std::bit_cast<double>(word[0] | (std::uint64_t{word[1]} << 32)),
                     std::bit_cast<double>(word[2] | (std::uint64_t{word[3]} << 32))};
    }
  }
  return pairs;
}

// Returns the new face's number. Marks are either empty or hold at least one for each corner,
// since as many as there are corners get copied. corner_marks_ stays empty until some face brings
// marks, and from then on it is as long as corners_.
std::size_t face_block::add_face(std::span<const index_t> corners, std::span<const edge_marks_t> marks) {
  if (!can_add_face(corners.size())) throw std::length_error("geometry input is full");
  const bool with_marks = !marks.empty() || !corner_marks_.empty();
  // Room for everything first; what follows cannot throw.
  corners_.make_room(corners.size());
  face_ends_.make_room(1);
  // Counts the padding too: with 7 corners stored without marks and 3 new ones, this asks for 7 +
  // 3 - 0 = 10.
  if (with_marks) corner_marks_.make_room(corners_.size() + corners.size() - corner_marks_.size());
  if (with_marks) {
    // The faces before the first with marks had none.
    while (corner_marks_.size() < corners_.size()) corner_marks_.push_back(0);
    if (marks.empty()) {
      for (std::size_t k = 0; k < corners.size(); ++k) corner_marks_.push_back(0);
    } else {
      corner_marks_.append(marks.data(), corners.size());
    }
  }
  corners_.append(corners.data(), corners.size());
  // Pushed after the corners, so it is the end of this face and the start of the next: a triangle
  // and then a quad leave the ends 3 and 7.
  face_ends_.push_back(static_cast<std::uint32_t>(corners_.size()));
  return face_ends_.size() - 1;
}

// A face number out of range raises the same length_error as a full block. Holes stay sorted by
// face, which holes_of_in_general needs for its search, and a further hole of the same face goes
// after the ones it has.
void face_block::add_hole(std::size_t f, std::span<const index_t> corners, std::span<const edge_marks_t> marks) {
  if (f >= face_count() || !can_add_hole(corners.size())) throw std::length_error("geometry input is full");
  const bool with_marks = !marks.empty() || !hole_marks_.empty();
  hole_corners_.make_room(corners.size());
  holes_.make_room(1);
  if (with_marks) hole_marks_.make_room(hole_corners_.size() + corners.size() - hole_marks_.size());
  // Holes are kept by face: one for a face before the last with holes goes
  // in its place (importers add a face's holes right after the face).
  std::size_t at = holes_.size();
  while (at > 0 && holes_[at - 1].face > f) --at;
  // A hole record keeps only its end, so a hole begins where the one before it ends, and the first
  // at 0.
  const std::uint32_t begin = at == 0 ? 0 : holes_[at - 1].end;
  const auto count = static_cast<std::uint32_t>(corners.size());
  if (with_marks) {
    while (hole_marks_.size() < hole_corners_.size()) hole_marks_.push_back(0);
  }
  // The usual case: nothing follows the new hole, so its corners and its record go at the end and
  // no stored end changes.
  if (at == holes_.size()) {
    hole_corners_.append(corners.data(), corners.size());
    if (with_marks) {
      if (marks.empty()) {
        for (std::size_t k = 0; k < corners.size(); ++k) hole_marks_.push_back(0);
      } else {
        hole_marks_.append(marks.data(), corners.size());
      }
    }
    holes_.push_back({static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(hole_corners_.size())});
    return;
  }
  // Rare: shift what follows.
  const std::size_t moved = hole_corners_.size() - begin;
  // Say face 0 has a hole ending at 4 and face 2 one ending at 8, and face 1 gets a hole of 3
  // corners. Then at is 1, begin is 4 and moved is 4: corners 4 to 7 move to 7 to 10, the new ones
  // fill 4 to 6, the end 8 becomes 11, and the new record ends at 7.
  hole_corners_.resize(hole_corners_.size() + count);
  std::memmove(hole_corners_.data() + begin + count, hole_corners_.data() + begin, moved * sizeof(index_t));
  std::memcpy(hole_corners_.data() + begin, corners.data(), count * sizeof(index_t));
  if (with_marks) {
    hole_marks_.resize(hole_marks_.size() + count);
    // The marks were padded to the corners above, so the same positions apply. The count is passed
    // as bytes, which relies on a mark being one byte wide.
    std::memmove(hole_marks_.data() + begin + count, hole_marks_.data() + begin, moved);
    for (std::uint32_t k = 0; k < count; ++k) hole_marks_[begin + k] = marks.empty() ? 0 : marks[k];
  }
  // The ends from at onwards are raised before the insertion, so that the new record's own end is
  // not raised with them.
  for (std::size_t h = at; h < holes_.size(); ++h) holes_[h].end += count;
  holes_.insert(at, {static_cast<std::uint32_t>(f), begin + count});
}

// A face without holes gives first equal to last, which is an empty range.
face_block::hole_range face_block::holes_of_in_general(std::size_t f) const noexcept {
  const auto by_face = [](const hole_record& hole, std::size_t face) { return hole.face < face; };
  const auto first = std::lower_bound(holes_.begin(), holes_.end(), f, by_face);
  auto last = first;
  while (last != holes_.end() && last->face == f) ++last;
  return {static_cast<std::size_t>(first - holes_.begin()), static_cast<std::size_t>(last - holes_.begin())};
}

std::size_t face_block::add_edge(index_t from, index_t to) {
  if (!can_add_edge()) throw std::length_error("geometry input is full");
  edges_.push_back({{from, to}, 0});
  return edges_.size() - 1;
}

// Needs at least one run, and the first must start at or before f. A face past covered_ would be
// given the last run, so set_material tests covered_ before it asks.
std::size_t face_block::run_index(std::size_t f) const noexcept {
  // Faces are mostly asked for in order, and the last run is the usual answer.
  if (runs_.back().first_face <= f) return runs_.size() - 1;
  // Finds the first run that starts after f and steps back one. With runs starting at 0, 5 and 9,
  // face 6 finds the run at 9 and answers index 1.
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), f,
                                      [](std::size_t face, const material_run& run) { return face < run.first_face; });
  return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

// The reference points into runs_, so it must not be kept across a change to the runs.
const face_block::material_run& face_block::run_of(std::size_t f) const noexcept { return runs_[run_index(f)]; }

// Restores the rule that neighbouring runs differ in at least one side's material. Of two equal
// neighbours the later is erased, and the earlier then reaches over its faces.
void face_block::merge_runs_around(std::size_t index) noexcept {
  const auto same = [&](std::size_t a, std::size_t b) {
    return runs_[a].material[0] == runs_[b].material[0] && runs_[a].material[1] == runs_[b].material[1];
  };
  // A change touches at most the runs index - 1 to index + 2.
  std::size_t last = std::min(index + 2, runs_.size() - 1);
  // Goes from the back, so that an erasure does not move the pairs still to be compared. For index
  // 3 with enough runs, i goes from 5 down to 2.
  for (std::size_t i = last; i > 0 && i + 1 >= index; --i) {
    if (i < runs_.size() && same(i - 1, i)) runs_.erase(i);
  }
}

// Needs room for two more runs (see set_side).
void face_block::set_material(std::size_t f, side_t side, std::uint32_t material_ref) noexcept {
  // Runs describe the faces below covered_ without gaps, starting at face 0. A face at or past
  // covered_ extends them, and one below it splits a run.
  const auto face = static_cast<std::uint32_t>(f);
  if (f >= covered_) {
    // With covered_ at 3 and f at 5, a run without materials starts at 3 and the new one at 5.
    // These are the two runs that room is needed for.
    if (f > covered_) {
      // The faces in between have none.
      runs_.push_back({static_cast<std::uint32_t>(covered_), {0, 0}});
      merge_runs_around(runs_.size() - 1);
    }
    material_run run{face, {0, 0}};
    run.material[side] = material_ref;
    runs_.push_back(run);
    merge_runs_around(runs_.size() - 1);
    covered_ = f + 1;
    return;
  }
  // Split the run holding f into: before f, f alone, after f.
  const std::size_t index = run_index(f);
  // A copy, because the insertions below shift or overwrite the run it came from.
  const material_run original = runs_[index];
  if (original.material[side] == material_ref) return;
  // A run has no end of its own: it stops where the next one starts, or at covered_ if it is the
  // last.
  const std::size_t end = index + 1 < runs_.size() ? runs_[index + 1].first_face : covered_;
  material_run changed = original;
  changed.material[side] = material_ref;
  changed.first_face = face;
  std::size_t at = index;
  // Setting face 4 within a run over faces 0 to 9 leaves runs starting at 0, 4 and 5. If f is the
  // first face of its run there is no part before it, and the run is changed in place.
  if (original.first_face == face) {
    runs_[index] = changed;
  } else {
    runs_.insert(++at, changed);
  }
  // Only if faces of the old run remain after f do they get a run of their own, with the old
  // materials.
  if (f + 1 < end) {
    material_run rest = original;
    rest.first_face = face + 1;
    runs_.insert(at + 1, rest);
  }
  merge_runs_around(at);
}

inline void face_block::make_room_for_side(std::size_t f, side_t side, bool with_ref) {
  runs_.make_room(2);
  bulk_vector<std::uint32_t>& refs = uv_refs_[side];
  // The refs may end well before f, and the gap needs room too: with 2 refs and f at 5, this asks
  // for 4 more.
  if (with_ref && refs.size() <= f) refs.make_room(f + 1 - refs.size());
}

inline void face_block::commit_side(std::size_t f, side_t side, std::uint32_t material_ref, std::uint32_t ref) noexcept {
  bulk_vector<std::uint32_t>& refs = uv_refs_[side];
  // Without a record the refs are not lengthened, since a face past their end has none anyway.
  // Within them, 0 is written to clear an earlier ref. The words of a replaced record stay in
  // uv_words_, where the other side may still refer to them.
  if (ref != 0 || f < refs.size()) {
    while (refs.size() <= f) refs.push_back(0);
    refs[f] = ref;
  }
  // make_room_for_side made room for two runs, so the quick path cannot
  // refuse for want of it; it handles the last face, as importers set it.
  if (!set_material_of_last_face(f, side, material_ref)) set_material(f, side, material_ref);
}

void face_block::set_side_in_general(std::size_t f, side_t side, std::uint32_t material_ref, const uv_pairs_t& pairs) {
  // Everything that can throw happens first; then the changes, which cannot.
  make_room_for_side(f, side, pairs.count != 0);
  std::uint32_t ref = 0;
  if (pairs.count != 0) {
    const std::uint32_t header = record_header(pairs);
    const std::size_t length = record_length(header);
    // Keeps the position plus one within 32 bits, so that every record can have a ref.
    if (uv_words_.size() + length >= std::numeric_limits<std::uint32_t>::max()) {
      throw std::length_error("too many texture coordinates");
    }
    uv_words_.make_room(length);
    // Written in place, and counted only if it is a record of its own:
    // both sides are usually given the same input and then share one.
    std::uint32_t* record = uv_words_.spare();
    encode(pairs, header, record);
    const std::uint32_t other = uv_ref(f, side == front_side ? back_side : front_side);
    // The equal length keeps the comparison inside the other record. It does not prove equal
    // headers: two pairs in doubles and four in floats, both in corner order, take 9 words each,
    // but their first words differ.
    if (other != 0 && record_length(uv_words_[other - 1]) == length &&
        std::memcmp(&uv_words_[other - 1], record, length * sizeof record[0]) == 0) {
      // The words just written are not committed, so the next record is written over them.
      ref = other;
    } else {
      // Taken before the commit, while the size is still the position where this record starts.
      ref = static_cast<std::uint32_t>(uv_words_.size()) + 1;
      uv_words_.commit(length);
    }
  }
  commit_side(f, side, material_ref, ref);
}

// Shares the other side's record without encoding or comparing, so the other side has to be set
// first. If it has no coordinates, this side gets none either.
void face_block::set_side_as_other(std::size_t f, side_t side, std::uint32_t material_ref) {
  const std::uint32_t ref = uv_ref(f, side == front_side ? back_side : front_side);
  make_room_for_side(f, side, ref != 0);
  commit_side(f, side, material_ref, ref);
}

bool face_block::can_append(const face_block& other) const noexcept {
  // Every count stays below 2^32 - 1, as a block's own additions do.
  constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max() - 1;
  return points.size() + other.points.size() <= max_points && corners_.size() + other.corners_.size() <= limit &&
         face_count() + other.face_count() <= limit && uv_words_.size() + other.uv_words_.size() <= limit &&
         hole_corners_.size() + other.hole_corners_.size() <= limit && holes_.size() + other.holes_.size() <= limit &&
         edges_.size() + other.edges_.size() <= limit;
}

// The counts held before anything is added are the offsets for what comes from the other block:
// face numbers, corner ends and uv refs are shifted by them.
void face_block::append(const face_block& other) {
  if (!can_append(other)) throw std::length_error("geometry block is full");
  const std::size_t base_face = face_count();
  const auto base_corner = static_cast<std::uint32_t>(corners_.size());
  const auto base_uv = static_cast<std::uint32_t>(uv_words_.size());
  // Room for everything first; what follows cannot throw.
  points.make_room(other.points.size());
  corners_.make_room(other.corners_.size());
  face_ends_.make_room(other.face_ends_.size());
  // One more than the other block has, for the run without materials that may have to fill the gap
  // up to the first new face.
  runs_.make_room(other.runs_.size() + 1);
  uv_words_.make_room(other.uv_words_.size());
  for (int side = 0; side < 2; ++side) {
    if (!other.uv_refs_[side].empty()) uv_refs_[side].make_room(base_face - uv_refs_[side].size() + other.uv_refs_[side].size());
  }
  const bool corner_marks = !corner_marks_.empty() || !other.corner_marks_.empty();
  if (corner_marks) corner_marks_.make_room(corners_.size() + other.corners_.size() - corner_marks_.size());
  const bool hole_marks = !hole_marks_.empty() || !other.hole_marks_.empty();
  hole_corners_.make_room(other.hole_corners_.size());
  if (hole_marks) hole_marks_.make_room(hole_corners_.size() + other.hole_corners_.size() - hole_marks_.size());
  holes_.make_room(other.holes_.size());
  edges_.make_room(other.edges_.size());

  // Marks first: they are padded to the corners as they stand now.
  if (corner_marks) {
    while (corner_marks_.size() < corners_.size()) corner_marks_.push_back(0);
    if (other.corner_marks_.empty()) {
      for (std::size_t k = 0; k < other.corners_.size(); ++k) corner_marks_.push_back(0);
    } else {
      corner_marks_.append(other.corner_marks_.data(), other.corner_marks_.size());
    }
  }
  if (hole_marks) {
    while (hole_marks_.size() < hole_corners_.size()) hole_marks_.push_back(0);
    if (other.hole_marks_.empty()) {
      for (std::size_t k = 0; k < other.hole_corners_.size(); ++k) hole_marks_.push_back(0);
    } else {
      hole_marks_.append(other.hole_marks_.data(), other.hole_marks_.size());
    }
  }
  const auto base_hole_corner = static_cast<std::uint32_t>(hole_corners_.size());
  hole_corners_.append(other.hole_corners_.data(), other.hole_corners_.size());
  // The new face numbers all lie at or above base_face, so the holes stay sorted by face without a
  // search.
  for (const hole_record& hole : other.holes_)
    holes_.push_back({static_cast<std::uint32_t>(base_face + hole.face), base_hole_corner + hole.end});
  edges_.append(other.edges_.data(), other.edges_.size());

  points.append(other.points.data(), other.points.size());
  corners_.append(other.corners_.data(), other.corners_.size());
  // With 12 corners held before, the ends 3 and 6 become 15 and 18. The corner numbers themselves
  // are copied as they stand.
  for (const std::uint32_t end : other.face_ends_) face_ends_.push_back(base_corner + end);
  if (!other.runs_.empty()) {
    const auto add_run = [&](const material_run& run) {
      // A run with the same materials as the last is dropped, and the last then reaches over its
      // faces. This keeps neighbouring runs different without a later merge.
      if (!runs_.empty() && runs_.back().material[0] == run.material[0] && runs_.back().material[1] == run.material[1]) return;
      runs_.push_back(run);
    };
    // The faces between the last with a material and the new ones have none.
    if (covered_ < base_face) add_run({static_cast<std::uint32_t>(covered_), {0, 0}});
    for (const material_run& run : other.runs_)
      add_run({static_cast<std::uint32_t>(base_face + run.first_face), {run.material[0], run.material[1]}});
    // May be less than the face count, if the last faces of the other block have no materials set.
    // If it has no runs at all, covered_ keeps its old value.
    covered_ = base_face + other.covered_;
  }
  uv_words_.append(other.uv_words_.data(), other.uv_words_.size());
  for (int side = 0; side < 2; ++side) {
    const bulk_vector<std::uint32_t>& given = other.uv_refs_[side];
    if (given.empty()) continue;
    bulk_vector<std::uint32_t>& refs = uv_refs_[side];
    while (refs.size() < base_face) refs.push_back(0);
    // With 20 words held before, ref 1 becomes 21, which is the record at word 20. A ref of 0 has
    // to stay 0, or a face without coordinates would be given a record.
    for (const std::uint32_t ref : given) refs.push_back(ref == 0 ? 0 : base_uv + ref);
  }
}

void face_block::clear() noexcept {
  points.clear();
  corners_.clear();
  face_ends_.clear();
  runs_.clear();
  // Has to go to zero along with the runs: otherwise set_material would look for an early face
  // among runs that are gone.
  covered_ = 0;
  uv_refs_[0].clear();
  uv_refs_[1].clear();
  uv_words_.clear();
  corner_marks_.clear();
  hole_corners_.clear();
  hole_marks_.clear();
  holes_.clear();
  edges_.clear();
}

// Other holders keep the old block, and later changes through this input no longer reach them.
// References taken into the old block do not follow to the copy.
void geometry_input::unshare() { block = std::make_shared<face_block>(*block); }

// Takes the corners that no longer fit inline. The first of them moves the inline ones over as
// well, so that spill_ holds the whole loop in one piece, and assign drops what an earlier face
// left there.
void loop_input::spill(index_t corner) {
  if (size_ == inline_capacity) {
    // Room for twice the inline corners at once: one allocation each, which
    // the pooled loop keeps for the next face.
    spill_.reserve(2 * inline_capacity);
    spill_marks_.reserve(2 * inline_capacity);
    spill_.assign(inline_.begin(), inline_.end());
    spill_marks_.assign(inline_marks_.begin(), inline_marks_.end());
  }
  spill_.push_back(corner);
  // Each corner gets its mark at once, so that the two vectors keep the same length.
  spill_marks_.push_back(0);
  ++size_;
}

skipped_faces_t& operator+=(skipped_faces_t& total, const skipped_faces_t& other) noexcept {
// Expands to one addition for each reason in the list, so a reason added there is summed here too.
#define SKETCHUP_ADD(name, text) total.name += other.name;
  SU_SKIPPED_FACE_REASONS(SKETCHUP_ADD)
#undef SKETCHUP_ADD
  return total;
}

// Counts the parts of these entities only. The faces of nested groups are left out, unlike in a
// walk over the tree.
std::size_t face_count(const entities& contents) noexcept {
  std::size_t count = 0;
  for (const fill_part& part : contents.parts) count += part.face_count();
  return count;
}

}  // namespace sketchup
