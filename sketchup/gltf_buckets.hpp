#pragma once
// The glTF saver's first step: the faces of one entities sorted by the
// material they show, each material becoming one primitive.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sketchup/model.hpp"

namespace sketchup::gltf {

// The faces of one entities sorted by the material they show, each material
// becoming one primitive. Parts whose faces all show one material (most) are
// taken whole; only mixed parts are sorted, a run of one material at a time.
class material_buckets {
 public:
  material_buckets() = default;
  // With `refs_only`, only refs() may be asked: the faces are not sorted.
  explicit material_buckets(const entities& contents, bool refs_only = false) { sort(contents, refs_only); }

  // Sorts another entities' faces, reusing this object's storage: a save
  // visits a million small meshes.
  void sort(const entities& contents, bool refs_only = false) {
    contents_ = &contents;
    refs_.clear();
    order_.clear();
    bounds_.clear();
    const std::size_t parts = contents.parts.size();
    std::unordered_map<std::uint32_t, std::uint32_t> slot_of;  // once there are many materials
    std::uint32_t last_ref = 0, last_slot = 0;
    bool have_last = false;
    const auto slot_for = [&](std::uint32_t ref) {
      if (have_last && ref == last_ref) return last_slot;
      std::uint32_t slot = 0;
      if (refs_.size() <= 16) {
        slot = static_cast<std::uint32_t>(std::find(refs_.begin(), refs_.end(), ref) - refs_.begin());
        if (slot == refs_.size()) refs_.push_back(ref);
        if (refs_.size() > 16) {
          for (std::uint32_t k = 0; k < refs_.size(); ++k) slot_of.emplace(refs_[k], k);
        }
      } else {
        auto [where, added] = slot_of.try_emplace(ref, static_cast<std::uint32_t>(refs_.size()));
        if (added) refs_.push_back(ref);
        slot = where->second;
      }
      have_last = true;
      last_ref = ref;
      last_slot = slot;
      return slot;
    };
    bool any_mixed = false;
    for (std::size_t p = 0; p < parts; ++p) {
      const fill_part& part = contents.parts[p];
      // A part whose faces were all left out, or that has lines only, has
      // nothing for a primitive: an empty one would be no valid glTF.
      if (part.face_count() == 0) continue;
      if (!part.mixed_materials) {
        slot_for(part.shown_material);
        continue;
      }
      any_mixed = true;
      for_each_stretch(part, [&](std::size_t, std::size_t, std::uint32_t ref) { slot_for(ref); });
    }
    if (!any_mixed || refs_only) return;
    order_.resize(parts);
    // Counting sort of each mixed part's faces by slot, keeping face order,
    // a stretch of one material at a time.
    bounds_.resize(parts);
    for (std::size_t p = 0; p < parts; ++p) {
      const fill_part& part = contents.parts[p];
      if (!part.mixed_materials) continue;
      std::vector<std::size_t>& counts = bounds_[p];
      counts.assign(refs_.size() + 1, 0);
      for_each_stretch(part, [&](std::size_t first, std::size_t last, std::uint32_t ref) {
        counts[slot_for(ref) + 1] += last - first;
      });
      for (std::size_t k = 0; k < refs_.size(); ++k) counts[k + 1] += counts[k];
      std::vector<std::size_t> next(counts.begin(), counts.end() - 1);
      order_[p].resize(part.face_count());
      std::uint32_t* order = order_[p].data();
      for_each_stretch(part, [&](std::size_t first, std::size_t last, std::uint32_t ref) {
        std::size_t& at = next[slot_for(ref)];
        for (std::size_t i = first; i < last; ++i) order[at++] = static_cast<std::uint32_t>(part.face_at(i));
      });
    }
  }

  // Calls visit(first, last, ref) for stretches [first, last) of a part's
  // faces, numbered as face_at numbers them, that show one material, in
  // order: the block's runs, cut to the faces the fill made.
  template <class Visit>
  static void for_each_stretch(const fill_part& part, Visit&& visit) {
    std::size_t i = 0;
    const std::size_t from = part.first_face;
    part.block->for_each_shown_stretch(
        [&](std::size_t, std::size_t last, std::uint32_t ref) {
          const std::size_t begin = i;
          if (part.all_kept()) {
            i = std::min(last - from, part.face_count());
          } else {
            while (i < part.face_count() && part.kept->faces[i] < last - from) ++i;
          }
          if (i > begin) visit(begin, i, ref);
        },
        from, from + part.faces_given);
  }

  // Material refs (id + 1, 0: none), one per primitive, in order of first use.
  [[nodiscard]] const std::vector<std::uint32_t>& refs() const noexcept { return refs_; }

  // Whether all of part p's faces, of which there are some, belong to
  // primitive `slot`.
  [[nodiscard]] bool whole_part(std::size_t slot, std::size_t p) const noexcept {
    const fill_part& part = contents_->parts[p];
    return !part.mixed_materials && part.face_count() > 0 && part.shown_material == refs_[slot];
  }
  // The number of faces of part p in primitive `slot`.
  [[nodiscard]] std::size_t faces_in(std::size_t slot, std::size_t p) const noexcept {
    const fill_part& part = contents_->parts[p];
    if (!part.mixed_materials) return part.shown_material == refs_[slot] ? part.face_count() : 0;
    return bounds_[p][slot + 1] - bounds_[p][slot];
  }
  // Calls visit(face) for each face of part p in primitive `slot`, in order;
  // or only for those from the first-th to before the last-th of them.
  template <class Visit>
  void for_each_face(std::size_t slot, std::size_t p, Visit&& visit, std::size_t first = 0,
                     std::size_t last = SIZE_MAX) const {
    const fill_part& part = contents_->parts[p];
    if (!part.mixed_materials) {
      if (part.shown_material != refs_[slot]) return;
      last = std::min(last, part.face_count());
      for (std::size_t i = first; i < last; ++i) visit(part.face_at(i));
      return;
    }
    const std::size_t begin = bounds_[p][slot];
    last = std::min(last, bounds_[p][slot + 1] - begin);
    for (std::size_t i = first; i < last; ++i) visit(order_[p][begin + i]);
  }

 private:
  const entities* contents_ = nullptr;
  std::vector<std::uint32_t> refs_;
  std::vector<std::vector<std::uint32_t>> order_;  // mixed parts' faces by slot; empty if none is mixed
  std::vector<std::vector<std::size_t>> bounds_;   // where each slot starts in order_
};

}  // namespace sketchup::gltf
