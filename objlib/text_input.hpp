#pragma once
// The text of an OBJ or MTL file as the readers take it. Windows editors save
// text as "UTF-8 with BOM" or as UTF-16; the readers work on UTF-8 (or on the
// bytes as they are, for any other encoding).

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

namespace objlib {

// Length of the well-formed UTF-8 sequence at the start of [p, end) (no
// overlong forms, surrogates or code points past U+10FFFF), or 0. `p` < `end`.
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

// The text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string utf8_with_replacements(std::string_view text);

// Windows-1252 text as UTF-8. The five bytes that the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same
// value, as Windows reads them.
std::string windows1252_to_utf8(std::string_view text);

// A name (of a group, an object, a material) as UTF-8 for the model: valid
// UTF-8 as it is; anything else was written in a Windows code page, read as
// Windows-1252 ("Terraind\xE6k" is "Terraindæk").
std::string name_as_utf8(std::string_view name);
// The same without a copy of a name that is UTF-8 already: the name itself,
// or the decoded text, kept in `storage`.
const std::string& name_as_utf8(const std::string& name, std::string& storage);
std::string_view name_as_utf8(std::string_view name, std::string& storage);

// UTF-16 code units (two bytes each, in the given order) as UTF-8. An
// unpaired surrogate, and an odd last byte, become U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, bool little_endian);

// Where the lines of a text end (line_source_t reads them so).
enum class line_ends_t {
  // At each LF; one CR right before it is part of the line end (CR LF), any
  // other CR is a character of the line.
  lf,
  // At each CR and at each LF, as old Mac editors end lines with a CR alone;
  // a CR LF then ends a line and an empty one.
  cr,
};

// The text of a stream from its current position: after a UTF-8 byte-order
// mark, which is skipped; converted whole to UTF-8 when it starts with a
// UTF-16 mark (either byte order); otherwise the bytes as they are, read
// straight from the stream. Positions and the size count the text as handed
// on, after the mark.
class text_input_t {
 public:
  explicit text_input_t(std::istream& in);
  text_input_t(const text_input_t&) = delete;
  text_input_t& operator=(const text_input_t&) = delete;

  // The text, positioned at its first character.
  std::istream& stream() noexcept { return converted_ ? converted_stream_ : source_; }
  // Bytes of text that the stream holds; 0 when the stream cannot tell.
  [[nodiscard]] std::uint64_t size() const noexcept { return size_; }
  [[nodiscard]] bool converted_from_utf16() const noexcept { return converted_; }
  // line_ends_t::cr for a text that holds a CR and no LF in its first
  // lone_cr_window bytes (after the mark, as UTF-8), and line_ends_t::lf for
  // any other text, and for a stream that cannot seek, which is read as it
  // comes.
  [[nodiscard]] line_ends_t line_ends() const noexcept { return line_ends_; }

  // How much of a text's start tells its line ends: one line of an old Mac
  // file is short, and a file that ends its lines with LF has one by then.
  static constexpr std::size_t lone_cr_window = std::size_t{1} << 16;

 private:
  // A read-only view of the converted text.
  class view_buffer_t : public std::streambuf {
   public:
    void point_at(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }
  };

  std::istream& source_;
  std::string text_;
  view_buffer_t buffer_;
  std::istream converted_stream_{nullptr};
  std::uint64_t size_ = 0;
  bool converted_ = false;
  line_ends_t line_ends_ = line_ends_t::lf;
};

}  // namespace objlib
