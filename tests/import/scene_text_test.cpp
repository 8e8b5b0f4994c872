// The scene text of an imported model read back by the scene reader itself:
// every number comes back as the same double, and a triangle is dropped
// exactly when the reader would refuse it.
#include "import/scene_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "geometry/triangles.h"
#include "import/triangle_cleaning.h"
#include "language/parse_values.h"
#include "language/parser.h"
#include "language/tokenizer.h"

namespace {

class Scene_Text : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        pattern += "/scene_text_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Writes the model as "m.inc", places it, and parses the scene.
    void parse(const Model &model) {
        std::string inc = dir + "/m.inc", scene = dir + "/scene.dat";
        std::FILE *out = std::fopen(inc.c_str(), "w");
        ASSERT_TRUE(Write_Scene_Text(out, model, Scene_Text_Facts{"m.obj", "m", "m.inc", 0, {}}));
        std::fclose(out);
        out = std::fopen(scene.c_str(), "w");
        std::fprintf(out, "INCLUDE \"%s\"\nOBJECT m END_OBJECT\n", inc.c_str());
        std::fclose(out);
        Initialize_Tokenizer(scene.c_str());
        testing::internal::CaptureStdout();
        Parse(&Frame);
        testing::internal::GetCapturedStdout();
        Terminate_Tokenizer();
    }
};

bool same(const Vector &a, const Vector &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A triangle read back holds the written vertices, P1 and P2 perhaps
// exchanged by Compute_Triangle.
bool holds(const Triangle *t, const Vector *p) {
    return same(t->P3, p[2]) &&
           ((same(t->P1, p[0]) && same(t->P2, p[1])) || (same(t->P1, p[1]) && same(t->P2, p[0])));
}

TEST_F(Scene_Text, EveryVertexAndNormalReadsBackAsTheSameDouble) {
    std::mt19937_64 random(26);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Model model;
    model.Parts.push_back(Model_Part{0.25, 0.5, 0.75, true, {}, {}, {}});
    Model_Part &part = model.Parts[0];
    for (int t = 0; t < 200; t++) {
        // Magnitudes from 1e-3 to 1e6 and values of every bit pattern.
        double scale = std::pow(10.0, (t % 10) - 3);
        for (int k = 0; k < 3; k++) {
            part.Points.push_back(Vector{unit(random) * scale, unit(random) * scale, unit(random)});
            part.Normals.push_back(Vector{unit(random), unit(random), unit(random)});
        }
    }
    Clean_Triangles(&model);
    size_t kept = Triangle_Count(part);
    ASSERT_GT(kept, 190u);
    parse(model);
    EXPECT_EQ(Degenerate_Triangles, 0);

    Object *object = static_cast<Object *>(Frame.Objects);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->Shape->Type, CSG_UNION_TYPE);
    std::vector<Triangle *> read;
    for (Scene_Item *s = static_cast<CSG_Shape *>(object->Shape)->Shapes; s; s = s->Next_Object)
        read.push_back(static_cast<Triangle *>(s));
    ASSERT_EQ(read.size(), kept);
    // The members' list order is the reader's affair: either way round.
    if (!holds(read[0], &part.Points[0])) std::reverse(read.begin(), read.end());
    for (size_t t = 0; t < kept; t++) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(holds(read[t], &part.Points[3 * t]));
        ASSERT_EQ(read[t]->Type, part.Smooth[t] ? SMOOTH_TRIANGLE_TYPE : TRIANGLE_TYPE);
    }
}

// Slivers around the reader's limit of 1e-9, at offsets whose subtraction
// rounds: the importer keeps exactly those that Compute_Triangle accepts
// from the same values.
TEST_F(Scene_Text, ATriangleIsDroppedExactlyWhenTheReaderWouldRefuseIt) {
    Model model;
    model.Parts.push_back(Model_Part{0, 0, 0, false, {}, {}, {}});
    std::vector<bool> accepted;
    for (double offset : {0.0, 0.1, 3.7, 1234.5}) {
        for (double h = 0.9e-9; h < 1.1e-9; h += 0.01e-9) {
            Vector p[3] = {
                {offset, offset, 0}, {offset + 1, offset, 0}, {offset + 0.5, offset + h, 0}};
            Triangle probe{};
            probe.Type = TRIANGLE_TYPE;
            probe.P1 = p[0];
            probe.P2 = p[1];
            probe.P3 = p[2];
            accepted.push_back(Compute_Triangle(&probe) == 1);
            for (const Vector &v : p) model.Parts[0].Points.push_back(v);
        }
    }
    std::vector<Vector> before = model.Parts[0].Points;
    Cleaning_Counts counts = Clean_Triangles(&model);
    size_t expected_kept = static_cast<size_t>(std::count(accepted.begin(), accepted.end(), true));
    ASSERT_GT(expected_kept, 0u);
    ASSERT_LT(expected_kept, accepted.size());
    EXPECT_EQ(counts.Degenerate, accepted.size() - expected_kept);
    ASSERT_EQ(model.Parts.size(), 1u);
    size_t k = 0;
    for (size_t t = 0; t < accepted.size(); t++) {
        if (!accepted[t]) continue;
        ASSERT_LT(k, Triangle_Count(model.Parts[0]));
        EXPECT_TRUE(same(model.Parts[0].Points[3 * k], before[3 * t])) << t;
        k++;
    }
    EXPECT_EQ(k, Triangle_Count(model.Parts[0]));
    parse(model);
    EXPECT_EQ(Degenerate_Triangles, 0);
}

}  // namespace
