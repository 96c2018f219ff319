/*
 * Shortens a kid's name to whole words that fit a label and maps an avatar number to its picture.
 */
#include "core/kid_display.hpp"

namespace ab {

namespace {

constexpr int kAvatarCount = 8;

std::size_t CharCount(std::string_view s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts each character once,
    // so the two bytes of "ş" (C5 9F) count 1.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string FitWords(std::string_view name, std::size_t maxChars) {
    std::vector<std::string_view> words;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = name.find(' ', from);
        if (at == std::string_view::npos) {
            words.push_back(name.substr(from));
            break;
        }
        words.push_back(name.substr(from, at - from));
        from = at + 1;
    }
    // The split gives at least one word, even for an empty name. The first word is kept whole
    // however long it is.
    std::string shown(words[0]);
    for (std::size_t i = 1; i < words.size(); ++i) {
        // With maxChars 8, "Ali Mehmet Can" gives "Ali Can": 3 + 6 is too long, 3 + 3 fits.
        if (CharCount(shown) + CharCount(words[i]) <= maxChars) {
            shown += ' ';
            shown += words[i];
        }
    }
    return shown;
}

std::vector<ui::Picture> AvatarPictures() {
    std::vector<ui::Picture> pictures;
    for (int i = 0; i < kAvatarCount; ++i)
        pictures.push_back(ui::Picture::Asset("avatars/avatar_" + std::to_string(i)));
    return pictures;
}

int AvatarPictureIndex(int32_t avatar, std::size_t count) {
    // With 8 pictures, 8 gives 7 and 9 gives 0. An empty list also gives 0, so the caller must
    // have a picture before using the index.
    if (avatar < 1 || static_cast<std::size_t>(avatar) > count) return 0;
    return avatar - 1;
}

}  // namespace ab
