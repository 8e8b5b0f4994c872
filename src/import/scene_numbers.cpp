#include "import/scene_numbers.h"

#include <charconv>
#include <cstring>

char *Write_Scene_Number(char *at, double value) {
    // The shortest text that reads back as the same double: no longer than
    // "%.17g", often much shorter (0.5 for 0.5, not 0.50000000000000000),
    // and several times faster to write.
    char *end = std::to_chars(at, at + SCENE_NUMBER_ROOM, value).ptr;
    char *plus = static_cast<char *>(std::memchr(at, '+', static_cast<size_t>(end - at)));
    if (plus != nullptr) {
        std::memmove(plus, plus + 1, static_cast<size_t>(end - plus - 1));
        end--;
    }
    return end;
}
