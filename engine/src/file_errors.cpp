/*
 * Gives the FileError codes an error category of their own, which turns each code into its
 * message.
 */
#include <string>

#include "varnick/file_system.h"

namespace varnick {

const std::error_category& FileErrorCategory() {
  class Category final : public std::error_category {
   public:
    const char* name() const noexcept override { return "varnick-file"; }
    std::string message(int code) const override {
      switch (static_cast<FileError>(code)) {
        case FileError::NotRegular: return "not a regular file";
        case FileError::DanglingLink: return "a link to a missing file";
        case FileError::GrewWhileRead: return "it grew while it was read";
      }
      // Any value outside the three FileError cases falls through the switch to this text.
      return "unknown file error";
    }
  };
  // Built once on first call; each caller gets this one object, as error categories compare by
  // address.
  static const Category category;
  return category;
}

}  // namespace varnick
