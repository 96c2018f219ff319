// The video player on libmpv's software renderer.
//
// Threads: the main thread owns State and talks to mpv only through its asynchronous calls
// and a non-blocking event poll. The player's worker thread loads the library, creates and
// configures mpv, renders frames whenever mpv reports a new one, and finally destroys mpv
// (which takes tens of milliseconds). Frames pass through three buffers: the worker renders
// into its own, publishes it as "ready", and the main thread swaps "ready" with the one it
// shows; nobody waits for anybody.
#include "platform/video.hpp"

#include <dlfcn.h>
#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "platform/http.hpp"
#include "platform/settings.hpp"
#include "platform/trust_bundle.hpp"

namespace ab::platform {
namespace {

// The library's functions, looked up once per process.
struct MpvApi {
    decltype(&mpv_client_api_version) client_api_version = nullptr;
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_set_option_string) set_option_string = nullptr;
    decltype(&mpv_command_async) command_async = nullptr;
    decltype(&mpv_set_property_async) set_property_async = nullptr;
    decltype(&mpv_observe_property) observe_property = nullptr;
    decltype(&mpv_wait_event) wait_event = nullptr;
    decltype(&mpv_request_log_messages) request_log_messages = nullptr;
    decltype(&mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&mpv_error_string) error_string = nullptr;
    decltype(&mpv_render_context_create) render_context_create = nullptr;
    decltype(&mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&mpv_render_context_update) render_context_update = nullptr;
    decltype(&mpv_render_context_render) render_context_render = nullptr;
    decltype(&mpv_render_context_free) render_context_free = nullptr;
    std::string error;  // why the library is unusable; empty when it loaded

    bool ok() const { return error.empty(); }
};

const MpvApi& Api() {
    static const MpvApi api = [] {
        MpvApi a;
        void* lib = nullptr;
        for (const char* name : {"libmpv.so.2", "libmpv.so.1", "libmpv.so"}) {
            lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (lib) break;
        }
        if (!lib) {
            a.error = "the video library (libmpv) is not installed";
            return a;
        }
        // Kept loaded for the life of the process: its threads may outlive any one player.
        bool all = true;
        auto get = [&](auto& fn, const char* symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, symbol));
            all = all && fn != nullptr;
        };
        get(a.client_api_version, "mpv_client_api_version");
        get(a.create, "mpv_create");
        get(a.initialize, "mpv_initialize");
        get(a.set_option_string, "mpv_set_option_string");
        get(a.command_async, "mpv_command_async");
        get(a.set_property_async, "mpv_set_property_async");
        get(a.observe_property, "mpv_observe_property");
        get(a.wait_event, "mpv_wait_event");
        get(a.request_log_messages, "mpv_request_log_messages");
        get(a.terminate_destroy, "mpv_terminate_destroy");
        get(a.error_string, "mpv_error_string");
        get(a.render_context_create, "mpv_render_context_create");
        get(a.render_context_set_update_callback, "mpv_render_context_set_update_callback");
        get(a.render_context_update, "mpv_render_context_update");
        get(a.render_context_render, "mpv_render_context_render");
        get(a.render_context_free, "mpv_render_context_free");
        if (!all) {
            a.error = "the video library lacks functions this player needs";
        } else if ((a.client_api_version() >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
            a.error = "the video library has an unsupported version";
        }
        return a;
    }();
    return api;
}

// mpv refuses to start ("Non-C locale detected") and misreads numbers under a locale whose
// decimal separator is not a dot, for as long as it runs. The app itself never changes the
// numeric locale; should anything have, it is put back to "C" before mpv is created and left
// there, since restoring it while mpv's threads run would break them.
void EnsureNumericLocaleC() {
    const char* now = std::setlocale(LC_NUMERIC, nullptr);
    if (now && std::strcmp(now, "C") == 0) return;
    std::string was = now ? now : "?";  // the text is overwritten by the next setlocale
    std::setlocale(LC_NUMERIC, "C");
    log::Line("video: numeric locale " + was + " switched to C for the video library");
}

// Workers of destroyed players finish tearing mpv down on their own; the last ones are
// waited for when the process exits, so none is cut off half-way.
class Retirer {
  public:
    static Retirer& Get() {
        static Retirer r;
        return r;
    }
    void Add(std::thread t, std::shared_ptr<std::atomic<bool>> done) {
        std::lock_guard lock(mutex_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->second->load()) {
                it->first.join();
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
        threads_.emplace_back(std::move(t), std::move(done));
    }
    ~Retirer() {
        std::lock_guard lock(mutex_);
        for (auto& [t, done] : threads_) t.join();
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> threads_;
};

// Frame rows aligned for mpv's SIMD paths.
constexpr std::size_t kAlign = 64;

struct FrameBuffer {
    std::unique_ptr<std::uint8_t, decltype(&std::free)> data{nullptr, &std::free};
    std::size_t bytes = 0;
    int width = 0, height = 0, stride = 0;
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;  // the load it shows

    void Resize(int w, int h) {
        if (w == width && h == height && data) return;
        std::size_t rowBytes = (static_cast<std::size_t>(w) * 4 + kAlign - 1) / kAlign * kAlign;
        std::size_t need = rowBytes * static_cast<std::size_t>(h);
        if (need > bytes) {
            data.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kAlign, need)));
            bytes = data ? need : 0;
        }
        width = data ? w : 0;
        height = data ? h : 0;
        stride = data ? static_cast<int>(rowBytes) : 0;
    }
};

// Observed properties, told apart by their reply ids.
enum : std::uint64_t { kTimePos = 1, kDuration, kSeekable, kEofReached };
// Reply ids of loadfile commands: this plus the load's number.
constexpr std::uint64_t kLoadReplyBase = 1000;

// When no size was asked for, frames are still rendered (mpv's playback waits for each frame
// to be taken), just small.
constexpr int kIdleFrameSide = 64;

}  // namespace

struct VideoPlayer::Shared {
    VideoOptions options;

    // Set by the worker, read by the main thread.
    enum Phase { Creating, Ready, Unusable };
    std::atomic<int> phase{Creating};
    std::string createError;  // written before phase turns Unusable
    mpv_handle* mpv = nullptr;
    mpv_render_context* render = nullptr;
    TrustBundle trust;  // lives as long as mpv may read it

    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    bool frameDue = false;  // mpv's update callback fired
    bool resized = false;
    int wantW = 0, wantH = 0;
    // Triple buffer: the worker owns buffers[back], the main thread buffers[front];
    // buffers[ready] is handed over under the mutex.
    FrameBuffer buffers[3];
    int front = 0, ready = 1, back = 2;
    bool readyFresh = false;
    std::uint64_t nextSerial = 1;
    // Bumped when the video is unloaded; frames of an earlier load are not shown, and none
    // are kept until the next load has started.
    std::uint64_t generation = 0;
    bool accepting = true;

    void Create();
    void RenderLoop();
    void Destroy();
};

struct VideoPlayer::State {
    std::shared_ptr<Shared> shared;
    std::thread worker;
    std::shared_ptr<std::atomic<bool>> workerDone = std::make_shared<std::atomic<bool>>(false);
    bool readySeen = false;  // the worker's outcome was taken over

    // Operations waiting for mpv to be ready, applied in order.
    std::vector<std::function<void(mpv_handle*)>> waiting;

    std::string source;
    bool prepareAsked = false;
    // Each load is told apart by mpv's playlist entry id, which the reply to its loadfile
    // carries. A load replaced before it started never sends a start event, so only the
    // latest load's reply and events count.
    std::uint64_t loadSeq = 0;  // numbers the loads sent; the reply id of the latest
    std::int64_t entry = -1;    // the latest load's entry, once its reply arrived
    std::int64_t lastStarted = -1;
    bool started = false;  // the latest load's start event arrived: events are its own
    bool prepared = false;
    bool playAsked = false;
    bool ended = false;
    bool failed = false;
    bool errorReported = false;
    std::string error;
    double time = 0;
    double length = 0;
    bool seekable = false;
    bool seeking = false;
    bool seekDoneHere = false;
    double seekTarget = 0;
    std::optional<double> seekAfterPrepare;

    void Send(std::function<void(mpv_handle*)> op) {
        if (shared->phase.load() == Shared::Ready && readySeen) {
            op(shared->mpv);
        } else {
            waiting.push_back(std::move(op));
        }
    }
    void SetFlag(const char* name, bool on) {
        Send([name, on](mpv_handle* h) {
            int v = on ? 1 : 0;
            Api().set_property_async(h, 0, name, MPV_FORMAT_FLAG, &v);
        });
    }
    void Command(std::vector<std::string> args, std::uint64_t reply = 0) {
        Send([args = std::move(args), reply](mpv_handle* h) {
            std::vector<const char*> argv;
            for (auto& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            Api().command_async(h, reply, argv.data());
        });
    }
    void ForgetLoad() {
        ++loadSeq;
        entry = -1;
        started = false;
    }
    void Started() {
        started = true;
        std::lock_guard lock(shared->mutex);
        shared->accepting = true;
    }
    void Fail(std::string why) {
        failed = true;
        prepared = false;
        seeking = false;
        error = std::move(why);
    }
    void ResetLoad() {
        prepared = false;
        ended = false;
        failed = false;
        errorReported = false;
        error.clear();
        time = 0;
        length = 0;
        seekable = false;
        seeking = false;
        seekDoneHere = false;
        seekAfterPrepare.reset();
    }
    void HandleEvent(VideoPlayer& player, mpv_event& e);
};

VideoOptions VideoOptions::FromSettings() {
    VideoOptions o;
    o.caFile = Settings::Get().caFile;
    return o;
}

// ---- worker thread

void VideoPlayer::Shared::Create() {
    const MpvApi& api = Api();
    if (!api.ok()) {
        createError = api.error;
        phase.store(Unusable);
        return;
    }
    trust = TrustBundle::Build(options.caFile);
    mpv = api.create();
    if (!mpv) {
        createError = "the video library could not start";
        phase.store(Unusable);
        return;
    }
    struct Opt {
        const char* name;
        std::string value;
        bool required;
    };
    const Opt opts[] = {
        {"vo", "libmpv", true},
        {"ao", options.audio ? "" : "null", false},
        {"audio", options.audio ? "auto" : "no", false},
        // A machine without a sound device plays silently instead of failing.
        {"audio-fallback-to-null", "yes", false},
        {"hwdec", "no", false},
        // Nothing downloaded or found on disk is run or loaded.
        {"ytdl", "no", true},
        {"load-scripts", "no", true},
        {"config", "no", false},
        {"osc", "no", false},
        {"input-default-bindings", "no", false},
        {"input-vo-keyboard", "no", false},
        {"terminal", "no", false},
        {"sub-auto", "no", false},
        {"audio-file-auto", "no", false},
        // Certificates are checked (mpv's default is not to).
        {"tls-verify", "yes", true},
        {"tls-ca-file", trust.path(), !trust.path().empty()},
        {"idle", "yes", false},
        {"pause", "yes", false},
        // The last frame stays and the end is reported instead of unloading the file.
        {"keep-open", "yes", false},
        {"hr-seek", "yes", false},
        {"demuxer-max-bytes", "32MiB", false},
        {"demuxer-max-back-bytes", "8MiB", false},
        {"network-timeout", "20", false},
    };
    for (const Opt& o : opts) {
        if (o.value.empty()) continue;
        int rc = api.set_option_string(mpv, o.name, o.value.c_str());
        if (rc < 0 && o.required) {
            createError = std::string("the video library refused the option ") + o.name;
            phase.store(Unusable);
            return;
        }
    }
    api.request_log_messages(mpv, "error");
    if (api.initialize(mpv) < 0) {
        createError = "the video library could not start";
        phase.store(Unusable);
        return;
    }
    api.observe_property(mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    api.observe_property(mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
    api.observe_property(mpv, kSeekable, "seekable", MPV_FORMAT_FLAG);
    api.observe_property(mpv, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (api.render_context_create(&render, mpv, params) < 0) {
        render = nullptr;
        createError = "the video library has no software renderer";
        phase.store(Unusable);
        return;
    }
    api.render_context_set_update_callback(
        render,
        [](void* ctx) {
            auto* self = static_cast<Shared*>(ctx);
            {
                std::lock_guard lock(self->mutex);
                self->frameDue = true;
            }
            self->wake.notify_one();
        },
        this);
    phase.store(Ready);
}

void VideoPlayer::Shared::RenderLoop() {
    const MpvApi& api = Api();
    bool haveFrame = false;
    for (;;) {
        int w, h;
        bool resize;
        std::uint64_t gen;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return quit || frameDue || resized; });
            if (quit) return;
            frameDue = false;
            resize = std::exchange(resized, false);
            w = wantW;
            h = wantH;
            gen = generation;
        }
        // Never called with the mutex held: mpv may call the update callback from inside.
        std::uint64_t flags = api.render_context_update(render);
        bool newFrame = (flags & MPV_RENDER_UPDATE_FRAME) != 0;
        if (!newFrame && !(resize && haveFrame)) continue;
        if (w <= 0 || h <= 0) w = h = kIdleFrameSide;
        FrameBuffer& b = buffers[back];  // only this thread touches it
        b.Resize(w, h);
        if (!b.data) continue;
        int size[2] = {b.width, b.height};
        std::size_t stride = static_cast<std::size_t>(b.stride);
        int block = 0;  // render now; never wait for the frame's display time
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, size},
            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, b.data.get()},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (api.render_context_render(render, params) < 0) continue;
        haveFrame = true;
        std::lock_guard lock(mutex);
        if (gen != generation || !accepting) continue;  // unloaded while it was rendered
        b.serial = nextSerial++;
        b.generation = gen;
        std::swap(back, ready);
        readyFresh = true;
    }
}

void VideoPlayer::Shared::Destroy() {
    const MpvApi& api = Api();
    if (render) api.render_context_free(render);
    render = nullptr;
    if (mpv) api.terminate_destroy(mpv);
    mpv = nullptr;
}

// ---- main thread

VideoPlayer::VideoPlayer(VideoOptions options) : s_(std::make_unique<State>()) {
    EnsureNumericLocaleC();
    s_->shared = std::make_shared<Shared>();
    s_->shared->options = std::move(options);
    auto shared = s_->shared;
    auto done = s_->workerDone;
    s_->worker = std::thread([shared, done] {
        shared->Create();
        if (shared->phase.load() == Shared::Ready) shared->RenderLoop();
        shared->Destroy();
        done->store(true);
    });
}

VideoPlayer::~VideoPlayer() {
    {
        std::lock_guard lock(s_->shared->mutex);
        s_->shared->quit = true;
    }
    s_->shared->wake.notify_one();
    Retirer::Get().Add(std::move(s_->worker), s_->workerDone);
}

void VideoPlayer::SetSource(std::string url) {
    if (url == s_->source) return;
    s_->source = std::move(url);
    if (s_->prepareAsked) Stop();
}

const std::string& VideoPlayer::source() const {
    return s_->source;
}

void VideoPlayer::Prepare() {
    State& s = *s_;
    s.ResetLoad();
    s.prepareAsked = true;
    s.ended = false;
    if (auto why = CheckUrlPolicy(s.source)) {
        s.Fail("video address refused: " + *why);
        return;
    }
    s.ForgetLoad();
    s.SetFlag("pause", true);
    s.Command({"loadfile", s.source, "replace"}, kLoadReplyBase + s.loadSeq);
}

bool VideoPlayer::IsPrepared() const {
    return s_->prepared;
}

void VideoPlayer::Play() {
    s_->playAsked = true;
    s_->SetFlag("pause", false);
}

void VideoPlayer::Pause() {
    s_->playAsked = false;
    s_->SetFlag("pause", true);
}

bool VideoPlayer::IsPlaying() const {
    const State& s = *s_;
    return s.playAsked && s.prepared && !s.ended && !s.failed;
}

void VideoPlayer::Stop() {
    State& s = *s_;
    if (s.prepareAsked) s.Command({"stop"});
    {
        std::lock_guard lock(s.shared->mutex);
        ++s.shared->generation;
        s.shared->readyFresh = false;
        s.shared->accepting = false;
    }
    s.prepareAsked = false;
    s.playAsked = false;
    s.ForgetLoad();
    s.ResetLoad();
}

bool VideoPlayer::CanSeek() const {
    return s_->prepared && s_->seekable;
}

double VideoPlayer::Time() const {
    return s_->seeking ? s_->seekTarget : s_->time;
}

void VideoPlayer::SetTime(double seconds) {
    State& s = *s_;
    if (seconds < 0) seconds = 0;
    if (!s.prepared) {
        s.seekAfterPrepare = seconds;
        return;
    }
    if (!s.seekable) {
        // Nothing to do; the seek completes where the video is, so callers waiting for it go on.
        s.seekDoneHere = true;
        return;
    }
    s.seeking = true;
    s.seekTarget = seconds;
    s.ended = false;
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3);
    s.Command({"seek", std::string(text, ec == std::errc() ? end : text), "absolute"});
}

double VideoPlayer::Length() const {
    return s_->prepared ? s_->length : 0;
}

void VideoPlayer::SetSpeed(double rate) {
    if (rate <= 0) return;
    s_->Send([rate](mpv_handle* h) {
        double v = rate;
        Api().set_property_async(h, 0, "speed", MPV_FORMAT_DOUBLE, &v);
    });
}

bool VideoPlayer::Failed() const {
    return s_->failed;
}

const std::string& VideoPlayer::Error() const {
    return s_->error;
}

void VideoPlayer::State::HandleEvent(VideoPlayer& player, mpv_event& e) {
    switch (e.event_id) {
        case MPV_EVENT_LOG_MESSAGE: {
            auto* m = static_cast<mpv_event_log_message*>(e.data);
            std::string text = m->text ? m->text : "";
            while (!text.empty() && text.back() == '\n') text.pop_back();
            log::Line("video: " + std::string(m->prefix ? m->prefix : "") + ": " + text);
            return;
        }
        case MPV_EVENT_COMMAND_REPLY: {
            if (e.reply_userdata != kLoadReplyBase + loadSeq) return;  // not the latest load
            if (e.error < 0) {
                Fail(std::string("video could not be opened: ") + Api().error_string(e.error));
                return;
            }
            auto& result = static_cast<mpv_event_command*>(e.data)->result;
            if (result.format == MPV_FORMAT_NODE_MAP) {
                const mpv_node_list* map = result.u.list;
                for (int i = 0; i < map->num; ++i) {
                    if (std::strcmp(map->keys[i], "playlist_entry_id") == 0 &&
                        map->values[i].format == MPV_FORMAT_INT64)
                        entry = map->values[i].u.int64;
                }
            }
            if (entry >= 0 && entry == lastStarted) Started();
            return;
        }
        case MPV_EVENT_START_FILE: {
            lastStarted = static_cast<mpv_event_start_file*>(e.data)->playlist_entry_id;
            if (entry >= 0 && lastStarted == entry) Started();
            return;
        }
        case MPV_EVENT_END_FILE: {
            auto* end = static_cast<mpv_event_end_file*>(e.data);
            if (entry < 0 || end->playlist_entry_id != entry) return;  // an older load
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                Fail(std::string("video could not be played: ") + Api().error_string(end->error));
            } else if (end->reason == MPV_END_FILE_REASON_EOF && prepared && !ended) {
                ended = true;
                if (player.onEndReached) player.onEndReached();
            }
            return;
        }
        case MPV_EVENT_PLAYBACK_RESTART: {
            if (!started || failed) return;
            if (!prepared) {
                prepared = true;
                if (seekAfterPrepare) {
                    double t = *std::exchange(seekAfterPrepare, std::nullopt);
                    player.SetTime(t);
                }
            } else if (seeking) {
                seeking = false;
                time = seekTarget;
                if (player.onSeekCompleted) player.onSeekCompleted();
            }
            return;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            if (!started) return;
            auto* p = static_cast<mpv_event_property*>(e.data);
            bool has = p->data != nullptr && p->format != MPV_FORMAT_NONE;
            switch (e.reply_userdata) {
                case kTimePos:
                    if (has && !seeking) time = *static_cast<double*>(p->data);
                    break;
                case kDuration:
                    length = has ? *static_cast<double*>(p->data) : 0;
                    break;
                case kSeekable:
                    seekable = has && *static_cast<int*>(p->data) != 0;
                    break;
                case kEofReached:
                    if (has && *static_cast<int*>(p->data) != 0 && prepared && !ended && !seeking) {
                        ended = true;
                        if (player.onEndReached) player.onEndReached();
                    }
                    break;
                default:
                    break;
            }
            return;
        }
        default:
            return;
    }
}

void VideoPlayer::Poll() {
    State& s = *s_;
    Shared& sh = *s.shared;
    int phase = sh.phase.load();
    if (!s.readySeen && phase != Shared::Creating) {
        s.readySeen = true;
        if (phase == Shared::Ready) {
            auto ops = std::move(s.waiting);
            s.waiting.clear();
            for (auto& op : ops) op(sh.mpv);
        } else {
            log::Line("video: " + sh.createError);
            s.waiting.clear();
        }
    }
    if (s.readySeen && phase == Shared::Unusable && s.prepareAsked && !s.failed)
        s.Fail(sh.createError);
    if (s.readySeen && phase == Shared::Ready) {
        for (;;) {
            mpv_event* e = Api().wait_event(sh.mpv, 0);
            if (!e || e->event_id == MPV_EVENT_NONE) break;
            s.HandleEvent(*this, *e);
        }
    }
    if (std::exchange(s.seekDoneHere, false) && onSeekCompleted) onSeekCompleted();
    if (s.failed && !s.errorReported) {
        s.errorReported = true;
        log::Line("video: " + s.error);
        if (onError) onError(s.error);
    }
}

void VideoPlayer::SetFrameSize(int width, int height) {
    Shared& sh = *s_->shared;
    width = std::max(width, 0);
    height = std::max(height, 0);
    {
        std::lock_guard lock(sh.mutex);
        if (width == sh.wantW && height == sh.wantH) return;
        sh.wantW = width;
        sh.wantH = height;
        sh.resized = true;
    }
    sh.wake.notify_one();
}

VideoFrame VideoPlayer::CurrentFrame() {
    Shared& sh = *s_->shared;
    std::lock_guard lock(sh.mutex);
    if (sh.readyFresh) {
        std::swap(sh.front, sh.ready);
        sh.readyFresh = false;
    }
    const FrameBuffer& b = sh.buffers[sh.front];
    if (!b.data || b.serial == 0 || b.generation != sh.generation) return {};
    return {b.data.get(), b.width, b.height, b.stride, b.serial};
}

}  // namespace ab::platform
