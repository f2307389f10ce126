/*
 * Gives FileError values their own error category, so that a std::error_code made from one prints
 * its message.
 */
#include <string>

#include "varnick/file_system.h"
#include "varnick/result.h"

namespace varnick {

// One static category, built on the first call: error codes compare categories by address, so
// every call must return this same object.
const std::error_category& FileErrorCategory() {
  class Category final : public std::error_category {
   public:
    const char* name() const noexcept override { return "varnick-file"; }
    std::string message(int code) const override {
      switch (static_cast<FileError>(code)) {
        case FileError::NotRegular: return "not a regular file";
        case FileError::DanglingLink: return "a link to a missing file";
        case FileError::GrewWhileRead: return "it grew while it was read";
        case FileError::IsLink: return "it is a link, and Varnick follows no link in place of its own files";
        case FileError::LeadsOutside: return "it is a link that leads out of its folder";
        case FileError::TooLarge: return "it is larger than such a file can be";
        case FileError::ChangedMeanwhile: return "another program changed it while the merge ran";
      }
      // A value outside the enumeration, such as an int cast to it, gets this text.
      return "unknown file error";
    }
  };
  static const Category category;
  return category;
}

}  // namespace varnick
