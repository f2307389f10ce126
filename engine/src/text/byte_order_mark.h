// The byte-order mark that some editors put at the start of a text file
// (Windows Notepad's "UTF-8 with BOM", "Unicode").
#pragma once

#include <cstddef>
#include <string_view>

#include "varnick/result.h"

namespace varnick {

// Given the start of a file's text: how many bytes of a UTF-8 byte-order
// mark to skip (0 when there is none), or, for a file in UTF-16, why it is
// refused: its text holds a zero byte in every other place, so no symbol,
// row or file name in it would read as it shows in the editor.
Result<std::size_t> ByteOrderMarkLength(std::string_view start);

}  // namespace varnick
