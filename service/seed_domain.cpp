/*
 * Fills a database with demo kids, devices, activities and notifications, and writes the pictures
 * and the video they refer to. SeedDomain does the database part in one transaction and then calls
 * SeedMedia, which makes only files that do not exist yet. Pictures are computed as RGB pixels and
 * go through EncodePng, a small encoder that needs no image library; QR codes come from
 * libqrencode and the video from an ffmpeg child process. One generator with a fixed seed is
 * passed through all kids, so the order of its calls decides the content.
 */
#include "service/seed_domain.hpp"

#include <fcntl.h>
#include <qrencode.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "common/log.hpp"
#include "protocol/json_record.hpp"
#include "protocol/records/connection.hpp"
#include "protocol/scrambler.hpp"
#include "service/routes/common.hpp"
#include "service/routes/connection.hpp"

// POSIX leaves the declaration of environ to the program; MakeVideo passes it on so that ffmpeg
// inherits the environment.
extern char** environ;

namespace ab::service {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// PNG

namespace {

// The CRC that PNG uses, taken byte by byte through a table built on the first call. The value is
// inverted on entry and again on exit, so passing an earlier result as `crc` continues that
// checksum over more data. The nine bytes "123456789" give 0xCBF43926.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Eight shift steps, one per bit of the index; 0xEDB88320 is the polynomial in
            // reflected form, matching the right shift.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// PNG numbers are big-endian: a width of 640 (0x280) becomes the bytes 00 00 02 80.
void PutBe32(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// The length field counts the data alone, while the CRC covers type and data together. `type` must
// point to four characters, as exactly four are read. An IEND chunk has length 0 and still carries
// a CRC.
void Chunk(std::string& out, const char* type, const std::string& data) {
    PutBe32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBe32(out, Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

}  // namespace

// Wraps the pixels without compressing them, so a file is slightly larger than its raw data. The
// buffer must hold exactly three bytes per pixel, row by row from the top; any mismatch returns an
// empty string, which the callers treat as failure.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb) {
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
        return {};
    // Scanlines with filter type 0.
    std::string raw;
    size_t stride = static_cast<size_t>(width) * 3;
    // Each row is preceded by one filter byte. A 640 x 360 picture has a stride of 1920, so this
    // reserves 1921 * 360 = 691560 bytes.
    raw.reserve((stride + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<size_t>(y) * stride,
                   stride);
    }
    // zlib stream of stored deflate blocks.
    std::string z = "\x78\x01";
    // Adler-32 over the uncompressed bytes, which closes the zlib stream. `a` starts at 1, and
    // both sums are reduced at every step, so they cannot overflow.
    uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    size_t pos = 0;
    do {
        // A stored block has a 16-bit length, so longer data is split. The 691560 bytes of a 640 x
        // 360 picture take 11 blocks: ten of 65535 and a last one of 36210.
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        // Bit 0 marks the last block, and the zero type bits above it mean stored. Decoders stop
        // at the first block with the mark, so only the final one may have it.
        z += static_cast<char>(last ? 1 : 0);
        // Length, then its complement, both low byte first, unlike the PNG fields. A full block
        // has FF FF 00 00 here.
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    // The checksum is big-endian again, with `b` in the upper half.
    PutBe32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    PutBe32(ihdr, static_cast<uint32_t>(width));
    PutBe32(ihdr, static_cast<uint32_t>(height));
    // The explicit length is needed because the bytes include zeros, at which a plain C string
    // would end.
    ihdr += std::string("\x08\x02\x00\x00\x00",
                        5);  // 8 bits, RGB, deflate, no filter set, no interlace
    // IHDR has to come first and IEND last.
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

namespace {

// The QR code of `text` as RGB pixels, `size` on a side; empty when it cannot be encoded.
std::vector<uint8_t> QrRgb(const std::string& text, int scale, int& size) {
    // Version 0 lets the library choose the smallest symbol that holds the text; the final 1 keeps
    // upper and lower case apart. The text is passed as a C string, so it would end at an embedded
    // NUL.
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code) return {};
    // The light border of four modules that the QR standard asks for, so that readers can find the
    // symbol.
    const int quiet = 4;
    int modules = code->width + 2 * quiet;
    // The smallest symbol has 21 modules: with the border 29, and at scale 6 that makes 174
    // pixels.
    size = modules * scale;
    std::vector<uint8_t> rgb(static_cast<size_t>(size) * static_cast<size_t>(size) * 3, 255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit says dark or light; libqrencode uses the others for the kind of
            // module. The buffer starts white, so light modules need no work.
            if (!(code->data[y * code->width + x] & 1)) continue;
            for (int dy = 0; dy < scale; ++dy) {
                size_t row =
                    static_cast<size_t>((y + quiet) * scale + dy) * static_cast<size_t>(size);
                for (int dx = 0; dx < scale; ++dx) {
                    size_t i = (row + static_cast<size_t>((x + quiet) * scale + dx)) * 3;
                    rgb[i] = rgb[i + 1] = rgb[i + 2] = 0;
                }
            }
        }
    }
    // The symbol belongs to this function; no return lies between its creation and this call.
    QRcode_free(code);
    return rgb;
}

// A 640 x 360 camera frame of a desk, with the QR code of `text` on it when not empty.
std::string DeskFramePng(const std::string& text) {
    const int w = 640, h = 360;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            // The gradients stay within a byte: red runs from 150 to 189, green from 115 to 144,
            // blue from 85 to 104.
            p[0] = static_cast<uint8_t>(150 + 40 * x / w);
            p[1] = static_cast<uint8_t>(115 + 30 * y / h);
            p[2] = static_cast<uint8_t>(85 + 20 * x / w);
        }
    if (!text.empty()) {
        int size = 0;
        std::vector<uint8_t> qr = QrRgb(text, 6, size);
        // The code has to fit the height of 360. At scale 6 a version 8 symbol (49 modules, 57
        // with border) is 342 pixels and fits; version 9 would need 366 and yields an empty
        // result.
        if (qr.empty() || size > h) return {};
        // Centred: a code of 342 pixels starts at x = 149, y = 9. It is copied row by row, its
        // white border included.
        const int ox = (w - size) / 2, oy = (h - size) / 2;
        for (int y = 0; y < size; ++y)
            std::copy_n(&qr[static_cast<size_t>(y) * size * 3], static_cast<size_t>(size) * 3,
                        &rgb[(static_cast<size_t>(y + oy) * w + ox) * 3]);
    }
    return EncodePng(w, h, rgb);
}

}  // namespace

std::string QrPng(const std::string& text, int scale) {
    int size = 0;
    std::vector<uint8_t> rgb = QrRgb(text, scale, size);
    if (rgb.empty()) return {};
    return EncodePng(size, size, rgb);
}

// Two records nested: the inner one with the connection codes is turned to JSON and encoded with
// the service's codec key, and the result becomes a text field of the outer one. The reader needs
// the same key to reach the code inside.
std::string DemoQrPayload(const ServiceConfig& cfg) {
    protocol::QRConnectionCodes inner;
    inner.userConnCode = protocol::Text("");
    inner.deviceConnCode = protocol::Text(kDemoSameDeviceCode);
    protocol::QRResult outer;
    outer.lorvane = protocol::Text(protocol::Encode(protocol::ToJson(inner), cfg.codecKey));
    return protocol::ToJson(outer);
}

// ---------------------------------------------------------------------------------------------
// Media files

namespace {

// Writes to a neighbouring .tmp file and renames it, so the final name never shows a half-written
// picture. SeedMedia depends on this, because a file that exists is not made again.
bool WriteFileAtomically(const fs::path& path, const std::string& data) {
    std::error_code ec;
    // An error here is not looked at: if the folder is missing, opening the file fails and that is
    // logged below.
    fs::create_directories(path.parent_path(), ec);
    fs::path tmp = path;
    tmp += ".tmp";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out) {
            log::Line("seed: cannot write " + tmp.string());
            return false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        log::Line("seed: cannot move " + tmp.string() + " into place: " + ec.message());
        return false;
    }
    return true;
}

// A made-up game screen: sky, sun, hills and a few coloured blocks, tinted per picture.
std::vector<uint8_t> Screenshot(int w, int h, int variant) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    const std::array<std::array<int, 3>, 4> blocks{
        {{{230, 80, 70}}, {{250, 190, 60}}, {{80, 170, 90}}, {{90, 120, 220}}}};
    // The sun moves with the variant: at a width of 270 its centre lies at 67.5, 108 or 148.5.
    double sunX = w * (0.25 + 0.15 * (variant % 3)), sunY = h * 0.18, sunR = w * 0.09;
    for (int y = 0; y < h; ++y) {
        double hill = h * (0.68 + 0.05 * std::sin(y * 0.0 + variant + 1.0));
        for (int x = 0; x < w; ++x) {
            size_t i =
                (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
            double t = static_cast<double>(y) / h;
            int r = static_cast<int>(120 + 80 * t), g = static_cast<int>(180 + 50 * t), b = 250;
            double ground = hill + h * 0.04 * std::sin(x * 0.03 + variant);
            // Layers are painted in order, each over the one before: sky, ground, sun, blocks. y
            // grows downwards, so a larger y than `ground` lies below the horizon.
            if (y > ground) {
                // % and * bind equally from left to right, so variants 0, 1 and 2 give a red of
                // 70, 82 and 94.
                r = 70 + variant * 12 % 60;
                g = 150;
                b = 70;
            }
            double dx = x - sunX, dy = y - sunY;
            if (dx * dx + dy * dy < sunR * sunR) {
                r = 255;
                g = 210;
                b = 60;
            }
            for (int k = 0; k < 4; ++k) {
                // At 270 x 480 the four blocks start at x = 27, 81, 135 and 189 and are 38 wide.
                // Their tops are at 216, 192 or 168, depending on (k + variant) % 3.
                int bx = w / 10 + k * (w / 5),
                    by = static_cast<int>(h * 0.45) - (k + variant) % 3 * h / 20;
                if (x >= bx && x < bx + w / 7 && y >= by && y < by + w / 7) {
                    const auto& c = blocks[static_cast<size_t>((k + variant) % 4)];
                    r = c[0];
                    g = c[1];
                    b = c[2];
                }
            }
            px[i] = static_cast<uint8_t>(std::clamp(r, 0, 255));
            px[i + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            px[i + 2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
        }
    }
    return px;
}

// Returns the first executable match in the order of PATH, or nothing if PATH is unset or has no
// match.
std::optional<std::string> FindOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest(path);
    while (!rest.empty()) {
        // In the last entry there is no colon; substr with npos then takes all that is left, and
        // `rest` becomes empty to end the loop.
        auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // A shell reads an empty entry as the current folder; here it is passed over.
        if (dir.empty()) continue;
        fs::path candidate = fs::path(dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

// Runs ffmpeg with an argument vector (no shell), its output thrown away.
bool MakeVideo(const std::string& ffmpeg, const fs::path& out, const std::string& pattern,
               int frequency, int seconds) {
    fs::path tmp = out;
    // The temporary name still ends in .mp4 because ffmpeg picks the container format from the
    // extension.
    tmp += ".part.mp4";
    std::string dur = std::to_string(seconds);
    std::string video = pattern + "=size=320x240:rate=25:duration=" + dur;
    std::string audio = "sine=frequency=" + std::to_string(frequency) + ":duration=" + dur;
    std::vector<std::string> args{ffmpeg,       "-nostdin",  "-loglevel", "error", "-y",
                                  "-f",         "lavfi",     "-i",        video,   "-f",
                                  "lavfi",      "-i",        audio,       "-c:v",  "libx264",
                                  "-pix_fmt",   "yuv420p",   "-c:a",      "aac",   "-movflags",
                                  "+faststart", tmp.string()};
    // argv points into the strings of `args`, which must stay unchanged until the child has
    // started. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not search PATH, so `ffmpeg` has to be
    // the full path found by FindOnPath.
    int rc = posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        log::Line("seed: cannot start ffmpeg");
        return false;
    }
    int status = 0;
    // A signal may interrupt the wait; it is repeated so that the child is still collected.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code ec;
    // The exit status means something only after a normal exit, so that is tested first. A child
    // killed by a signal counts as a failure, and its partial file is removed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        log::Line("seed: ffmpeg failed for " + out.filename().string());
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, out, ec);
    return !ec;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Demo content

namespace {

using routes::NewCode;

struct Item {
    const char* key;
    const char* name;
};

// Content per category 1..6: games, school exercises, books, songs, films, art games.
const std::vector<std::vector<Item>>& Catalogue() {
    // Order matters: the list at index c belongs to category c + 1, and kSkillGames refers to
    // positions in the first list. Moving a game there changes which skills it is shown under.
    static const std::vector<std::vector<Item>> c{
        {{"oyun-renkli-balonlar", "Renkli Balonlar"},
         {"oyun-hafiza-kartlari", "Hafıza Kartları"},
         {"oyun-hizli-parmaklar", "Hızlı Parmaklar"},
         {"oyun-labirent", "Labirent"},
         {"oyun-kule-ustasi", "Kule Ustası"},
         {"oyun-sekil-avi", "Şekil Avı"}},
        {{"okul-toplama-cikarma", "Toplama Çıkarma"},
         {"okul-harfler", "Harfleri Tanıyalım"},
         {"okul-saat-okuma", "Saat Okuma"},
         {"okul-renkler-sekiller", "Renkler ve Şekiller"}},
        {{"kitap-kirmizi-baslikli-kiz", "Kırmızı Başlıklı Kız"},
         {"kitap-pinokyo", "Pinokyo"},
         {"kitap-keloglan", "Keloğlan Masalları"},
         {"kitap-uc-kucuk-domuz", "Üç Küçük Domuz"}},
        {{"sarki-ali-babanin-ciftligi", "Ali Babanın Çiftliği"},
         {"sarki-mini-mini-bir-kus", "Mini Mini Bir Kuş"},
         {"sarki-bak-postaci-geliyor", "Bak Postacı Geliyor"},
         {"sarki-kucuk-kurbaga", "Küçük Kurbağa"}},
        {{"film-uzay-yolculugu", "Uzay Yolculuğu"},
         {"film-orman-dostlari", "Orman Dostları"},
         {"film-deniz-alti", "Deniz Altı Macerası"}},
        {{"sanat-boyama-kitabi", "Boyama Kitabı"},
         {"sanat-muzik-atolyesi", "Müzik Atölyesi"},
         {"sanat-kil-ustasi", "Kil Ustası"},
         {"sanat-desen-cizimi", "Desen Çizimi"}},
    };
    return c;
}

// One clip file serves every video item, each with its own window inside it.
constexpr const char* kVideoFile = "demo-klip.mp4";
// The clip has to be at least as long as the latest window end that SeedDatabase computes, which
// is 50 seconds.
constexpr int kVideoSeconds = 60;
constexpr int kVideoCategories[] = {3, 4, 5};

const char* kSkillCriteria[] = {
    "Dikkat; uyaranlara odaklanma süresi ve hatalı dokunuş sayısı ile ölçülür.",
    "Hafıza; eşleştirme oyunlarında hatırlanan kart sayısı ile ölçülür.",
    "Problem çözme; bulmacaların ilk denemede çözülme oranı ile ölçülür.",
    "Hız; doğru yanıtların ortalama tepki süresi ile ölçülür.",
    "Stratejik planlama; hamle sayısı ve hedefe ulaşma süresi ile ölçülür.",
};
// Games of each skill category (indexes into the game list).
const int kSkillGames[5][3] = {{0, 5, 3}, {1, 5, 0}, {3, 4, 1}, {2, 0, 5}, {4, 3, 2}};

const char* Verb(int category) {
    switch (category) {
        case 1:
            return "oyununu oynadı";
        case 2:
            return "egzersizini tamamladı";
        case 3:
            return "kitabını okudu";
        case 4:
            return "şarkısını dinledi";
        case 5:
            return "filmini izledi";
        default:
            return "etkinliğinde resim yaptı";
    }
}

// Small deterministic generator, so every seeded database looks the same.
struct Lcg {
    // The state wraps modulo 2^32. The low bits of such a generator repeat after short periods, so
    // Next drops eight of them and returns 24 bits.
    uint32_t s;
    uint32_t Next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    // Both ends are included, and hi must not be below lo. Range(-6, 9) takes Next() % 16 and
    // shifts it down by 6.
    int Range(int lo, int hi) {
        return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1));
    }
};

struct DemoKid {
    const char* name;
    const char* shortName;
    int age, gender, avatar, relation;
    int hours[6];  // weekday start, end, total, weekend start, end, total
    bool online;
};

// The position is passed on as `index` and selects special cases in SeedKidContent: index 2 has no
// fifth skill, and index 1 alone has a count for each third skill game.
const DemoKid kKids[] = {
    {"Elif Naz Yılmaz", "Elif Naz", 8, 2, 3, 2, {7, 21, 2, 0, 24, 24}, false},
    {"Mehmet Ali Yılmaz", "Mehmet Ali", 10, 1, 1, 2, {8, 20, 3, 9, 22, 4}, true},
    {"Zeynep", "Zeynep", 6, 2, 5, 2, {0, 24, 24, 0, 24, 24}, false},
};

int64_t InsertDevice(Db& db, const char* uid, const char* description, const char* code,
                     int64_t now) {
    // The demo devices stand for games that registered themselves; their secrets are not kept.
    db.Run(
        "INSERT INTO devices(device_uid, description, connection_code, created_at, "
        "code_issued_at, secret_hash) VALUES(?, ?, ?, ?, ?, ?)",
        uid, description, code, now, now, routes::SecretHash(routes::NewSecret()));
    return db.LastInsertId();
}

// The user code is drawn anew, and last_seen is put three hours back. SeedDatabase later fills in
// last_device, which starts empty, for the parent's three kids.
int64_t InsertKid(Db& db, const DemoKid& k, int64_t now) {
    db.Run(
        "INSERT INTO kids(name, age, gender, avatar, user_code, hour_start, hour_end, hour_limit, "
        "weekend_hour_start, weekend_hour_end, weekend_hour_limit, online, last_seen, "
        "last_device, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        k.name, k.age, k.gender, k.avatar, NewCode(8), k.hours[0], k.hours[1], k.hours[2],
        k.hours[3], k.hours[4], k.hours[5], k.online ? 1 : 0, now - 3 * 3600, "", now);
    return db.LastInsertId();
}

void Link(Db& db, int64_t kid, int64_t device, int64_t at) {
    db.Run("INSERT INTO kid_devices(kid_id, device_id, added_at) VALUES(?, ?, ?)", kid, device, at);
}

// Fills favourites, skills, activities and play times of one kid. The generator is shared by all
// kids, so an added or removed draw changes every value after it, including those of the kids that
// follow.
void SeedKidContent(Db& db, int64_t kid, const DemoKid& k, int index, int64_t now, Lcg& rng) {
    const auto& cat = Catalogue();
    // Favourites in all six categories, three each, rotated per kid.
    for (int c = 0; c < 6; ++c) {
        const auto& items = cat[static_cast<size_t>(c)];
        for (int r = 0; r < 3; ++r) {
            // The kid's index shifts the start and the modulo wraps round: index 2 takes positions
            // 2, 3, 0 of a list of four and 2, 0, 1 of a list of three.
            const Item& it =
                items[static_cast<size_t>((r + index) % static_cast<int>(items.size()))];
            db.Run("INSERT INTO kid_favorites VALUES(?, ?, ?, ?, ?)", kid, c + 1, r + 1, it.key,
                   it.name);
        }
    }
    // Skills: the youngest has no data yet in strategic planning.
    int64_t today = routes::DayOf(now);
    for (int s = 1; s <= 5; ++s) {
        if (index == 2 && s == 5) continue;
        int accuracy = rng.Range(35, 95), competitiveness = rng.Range(20, 90);
        // The percent sign goes in front, as is usual in Turkish: "%17".
        std::string rank(1, '%');
        rank += std::to_string(rng.Range(3, 40));
        db.Run("INSERT INTO skill_details VALUES(?, ?, ?, ?, ?, ?)", kid, s, rank, accuracy,
               competitiveness, kSkillCriteria[s - 1]);
        for (int g = 0; g < 3; ++g) {
            // The condition groups as (g == 2 && index != 1). When it holds, the count is 0 and no
            // number is drawn.
            int count = g == 2 && index != 1 ? 0 : rng.Range(1, 25);
            db.Run("INSERT INTO skill_games VALUES(?, ?, ?, ?, ?)", kid, s, g + 1,
                   cat[0][static_cast<size_t>(kSkillGames[s - 1][g])].name, count);
        }
        int value = rng.Range(30, 60);
        for (int d = 13; d >= 0; --d) {
            // A bounded random walk over 14 days ending today. The daily step averages +1.5, so
            // the curve tends to rise; clamping keeps it between 5 and 100.
            value = std::clamp(value + rng.Range(-6, 9), 5, 100);
            db.Run("INSERT INTO skill_history VALUES(?, ?, ?, ?)", kid, s, today - d, value);
        }
    }
    // Two weeks of activities: two or three a day, each also a detail row and play time.
    std::array<std::array<int, 6>, 14> minutes{};
    for (int d = 13; d >= 0; --d) {
        int perDay = rng.Range(2, 3);
        for (int a = 0; a < perDay; ++a) {
            int c = rng.Range(1, 6);
            const auto& items = cat[static_cast<size_t>(c - 1)];
            const Item& it = items[rng.Next() % items.size()];
            int mins = rng.Range(5, 40);
            // Day number to UTC seconds for a local clock three hours ahead: the first term less
            // three hours is local midnight. Activities then start in the hours from 15:00, 17:00
            // and 19:00, each at a random minute.
            int64_t at =
                (today - d) * 86400 - 3 * 3600 + (15 + a * 2) * 3600 + rng.Range(0, 59) * 60;
            // All draws of this round are already made, so skipping it does not shift the later
            // ones: the random sequence is the same at whatever hour the seed runs.
            if (at > now) continue;  // today's afternoon has not come yet
            std::string text = std::string(k.shortName) + " '" + it.name + "' " + Verb(c) + ".";
            db.Run(
                "INSERT INTO activities(kid_id, category, text, minutes, happened_at) VALUES(?, "
                "?, ?, ?, ?)",
                kid, c, text, mins, at);
            db.Run(
                "INSERT INTO activity_details(kid_id, category, item_key, description, "
                "minutes, happened_at) VALUES(?, ?, ?, ?, ?, ?)",
                kid, c, it.key, it.name, mins, at);
            // Row 0 is the oldest day: d = 13 goes to row 0, today (d = 0) to row 13.
            minutes[static_cast<size_t>(13 - d)][static_cast<size_t>(c - 1)] += mins;
        }
    }
    // Turns the rows back into dates, today - 13 + d, so play_times holds the sums of the
    // activities above. Days without play in a category get no row.
    for (int d = 0; d < 14; ++d)
        for (int c = 0; c < 6; ++c)
            if (int m = minutes[static_cast<size_t>(d)][static_cast<size_t>(c)])
                db.Run("INSERT INTO play_times VALUES(?, ?, ?, ?)", kid, today - 13 + d, c + 1, m);
}

// Inserts the rows directly instead of through StoreNotification, because they need times in the
// past and must not be pushed. The args of kind 3 are paths below img/ and have to match the file
// names in SeedMedia.
void SeedNotifications(Db& db, int64_t parent, int64_t now) {
    struct N {
        int kind;
        const char* text;
        const char* arg;
        int hoursAgo;
        bool read;
    };
    const N list[] = {
        {0, "Anne Baba uygulamasının yeni sürümü yayında! Yeni özellikler için güncelleyin.", "",
         300, true},
        {1, "Elif Naz bugün üç yeni oyun denedi.", "", 200, true},
        {3, "Mehmet Ali'nin oyun ekranından bir görüntü geldi.", "screenshots/mehmet-ali-1.png",
         150, true},
        {1,
         "Zeynep bu hafta hafıza oyunlarında çok başarılıydı; hafıza puanı geçen haftaya göre "
         "yüzde on iki arttı. Tebrikler! Ona yeni hafıza oyunları önermek için panodaki Hafıza "
         "bölümüne göz atabilirsiniz.",
         "", 90, true},
        {3, "Elif Naz'ın oyun ekranından bir görüntü geldi.", "screenshots/elif-naz-1.png", 40,
         false},
        {1, "Mehmet Ali hafta sonu için belirlediğiniz oyun süresinin sonuna yaklaştı.", "", 20,
         false},
        {3, "Zeynep'in oyun ekranından bir görüntü geldi.", "screenshots/zeynep-1.png", 5, false},
    };
    for (const auto& n : list) {
        int64_t at = now - n.hoursAgo * 3600;
        // Read entries get a read time one minute after they arrived. The three unread ones are
        // what the login answer counts in `feed`.
        db.Run(
            "INSERT INTO notifications(parent_id, kind, text, arg, created_at, read_at) "
            "VALUES(?, ?, ?, ?, ?, ?)",
            parent, n.kind, n.text, n.arg, at,
            n.read ? std::optional<int64_t>(at + 60) : std::nullopt);
    }
}

void SeedDatabase(Db& db, const SeedContext& ctx) {
    int64_t now = routes::Now();
    int64_t parent = ctx.demoParentId;
    // A fixed start value, so the drawn content repeats from one new database to the next.
    Lcg rng{20260312u};

    int64_t tab = InsertDevice(db, "", "Samsung Galaxy Tab A", kDemoDeviceCodes[0], now);
    int64_t pad = InsertDevice(db, "", "Huawei MatePad", kDemoDeviceCodes[1], now);
    int64_t phone = InsertDevice(db, "", "Xiaomi Redmi Note 11", kDemoDeviceCodes[2], now);
    int64_t shared = InsertDevice(db, kDemoDeviceUid, "Lenovo Tab M10", kDemoSameDeviceCode, now);
    // Linked to no kid, so that a device without any game user can be tried out.
    InsertDevice(db, "", "Oyun Telefonu", kDemoEmptyDeviceCode, now);

    int64_t kids[3];
    for (int i = 0; i < 3; ++i) {
        kids[i] = InsertKid(db, kKids[i], now);
        // Creation times one second apart give the kids a definite order.
        db.Run(
            "INSERT INTO parent_kids(parent_id, kid_id, relation, created_at) VALUES(?, ?, ?, ?)",
            parent, kids[i], kKids[i].relation, now + i);
    }
    // The tablet is linked to two kids, and two kids have two devices each, so both directions of
    // the relation occur. A kid's second link is one second later than the first.
    Link(db, kids[0], tab, now);
    Link(db, kids[1], pad, now);
    Link(db, kids[1], phone, now + 1);
    Link(db, kids[2], tab, now);
    Link(db, kids[2], shared, now + 1);
    db.Run("UPDATE kids SET last_device = 'Samsung Galaxy Tab A' WHERE id IN (?, ?)", kids[0],
           kids[2]);
    // This kid is marked online, so its last_seen is moved from three hours ago to now.
    db.Run("UPDATE kids SET last_device = 'Huawei MatePad', last_seen = ? WHERE id = ?", now,
           kids[1]);
    // The second game user of the shared device, not connected to anyone yet.
    DemoKid ece{"Ece Su Demir", "Ece Su", 7, 2, 4, 0, {0, 24, 24, 0, 24, 24}, false};
    Link(db, InsertKid(db, ece, now), shared, now);

    for (int i = 0; i < 3; ++i) SeedKidContent(db, kids[i], kKids[i], i, now, rng);

    const auto& cat = Catalogue();
    for (int category : kVideoCategories) {
        const auto& items = cat[static_cast<size_t>(category - 1)];
        for (size_t i = 0; i < items.size(); ++i) {
            // Windows start at multiples of 5 below 40: category 3 gets 15, 25, 35 and, after
            // wrapping, 5. The latest window runs from 35 to 50 and so stays inside the 60-second
            // clip.
            double start = static_cast<double>((i * 10 + static_cast<size_t>(category) * 5) % 40);
            db.Run("INSERT INTO videos VALUES(?, ?, ?, ?, ?)", category, items[i].key, kVideoFile,
                   start, start + 15.0);
        }
    }
    SeedNotifications(db, parent, now);
}

// Each file is made only if it is missing, so later starts are quick and a picture put there by
// hand is kept. To have one made again, delete it. A failed picture is logged and does not stop
// the others.
void SeedMedia(const SeedContext& ctx, const SeedOptions& options) {
    fs::path media(ctx.mediaDir);
    const char* shots[] = {"mehmet-ali-1.png", "elif-naz-1.png", "zeynep-1.png"};
    // i is also the picture's variant, which gives each kid's screenshot its own sun, blocks and
    // ground colour.
    for (int i = 0; i < 3; ++i) {
        fs::path p = media / "img" / "screenshots" / shots[i];
        if (fs::exists(p)) continue;
        WriteFileAtomically(p, EncodePng(270, 480, Screenshot(270, 480, i)));
    }
    fs::path qr = media / kDemoQrFile;
    if (!fs::exists(qr)) {
        std::string png = QrPng(DemoQrPayload(ctx.cfg));
        if (png.empty() || !WriteFileAtomically(qr, png))
            log::Line("seed: the QR code picture could not be made");
        else
            log::Line("seed: QR code of connection code " + std::string(kDemoSameDeviceCode) +
                      " written to " + qr.string());
    }
    // A file camera's folder for demos and tours: a desk, then the connection code held up.
    const std::pair<const char*, std::string> camera[] = {
        {"1-masa.png", ""}, {"2-baglanti.png", DemoQrPayload(ctx.cfg)}};
    for (const auto& [name, text] : camera) {
        fs::path p = media / kDemoCameraDir / name;
        if (fs::exists(p)) continue;
        std::string png = DeskFramePng(text);
        if (png.empty() || !WriteFileAtomically(p, png))
            log::Line("seed: the demo camera picture " + std::string(name) + " could not be made");
    }
    const char* env = std::getenv("ANNEBABA_SEED_VIDEOS");
    // Only the exact value "0" switches the video off through the environment; unset or anything
    // else leaves the decision to the options.
    if (!options.makeVideos || (env && std::string_view(env) == "0")) return;
    fs::path video = media / "video" / kVideoFile;
    if (fs::exists(video)) return;
    auto ffmpeg = FindOnPath("ffmpeg");
    if (!ffmpeg) {
        log::Line("seed: ffmpeg not found, the demo video is not made");
        return;
    }
    // Waits until ffmpeg has finished, so the first start with video takes longer than later ones.
    if (MakeVideo(*ffmpeg, video, "testsrc2", 440, kVideoSeconds))
        log::Line("seed: demo video made");
}

}  // namespace

void SeedDomain(Db& db, const SeedContext& ctx) {
    SeedDomain(db, ctx, SeedOptions{});
}

void SeedDomain(Db& db, const SeedContext& ctx, const SeedOptions& options) {
    {
        Transaction tx(db);
        // The device with this code marks the database as seeded. It is inserted in the same
        // transaction as the rest, so a seed that broke off leaves no mark and the next start does
        // it whole.
        if (!db.QueryInt("SELECT 1 FROM devices WHERE connection_code = ?", kDemoSameDeviceCode)) {
            SeedDatabase(db, ctx);
            log::Line("seed: demo kids, devices, activities and notifications added");
        }
        // Each start plays the demo games showing their codes again, so the fixed demo codes
        // live for one code lifetime from now.
        for (const char* code : kDemoDeviceCodes)
            db.Run("UPDATE devices SET code_issued_at = ? WHERE connection_code = ?", routes::Now(),
                   code);
        tx.Commit();
    }
    // Runs after the commit, so the transaction is not held open while pictures are written and
    // ffmpeg works.
    SeedMedia(ctx, options);
}

}  // namespace ab::service
