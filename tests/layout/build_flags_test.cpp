// The sanitizer builds make undefined behaviour fatal: in `make sanitize`
// a test that meets it fails, and under the fuzzer it is saved as a crash.
// Without -fno-sanitize-recover it would only be printed, and forgotten.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text of every add_compile_options(...) call of CMakeLists.txt.
std::vector<std::string> compile_option_calls() {
    std::ifstream in(SOURCE_DIR "/CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    std::vector<std::string> calls;
    const std::string opening = "add_compile_options(";
    for (size_t at = all.find(opening); at != std::string::npos; at = all.find(opening, at + 1)) {
        size_t end = all.find(')', at);
        if (end == std::string::npos) break;
        calls.push_back(all.substr(at, end - at));
    }
    return calls;
}

// The checks of one -fsanitize... flag, e.g. "address,undefined".
bool lists(const std::string &call, const std::string &flag, const std::string &check) {
    std::regex pattern(flag + "=([A-Za-z0-9_,-]+)");
    for (std::sregex_iterator it(call.begin(), call.end(), pattern), end; it != end; ++it) {
        std::string list(1, ',');
        list += (*it)[1].str();
        list += ',';
        std::string item(1, ',');
        item += check;
        item += ',';
        if (list.find(item) != std::string::npos) return true;
    }
    return false;
}

TEST(Build_Flags, UndefinedBehaviourIsFatalWhereverItIsSanitized) {
    int sanitized = 0;
    for (const std::string &call : compile_option_calls()) {
        if (!lists(call, "-fsanitize", "undefined")) continue;
        sanitized++;
        EXPECT_TRUE(lists(call, "-fno-sanitize-recover", "undefined")) << call;
    }
    // The sanitizer build and the fuzz build.
    EXPECT_GE(sanitized, 2);
}

}  // namespace
