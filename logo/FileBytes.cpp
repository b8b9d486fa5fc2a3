#include "logo/FileBytes.h"

#include "logo/Picture.h"

namespace quillon {

std::string FileBytes::TooLarge(const std::string& path) {
  return "The picture " + path + " is larger than " + std::to_string(kMaxPictureFileBytes >> 20) + " MiB.";
}

std::string FileBytes::CannotOpen(const std::string& path, const std::string& reason) {
  return "Can not open the picture " + path + ": " + reason;
}

std::string FileBytes::CannotRead(const std::string& path, const std::string& reason) {
  return "Can not read the picture " + path + ": " + reason;
}

}  // namespace quillon
