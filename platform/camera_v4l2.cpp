// V4L2 capture: memory-mapped streaming buffers, Motion-JPEG preferred (webcams deliver it at
// full frame rate), YUYV otherwise; frames become RGBA on the capture thread.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>

#include "common/log.hpp"
#include "platform/camera.hpp"
#include "platform/pixels.hpp"

namespace ab::platform {

namespace {

// Repeats a call that a signal interrupted, so callers see -1 just for other failures, with errno
// still set for Errno().
int Xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// Reads errno, so call it straight after the failing call, before anything else can change the
// value.
std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The capabilities of the opened node itself (a device may have several nodes).
bool CapturesVideo(const v4l2_capability& cap) {
    // With V4L2_CAP_DEVICE_CAPS set, capabilities covers the whole device and device_caps this
    // node. Without the switch, a webcam's metadata node could pass as a camera because its
    // sibling captures video.
    std::uint32_t caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

// Open picks a format, maps and queues the buffers and starts the stream; Next then takes one
// filled buffer at a time, converts it and gives it back. Close undoes as much as Open reached, so
// failed opens use it too, and a second call does nothing.
class V4l2Source : public CameraSource {
  public:
    explicit V4l2Source(std::string path) : path_(std::move(path)) {}
    ~V4l2Source() override { Close(); }

    bool Open(std::string& error) override {
        // O_NONBLOCK makes VIDIOC_DQBUF answer EAGAIN instead of waiting; the waiting is done by
        // poll in Next, which has a time limit.
        fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            error = Errno(("cannot open " + path_).c_str());
            return false;
        }
        v4l2_capability cap{};
        if (Xioctl(fd_, VIDIOC_QUERYCAP, &cap) < 0 || !CapturesVideo(cap)) {
            error = path_ + " does not capture video";
            Close();
            return false;
        }
        // The format comes first because the driver sizes its buffers from it, and the buffers
        // must be mapped and queued before VIDIOC_STREAMON gives the driver something to fill.
        if (!ChooseFormat(error) || !MapBuffers(error)) {
            Close();
            return false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
            error = Errno("VIDIOC_STREAMON");
            Close();
            return false;
        }
        streaming_ = true;
        log::Line("camera " + path_ + ": " + std::to_string(width_) + "x" +
                  std::to_string(height_) + (format_ == V4L2_PIX_FMT_MJPEG ? " MJPEG" : " YUYV"));
        return true;
    }

    // Returns 1 with a frame filled in, 0 when there is none this time, and -1 with error set when
    // capture has failed. The wait ends after 200 ms at the latest, so the calling thread
    // regularly gets control back even from a silent camera.
    int Next(CameraFrame& frame, std::string& error) override {
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, 200);
        if (r < 0) return errno == EINTR ? 0 : (error = Errno("poll"), -1);
        if (r == 0) return 0;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            error = path_ + " stopped delivering (unplugged?)";
            return -1;
        }
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        // Takes a filled buffer away from the driver. Until VIDIOC_QBUF below returns it, the
        // driver does not write there, so the conversion reads stable data.
        if (Xioctl(fd_, VIDIOC_DQBUF, &buf) < 0) {
            if (errno == EAGAIN) return 0;
            error = Errno("VIDIOC_DQBUF");
            return -1;
        }
        int got = 0;
        // A damaged or unconvertible frame leaves got at 0 but still reaches VIDIOC_QBUF.
        // Returning early here would take one buffer out of circulation per bad frame, and after a
        // few the stream would stall.
        if (buf.index < buffers_.size() && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
            const auto* data = static_cast<const std::uint8_t*>(buffers_[buf.index].start);
            // Clipped to the mapped length, so the span never reaches past the mapping whatever
            // bytesused says.
            std::size_t used = std::min<std::size_t>(buf.bytesused, buffers_[buf.index].length);
            got = Convert(std::span(data, used), frame) ? 1 : 0;
        }
        if (Xioctl(fd_, VIDIOC_QBUF, &buf) < 0) {
            error = Errno("VIDIOC_QBUF");
            return -1;
        }
        return got;
    }

    // The stream stops before its buffers are unmapped, and the descriptor goes last because
    // VIDIOC_STREAMOFF needs it. Frames already handed out stay valid: their pixels live in shared
    // vectors, not in the mappings.
    void Close() override {
        if (fd_ < 0) return;
        if (streaming_) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Xioctl(fd_, VIDIOC_STREAMOFF, &type);
            streaming_ = false;
        }
        for (auto& b : buffers_) munmap(b.start, b.length);
        buffers_.clear();
        ::close(fd_);
        fd_ = -1;
    }

  private:
    // One driver buffer as seen by this process; munmap needs both values.
    struct Mapped {
        void* start;
        std::size_t length;
    };

    // Asks for 1280x720 in each format in turn. The driver may change the size, so the values
    // stored are those from its answer, and a format it refuses or replaces moves the loop on to
    // the next one.
    bool ChooseFormat(std::string& error) {
        for (std::uint32_t wanted : {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV}) {
            v4l2_format fmt{};
            fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            fmt.fmt.pix.width = 1280;
            fmt.fmt.pix.height = 720;
            fmt.fmt.pix.pixelformat = wanted;
            fmt.fmt.pix.field = V4L2_FIELD_NONE;
            if (Xioctl(fd_, VIDIOC_S_FMT, &fmt) < 0) continue;
            // The driver answers with what it will really send.
            if (fmt.fmt.pix.pixelformat != wanted) continue;
            // The upper bound limits a YUYV frame to 8192 * 8192 * 4 = 268435456 bytes of RGBA;
            // the lower one leaves at least one YUYV pixel pair.
            if (fmt.fmt.pix.width < 2 || fmt.fmt.pix.height < 1 || fmt.fmt.pix.width > 8192 ||
                fmt.fmt.pix.height > 8192)
                continue;
            format_ = wanted;
            // YUYV stores pixels in pairs that share their colour, so an odd width loses its last
            // column: 641 becomes 640.
            width_ = static_cast<int>(fmt.fmt.pix.width & ~1u);
            height_ = static_cast<int>(fmt.fmt.pix.height);
            // Bytes from one row to the next, which may include padding. A driver that reports 0
            // gets the packed size instead: 1280 pixels give 2560 bytes.
            stride_ = std::max<std::size_t>(fmt.fmt.pix.bytesperline,
                                            static_cast<std::size_t>(fmt.fmt.pix.width) * 2);
            return true;
        }
        error = path_ + " offers neither Motion-JPEG nor YUYV";
        return false;
    }

    // The driver may grant another number than the four asked for and writes it to req.count. At
    // least two are needed, so that one can fill while the other is converted. On failure the
    // mappings made so far stay in buffers_ for Close to release.
    bool MapBuffers(std::string& error) {
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) {
            error = path_ + " gives no streaming buffers";
            return false;
        }
        for (std::uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Xioctl(fd_, VIDIOC_QUERYBUF, &buf) < 0) {
                error = Errno("VIDIOC_QUERYBUF");
                return false;
            }
            void* start =
                mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
            if (start == MAP_FAILED) {
                error = Errno("mmap");
                return false;
            }
            // Stored before queueing, so Close unmaps it even if VIDIOC_QBUF fails. The position
            // in buffers_ equals the driver's index, which Next relies on.
            buffers_.push_back({start, buf.length});
            if (Xioctl(fd_, VIDIOC_QBUF, &buf) < 0) {
                error = Errno("VIDIOC_QBUF");
                return false;
            }
        }
        return true;
    }

    // Into a pixel buffer nobody else holds any more, so frames still shown are never touched.
    std::shared_ptr<std::vector<std::uint8_t>> FreeBuffer() {
        // A count of 1 means the pool is the sole owner, so no frame still refers to these pixels
        // and their memory can be used again.
        for (auto& b : pool_)
            if (b && b.use_count() == 1) return b;
        for (auto& b : pool_)
            if (!b) return b = std::make_shared<std::vector<std::uint8_t>>();
        // With all four pool entries still in use, the frame gets a vector outside the pool, which
        // is freed with its last holder.
        return std::make_shared<std::vector<std::uint8_t>>();
    }

    bool Convert(std::span<const std::uint8_t> data, CameraFrame& frame) {
        auto pixels = FreeBuffer();
        if (format_ == V4L2_PIX_FMT_MJPEG) {
            RgbaImage img;
            // Lends the pooled vector's storage to the decoder, so its capacity can be reused; it
            // is moved back after a successful decode.
            img.rgba = std::move(*pixels);
            std::string why;
            if (!JpegToRgba(data, img, why)) {
                // A broken frame now and then is normal on USB; the next one will do.
                return false;
            }
            *pixels = std::move(img.rgba);
            // The size comes from the decoded picture, not from the negotiated width_ and height_.
            frame.width = img.width;
            frame.height = img.height;
        } else {
            // The last row needs no padding after it. At 1280x720 with a stride of 2624, the least
            // is 2624 * 719 + 2560 = 1889216 bytes; a shorter frame is dropped before YuyvToRgba
            // could read past its end.
            if (data.size() < stride_ * (height_ - 1) + static_cast<std::size_t>(width_) * 2)
                return false;
            pixels->resize(static_cast<std::size_t>(width_) * height_ * 4);
            YuyvToRgba(data.data(), width_, height_, stride_, pixels->data());
            frame.width = width_;
            frame.height = height_;
        }
        // Sharing the vector raises its use count, which keeps FreeBuffer from handing it out
        // again until the frame lets go. MakePreview follows once pixels and size are both set.
        frame.rgba = pixels;
        MakePreview(frame);
        return true;
    }

    std::string path_;
    int fd_ = -1;
    bool streaming_ = false;
    std::uint32_t format_ = 0;
    int width_ = 0, height_ = 0;
    std::size_t stride_ = 0;
    std::vector<Mapped> buffers_;
    std::array<std::shared_ptr<std::vector<std::uint8_t>>, 4> pool_;
};

}  // namespace

std::unique_ptr<CameraSource> MakeV4l2Source(const std::string& devicePath) {
    return std::make_unique<V4l2Source>(devicePath);
}

// Opens each numbered video node briefly to ask what it can do. Nodes that cannot be opened or do
// not capture are left out, and an unreadable /dev gives an empty list instead of an exception.
std::vector<CameraDevice> ListV4l2Devices() {
    std::vector<std::pair<int, CameraDevice>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0) continue;
        int number = 0;
        // Plain "video" has five characters and fails here; "video10" passes and yields 1 * 10 + 0
        // = 10.
        bool digits = name.size() > 5;
        for (char c : name.substr(5)) {
            if (c < '0' || c > '9')
                digits = false;
            else
                number = number * 10 + (c - '0');
        }
        if (!digits) continue;
        int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        if (Xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && CapturesVideo(cap)) {
            // The length is bounded by the field, so a card name that fills it without a
            // terminating zero is not read past its end.
            std::string label(reinterpret_cast<const char*>(cap.card),
                              strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
            found.push_back({number, {entry.path().string(), label}});
        }
        ::close(fd);
    }
    // Sorted by number because directory order is arbitrary and sorting by name would put video10
    // before video2.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CameraDevice> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

}  // namespace ab::platform
