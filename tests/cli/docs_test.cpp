// The scenes users are given must work: every scene of examples/, and every
// complete scene of the documentation (the ```scene blocks of README.md and
// docs/scene-language.md), parses and renders a tiny picture with no error;
// and every link between the documents leads somewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace {

namespace fs = std::filesystem;

constexpr int WIDTH = 16, HEIGHT = 12;
constexpr size_t TARGA_SIZE = 18 + WIDTH * HEIGHT * 3;

std::string examples_dir() { return EXAMPLES_DIR; }
std::string source_dir() { return fs::path(EXAMPLES_DIR).parent_path().string(); }

std::vector<std::string> example_scenes() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(examples_dir()))
        if (entry.path().extension() == ".dat") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Renders a scene at the tiny size into a Targa file. The run happens in a
// fresh directory with examples/ as a library directory, so that INCLUDE
// files and image-map pictures are found as they are from examples/ itself,
// while nothing is written into the source tree.
Trace_Run render(const std::string &input, const Trace_Setup &setup) {
    return Run_Trace({"-i" + input, "+l" + examples_dir(), "+ft", "-oout.tga",
                      "-w" + std::to_string(WIDTH), "-h" + std::to_string(HEIGHT)},
                     setup);
}

// A clean render says nothing on the standard error (no "Error" report, no
// illegal character, no degenerate triangle) and writes the whole picture.
void expect_clean_render(const Trace_Run &r) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // A colour map with a gap shows black there and says so: a scene fault.
    EXPECT_TRUE(r.out.find("No colour for value") == std::string::npos)
        << "a colour map leaves a gap:\n" << r.out;
    EXPECT_TRUE(r.out.find("Rendering...\n") != std::string::npos) << r.out;
    EXPECT_EQ(r.file("out.tga").size(), TARGA_SIZE);
}

// ---------------------------------------------------------------- examples/

class Example_Scene : public ::testing::TestWithParam<std::string> {};

TEST_P(Example_Scene, RendersWithoutError) {
    expect_clean_render(render(examples_dir() + "/" + GetParam() + ".dat", {}));
}

INSTANTIATE_TEST_SUITE_P(Docs, Example_Scene, ::testing::ValuesIn(example_scenes()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Every scene of the gallery has its picture in docs/ (the quality scene
// one per level), so that the guide shows what each scene does.
TEST(Docs, EveryExampleHasAPicture) {
    std::vector<std::string> scenes = example_scenes();
    ASSERT_GE(scenes.size(), 12u);
    for (const std::string &name : scenes) {
        SCOPED_TRACE(name);
        std::string picture = name == "quality" ? "quality-9.png" : name + ".png";
        EXPECT_TRUE(fs::exists(source_dir() + "/docs/" + picture)) << picture;
    }
}

// ---------------------------------------------------------------- ```scene blocks

struct Scene_Block {
    std::string document;
    int line;  // of the opening fence, counting from 1
    std::string text;
};

std::vector<Scene_Block> scene_blocks_of(const std::string &document, const std::string &text) {
    std::vector<Scene_Block> blocks;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool inside = false;
    Scene_Block block;
    while (std::getline(in, line)) {
        number++;
        if (!inside && line == "```scene") {
            inside = true;
            block = Scene_Block{document, number, ""};
        } else if (inside && line.rfind("```", 0) == 0) {
            inside = false;
            blocks.push_back(block);
        } else if (inside) {
            block.text += line + "\n";
        }
    }
    EXPECT_FALSE(inside) << document << ": a ```scene block is not closed";
    return blocks;
}

std::vector<Scene_Block> scene_blocks(const std::string &document) {
    return scene_blocks_of(document, Read_File(source_dir() + "/" + document));
}

TEST(Docs, SceneBlocksOfTheGuideRender) {
    for (const char *document : {"README.md", "docs/scene-language.md"}) {
        std::vector<Scene_Block> blocks = scene_blocks(document);
        // The reference is built around its examples: finding few means the
        // fences were broken, not that there is little to check.
        EXPECT_GE(blocks.size(), std::string(document) == "README.md" ? 1u : 20u) << document;
        for (const Scene_Block &block : blocks) {
            SCOPED_TRACE(block.document + " line " + std::to_string(block.line));
            Trace_Setup setup;
            setup.files["scene.dat"] = block.text;
            expect_clean_render(render("scene.dat", setup));
        }
    }
}

// The extraction itself: a block is the text between its fences; other
// fenced blocks, with or without another info string, are left alone.
TEST(Docs, SceneBlockExtraction) {
    std::vector<Scene_Block> blocks = scene_blocks_of(
        "doc.md",
        "Text\n```\nnot a scene\n```\n```scene\nOBJECT\n  SPHERE\n```\nmore\n"
        "```sh\ntrace +ft\n```\n```scene\n\n```\n");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].line, 5);
    EXPECT_EQ(blocks[0].text, "OBJECT\n  SPHERE\n");
    EXPECT_EQ(blocks[1].line, 13);
    EXPECT_EQ(blocks[1].text, "\n");
}

// ---------------------------------------------------------------- links

// The anchor a heading gets: lower case, spaces made hyphens, other
// punctuation dropped ("## Continuing a render (+c)" is
// #continuing-a-render-c).
std::string Anchor_Of(const std::string &heading) {
    std::string anchor;
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80)
            anchor += static_cast<char>(std::tolower(c));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

std::vector<std::string> Anchors(const std::string &text) {
    std::vector<std::string> anchors;
    std::istringstream in(text);
    std::string line;
    bool fenced = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        if (fenced || line.empty() || line[0] != '#') continue;
        size_t start = line.find_first_not_of('#');
        if (start == std::string::npos || line[start] != ' ') continue;
        anchors.push_back(Anchor_Of(line.substr(start + 1)));
    }
    return anchors;
}

// The documents point to one another and to the checkout's files as
// sections move between them: every relative link of README.md and of
// docs/*.md names a file of the checkout and, with #, a heading of it.
TEST(Docs, LinksLeadToFilesAndHeadingsOfTheCheckout) {
    std::vector<std::string> documents = {"README.md"};
    for (const auto &entry : fs::directory_iterator(source_dir() + "/docs"))
        if (entry.path().extension() == ".md") documents.push_back("docs/" + entry.path().filename().string());
    std::sort(documents.begin(), documents.end());
    int links = 0;
    for (const std::string &document : documents) {
        std::string text = Read_File(source_dir() + "/" + document);
        fs::path base = fs::path(source_dir()) / fs::path(document).parent_path();
        for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
            size_t end = text.find(')', at);
            if (end == std::string::npos) break;
            std::string link = text.substr(at + 2, end - at - 2);
            if (link.find("://") != std::string::npos || link.find(' ') != std::string::npos) continue;
            SCOPED_TRACE(document + ": " + link);
            links++;
            std::string file = link.substr(0, link.find('#'));
            fs::path target = file.empty() ? fs::path(source_dir()) / document : base / file;
            ASSERT_TRUE(fs::exists(target));
            // Every path stays inside the checkout.
            std::string inside = fs::weakly_canonical(target).string();
            EXPECT_EQ(inside.rfind(fs::canonical(source_dir()).string(), 0), 0u) << inside;
            if (link.find('#') == std::string::npos || target.extension() != ".md") continue;
            std::string anchor = link.substr(link.find('#') + 1);
            std::vector<std::string> anchors = Anchors(Read_File(target.string()));
            EXPECT_NE(std::find(anchors.begin(), anchors.end(), anchor), anchors.end()) << "no heading #" << anchor;
        }
    }
    EXPECT_GE(links, 20);  // the README alone has more: fewer means the links were not found
}

TEST(Docs, HeadingAnchors) {
    EXPECT_EQ(Anchor_Of("Continuing a render (+c)"), "continuing-a-render-c");
    EXPECT_EQ(Anchor_Of("Rendering in bands (--join)"), "rendering-in-bands---join");
    EXPECT_EQ(Anchor_Of("trace.def, ORVOOPT and option files"), "tracedef-orvoopt-and-option-files");
}

}  // namespace
