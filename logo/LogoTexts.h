/*
 * Holds the user's messages as inline constants, so that several sources can include them and
 * share one definition. Those whose names end in Format carry printf-style placeholders and must
 * be filled in before they are shown; the others go out as they stand. The order and types of the
 * placeholders are a contract with the callers: change one and the arguments must change with it.
 */
#pragma once
// Every text the picture checks and readers give the user, in one place, exactly as the user
// sees it.
namespace quillon::texts {

// The logo page's checks of a chosen file.
inline constexpr const char* kSelectBmp = "Please select BMP file!";
// The comma is the full-width one, not ASCII, so an edit must keep the file's encoding.
inline constexpr const char* kBmpOpenUnknownError = "Unknown Error， when open the BMP file!";
// CheckLogoFile returns this; CheckLogoPicture does not test the depth.
inline constexpr const char* kColourDepthNot24 = "Colour depth must be 24 bit, Please Reselect!";
inline constexpr const char* kImageWidthNot384Or640 = "Image's width must be 384 or 640 ，Please Reselect !";
// For the picture kinds that came after BMP, in the same words.
inline constexpr const char* kSelectPicture = "Please select BMP, PNG, JPEG or GIF file!";
// With "BMP" filled in, this reads the same as kBmpOpenUnknownError, full-width comma included.
inline constexpr const char* kPictureOpenUnknownErrorFormat = "Unknown Error， when open the %s file!";

// What a file holds.
inline constexpr const char* kNotBmp = "The file is not a BMP picture.";
inline constexpr const char* kNotAnyPicture = "The file is not a BMP, PNG, JPEG or GIF picture.";
inline constexpr const char* kBmpTooShort = "The file is too short to be a BMP picture.";

// Reading a picture file.
inline constexpr const char* kPictureOpenFailedFormat = "Can not open the picture %s: %s";
inline constexpr const char* kPictureReadFailedFormat = "Can not read the picture %s: %s";
inline constexpr const char* kPictureFileTooLargeFormat = "The picture %s is larger than %llu MiB.";
inline constexpr const char* kNoMemoryToRead = "Not enough memory to read the picture.";

// The picture's size.
inline constexpr const char* kPictureEmptyFormat = "The picture has no pixels (%lld x %lld).";
// The limit is given in millions: 50 stands for 50,000,000 pixels.
inline constexpr const char* kPictureTooManyPixelsFormat =
    "The picture (%lld x %lld) is larger than %llu million pixels; make it smaller first.";

// BMP headers and pixel arrays.
inline constexpr const char* kBmpHeaderUnknownFormat = "The BMP file has a %u-byte header, which is no known kind.";
inline constexpr const char* kBmpDepthUnknownFormat = "The BMP picture has %d bits per pixel, which is no BMP depth.";
inline constexpr const char* kBmpCompressionMisfitFormat =
    "The BMP pixel array is compressed (method %u), which does not fit its %d bits per pixel.";
inline constexpr const char* kBmpCompressionOs2Format =
    "The BMP pixel array is compressed (method %u) in an OS/2 way that cannot be read.";
inline constexpr const char* kBmpCompressionUnknownFormat =
    "The BMP pixel array is compressed (method %u) as JPEG, PNG or another way that cannot be read.";
inline constexpr const char* kBmpOffsetInHeadersFormat =
    "The BMP file's pixel data offset (%llu) points into its headers.";
inline constexpr const char* kBmpOffsetBeyondEndFormat =
    "The BMP file is shorter than its pixel array: it begins at offset %llu, the file has %zu bytes.";
// The length comes before the offset here, unlike in the text above, and the file size is %llu,
// not %zu. For example, 3000 bytes expected from offset 54 need a file of 3054.
inline constexpr const char* kBmpPixelArrayShortFormat =
    "The BMP file is shorter than its pixel array: %llu bytes expected from offset %llu, the file has %llu bytes.";
inline constexpr const char* kBmpRleEndsEarly = "The BMP file's compressed pixel data ends before its end mark.";
// Run length, column, then picture width: 10 pixels from column 380 of 384 would end at 390.
inline constexpr const char* kBmpRleRunPastEdgeFormat =
    "The BMP file's compressed pixel data runs past the right edge of the picture: %u pixels from column %lld of "
    "%lld.";
// The six numbers are the jump right and up, the column and row it starts from, and the picture's
// width and height.
inline constexpr const char* kBmpRleJumpOutsideFormat =
    "The BMP file's compressed pixel data jumps outside the picture: %u right and %u up from column %lld, row %lld "
    "of %lld x %lld.";
// Colours count from 0, so colour 16 is the first one past a 16-colour palette.
inline constexpr const char* kBmpIndexPastPaletteFormat =
    "The BMP picture uses colour %u, past the end of its %zu-colour palette.";
// The kind's name goes in twice, before and after the method number.
inline constexpr const char* kBmpHoldsPictureFormat =
    "The BMP file holds a %s picture in place of its pixels (compression method %u), which cannot be read; save it "
    "as a plain BMP or a %s file.";

// The other picture kinds, with their decoder's reason.
inline constexpr const char* kPngUnreadableFormat = "The PNG picture cannot be read: %s.";
inline constexpr const char* kJpegUnreadableFormat = "The JPEG picture cannot be read: %s.";
inline constexpr const char* kGifUnreadableFormat = "The GIF picture cannot be read: %s.";
// It has no full stop of its own, so it fits the %s of kGifUnreadableFormat, which ends the
// sentence.
inline constexpr const char* kGifUnknownError = "unknown error";
inline constexpr const char* kGifNoPicture = "The GIF file holds no picture.";

// The conversion to a logo.
inline constexpr const char* kNoPixels = "The picture has no pixels.";
// At one bit a dot, 384 x 800 needs 384 / 8 * 800 = 38400 bytes.
inline constexpr const char* kTooBigAtPrintWidthFormat =
    "The picture (%d x %d at the print width) needs %llu bytes as a logo; the printer can store at most %zu.";
// LogoJob's worker sends this when a run throws std::bad_alloc, then waits for new settings, which
// may still succeed.
inline constexpr const char* kNoMemoryToConvert = "Not enough memory to convert the picture.";
// Sent from LogoJob::Start; without a worker, later Convert calls return at once.
inline constexpr const char* kNoLogoWorker = "No worker thread could be started for the logo preview.";

// Writing the preview picture.
inline constexpr const char* kRasterMismatchFormat = "The raster does not match a picture of %d x %d.";
inline constexpr const char* kCanNotWriteFormat = "Can not write %s: %s";
// Unlike the text above, this one adds the full stop after the reason.
inline constexpr const char* kCanNotEncodeFormat = "Can not write %s: %s.";
inline constexpr const char* kNoMemoryToWriteFormat = "Not enough memory to write %s.";

}  // namespace quillon::texts
