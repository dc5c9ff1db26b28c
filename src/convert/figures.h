// The figures of a conversion as one plain struct made from figures.def, so
// that each mirror is filled from the same list rather than field by field.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

using Figure3 = std::array<double, 3>;

struct ConvertFigures {
#define IN_C(field)
#define NOT_IN_C
#define FIGURE(type, name, initial, c_field, json_key, doc) type name = initial;
#include "convert/figures.def"
#undef FIGURE
#undef NOT_IN_C
#undef IN_C
};

// Copied as bytes into qzmtool's job record and the isolated worker's pipe.
static_assert(std::is_trivially_copyable_v<ConvertFigures>);

// The key figure name is printed under in JSON, or nullptr.
#define IN_C(field)
#define NOT_IN_C
#define FIGURE(type, name, initial, c_field, json_key, doc) constexpr const char* FIGURE_KEY_##name = json_key;
#include "convert/figures.def"
#undef FIGURE
#undef NOT_IN_C
#undef IN_C
