#pragma once
// Every text the base folder shows the user, in one place.
namespace quillon::texts {

// Refusals of a file handed over for a printer; the first %s is the file, the kind's name follows.
inline constexpr const char* kFileCannotOpenFormat = "cannot open %s";
inline constexpr const char* kFileCannotReadFormat = "cannot read %s";
inline constexpr const char* kFileNotRegularFormat = "%s is not a regular file, so it cannot be a %s.";
inline constexpr const char* kFileTooLargeFormat = "%s has %llu bytes, more than a %s can have (%llu %s at most).";
inline constexpr const char* kFileEmptyFormat = "%s is empty, so it cannot be a %s.";
inline constexpr const char* kFileNoMemoryFormat = "not enough memory to load %s";

inline constexpr const char* kLangPackKind = "language pack";
inline constexpr const char* kFirmwareKind = "firmware image";
inline constexpr const char* kLogoPictureKind = "logo picture";
inline constexpr const char* kConfigKind = "configuration file";
inline constexpr const char* kPlanKind = "provisioning plan";
inline constexpr const char* kNameListKind = "list of names";

}  // namespace quillon::texts
