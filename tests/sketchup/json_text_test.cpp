// The JSON text writer's numbers: text that reads back exactly, and the
// float form as short as the general routine's.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchup/json_text.hpp"

namespace {

class string_sink final : public sketchup::byte_sink {
 public:
  void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
  std::string text;
};

std::string float_text(float value) {
  string_sink sink;
  sketchup::json_text out(sink);
  out.shortest_float(value);
  out.flush();
  return sink.text;
}

// A reader takes the text to the nearest double, and a float from that.
float read_back(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

TEST(JsonText, FloatsReadBackExactlyAndAsShortAsTheGeneralForm) {
  std::vector<float> values = {0.0254f, 1.499081f, -0.5f, 100.0f, 1e-3f, 9.999999e6f, 1e7f, 123456.7f,
                               0.1f, 1.0f / 3.0f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, -7.25e-4f,
                               16777216.0f, 0.30000001f, 2.5e-3f};
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Coordinates of every size, and bit patterns of every kind.
    const float scale = std::pow(10.0f, static_cast<float>(static_cast<int>(random() % 14) - 5));
    values.push_back(std::uniform_real_distribution<float>(-1, 1)(random) * scale);
    const std::uint32_t bits = random();
    float any = 0;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) values.push_back(any);
  }
  for (const float value : values) {
    const std::string text = float_text(value);
    EXPECT_EQ(read_back(text), value) << text;
    char general[32];
    const auto end = std::to_chars(general, general + sizeof general, value).ptr;
    EXPECT_LE(text.size(), static_cast<std::size_t>(end - general)) << text << " vs " << std::string(general, end);
  }
  EXPECT_EQ(float_text(0.0254f), "0.0254");
  EXPECT_EQ(float_text(-0.5f), "-0.5");
  EXPECT_EQ(float_text(100.0f), "100");
  EXPECT_EQ(float_text(0.0f), "0");
  EXPECT_EQ(float_text(-0.0f), "-0.0") << "a reader may take -0 for the integer 0";
}

}  // namespace
