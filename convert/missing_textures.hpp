#pragma once

namespace convert {

// What a material does with a texture that cannot be read (found nowhere, or
// no image in the file): fail the conversion, or be made without it.
enum class MissingTextures { fail, skip };

}  // namespace convert
