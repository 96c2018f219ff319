#pragma once
// What every screen that shows a kid derives alike from the kid record: a name shortened to fit
// a label, and the avatar picture.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/picture.hpp"

namespace ab {

// The first word, then every later word for which the text so far followed directly by the
// word (without the joining space) has at most `maxChars` characters; a word that does not fit
// is skipped and the next one is tried. Characters, not bytes: Turkish letters take two bytes.
std::string FitWords(std::string_view name, std::size_t maxChars);

// The avatar pictures, avatar number n is picture n - 1.
std::vector<ui::Picture> AvatarPictures();

// Index of the picture for an avatar number counted from 1, among `count` pictures. A number
// beyond the pictures, and one below 1 (never produced by the connection wizard), gives 0.
int AvatarPictureIndex(int32_t avatar, std::size_t count);

}  // namespace ab
