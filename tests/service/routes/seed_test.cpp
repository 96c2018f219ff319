// The demo seed: what the demo parent sees through the routes, idempotence, and the media files
// (screenshots and the QR payload picture, checked by inflating them with zlib).
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "protocol/records/activities.hpp"
#include "protocol/records/connection.hpp"
#include "protocol/records/dashboard.hpp"
#include "protocol/records/kids.hpp"
#include "protocol/records/notifications.hpp"
#include "protocol/records/packed.hpp"
#include "protocol/routes.hpp"
#include "protocol/scrambler.hpp"
#include "service/seed_domain.hpp"
#include "tests/service/routes/route_fixture.hpp"

namespace ab::service::testing {
namespace {

using protocol::ParamBuilder;
namespace p = protocol;
namespace fs = std::filesystem;

// Reads four bytes, most significant first, as PNG stores its numbers. The cast to uint8_t comes
// first because char may be signed, and a byte such as 0x89 would otherwise spread ones over the
// upper bits. The caller makes sure that at + 3 is inside the string.
uint32_t Be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

struct DecodedPng {
    uint32_t width = 0, height = 0;
    std::string pixels;  // filter bytes removed, RGB
};

// Walks the chunks (checking each CRC) and inflates IDAT; fails the test on any defect.
DecodedPng DecodeOwnPng(const std::string& png) {
    DecodedPng out;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::string idat;
    size_t pos = 8;
    bool ended = false;
    // A chunk takes at least 12 bytes: length, type and CRC of 4 each, with the data between type
    // and CRC.
    while (pos + 12 <= png.size()) {
        uint32_t len = Be32(png, pos);
        std::string type = png.substr(pos + 4, 4);
        std::string data = png.substr(pos + 8, len);
        // The CRC covers type and data but not the length field, hence the start at pos + 4 and
        // the size len + 4.
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + pos + 4), len + 4);
        EXPECT_EQ(crc, Be32(png, pos + 8 + len)) << type;
        if (type == "IHDR") {
            out.width = Be32(data, 0);
            out.height = Be32(data, 4);
            // Bit depth 8 and colour type 2, which is plain RGB. The 3 bytes per pixel used below
            // depend on it.
            EXPECT_EQ(data.substr(8, 2), std::string("\x08\x02", 2));
        } else if (type == "IDAT") {
            // The IDAT chunks together form one zlib stream, so they are joined first and inflated
            // once after the loop.
            idat += data;
        } else if (type == "IEND") {
            ended = true;
        }
        pos += 12 + len;
    }
    EXPECT_TRUE(ended);
    // Nothing may follow the last chunk.
    EXPECT_EQ(pos, png.size());
    // Each row is a filter byte plus 3 bytes per pixel; a 200 x 120 picture gives 601 * 120 =
    // 72120.
    uLongf rawSize = (out.width * 3 + 1) * out.height;
    std::string raw(rawSize, '\0');
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                         reinterpret_cast<const Bytef*>(idat.data()), idat.size()),
              Z_OK);
    // uncompress writes the real length back into rawSize, so a stream that is too short shows
    // here.
    EXPECT_EQ(rawSize, raw.size());
    for (uint32_t y = 0; y < out.height; ++y) {
        size_t row = y * (out.width * 3 + 1);
        // Filter type 0 leaves the row unfiltered, so the bytes after it are the pixels
        // themselves. Any other type would have to be undone first.
        EXPECT_EQ(raw[row], '\0');
        out.pixels += raw.substr(row + 1, out.width * 3);
    }
    return out;
}

TEST(PngWriter, WritesPixelsExactlyAcrossSeveralDeflateBlocks) {
    // 200 x 120 RGB is larger than one stored block (65535 bytes).
    std::vector<uint8_t> rgb(200 * 120 * 3);
    // A row has 600 bytes, so i / 600 adds the row number to the pattern, and swapped or shifted
    // rows do not go unnoticed.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + i / 600);
    auto png = EncodePng(200, 120, rgb);
    auto d = DecodeOwnPng(png);
    EXPECT_EQ(d.width, 200u);
    EXPECT_EQ(d.height, 120u);
    EXPECT_EQ(d.pixels, std::string(rgb.begin(), rgb.end()));
    // 2 x 2 pixels need 12 bytes; a buffer of the wrong size gives an empty string instead of a
    // picture.
    EXPECT_EQ(EncodePng(2, 2, std::vector<uint8_t>(5)), "");
}

// Adds a media directory and a codec key to the route fixture. Seeding is a separate call, so a
// test can run it more than once.
class SeedTest : public RouteTest {
  protected:
    // The base SetUp goes first, since Seed needs its database and the parent mine_. The random
    // directory name keeps test processes that run at the same time out of each other's files.
    void SetUp() override {
        RouteTest::SetUp();
        std::random_device rd;
        media_ =
            fs::temp_directory_path() / ("seed-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(media_ / "img");
        fs::create_directories(media_ / "video");
        // Set before any seeding, because the QR payload is encoded with this key and the test
        // decodes it with the same one.
        cfg_.codecKey = p::CodecKey{{41, 7, 203}};
    }
    void TearDown() override {
        // With an error_code, remove_all reports failure through it instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(media_, ec);
    }
    void Seed() {
        SeedContext ctx{cfg_, mine_, media_.string()};
        SeedDomain(*db_, ctx, SeedOptions{false});
    }
    fs::path media_;
};

TEST_F(SeedTest, DemoParentSeesEveryKindOfData) {
    Seed();
    auto kids = As<p::ConnectedKids>(Call(p::apiKey_GETCONNECTEDKIDUSERS)).a;
    ASSERT_EQ(kids.size(), 3u);
    bool severalWords = false;
    // Taken by reference because PrepareObject fills the derived members of the record itself.
    for (auto& k : kids) {
        ASSERT_TRUE(k.PrepareObject()) << k.N;
        severalWords |= k.N.str().find(' ') != std::string::npos;
        EXPECT_FALSE(k.DEVICES.empty()) << k.N;
        // Six categories with three favourites each; the loop below checks the three for every
        // category.
        EXPECT_EQ(k.FAVORITES.size(), 18u) << k.N;
        EXPECT_EQ(k.RANKS.size(), 5u);
        EXPECT_FALSE(k.PLAYTIMEAVG.empty());
        EXPECT_EQ(k.TIMEPERCENT.size(), 6u);
        for (int c = 1; c <= 6; ++c) {
            auto fav = As<p::KidFavorites>(
                Call(p::apiKey_GETKIDFAVORITES, ParamBuilder().Add("a", k.I).Add("b", c)));
            EXPECT_EQ(p::SplitPacked(fav.c.str()).size(), 3u) << k.N << " " << c;
            if (c < 3 || c > 5) continue;
            // Every favourite of a video category has a clip.
            for (auto& item : p::SplitPacked(fav.c.str())) {
                // The key is the part before the first ":"; an item without one is used whole,
                // since find then returns npos.
                auto key = item.substr(0, item.find(':'));
                auto v = As<p::VideoInfo>(
                    Call(p::apiKey_GETYOUTUBELINK, ParamBuilder().Add("a", c).Add("b", key)));
                EXPECT_TRUE(v.err.isNone()) << key;
                EXPECT_LT(v.pStart, v.pEnd);
            }
        }
    }
    EXPECT_TRUE(severalWords);
    EXPECT_NE(kids[0].HOURSTART, 0);  // limits are set for some kid
    // Two weeks of history in all five categories for the first kid.
    for (int s = 1; s <= 5; ++s) {
        // Skill categories run from 1 to 5, while the favourites above have six.
        auto g = As<p::GraphData>(
            Call(p::apiKey_GETUSERSKILLGROUPLOG, ParamBuilder().Add("a", kids[0].I).Add("b", s)));
        ASSERT_TRUE(g.PrepareObject());
        EXPECT_EQ(g.graphValues.size(), 14u) << s;
        auto d = As<p::UserSkillDetail>(
            Call(p::apiKey_GETKIDSKILLGROUPDTL, ParamBuilder().Add("a", kids[0].I).Add("b", s)));
        ASSERT_TRUE(d.PrepareObject());
        EXPECT_FALSE(d.globalRank.empty());
        EXPECT_EQ(d.skillGames.size(), 3u);
    }
    // Activities of two weeks, and detail rows whose video items all have clips.
    auto feed = As<p::ActivityData>(
        Call(p::apiKey_GETKIDACTIONLIST, ParamBuilder().Add("a", 0).Add("b", 50)));
    EXPECT_EQ(feed.c.size(), 50u);
    auto rows = As<p::ActivityDetailData>(
        Call(p::apiKey_GETKIDACTIONS, ParamBuilder().Add("a", kids[1].I).Add("b", 0).Add("c", 50)));
    std::set<std::string> days;
    for (auto& r : rows.d) {
        ASSERT_TRUE(r.PrepareObject());
        days.insert(r.dateInfo.str());
        if (r.categoryID >= 3 && r.categoryID <= 5) {
            auto v = As<p::VideoInfo>(
                Call(p::apiKey_GETYOUTUBELINK,
                     ParamBuilder().Add("a", r.categoryID).Add("b", r.itemID.str())));
            EXPECT_TRUE(v.err.isNone()) << r.itemID;
        }
    }
    // Counts distinct date texts among at most 50 rows; 13 instead of 14 leaves room for one
    // missing day.
    EXPECT_GE(days.size(), 13u);

    // Notifications of every kind; screenshots exist as pictures.
    auto ntf = As<p::NotificationActivityData>(
        Call(p::apiKey_GETFEEDPARENTLIST, ParamBuilder().Add("a", 0).Add("b", 50)));
    std::set<int> kinds;
    for (auto& n : ntf.c) {
        kinds.insert(n.F);
        // Only kind 3 is followed to a picture, whose file name is in A. A missing file reads as
        // an empty string and then fails the signature check in DecodeOwnPng.
        if (n.F != 3) continue;
        std::ifstream in(media_ / "img" / n.A.str(), std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), {});
        auto d = DecodeOwnPng(png);
        EXPECT_GT(d.width, 100u) << n.A;
    }
    // Compared as a whole set, so an unexpected kind fails just as a missing one does.
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 3}));

    // The shared device has two game users, one connected; the pinned id finds its code on
    // that phone.
    SignIn(mine_, kDemoDeviceUid);
    auto same = As<p::ParentDeviceCodeData>(
        Call(p::apiKey_GETKIDDEVICECONNECTIONCODE, ParamBuilder().Add("a", kDemoDeviceUid)));
    EXPECT_EQ(same.b, kDemoSameDeviceCode);
    auto users = As<p::DeviceUserData>(
        Call(p::apiKey_GETKIDDEVICEUSERS, ParamBuilder().Add("a", kDemoSameDeviceCode)));
    ASSERT_EQ(users.b.size(), 2u);
    // The sum is 1 whichever of the two users is the connected one, so their order does not
    // matter.
    EXPECT_EQ(users.b[0].ISCONNECTED + users.b[1].ISCONNECTED, 1);
    EXPECT_TRUE(As<p::DeviceUserData>(Call(p::apiKey_GETKIDDEVICEUSERS,
                                           ParamBuilder().Add("a", kDemoEmptyDeviceCode)))
                    .b.empty());
}

TEST_F(SeedTest, IsIdempotentAndQrPayloadCarriesTheSharedDeviceCode) {
    Seed();
    // A query without a result counts as -1, which no real row count can equal.
    auto count = [&](const char* table) {
        return db_->QueryInt(std::string("SELECT COUNT(*) FROM ") + table).value_or(-1);
    };
    const char* tables[] = {"kids", "devices", "activities", "notifications", "videos"};
    std::vector<int64_t> before;
    for (auto t : tables) before.push_back(count(t));
    // The second run works on the same database and media directory and must leave every row count
    // as it was.
    Seed();
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(count(tables[i]), before[i]) << tables[i];

    // The payload is JSON in two layers: the outer record holds an encoded string, and decoding
    // that with the key gives the inner JSON with the device code.
    auto outer = p::FromJson<p::QRResult>(DemoQrPayload(cfg_));
    ASSERT_TRUE(outer);
    auto innerText = p::Decode(outer->lorvane.str(), cfg_.codecKey);
    ASSERT_TRUE(innerText);
    auto inner = p::FromJson<p::QRConnectionCodes>(*innerText);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->deviceConnCode, kDemoSameDeviceCode);

    std::ifstream in(media_ / kDemoQrFile, std::ios::binary);
    ASSERT_TRUE(in) << "QR picture missing";
    std::string png((std::istreambuf_iterator<char>(in)), {});
    auto qr = DecodeOwnPng(png);
    ASSERT_EQ(qr.width, qr.height);
    // A QR reader gets the payload back from the picture.
    std::vector<uint8_t> rgbx(qr.width * qr.height * 4, 255);
    // Widens 3 bytes per pixel to the 4 that RGBX expects; the fourth keeps the 255 it was filled
    // with.
    for (size_t i = 0; i < size_t(qr.width) * qr.height; ++i)
        for (size_t c = 0; c < 3; ++c) rgbx[i * 4 + c] = uint8_t(qr.pixels[i * 3 + c]);
    // ImageView only points into rgbx, so the vector has to live until the read is done.
    auto read = ZXing::ReadBarcode(
        ZXing::ImageView(rgbx.data(), int(qr.width), int(qr.height), ZXing::ImageFormat::RGBX),
        ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.text(), DemoQrPayload(cfg_));
}

}  // namespace
}  // namespace ab::service::testing
