#pragma once

#include <iosfwd>

#include "objlib/material.hpp"

namespace objlib {

// Reads one MTL library to its end and appends a record for each "newmtl".
// Only "newmtl", "Kd", "d" and "map_Kd" are read; everything else is skipped
// without a message. Property lines change the last record of the whole list,
// which before a library's first "newmtl" may come from an earlier library.
// Never throws for any content of the stream.
void read_mtl(std::istream& in, material_list_t& materials);

}  // namespace objlib
