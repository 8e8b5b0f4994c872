#include "import/scene_numbers.h"

#include <charconv>
#include <cstring>

char *Write_Scene_Number(char *at, double value) {
    // The same text as "%.17g".
    char *end = std::to_chars(at, at + SCENE_NUMBER_ROOM, value, std::chars_format::general, 17).ptr;
    char *plus = static_cast<char *>(std::memchr(at, '+', static_cast<size_t>(end - at)));
    if (plus != nullptr) {
        std::memmove(plus, plus + 1, static_cast<size_t>(end - plus - 1));
        end--;
    }
    return end;
}
