#pragma once
// The checks a logo picture passes before it is converted, with the texts the user sees.
#include <string>

#include "logo/LogoTexts.h"

namespace quillon {

inline constexpr const char* kLogoNotBmpText = texts::kSelectBmp;
inline constexpr const char* kLogoOpenFailedText = texts::kBmpOpenUnknownError;
inline constexpr const char* kLogoDepthText = texts::kColourDepthNot24;
inline constexpr const char* kLogoWidthText = texts::kImageWidthNot384Or640;
inline constexpr const char* kLogoNotPictureText = texts::kSelectPicture;

// The rule for a 24-bit BMP made to the printer's width, which is all the conversion once read:
// empty when the file at path passes, otherwise the message to show: extension "bmp" in any
// letter case, the file opens, 24 bits per pixel, width 384 or 640.
std::string CheckLogoFile(const std::string& path);

// The upgrade page's rule for every picture it offers. The extension names a BMP, PNG, JPEG or GIF;
// the file opens; a BMP is named .bmp and a .bmp holds a BMP. A BMP, whatever its depth, is made
// to the printer's width, so one of another width is refused unless a width was chosen to scale
// it to; other pictures are scaled as they come.
std::string CheckLogoPicture(const std::string& path, bool widthChosen);

}  // namespace quillon
