/*
 * Captures pictures on a worker thread and passes them to the caller through a single slot. Play
 * starts Run, which opens the source, pulls frames and puts each into ready_; Update moves the
 * newest into front_. The mutex guards the slot, its fresh_ flag, the error and the generation
 * number, while playing_ and front_ belong to the calling thread alone. A live source overwrites a
 * frame nobody took, whereas the file source here waits on taken_ until its last one was. The rest
 * lists cameras, serves picture files as a source and makes small previews.
 */
#include "platform/camera.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/log.hpp"
#include "platform/pixels.hpp"
#include "platform/settings.hpp"

namespace ab::platform {

namespace fs = std::filesystem;

namespace {

// rfind with position 0 can only match at the very start, so this is a prefix test. ListCameras
// and CameraPicture::Open both use it, so a configured name is treated the same way in both.
bool IsDevicePath(const std::string& name) {
    return name.rfind("/dev/", 0) == 0;
}

// Pictures from one file or a folder, decoded on the capture thread when it opens.
class FileSource : public CameraSource {
  public:
    explicit FileSource(std::string path) : path_(std::move(path)) {}

    bool Open(std::string& error) override {
        if (!pictures_.empty()) return true;  // decoded by an earlier run
        std::vector<fs::path> files;
        std::error_code ec;
        if (fs::is_directory(path_, ec)) {
            for (const auto& entry : fs::directory_iterator(path_, ec)) {
                std::string ext = entry.path().extension().string();
                std::transform(ext.begin(), ext.end(), ext.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                if (entry.is_regular_file(ec) && (ext == ".png" || ext == ".jpg" || ext == ".jpeg"))
                    files.push_back(entry.path());
            }
            // Directory order is unspecified, so sorting fixes the order of the show, and it must
            // come before the cut so that the first names are the ones kept.
            std::sort(files.begin(), files.end());
            if (files.size() > kMaxPictures) {
                log::Line("file camera: only the first " + std::to_string(kMaxPictures) +
                          " pictures of " + path_ + " are used");
                files.resize(kMaxPictures);
            }
        } else if (fs::is_regular_file(path_, ec)) {
            files.push_back(path_);
        }
        if (files.empty()) {
            error = "no PNG or JPEG picture at " + path_;
            return false;
        }
        for (const auto& f : files) {
            RgbaImage img;
            std::string why;
            // A picture that cannot be decoded is logged and skipped; Open fails only when none is
            // left.
            if (!LoadPictureRgba(f.string(), img, why)) {
                log::Line("file camera: skipped " + why);
                continue;
            }
            CameraFrame frame;
            frame.width = img.width;
            frame.height = img.height;
            // The pixels become shared and constant, so Next copies pointers and not whole
            // pictures each time.
            frame.rgba = std::make_shared<const std::vector<std::uint8_t>>(std::move(img.rgba));
            MakePreview(frame);
            pictures_.push_back(std::move(frame));
        }
        if (pictures_.empty()) {
            error = "no picture at " + path_ + " could be read";
            return false;
        }
        return true;
    }

    // Relies on a successful Open, because an empty list would make both the index and the modulo
    // invalid. Each picture is handed out kFramesPerPicture times, then the next one follows, and
    // the last leads back to the first.
    int Next(CameraFrame& frame, std::string&) override {
        frame = pictures_[next_];
        if (++held_ >= kFramesPerPicture) {
            held_ = 0;
            next_ = (next_ + 1) % pictures_.size();
        }
        return 1;
    }

    // Only the position is reset. The decoded pictures stay, so the next run starts at the first
    // one without reading files again.
    void Close() override { next_ = 0, held_ = 0; }
    bool PacedByConsumer() const override { return true; }

  private:
    static constexpr std::size_t kMaxPictures = 64;
    std::string path_;
    std::vector<CameraFrame> pictures_;
    std::size_t next_ = 0;
    int held_ = 0;
};

}  // namespace

void MakePreview(CameraFrame& frame) {
    if (!frame.rgba || frame.width <= 0 || frame.height <= 0) return;
    if (frame.width <= kPreviewWidth) {
        // A small frame shares its pixels with the preview, so nothing is copied.
        frame.preview = frame.rgba;
        frame.previewWidth = frame.width;
        frame.previewHeight = frame.height;
        return;
    }
    int w = frame.width, h = frame.height;
    std::vector<std::uint8_t> cur(*frame.rgba);
    // Each pass halves both sides: 1920x1080 becomes 960x540, then 480x270. An odd last column or
    // row is dropped, and a picture down to one row stops here even if it is still too wide.
    while (w > kPreviewWidth && h >= 2) {
        const int nw = w / 2, nh = h / 2;
        std::vector<std::uint8_t> next(static_cast<std::size_t>(nw) * nh * 4);
        for (int y = 0; y < nh; ++y) {
            const std::uint8_t* a = cur.data() + static_cast<std::size_t>(2 * y) * w * 4;
            const std::uint8_t* b = a + static_cast<std::size_t>(w) * 4;
            std::uint8_t* d = next.data() + static_cast<std::size_t>(y) * nw * 4;
            for (int x = 0; x < nw; ++x, a += 8, b += 8, d += 4)
                for (int c = 0; c < 4; ++c)
                    d[c] = static_cast<std::uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4] + 2) >> 2);
        }
        cur = std::move(next);
        w = nw;
        h = nh;
    }
    frame.previewWidth = w;
    frame.previewHeight = h;
    frame.preview = std::make_shared<const std::vector<std::uint8_t>>(std::move(cur));
}

std::unique_ptr<CameraSource> MakeFileSource(const std::string& path) {
    return std::make_unique<FileSource>(path);
}

std::vector<CameraDevice> ListV4l2Devices();  // camera_v4l2.cpp

std::vector<CameraDevice> ListCameras() {
    const std::string& source = Settings::Get().cameraSource;
    if (source.empty()) return ListV4l2Devices();
    if (IsDevicePath(source)) {
        std::error_code ec;
        // A configured source that does not exist gives an empty list, with no fallback to the
        // V4L2 devices.
        if (!fs::exists(source, ec)) return {};
        return {{source, source}};
    }
    std::error_code ec;
    if (!fs::exists(source, ec)) return {};
    return {{source, "Dosya kamerası"}};
}

std::unique_ptr<CameraPicture> CameraPicture::Open(const std::string& deviceName) {
    auto source =
        IsDevicePath(deviceName) ? MakeV4l2Source(deviceName) : MakeFileSource(deviceName);
    return std::make_unique<CameraPicture>(deviceName, std::move(source));
}

CameraPicture::CameraPicture(std::string deviceName, std::unique_ptr<CameraSource> source)
    : deviceName_(std::move(deviceName)), source_(std::move(source)) {}

CameraPicture::~CameraPicture() {
    // Stop returns early when the camera was already stopped, yet its thread may still be winding
    // down. The join is therefore needed in any case, as Run uses the members about to be
    // destroyed.
    Stop();
    JoinThread();
}

void CameraPicture::JoinThread() {
    if (thread_.joinable()) thread_.join();
}

void CameraPicture::Play() {
    if (playing_) return;
    // The previous run must have closed the source before a new one opens it.
    JoinThread();
    {
        std::lock_guard lock(mu_);
        // Raised before the thread starts, so Run reads the number of its own run. serial_ is not
        // reset and keeps counting across runs.
        ++generation_;
        fresh_ = false;
        error_.clear();
    }
    playing_ = true;
    // Each run gets its own flag, held by the thread too, so starting a new run never clears the
    // stop signal of an old one.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([this, stop = stop_] { Run(stop); });
}

void CameraPicture::Stop() {
    if (!playing_) return;
    playing_ = false;
    // Set before the mutex is taken, so a waiting Run either sees the flag when it checks or is
    // already asleep and gets the notification below.
    stop_->store(true);
    std::lock_guard lock(mu_);
    ++generation_;
    fresh_ = false;
    ready_ = {};
    taken_.notify_all();
}

bool CameraPicture::Update() {
    if (!playing_) return false;
    std::lock_guard lock(mu_);
    if (!fresh_) return false;
    front_ = std::move(ready_);
    ready_ = {};
    fresh_ = false;
    // Wakes a paced source, which may produce its next frame now that the slot is empty.
    taken_.notify_all();
    return true;
}

int CameraPicture::RotationAngle() const {
    return source_->RotationAngle();
}

bool CameraPicture::VerticallyMirrored() const {
    return source_->VerticallyMirrored();
}

std::string CameraPicture::Error() const {
    std::lock_guard lock(mu_);
    return error_;
}

void CameraPicture::Run(std::shared_ptr<std::atomic<bool>> stop) {
    std::uint64_t generation;
    {
        std::lock_guard lock(mu_);
        generation = generation_;
    }
    // Takes mu_ itself, so it must be called without the lock held. It leaves playing_ alone:
    // after a failure IsPlaying stays true until Stop is called.
    auto fail = [&](const std::string& why) {
        log::Line("camera " + deviceName_ + ": " + why);
        std::lock_guard lock(mu_);
        error_ = why;
    };
    std::string error;
    // Close is not called after a failed Open, so a source has to release whatever it had acquired
    // by then.
    if (!source_->Open(error)) {
        fail(error);
        return;
    }
    const bool paced = source_->PacedByConsumer();
    while (!stop->load()) {
        if (paced) {
            std::unique_lock lock(mu_);
            taken_.wait_for(lock, std::chrono::milliseconds(200),
                            [&] { return !fresh_ || stop->load(); });
            // The wait also ends after 200 ms, so the slot is checked again before a frame is
            // made.
            if (fresh_ || stop->load()) continue;
        }
        CameraFrame frame;
        int got = source_->Next(frame, error);
        if (got < 0) {
            fail(error);
            break;
        }
        if (got == 0) continue;
        std::lock_guard lock(mu_);
        // Stop may have run while Next was working. Its generation change is made under the same
        // mutex, so a late frame is dropped here and cannot refill the slot that Stop emptied.
        if (generation != generation_) break;
        // Counted after the check, so dropped late frames use up no number. A caller can still see
        // gaps when a live frame was overwritten before Update took it.
        frame.serial = ++serial_;
        ready_ = std::move(frame);
        fresh_ = true;
    }
    source_->Close();
}

}  // namespace ab::platform
