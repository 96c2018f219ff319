/*
 * Turns raw camera frames, JPEG data and PNG data into RGBA buffers. YuyvToRgba works alone on
 * memory the caller provides, while LoadPictureRgba reads a file, checks its signature and hands
 * the bytes to PngToRgba or JpegToRgba. JPEG errors leave the library by a long jump that ends in
 * DecodeJpeg, which turns them into a false return and a message. A failed decode may already have
 * changed the size or pixels of `out`, so use it only after a true return.
 */
#include "platform/pixels.hpp"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

namespace ab::platform {

namespace {

// Bounds the memory of one picture: 8192 * 8192 * 4 is 268,435,456 bytes.
constexpr int kMaxSide = 8192;

inline std::uint8_t Clamp(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// mgr must stay the first member: libjpeg knows only its address, and JpegFail casts that address
// back to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error handler never returns. The text is formatted before the jump,
// while the library's error details are at hand.
void JpegFail(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (a frame cut short, extra bytes) are expected from cameras; they are not printed.
void JpegQuiet(j_common_ptr) {}

// Kept free of objects with destructors: a decode error long-jumps out of the library.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, RgbaImage& out, char* message) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.output_message = JpegQuiet;
    err.message[0] = '\0';
    // setjmp gives 0 when called directly and 1 when JpegFail jumps back. It has to come before
    // the first library call that can fail, or the jump would have no target.
    if (setjmp(err.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Tested between reading the header and starting the decode, so an oversized picture is
    // refused before its pixel buffer is allocated.
    if (info.image_width == 0 || info.image_height == 0 ||
        info.image_width > static_cast<JDIMENSION>(kMaxSide) ||
        info.image_height > static_cast<JDIMENSION>(kMaxSide)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "picture size %ux%u out of range", info.image_width,
                      info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    // A libjpeg-turbo colour space that writes four bytes per pixel with an opaque alpha, so rows
    // go straight into the output.
    info.out_color_space = JCS_EXT_RGBA;
    // Camera frames want speed more than the last bit of quality.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    // The cast makes the product a size_t. A 640x480 frame needs 1,228,800 bytes, and later frames
    // of the same size need no new allocation.
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    // jpeg_read_scanlines advances output_scanline itself, so the row address is worked out anew
    // each time. For data cut short the library fills in the missing rows, and the loop still
    // ends.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            out.rgba.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

void YuyvToRgba(const std::uint8_t* src, int width, int height, std::size_t stride,
                std::uint8_t* dst) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + static_cast<std::size_t>(y) * stride;
        std::uint8_t* d = dst + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x + 1 < width; x += 2, s += 4, d += 8) {
            // Integer BT.601: R = 1.164 (Y-16) + 1.596 (V-128), and so on, in 1/256 steps.
            const int u = s[1] - 128, v = s[3] - 128;
            // The two pixels of a pair share U and V, so the colour parts are computed once. The
            // added 128 is half of 256 and makes the later shift by 8 round to nearest.
            const int r = 409 * v + 128, g = -100 * u - 208 * v + 128, b = 516 * u + 128;
            // White, with Y 235 and U and V 128, gives 298 * 219 + 128 = 65390, which shifts to
            // 255. Y 0 gives -4640, which shifts to -19 and is clamped to 0.
            const int y0 = 298 * (s[0] - 16), y1 = 298 * (s[2] - 16);
            d[0] = Clamp((y0 + r) >> 8);
            d[1] = Clamp((y0 + g) >> 8);
            d[2] = Clamp((y0 + b) >> 8);
            d[3] = 255;
            d[4] = Clamp((y1 + r) >> 8);
            d[5] = Clamp((y1 + g) >> 8);
            d[6] = Clamp((y1 + b) >> 8);
            d[7] = 255;
        }
    }
}

bool JpegToRgba(std::span<const std::uint8_t> jpeg, RgbaImage& out, std::string& error) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        error = "not a JPEG";
        return false;
    }
    char message[JMSG_LENGTH_MAX] = {};
    // The message buffer lives here, and the std::string is built after the decoder has returned,
    // so no long jump passes over an object with a destructor.
    if (DecodeJpeg(jpeg.data(), jpeg.size(), out, message)) return true;
    error = std::string("JPEG: ") + message;
    return false;
}

bool PngToRgba(std::span<const std::uint8_t> png, RgbaImage& out, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        error = std::string("PNG: ") + image.message;
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
        png_image_free(&image);
        error = "picture size out of range";
        return false;
    }
    // Asks libpng to convert grey, palette and other layouts to four channels. It must be set
    // before the resize, since PNG_IMAGE_SIZE depends on the format.
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool LoadPictureRgba(const std::string& path, RgbaImage& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::span<const std::uint8_t> data(bytes);
    bool ok = false;
    // The size tests come first so that short or empty files are never indexed; they end in the
    // last branch.
    if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0)
        ok = PngToRgba(data, out, error);
    else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        ok = JpegToRgba(data, out, error);
    else
        error = "not a PNG or JPEG picture";
    if (!ok) error = path + ": " + error;
    return ok;
}

}  // namespace ab::platform
