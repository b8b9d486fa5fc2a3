/*
 * Builds the refusal texts that both the POSIX and the Windows Open return.
 */
#include "logo/FileBytes.h"

#include "base/TextFormat.h"
#include "logo/LogoTexts.h"

namespace quillon {

std::string FileBytes::TooLarge(const std::string& path) {
  // The shift turns the byte limit into whole MiB, dropping any remainder: 1.5 MiB would show as
  // 1.
  return FormatText(texts::kPictureFileTooLargeFormat, path.c_str(),
                    static_cast<unsigned long long>(kMaxLogoPictureFileBytes >> 20));
}

std::string FileBytes::CannotOpen(const std::string& path, const std::string& reason) {
  return FormatText(texts::kPictureOpenFailedFormat, path.c_str(), reason.c_str());
}

std::string FileBytes::CannotRead(const std::string& path, const std::string& reason) {
  return FormatText(texts::kPictureReadFailedFormat, path.c_str(), reason.c_str());
}

}  // namespace quillon
