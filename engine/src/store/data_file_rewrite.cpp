#include "data_file_rewrite.h"

#include "open_file.h"

namespace varnick {

// Cut first, then opened: no handle is open on the file while it is cut.
std::error_code RewriteDataFileIn(FileSystem& fs, FileHandle data, std::string_view name, std::string_view bytes) {
  if (std::error_code error = fs.TruncateIn(data, name, 0)) return error;
  OpenFile file(fs);
  OpenFileInfo opened;
  std::error_code error = fs.OpenAppendIn(data, name, file.handle, opened);
  if (!error) {
    const std::string_view pieces[] = {bytes};
    error = fs.WritePieces(file.handle, pieces);
  }
  if (file.handle != kNoFile) {
    const std::error_code closed = file.Close();
    if (!error) error = closed;
  }
  return error;
}

}  // namespace varnick
