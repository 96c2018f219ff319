// The camera layer: pixel conversions on recorded frames, the file camera, the V4L2 error paths
// and the frame hand-over (newest frame, never waiting on the camera).
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/camera.hpp"
#include "platform/pixels.hpp"
#include "platform/settings.hpp"
#include "tests/unit/platform/temp_dir.hpp"

namespace ab::platform {
namespace {

const std::string kData = CAMERA_TEST_DATA;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

RgbaImage Reference() {
    RgbaImage ref;
    std::string error;
    EXPECT_TRUE(LoadPictureRgba(kData + "patches.png", ref, error)) << error;
    return ref;
}

// Largest difference of a colour channel at the 4x4 centre of every 8x8 patch (chroma is
// subsampled, so patch edges blur by design).
int WorstPatchError(const RgbaImage& got, const RgbaImage& want) {
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    if (got.width != want.width || got.height != want.height) return 999;
    int worst = 0;
    for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
            if (x % 8 < 2 || x % 8 > 5 || y % 8 < 2 || y % 8 > 5) continue;
            std::size_t i = (static_cast<std::size_t>(y) * want.width + x) * 4;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(got.rgba[i + c] - want.rgba[i + c]));
            EXPECT_EQ(got.rgba[i + 3], 255);
        }
    }
    return worst;
}

TEST(CameraPixels, RecordedFramesConvertToTheColoursTheyWereMadeFrom) {
    // Made from patches.png: YUYV in studio range, Motion-JPEG with and without Huffman tables
    // (webcams leave them out). The limits are the formats' own rounding and compression.
    RgbaImage ref = Reference();
    ASSERT_EQ(ref.width, 64);

    auto yuyv = ReadFile(kData + "patches.yuyv");
    ASSERT_EQ(yuyv.size(), 64u * 48 * 2);
    RgbaImage fromYuyv{64, 48, std::vector<std::uint8_t>(64 * 48 * 4)};
    YuyvToRgba(yuyv.data(), 64, 48, 64 * 2, fromYuyv.rgba.data());
    EXPECT_LE(WorstPatchError(fromYuyv, ref), 3);

    // The same frame with padded rows, as drivers may deliver it.
    const std::size_t stride = 64 * 2 + 24;
    std::vector<std::uint8_t> padded(stride * 48, 0xEE);
    for (int y = 0; y < 48; ++y)
        std::copy_n(yuyv.data() + y * 128, 128, padded.data() + y * stride);
    RgbaImage fromPadded{64, 48, std::vector<std::uint8_t>(64 * 48 * 4)};
    YuyvToRgba(padded.data(), 64, 48, stride, fromPadded.rgba.data());
    EXPECT_EQ(fromPadded.rgba, fromYuyv.rgba);

    for (const char* name : {"patches.mjpeg", "patches_nodht.mjpeg"}) {
        auto jpeg = ReadFile(kData + name);
        RgbaImage img;
        std::string error;
        ASSERT_TRUE(JpegToRgba(jpeg, img, error)) << name << ": " << error;
        EXPECT_LE(WorstPatchError(img, ref), 12) << name;
    }
}

TEST(CameraPixels, BrokenFramesAndPicturesAreRefusedOrCutShortWithoutHarm) {
    auto jpeg = ReadFile(kData + "patches_nodht.mjpeg");
    RgbaImage img;
    std::string error;
    // A frame cut short (USB hiccup) decodes as far as it goes.
    std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
    if (JpegToRgba(cut, img, error)) {
        EXPECT_EQ(img.rgba.size(), 64u * 48 * 4);
    }

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> huge = jpeg;
    // The frame header (SOF0) claims 60000 x 60000 pixels.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xEA;
            huge[i + 6] = huge[i + 8] = 0x60;
            break;
        }
    }
    const Case cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"JPEG start only", {0xFF, 0xD8, 0xFF}},
        {"JPEG header then noise", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x13, 0x37}},
        {"giant JPEG", huge},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(JpegToRgba(c.bytes, img, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        error.clear();
        EXPECT_FALSE(PngToRgba(c.bytes, img, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    EXPECT_FALSE(LoadPictureRgba(kData + "patches.yuyv", img, error));
    EXPECT_NE(error.find("not a PNG or JPEG"), std::string::npos) << error;
    EXPECT_FALSE(LoadPictureRgba(kData + "missing.png", img, error));
}

// Writes a solid-colour PNG of the given size.
void WritePng(const std::filesystem::path& path, int w, int h, std::uint8_t red) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4, 0);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = red, px[i + 3] = 255;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr));
}

// Takes frames until one arrives; the camera runs on its own thread.
bool AwaitFrame(CameraPicture& cam) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (cam.Update()) return true;
        std::this_thread::yield();
    }
    return false;
}

bool AwaitError(CameraPicture& cam) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!cam.Error().empty()) return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(FileCamera, OnePictureIsListedAndDeliveredFrameAfterFrame) {
    Settings s;
    s.cameraSource = kData + "patches.png";
    ScopedSettings scoped(s);
    auto cams = ListCameras();
    ASSERT_EQ(cams.size(), 1u);
    EXPECT_EQ(cams[0].name, s.cameraSource);

    auto cam = CameraPicture::Open(cams[0].name);
    EXPECT_EQ(cam->Width(), 0);  // nothing before it runs
    EXPECT_FALSE(cam->Update());
    cam->Play();
    ASSERT_TRUE(AwaitFrame(*cam));
    EXPECT_EQ(cam->Width(), 64);
    EXPECT_EQ(cam->Height(), 48);
    EXPECT_EQ(cam->Frame().rgba->size(), 64u * 48 * 4);
    EXPECT_EQ(*cam->Frame().rgba, Reference().rgba);
    EXPECT_EQ(cam->Frame().preview, cam->Frame().rgba);  // small enough to show as it is
    std::uint64_t first = cam->Frame().serial;
    ASSERT_TRUE(AwaitFrame(*cam));
    EXPECT_GT(cam->Frame().serial, first);
    EXPECT_EQ(cam->RotationAngle(), 0);
    EXPECT_FALSE(cam->VerticallyMirrored());
    EXPECT_EQ(cam->Error(), "");

    cam->Stop();
    EXPECT_FALSE(cam->IsPlaying());
    EXPECT_FALSE(cam->Update());
    EXPECT_EQ(cam->Width(), 64);  // the last frame stays readable
}

TEST(CameraPixels, APreviewHalvesLargeFramesUntilTheyAreSmallEnough) {
    struct Case {
        int w, h, pw, ph;
    };
    for (Case c : {Case{1280, 720, 640, 360}, Case{1920, 1080, 480, 270}, Case{640, 480, 640, 480},
                   Case{1282, 3, 641, 1}}) {
        CameraFrame f;
        f.width = c.w;
        f.height = c.h;
        std::vector<std::uint8_t> px(static_cast<std::size_t>(c.w) * c.h * 4);
        // Columns alternate black and white: each 2x2 average is mid grey.
        for (std::size_t i = 0; i < px.size(); i += 4)
            px[i] = px[i + 1] = px[i + 2] = ((i / 4) % 2) ? 255 : 0, px[i + 3] = 255;
        f.rgba = std::make_shared<const std::vector<std::uint8_t>>(std::move(px));
        MakePreview(f);
        EXPECT_EQ(f.previewWidth, c.pw) << c.w;
        EXPECT_EQ(f.previewHeight, c.ph) << c.w;
        ASSERT_EQ(f.preview->size(), static_cast<std::size_t>(c.pw) * c.ph * 4);
        if (c.pw != c.w) {
            EXPECT_EQ((*f.preview)[0], 128);
            EXPECT_EQ((*f.preview)[3], 255);
        }
    }
}

TEST(FileCamera, AFolderPlaysItsPicturesInNameOrderAndStartsOverOnPlay) {
    testing::TempDir dir;
    WritePng(dir / "b.png", 20, 10, 20);
    WritePng(dir / "a.PNG", 30, 10, 10);
    WritePng(dir / "c.png", 40, 10, 30);
    std::ofstream(dir / "d.png") << "not a picture";
    std::ofstream(dir / "notes.txt") << "ignored";

    auto cam = CameraPicture::Open(dir.path().string());
    cam->Play();
    std::vector<int> widths;
    for (int i = 0; i < 3 * kFramesPerPicture + 2; ++i) {
        ASSERT_TRUE(AwaitFrame(*cam));
        widths.push_back(cam->Width());
    }
    // Pictures of a folder are never skipped: each is handed out kFramesPerPicture times.
    std::vector<int> expected;
    for (int w : {30, 20, 40}) expected.insert(expected.end(), kFramesPerPicture, w);
    expected.insert(expected.end(), {30, 30});
    EXPECT_EQ(widths, expected);
    EXPECT_EQ((*cam->Frame().rgba)[0], 10);

    cam->Stop();
    cam->Play();
    ASSERT_TRUE(AwaitFrame(*cam));
    EXPECT_EQ(cam->Width(), 30);
}

TEST(FileCamera, MissingPicturesAndNonCamerasReportWhyAndDeliverNothing) {
    testing::TempDir dir;
    std::ofstream(dir / "notes.txt") << "no pictures here";
    {
        Settings s;
        s.cameraSource = (dir / "nothing.png").string();
        ScopedSettings scoped(s);
        EXPECT_TRUE(ListCameras().empty());
    }
    struct Case {
        std::string name;
        const char* says;
    };
    const Case cases[] = {
        {dir.path().string(), "no PNG or JPEG picture"},
        {(dir / "nothing.png").string(), "no PNG or JPEG picture"},
        {"/dev/video-none", "cannot open /dev/video-none"},
        {"/dev/null", "does not capture video"},
    };
    for (const auto& c : cases) {
        auto cam = CameraPicture::Open(c.name);
        cam->Play();
        ASSERT_TRUE(AwaitError(*cam)) << c.name;
        EXPECT_NE(cam->Error().find(c.says), std::string::npos) << cam->Error();
        EXPECT_FALSE(cam->Update());
        EXPECT_EQ(cam->Width(), 0);
    }
}

// A live source whose frames the test releases one by one.
class GatedSource : public CameraSource {
  public:
    bool Open(std::string&) override { return true; }
    int Next(CameraFrame& frame, std::string&) override {
        std::unique_lock lock(mu);
        madeAtEntry = made;
        cv.notify_all();
        if (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return allowed > made; }))
            return 0;
        ++made;
        frame.width = 100 + made;
        frame.height = 1;
        frame.rgba = std::make_shared<const std::vector<std::uint8_t>>(4 * frame.width, 0);
        cv.notify_all();
        return 1;
    }
    void Close() override {}
    void Allow(int n) {
        std::lock_guard lock(mu);
        allowed += n;
        cv.notify_all();
    }
    // Until frame n was handed to the camera picture: the thread came back for the next one.
    void AwaitPublished(int n) {
        std::unique_lock lock(mu);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return madeAtEntry >= n; });
    }
    std::mutex mu;
    std::condition_variable cv;
    int allowed = 0, made = 0, madeAtEntry = 0;
};

TEST(CameraPicture, TakesTheNewestFrameAndNeverWaitsForTheCamera) {
    auto owned = std::make_unique<GatedSource>();
    GatedSource* src = owned.get();
    CameraPicture cam("gated", std::move(owned));
    cam.Play();
    // No frame released yet: Update returns at once (a wait here would never end).
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(cam.Update());

    src->Allow(5);
    src->AwaitPublished(5);
    ASSERT_TRUE(AwaitFrame(cam));
    // Frames nobody took were replaced by newer ones: the newest is taken.
    EXPECT_EQ(cam.Width(), 105);
    EXPECT_EQ(cam.Frame().serial, 5u);
    EXPECT_FALSE(cam.Update());  // nothing newer yet

    // Stopped, nothing is handed out; playing again, frames come again.
    cam.Stop();
    EXPECT_FALSE(cam.Update());
    cam.Play();
    src->Allow(1);
    ASSERT_TRUE(AwaitFrame(cam));
    EXPECT_GT(cam.Width(), 105);
}

}  // namespace
}  // namespace ab::platform
