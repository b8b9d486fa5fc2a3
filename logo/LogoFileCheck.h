#pragma once
// The checks a logo picture passes before it is converted, with the texts the user sees.
#include <string>

namespace quillon {

inline constexpr const char* kLogoNotBmpText = "Please select BMP file!";
inline constexpr const char* kLogoOpenFailedText = "Unknown Error\xEF\xBC\x8C when open the BMP file!";
inline constexpr const char* kLogoDepthText = "Colour depth must be 24 bit, Please Reselect!";
inline constexpr const char* kLogoWidthText = "Image's width must be 384 or 640 \xEF\xBC\x8CPlease Reselect !";

// Empty when the file at path may be converted, otherwise the message to show: extension
// "bmp" in any letter case, the file opens, 24 bits per pixel, width 384 or 640.
std::string CheckLogoFile(const std::string& path);

}  // namespace quillon
