// The parts of src/ are layers: a module includes only headers of its own
// part or of the parts below it, and no modules include each other in a
// circle but the one pair that traces rays and shades their hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each part and the parts it links, as CMakeLists.txt has them; a part may
// use those and, through them, everything below them.
const std::map<std::string, std::vector<std::string>> LINKS = {
    {"core", {}},
    {"scene", {"core"}},
    {"geometry", {"scene"}},
    {"shading", {"geometry"}},
    {"pictures", {"scene"}},
    {"display", {"core"}},
    {"language", {"shading", "pictures"}},
    {"render", {"shading", "pictures", "display"}},
    {"import", {"core"}},
    {"app", {"language", "render", "import"}},
};

// The pair allowed to use each other: Trace asks lighting for the colour of
// its hit, and lighting traces the reflected and refracted rays.
const std::set<std::string> TRACE_AND_SHADE = {"shading/lighting", "shading/trace_ray"};

bool may_use(const std::string &part, const std::string &used) {
    if (part == used) return true;
    auto links = LINKS.find(part);
    if (links == LINKS.end()) return false;
    for (const auto &below : links->second)
        if (may_use(below, used)) return true;
    return false;
}

// Module "part/name" -> the modules whose headers it includes.
std::map<std::string, std::set<std::string>> include_graph() {
    std::map<std::string, std::set<std::string>> graph;
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\.h")");
    for (const auto &entry : fs::recursive_directory_iterator(SOURCE_DIR "/src")) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::string module = fs::relative(entry.path(), SOURCE_DIR "/src").replace_extension().string();
        auto &uses = graph[module];
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, include) && m[1] != module) uses.insert(m[1]);
    }
    return graph;
}

std::string part_of(const std::string &module) { return module.substr(0, module.find('/')); }

TEST(Layers, EveryFolderIsAPartAndEveryIncludeReachesDown) {
    auto graph = include_graph();
    ASSERT_GT(graph.size(), 40u);
    for (const auto &[module, uses] : graph) {
        ASSERT_NE(module.find('/'), std::string::npos) << module << " is not in a part's folder";
        ASSERT_TRUE(LINKS.count(part_of(module)))
            << "src/" << part_of(module) << " is not a known part";
        for (const auto &used : uses) {
            EXPECT_TRUE(graph.count(used)) << module << " includes " << used << ".h, not in src/";
            EXPECT_TRUE(may_use(part_of(module), part_of(used)))
                << module << " reaches up or across to " << used;
        }
    }
}

TEST(Layers, NoModulesIncludeEachOtherInACircle) {
    auto graph = include_graph();
    // Tarjan's strongly connected components.
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> on_stack;
    std::vector<std::set<std::string>> circles;
    int next = 0;
    std::function<void(const std::string &)> visit = [&](const std::string &v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        on_stack.insert(v);
        for (const auto &w : graph[v]) {
            if (!index.count(w)) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (on_stack.count(w)) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] == index[v]) {
            std::set<std::string> component;
            std::string w;
            do {
                w = stack.back();
                stack.pop_back();
                on_stack.erase(w);
                component.insert(w);
            } while (w != v);
            if (component.size() > 1) circles.push_back(component);
        }
    };
    for (const auto &[module, uses] : graph)
        if (!index.count(module)) visit(module);
    for (const auto &circle : circles) {
        if (circle == TRACE_AND_SHADE) continue;
        std::string names;
        for (const auto &m : circle) names += " " + m;
        ADD_FAILURE() << "modules that include each other:" << names;
    }
}

}  // namespace
