/*
 * Checks the scene parser by writing small scene texts to a file in a directory made for the test,
 * reading them, and comparing the structures that come out. Whole scenes go through parse, after
 * which the tests look at the global Frame and the Constants table; single readers go through
 * begin or texture, which leave the tokenizer open on the text. Frame, Constants and the tokenizer
 * are shared by the whole process, so the tests close one input with Terminate_Tokenizer before
 * they open the next. The parser puts new items at the front of its lists, so many expected orders
 * are the reverse of the written one.
 */
#include "geometry/deferred_copies.h"
#include "language/parse_textures.h"
#include "language/parse_values.h"
#include "language/parser.h"
#include "language/tokenizer.h"
#include "test_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// prefix, the number i and suffix (built without operator+ on a literal,
// which GCC 12 warns about wrongly).
std::string numbered(const char *prefix, int i, const char *suffix = "") {
    // For example, numbered("DECLARE V", 7, " = ") gives "DECLARE V7 = "; an empty prefix leaves
    // just the number and the suffix.
    std::string text = prefix;
    text += std::to_string(i);
    text += suffix;
    return text;
}

// GoogleTest builds a new fixture object for each test, so the members below start afresh, while
// the parser's own globals live on from one test to the next. A test therefore relies on parse or
// begin to reset the scene before it looks at it.
class Parser : public ::testing::Test {
protected:
    std::string dir;
    // True from begin until a test closes the input itself, so that TearDown closes what a test
    // left open. parse closes its own input and does not touch the flag.
    bool open_ = false;
    // Taken when the fixture is constructed, before SetUp changes the directory, so it still names
    // the place to go back to.
    std::string cwd = std::filesystem::current_path();

    // In the test's directory: a name written in a scene is short of the
    // string limit however long TMPDIR is.
    void SetUp() override {
        dir = New_Test_Directory("parse_test");
        std::filesystem::current_path(dir);
    }
    // The order matters: the process leaves the directory and closes the scene file before the
    // directory is deleted. This also runs after a failed ASSERT, so a test that stops early still
    // cleans up.
    void TearDown() override {
        std::filesystem::current_path(cwd);
        if (open_) Terminate_Tokenizer();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // Binary mode keeps the bytes exactly as given, which the GIF test needs. The temporary stream
    // is destroyed at the end of its statement, so the file is flushed and closed before the
    // caller opens it by the returned path.
    std::string write(const std::string &name, const std::string &text) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Parses a whole scene into Frame.
    void parse(const std::string &text) {
        // The added newline ends the last line of the scene, so the test texts need not carry one.
        std::string path = write("scene.dat", text + "\n");
        Initialize_Tokenizer(path.c_str());
        // Whatever Parse prints is captured and dropped, which keeps it out of the test report.
        // The capture has to be ended before another one starts, so the two calls stay paired
        // around Parse.
        testing::internal::CaptureStdout();
        Parse(&Frame);
        testing::internal::GetCapturedStdout();
        // The parsed scene outlives the tokenizer: the tests read Frame and Constants after this
        // call.
        Terminate_Tokenizer();
    }

    // Opens text for calling single readers, with an empty scene.
    void begin(const std::string &text) {
        std::string path = write("part.dat", text + "\n");
        Initialize_Tokenizer(path.c_str());
        // Set as soon as the input is open, so that TearDown closes it even if the test stops at a
        // failed ASSERT.
        open_ = true;
        // Parse is not called on this path, so the frame pointer is set and the two initialisers
        // are run by hand before a single reader is used.
        Parsing_Frame_Ptr = &Frame;
        Token_Init();
        Frame_Init();
    }

    // The texture of the text "TEXTURE ... END_TEXTURE" read by Parse_Texture.
    Texture *texture(const std::string &body) {
        // The body is given without its opening TEXTURE, because Parse_Texture starts after that
        // word. It does read the closing one, so an empty body still forms a complete block.
        begin(body + " END_TEXTURE");
        return Parse_Texture();
    }

    // Walks the list from its head, so index 0 is the object written last in the scene. An empty
    // scene gives an empty vector.
    static std::vector<Scene_Item *> objects() {
        std::vector<Scene_Item *> list;
        for (Scene_Item *o = Frame.Objects; o != nullptr; o = o->Next_Object) list.push_back(o);
        return list;
    }

    // The head of the list, which is the object written last. The cast is unchecked, so use it
    // just for scenes whose last item is an OBJECT and not a COMPOSITE.
    static Object *first_object() { return static_cast<Object *>(Frame.Objects); }

    // Follows Next_Object, the link that shapes share with objects, and so returns Scene_Item
    // pointers that callers cast to the shape they expect. A null list gives an empty vector.
    static std::vector<Scene_Item *> members(Any_Shape *list) {
        std::vector<Scene_Item *> result;
        for (Scene_Item *s = list; s != nullptr; s = s->Next_Object) result.push_back(s);
        return result;
    }

    // The tests give layers different AMBIENT values as labels, so this vector shows which layers
    // a chain holds and in what order, the top one first.
    static std::vector<double> ambients(const Texture *t) {
        std::vector<double> result;
        for (; t != nullptr; t = t->Next_Texture) result.push_back(t->Ambient);
        return result;
    }
};

// Allows the few units in the last place that EXPECT_DOUBLE_EQ permits, since look-at vectors and
// unit normals come out of divisions and cross products. Negative zero compares equal to zero.
void Expect_Vector(const Vector &v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.z, z);
}

// Compares exactly, without a tolerance: the components are expected to arrive just as they were
// written, with no arithmetic on the way.
void Expect_Colour(const Colour &c, double r, double g, double b, double a) {
    EXPECT_EQ(c.Red, r);
    EXPECT_EQ(c.Green, g);
    EXPECT_EQ(c.Blue, b);
    EXPECT_EQ(c.Alpha, a);
}

// ---------------------------------------------------------------- scene statements

TEST_F(Parser, AnEmptyInputGivesTheDefaultScene) {
    // Braces enclose a comment in the scene language, so the parser meets no statement here. The
    // checks that follow therefore pin down the default values themselves.
    parse("{ nothing here }");
    EXPECT_EQ(Frame.Objects, nullptr);
    EXPECT_EQ(Frame.Light_Sources, nullptr);
    EXPECT_EQ(Frame.Fog_Distance, 0.0);
    EXPECT_EQ(Frame.Atmosphere_IOR, 1.0);
    Expect_Vector(Frame.View_Point.Location, 0, 0, 0);
    Expect_Vector(Frame.View_Point.Direction, 0, 0, 1);
    Expect_Vector(Frame.View_Point.Up, 0, 1, 0);
    Expect_Vector(Frame.View_Point.Right, 1, 0, 0);
    Expect_Vector(Frame.View_Point.Sky, 0, 1, 0);
    EXPECT_EQ(Degenerate_Triangles, 0);
}

TEST_F(Parser, ObjectsAndLightsAreListedInReverseOrder) {
    parse("OBJECT SPHERE <0 0 0> 1 END_SPHERE LIGHT_SOURCE END_OBJECT\n"
          "OBJECT SPHERE <0 0 0> 2 END_SPHERE END_OBJECT\n"
          "OBJECT SPHERE <0 0 0> 3 END_SPHERE LIGHT_SOURCE END_OBJECT\n");
    // Each object goes to the front of the list, so radii written as 1, 2, 3 are found as 3, 2, 1.
    std::vector<Scene_Item *> list = objects();
    ASSERT_EQ(list.size(), 3u);
    double radii[3];
    for (int i = 0; i < 3; i++)
        radii[i] = static_cast<Sphere *>(static_cast<Object *>(list[i])->Shape)->Radius;
    EXPECT_EQ(radii[0], 3.0);
    EXPECT_EQ(radii[1], 2.0);
    EXPECT_EQ(radii[2], 1.0);
    ASSERT_NE(Frame.Light_Sources, nullptr);
    // The lights form a second list through the same objects, linked by Next_Light_Source. Sphere
    // 2 is no light source and is skipped, which leaves sphere 3 followed by sphere 1.
    EXPECT_EQ(Frame.Light_Sources, list[0]);
    EXPECT_EQ(Frame.Light_Sources->Next_Light_Source, list[2]);
    EXPECT_EQ(Frame.Light_Sources->Next_Light_Source->Next_Light_Source, nullptr);
}

TEST_F(Parser, LightSourcesInsideCompositesAreCollectedAtAnyDepth) {
    parse("COMPOSITE\n"
          "  OBJECT SPHERE <0 0 0> 1 END_SPHERE LIGHT_SOURCE END_OBJECT\n"
          "  COMPOSITE OBJECT SPHERE <0 0 0> 2 END_SPHERE LIGHT_SOURCE END_OBJECT END_COMPOSITE\n"
          "  OBJECT SPHERE <0 0 0> 3 END_SPHERE END_OBJECT\n"
          "END_COMPOSITE\n");
    // The composite counts as one entry of the frame; its members hang on its own list and do not
    // appear here.
    std::vector<Scene_Item *> list = objects();
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0]->Type, COMPOSITE_TYPE);
    Composite_Object *c = static_cast<Composite_Object *>(list[0]);
    // Members reversed: 3, inner composite, 1.
    Scene_Item *m = c->Objects;
    ASSERT_EQ(m->Type, OBJECT_TYPE);
    Scene_Item *inner = m->Next_Object;
    ASSERT_EQ(inner->Type, COMPOSITE_TYPE);
    // The member written first comes last in the reversed list, so the object after the inner
    // composite is the one with sphere 1.
    Object *one = static_cast<Object *>(inner->Next_Object);
    Object *two = static_cast<Object *>(static_cast<Composite_Object *>(inner)->Objects);
    // Walked in member order: the inner light is linked first, the outer one last.
    EXPECT_EQ(Frame.Light_Sources, one);
    EXPECT_EQ(one->Next_Light_Source, two);
    EXPECT_EQ(two->Next_Light_Source, nullptr);
}

TEST_F(Parser, EachCameraBlockStartsFromTheDefaults) {
    // The second block names just a direction, so the location must return to the origin instead
    // of keeping the -10 of the first block.
    parse("VIEW_POINT LOCATION <0 0 -10> END_VIEW_POINT\n"
          "VIEW_POINT DIRECTION <0 0 2> END_VIEW_POINT");
    Expect_Vector(Frame.View_Point.Location, 0, 0, 0);
    Expect_Vector(Frame.View_Point.Direction, 0, 0, 2);
}

TEST_F(Parser, LookAtKeepsLengthsAndHandedness) {
    // LOOK_AT replaces directions but keeps lengths. In the third case the lengths are 2, 3 and 4
    // and the target lies along x, so the direction is (2 0 0) and UP stays (0 3 0). Direction x
    // sky is (0 0 1), but the old axes give (4 0 0) . ((0 0 2) x (0 3 0)) = -24, so RIGHT takes
    // the opposite sign: (0 0 -4).
    const struct {
        const char *block;
        Vector direction, up, right;
    } cases[] = {
        {"LOCATION <0 0 -10> LOOK_AT <0 0 0>", {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {"LOCATION <0 0 -10> RIGHT <-1.33 0 0> LOOK_AT <0 0 0>", {0, 0, 1}, {0, 1, 0},
         {-1.33, 0, 0}},
        {"DIRECTION <0 0 2> UP <0 3 0> RIGHT <4 0 0> LOOK_AT <5 0 0>", {2, 0, 0}, {0, 3, 0},
         {0, 0, -4}},
        {"SKY <0 0 1> LOCATION <0 -5 0> LOOK_AT <0 0 0>", {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
        {"LOOK_AT <3 0 4>", {0.6, 0, 0.8}, {0, 1, 0}, {0.8, 0, -0.6}},
    };
    for (const auto &c : cases) {
        // Adds the block's text to a failure message, since the checks below are the same lines
        // for every case.
        SCOPED_TRACE(c.block);
        parse(std::string("VIEW_POINT ") + c.block + " END_VIEW_POINT");
        const Viewpoint &v = Frame.View_Point;
        Expect_Vector(v.Direction, c.direction.x, c.direction.y, c.direction.z);
        Expect_Vector(v.Up, c.up.x, c.up.y, c.up.z);
        Expect_Vector(v.Right, c.right.x, c.right.y, c.right.z);
    }
}

TEST_F(Parser, ADeclaredCameraIsCopiedWholeSkyIncluded) {
    // UP is written before CAM and LOOK_AT after it, so the test covers both what the copy
    // overwrites and what it hands on. The target is (0 10 0) away from the declared location,
    // which gives the unit direction (0 1 0).
    parse("DECLARE CAM = VIEW_POINT LOCATION <1 2 3> SKY <0 0 1> RIGHT <-2 0 0> END_VIEW_POINT\n"
          "VIEW_POINT UP <0 5 0> CAM LOOK_AT <1 12 3> END_VIEW_POINT");
    const Viewpoint &v = Frame.View_Point;
    Expect_Vector(v.Location, 1, 2, 3);
    Expect_Vector(v.Sky, 0, 0, 1);
    // The copy replaced UP; the look-at used the declared SKY: D = (0 1 0),
    // R = D x S = (1 0 0), handedness of (-2 0 0) . ((0 0 1) x (0 1 0)) > 0.
    Expect_Vector(v.Direction, 0, 1, 0);
    Expect_Vector(v.Right, 2, 0, 0);
    Expect_Vector(v.Up, 0, 0, 1);
}

TEST_F(Parser, FogBlocksSetOnlyWhatTheyName) {
    // The bare number is the fog distance. The second block gives nothing else, so it changes 200
    // to 100 and leaves the colour of the first block, unlike camera blocks, which start again
    // from the defaults.
    parse("FOG COLOUR RED 0.5 BLUE 0.25 200 END_FOG\nFOG 100 END_FOG");
    EXPECT_EQ(Frame.Fog_Distance, 100.0);
    Expect_Colour(Frame.Fog_Colour, 0.5, 0, 0.25, 0);
}

// ---------------------------------------------------------------- declarations and values

TEST_F(Parser, DeclaredValuesAreUsedWherever) {
    parse("DECLARE R = 3\n"
          "DECLARE C = <1 2 3>\n"
          "DECLARE K = COLOUR RED 0.25 GREEN 0.5 BLUE 0.75\n"
          "OBJECT SPHERE <0 0 0> R TRANSLATE C END_SPHERE COLOUR K ALPHA 0.5 END_OBJECT");
    // One object shows the three kinds of declared value in use: R as the radius, C as the
    // translation and K as a colour, where the ALPHA written after K changes that component alone.
    Object *o = first_object();
    Sphere *s = static_cast<Sphere *>(o->Shape);
    EXPECT_EQ(s->Radius, 3.0);
    // The square and the inverse are derived from the radius of 3 and must agree with it; the
    // translation moves the centre without touching them.
    EXPECT_EQ(s->Radius_Squared, 9.0);
    EXPECT_EQ(s->Inverse_Radius, 1.0 / 3.0);
    Expect_Vector(s->Center, 1, 2, 3);
    Expect_Colour(*o->Object_Colour, 0.25, 0.5, 0.75, 0.5);
    EXPECT_EQ(Number_Of_Constants, 3);
}

TEST_F(Parser, ARedeclarationReplacesTheEntryWhateverItsKind) {
    parse("DECLARE A = 1\nDECLARE B = 2\nDECLARE A = <4 5 6>");
    // The second A takes over the slot of the first, so the table still has two entries. Slots are
    // counted from 1: A is in Constants[1] although its kind is now a vector, and B stays in
    // Constants[2].
    EXPECT_EQ(Number_Of_Constants, 2);
    EXPECT_EQ(Constants[1].Constant_Type, VECTOR_CONSTANT);
    Expect_Vector(*static_cast<Vector *>(Constants[1].Constant_Data), 4, 5, 6);
    EXPECT_EQ(Constants[2].Constant_Type, FLOAT_CONSTANT);
}

TEST_F(Parser, TwoHundredFortyNineDeclarationsFit) {
    std::string text;
    // Writes lines such as "DECLARE V7 = 7". The value equals the slot number, so the last slot
    // can be checked by its content.
    for (int i = 1; i <= 249; i++) text += numbered("DECLARE V", i, " = ") + numbered("", i, "\n");
    parse(text);
    EXPECT_EQ(Number_Of_Constants, 249);
    EXPECT_EQ(*static_cast<double *>(Constants[249].Constant_Data), 249.0);
}

TEST_F(Parser, FloatsTakeOneSign) {
    // A sign may stand apart from its number and may also precede a declared name: with R = 3,
    // "-R" gives -3.
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"2", 2.0}, {"- 2", -2.0}, {"+2", 2.0}, {"-R", -3.0}, {"+R", 3.0}, {"0.5e1", 5.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        parse(std::string("DECLARE R = 3 DECLARE X = ") + c.text);
        // R takes the first slot, so the value under test is in the second.
        EXPECT_EQ(*static_cast<double *>(Constants[2].Constant_Data), c.value);
    }
}

TEST_F(Parser, ColoursStartBlackAndTheLastComponentWins) {
    // A component sets its own field, while a declared name replaces the whole colour. In "RED 1
    // K" the 1 is lost to K's 0.1 and the alpha becomes 0.4; in "K ALPHA 0.5" just the alpha
    // differs from K.
    const struct {
        const char *text;
        Colour colour;
    } cases[] = {
        {"RED 1 GREEN 0.5", {1, 0.5, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"BLUE 1 BLUE 0.25 ALPHA 1", {0, 0, 0.25, 1}},
        {"K ALPHA 0.5", {0.1, 0.2, 0.3, 0.5}},
        {"RED 1 K", {0.1, 0.2, 0.3, 0.4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        parse(std::string("DECLARE K = COLOUR RED 0.1 GREEN 0.2 BLUE 0.3 ALPHA 0.4\n"
                          "DECLARE X = COLOUR ") +
              c.text);
        Colour *x = static_cast<Colour *>(Constants[2].Constant_Data);
        Expect_Colour(*x, c.colour.Red, c.colour.Green, c.colour.Blue, c.colour.Alpha);
    }
}

TEST_F(Parser, AValueBeingDeclaredIsSeenWithItsFreshDefault) {
    // A redeclared entry is reset to the default of its kind before its new value is read, so a
    // name used in its own declaration stands for that default. X becomes minus zero, which
    // compares equal to 0.0.
    parse("DECLARE X = 5\nDECLARE X = - X\n"
          "DECLARE K = COLOUR RED 1\nDECLARE K = COLOUR GREEN 1 K BLUE 1\n"
          "DECLARE CAM = VIEW_POINT LOCATION <1 1 1> END_VIEW_POINT\n"
          "DECLARE CAM = VIEW_POINT UP <0 2 0> CAM END_VIEW_POINT");
    EXPECT_EQ(*static_cast<double *>(Constants[1].Constant_Data), 0.0);  // not -5
    // GREEN 1 is wiped out when K, black at that moment, is copied over it; the BLUE 1 that
    // follows the copy survives.
    Expect_Colour(*static_cast<Colour *>(Constants[2].Constant_Data), 0, 0, 1, 0);
    const Viewpoint *cam = static_cast<Viewpoint *>(Constants[3].Constant_Data);
    Expect_Vector(cam->Location, 0, 0, 0);
    // The copy of the fresh camera also puts back the default UP, so the (0 2 0) written before it
    // is gone.
    Expect_Vector(cam->Up, 0, 1, 0);
}

// ---------------------------------------------------------------- objects and shapes

TEST_F(Parser, AnObjectWithOneSphere) {
    parse("OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT");
    Object *o = first_object();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Type, OBJECT_TYPE);
    ASSERT_NE(o->Shape, nullptr);
    EXPECT_EQ(o->Shape->Type, SPHERE_TYPE);
    // The parent link leads from a shape back to the object that holds it.
    EXPECT_EQ(o->Shape->Parent_Object, o);
    EXPECT_EQ(o->Shape->Next_Object, nullptr);
    // Without a TEXTURE block the object points at the shared default texture itself and not at a
    // copy, so code that changes an object's texture has to copy it first.
    EXPECT_EQ(o->Object_Texture, Default_Texture);
    EXPECT_EQ(o->Object_Colour, nullptr);
    EXPECT_EQ(o->Light_Source_Flag, 0);
    EXPECT_EQ(static_cast<Sphere *>(o->Shape)->Radius, 1.0);
}

TEST_F(Parser, APlaneKeepsItsNormalAsWrittenAndNegatesItsDistance) {
    // The normal has length 2 on purpose: a parser that made it a unit vector would give (0 1 0)
    // here.
    parse("OBJECT PLANE <0 2 0> 5 END_PLANE END_OBJECT");
    Plane *p = static_cast<Plane *>(first_object()->Shape);
    Expect_Vector(p->Unit_Normal, 0, 2, 0);
    EXPECT_EQ(p->Offset, -5.0);
}

TEST_F(Parser, QuadricsAndQuarticsTakeTheirCoefficientsInOrder) {
    std::string coefficients;
    // Builds "1 2 ... 35 ", so that coefficient i of the quartic must be i + 1 and a swapped or
    // skipped number shows up.
    for (int i = 1; i <= 35; i++) coefficients += numbered("", i, " ");
    parse("OBJECT QUADRIC <0 0 0> <0 0 0> <1 2 3> -4 END_QUADRIC END_OBJECT\n"
          "OBJECT QUADRIC <0 0 0> <0 0.5 0> <0 0 0> 0 END_QUADRIC END_OBJECT\n"
          "OBJECT QUARTIC <" + coefficients + "> END_QUARTIC END_OBJECT");
    // The list runs backwards through the scene: the quartic first, then the quadric with a mixed
    // term, then the one with linear terms.
    std::vector<Scene_Item *> list = objects();
    ASSERT_EQ(list.size(), 3u);
    Quartic *quartic = static_cast<Quartic *>(static_cast<Object *>(list[0])->Shape);
    for (int i = 0; i < 35; i++) EXPECT_EQ(quartic->Coefficients[i], i + 1.0);
    Quadric *crossed = static_cast<Quadric *>(static_cast<Object *>(list[1])->Shape);
    // The 0.5 in the second vector is the one nonzero second-order coefficient, so the flag must
    // take account of the mixed terms as well as the squares.
    EXPECT_EQ(crossed->Has_Second_Order_Terms, 1);
    Quadric *flat = static_cast<Quadric *>(static_cast<Object *>(list[2])->Shape);
    EXPECT_EQ(flat->Has_Second_Order_Terms, 0);
    Expect_Vector(flat->Linear_Terms, 1, 2, 3);
    EXPECT_EQ(flat->Constant_Term, -4.0);
}

TEST_F(Parser, SmoothTriangleNormalsAreMadeUnitAndEndTriangleCloses) {
    // Points and normals alternate, so the normals are the second, fourth and sixth vectors. They
    // are written with lengths 2, 5 and 0.5 to cover both shortening and lengthening.
    parse("OBJECT SMOOTH_TRIANGLE <0 0 0> <0 0 2> <1 0 0> <3 4 0> <0 1 0> <0 -0.5 0>\n"
          "END_TRIANGLE END_OBJECT");
    Smooth_Triangle *t = static_cast<Smooth_Triangle *>(first_object()->Shape);
    EXPECT_EQ(t->Type, SMOOTH_TRIANGLE_TYPE);
    Expect_Vector(t->N1, 0, 0, 1);
    // (3 4 0) has length 5. Writing the quotient out gives the same rounding as a division by the
    // length, so an exact comparison is possible.
    EXPECT_EQ(t->N2.x, 3.0 / 5.0);
    EXPECT_EQ(t->N2.y, 4.0 / 5.0);
    Expect_Vector(t->N3, 0, -1, 0);
    EXPECT_EQ(Degenerate_Triangles, 0);
}

TEST_F(Parser, TexturesGivenLaterLieOnTopAndDropTheDefault) {
    parse("OBJECT SPHERE <0 0 0> 1\n"
          "  TEXTURE AMBIENT 0.1 END_TEXTURE TEXTURE AMBIENT 0.2 END_TEXTURE\n"
          "END_SPHERE\n"
          "TEXTURE AMBIENT 0.3 END_TEXTURE TEXTURE AMBIENT 0.4 END_TEXTURE END_OBJECT");
    Object *o = first_object();
    // Later layers go in front of earlier ones, so 0.4 comes before 0.3. The chain has two
    // entries, which shows that the default texture was dropped and not left underneath.
    EXPECT_EQ(ambients(o->Object_Texture), (std::vector<double>{0.4, 0.3}));
    Shape *s = static_cast<Shape *>(o->Shape);
    // The textures inside SPHERE belong to the shape and form a chain of their own, apart from the
    // object's.
    EXPECT_EQ(ambients(s->Shape_Texture), (std::vector<double>{0.2, 0.1}));
    for (Texture *t = o->Object_Texture; t != nullptr; t = t->Next_Texture) {
        EXPECT_NE(t, Default_Texture);
        EXPECT_EQ(t->Constant_Flag, 0);
    }
}

TEST_F(Parser, TransformationsMoveOnlyWhatTheObjectHoldsSoFar) {
    // The two objects differ in where TRANSLATE stands: the first moves before it has a texture,
    // the second after. The texture of the first must therefore stay untransformed.
    parse("OBJECT SPHERE <0 0 0> 1 END_SPHERE TRANSLATE <0 10 0>\n"
          "  TEXTURE MARBLE END_TEXTURE LIGHT_SOURCE END_OBJECT\n"
          "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE MARBLE END_TEXTURE\n"
          "  TRANSLATE <0 10 0> END_OBJECT");
    Object *moved_texture = first_object();
    // The object with the light source is written first and so comes second in the list.
    Object *light = static_cast<Object *>(moved_texture->Next_Object);
    EXPECT_EQ(light->Light_Source_Flag, 1);
    Expect_Vector(light->Object_Center, 0, 10, 0);
    Expect_Vector(static_cast<Sphere *>(light->Shape)->Center, 0, 10, 0);
    EXPECT_EQ(light->Object_Texture->Texture_Transformation, nullptr);
    ASSERT_NE(moved_texture->Object_Texture->Texture_Transformation, nullptr);
    // Points are row vectors here, so the translation is in the last row and element [3][1] is the
    // move along y.
    EXPECT_EQ(moved_texture->Object_Texture->Texture_Transformation->matrix[3][1], 10.0);
}

TEST_F(Parser, DeclaredObjectsAndShapesAreCopiedAtEachUse) {
    // BALL and THING take slots 1 and 2. THING is used twice and moved in just one of the uses, so
    // a shape shared between them would show the move in the wrong place.
    parse("DECLARE BALL = SPHERE <1 0 0> 2 END_SPHERE\n"
          "DECLARE THING = OBJECT SPHERE BALL END_SPHERE END_OBJECT\n"
          "OBJECT THING TRANSLATE <0 5 0> END_OBJECT\n"
          "OBJECT THING END_OBJECT");
    std::vector<Scene_Item *> list = objects();
    ASSERT_EQ(list.size(), 2u);
    Object *plain = static_cast<Object *>(list[0]);
    Object *moved = static_cast<Object *>(list[1]);
    ASSERT_NE(plain->Shape, moved->Shape);
    Sphere *declared_ball = static_cast<Sphere *>(Constants[1].Constant_Data);
    EXPECT_NE(static_cast<Sphere *>(plain->Shape), declared_ball);
    Expect_Vector(static_cast<Sphere *>(plain->Shape)->Center, 1, 0, 0);
    // The 1 comes from BALL and the 5 from the TRANSLATE of this use.
    Expect_Vector(static_cast<Sphere *>(moved->Shape)->Center, 1, 5, 0);
    Expect_Vector(declared_ball->Center, 1, 0, 0);
    // The parent links have to be set anew in a copy; otherwise they would still lead to the
    // declared THING.
    EXPECT_EQ(plain->Shape->Parent_Object, plain);
    EXPECT_EQ(moved->Shape->Parent_Object, moved);
}

TEST_F(Parser, ACompositeWithOnlyBoundingShapesIsEmpty) {
    // A bounding shape is no member: it goes to Bounding_Shapes and leaves the member list null.
    parse("COMPOSITE BOUNDED_BY SPHERE <0 0 0> 5 END_SPHERE END_BOUND END_COMPOSITE");
    ASSERT_NE(Frame.Objects, nullptr);
    Composite_Object *c = static_cast<Composite_Object *>(Frame.Objects);
    EXPECT_EQ(c->Type, COMPOSITE_TYPE);
    EXPECT_EQ(c->Objects, nullptr);
    ASSERT_NE(c->Bounding_Shapes, nullptr);
    EXPECT_EQ(c->Bounding_Shapes->Type, SPHERE_TYPE);
}

TEST_F(Parser, BoundingShapesAreListedInReverseWithTheObjectAsParent) {
    parse("OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"
          "  BOUNDED_BY SPHERE <0 0 0> 2 END_SPHERE PLANE <0 1 0> 0 END_PLANE END_BOUND\n"
          "END_OBJECT");
    Object *o = first_object();
    // The sphere is written before the plane, so the plane comes first in the list.
    std::vector<Scene_Item *> b = members(o->Bounding_Shapes);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0]->Type, PLANE_TYPE);
    EXPECT_EQ(b[1]->Type, SPHERE_TYPE);
    EXPECT_EQ(static_cast<Any_Shape *>(b[0])->Parent_Object, o);
}

// ---------------------------------------------------------------- CSG

TEST_F(Parser, ADifferenceKeepsItsFirstMemberAndInvertsTheOthers) {
    parse("OBJECT DIFFERENCE SPHERE <0 0 0> 1 END_SPHERE SPHERE <0 0 0> 2 END_SPHERE\n"
          "  SPHERE <0 0 0> 3 END_SPHERE END_DIFFERENCE END_OBJECT");
    Object *o = first_object();
    CSG_Shape *csg = static_cast<CSG_Shape *>(o->Shape);
    // A difference has no type of its own: it is kept as an intersection of its first member with
    // the inverses of the others.
    EXPECT_EQ(csg->Type, CSG_INTERSECTION_TYPE);
    EXPECT_EQ(csg->Parent_Object, o);
    std::vector<Scene_Item *> m = members(csg->Shapes);
    ASSERT_EQ(m.size(), 3u);
    // The list is reversed, so the first member, radius 1, comes last and is the one that is not
    // inverted.
    const double radius[3] = {3, 2, 1};
    const int inverted[3] = {1, 1, 0};
    for (int i = 0; i < 3; i++) {
        Sphere *s = static_cast<Sphere *>(m[i]);
        EXPECT_EQ(s->Radius, radius[i]);
        // Just the truth of the flag matters, so both sides are reduced to bool before they are
        // compared.
        EXPECT_EQ(s->Inverted != 0, inverted[i] != 0) << i;
        EXPECT_EQ(s->Parent_Object, o);
    }
}

TEST_F(Parser, AnyCsgEndKeywordClosesAnyCsg) {
    // The closing words are mismatched on purpose. The type is fixed by the opening word, so the
    // three objects become a union and two intersections, found in reverse order in the list.
    parse("OBJECT UNION SPHERE <0 0 0> 1 END_SPHERE END_DIFFERENCE END_OBJECT\n"
          "OBJECT INTERSECTION SPHERE <0 0 0> 1 END_SPHERE END_UNION END_OBJECT\n"
          "OBJECT DIFFERENCE SPHERE <0 0 0> 1 END_SPHERE END_INTERSECTION END_OBJECT");
    std::vector<Scene_Item *> list = objects();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(static_cast<Object *>(list[0])->Shape->Type, CSG_INTERSECTION_TYPE);
    EXPECT_EQ(static_cast<Object *>(list[1])->Shape->Type, CSG_INTERSECTION_TYPE);
    EXPECT_EQ(static_cast<Object *>(list[2])->Shape->Type, CSG_UNION_TYPE);
}

TEST_F(Parser, NestedCsgMembersGetTheObjectAsParent) {
    parse("OBJECT UNION SPHERE <0 0 0> 1 END_SPHERE\n"
          "  INTERSECTION SPHERE <0 0 0> 2 END_SPHERE PLANE <0 1 0> 0 END_PLANE END_INTERSECTION\n"
          "END_UNION END_OBJECT");
    Object *o = first_object();
    CSG_Shape *u = static_cast<CSG_Shape *>(o->Shape);
    std::vector<Scene_Item *> m = members(u->Shapes);
    ASSERT_EQ(m.size(), 2u);
    // The intersection is written after the sphere and is therefore at the front of the union's
    // members.
    ASSERT_EQ(m[0]->Type, CSG_INTERSECTION_TYPE);
    CSG_Shape *inner = static_cast<CSG_Shape *>(m[0]);
    EXPECT_EQ(inner->Parent_Object, o);
    // The parent is the object even for shapes two levels down, and not the CSG shape that
    // encloses them.
    for (Scene_Item *s : members(inner->Shapes)) EXPECT_EQ(static_cast<Any_Shape *>(s)->Parent_Object, o);
}

TEST_F(Parser, ADeclaredCsgInADifferenceLeavesTheFirstMemberRuleWhereItWas) {
    // U fills slot 1. The first object begins its difference with U and the second places U after
    // a sphere; these are the two situations the table below tells apart.
    parse("DECLARE U = UNION SPHERE <0 0 0> 1 END_SPHERE END_UNION\n"
          "OBJECT DIFFERENCE U SPHERE <0 0 0> 2 END_SPHERE\n"
          "  SPHERE <0 0 0> 3 END_SPHERE END_DIFFERENCE END_OBJECT\n"
          "OBJECT DIFFERENCE SPHERE <0 0 0> 9 END_SPHERE U SPHERE <0 0 0> 2 END_SPHERE\n"
          "  END_DIFFERENCE END_OBJECT");
    std::vector<Scene_Item *> list = objects();
    ASSERT_EQ(list.size(), 2u);
    const struct {
        std::vector<double> radii;
        std::vector<int> inverted;
    } expected[2] = {
        // 9 was the first member; after the copy of U the 2 is not.
        {{2, 1}, {1, 0}},
        // U came first: the 2 is still the first member, the 3 is not.
        {{3, 2, 1}, {1, 0, 0}},
    };
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        Object *o = static_cast<Object *>(list[k]);
        CSG_Shape *csg = static_cast<CSG_Shape *>(o->Shape);
        // The copy of U replaced what was read before it, kind included.
        EXPECT_EQ(csg->Type, CSG_UNION_TYPE);
        EXPECT_EQ(csg->Parent_Object, o);
        std::vector<Scene_Item *> m = members(csg->Shapes);
        // An ASSERT, because the loop below indexes the expected vectors by the size of the actual
        // list.
        ASSERT_EQ(m.size(), expected[k].radii.size());
        for (size_t i = 0; i < m.size(); i++) {
            Sphere *s = static_cast<Sphere *>(m[i]);
            EXPECT_EQ(s->Radius, expected[k].radii[i]) << i;
            EXPECT_EQ(s->Inverted != 0, expected[k].inverted[i] != 0) << i;
            EXPECT_EQ(s->Parent_Object, o);
        }
        // The last member is U's sphere of radius 1. It must be a copy, since its parent link now
        // leads to this object.
        EXPECT_NE(m.back(), static_cast<CSG_Shape *>(Constants[1].Constant_Data)->Shapes);
    }
}

TEST_F(Parser, DeepNestingWithinTheLimitIsAccepted) {
    std::string text = "OBJECT ";
    // Opens exactly MAX_NESTING_DEPTH unions, the deepest nesting that has to be accepted.
    for (int i = 0; i < MAX_NESTING_DEPTH; i++) text += "UNION ";
    text += "SPHERE <0 0 0> 1 END_SPHERE ";
    for (int i = 0; i < MAX_NESTING_DEPTH; i++) text += "END_UNION ";
    parse(text + "END_OBJECT");
    int depth = 0;
    // Each union holds a single member, so following the first member goes down one level at a
    // time, and the sphere at the bottom ends the loop.
    for (Scene_Item *s = first_object()->Shape; s->Type == CSG_UNION_TYPE;
         s = static_cast<CSG_Shape *>(s)->Shapes)
        depth++;
    EXPECT_EQ(depth, MAX_NESTING_DEPTH);
    // The counter must be back at zero once the unions are closed, or the next scene would start
    // with part of the depth already used up.
    EXPECT_EQ(Nesting_Depth, 0);
}

// ---------------------------------------------------------------- textures

TEST_F(Parser, AnEmptyTextureBlockIsTheDefaultTextureAndObjectsGetACopy) {
    // An empty block makes no texture of its own: the reader returns the shared default itself.
    EXPECT_EQ(texture(""), Default_Texture);
    Terminate_Tokenizer();
    // The input was closed by hand above. Clearing the flag keeps TearDown from closing it a
    // second time, as parse below closes its own input and leaves the flag alone.
    open_ = false;
    parse("OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE END_TEXTURE END_OBJECT");
    Texture *t = first_object()->Object_Texture;
    EXPECT_NE(t, Default_Texture);
    // Texture fields equal to the default are not enough: the object must own a copy with the flag
    // cleared, so that later changes stay away from the default.
    EXPECT_EQ(t->Constant_Flag, 0);
    EXPECT_EQ(t->Ambient, Default_Texture->Ambient);
    EXPECT_EQ(t->Next_Texture, nullptr);
}

TEST_F(Parser, DeclaredTexturesAreSharedUntilChanged) {
    // After the declaration the text holds the rest of two blocks without their opening TEXTURE,
    // one for each of the two Parse_Texture calls below.
    begin("DECLARE T = TEXTURE AMBIENT 0.1 END_TEXTURE TEXTURE AMBIENT 0.2 END_TEXTURE\n"
          "T END_TEXTURE  T DIFFUSE 0.25 END_TEXTURE");
    // Takes the word DECLARE itself, because Parse_Declare starts after it.
    Get_Token();
    Parse_Declare();
    Texture *declared = static_cast<Texture *>(Constants[1].Constant_Data);
    ASSERT_EQ(ambients(declared), (std::vector<double>{0.2, 0.1}));
    EXPECT_EQ(declared->Constant_Flag, 1);

    EXPECT_EQ(Parse_Texture(), declared);  // names the chain and changes nothing
    Texture *changed = Parse_Texture();
    EXPECT_NE(changed, declared);
    // The lower layer must be copied too: a new top layer that still pointed at the declared
    // second layer would share it.
    EXPECT_NE(changed->Next_Texture, declared->Next_Texture);
    EXPECT_EQ(ambients(changed), (std::vector<double>{0.2, 0.1}));
    EXPECT_EQ(changed->Diffuse, 0.25);
    // DIFFUSE acts on the top layer alone; the layer below keeps the default 0.7, and so does the
    // declared texture.
    EXPECT_EQ(changed->Next_Texture->Diffuse, 0.7);
    EXPECT_EQ(declared->Diffuse, 0.7);
    EXPECT_EQ(changed->Constant_Flag, 0);
}

TEST_F(Parser, ADeclaredTextureUsedByObjectsStaysUnchanged) {
    // One use is moved by the object and the other is altered inside its TEXTURE block, the two
    // ways in which a change could reach the declared texture.
    parse("DECLARE T = TEXTURE AMBIENT 0.1 END_TEXTURE\n"
          "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE T END_TEXTURE TRANSLATE <1 0 0> END_OBJECT\n"
          "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE T PHONG 1 END_TEXTURE END_OBJECT");
    Texture *declared = static_cast<Texture *>(Constants[1].Constant_Data);
    EXPECT_EQ(declared->Phong, 0.0);
    EXPECT_EQ(declared->Texture_Transformation, nullptr);
    for (Scene_Item *o : objects()) {
        Texture *t = static_cast<Object *>(o)->Object_Texture;
        EXPECT_NE(t, declared);
        EXPECT_EQ(t->Ambient, 0.1);
    }
}

TEST_F(Parser, RoughnessAndPhongSizeAreClamped) {
    // Roughness is held between 0.001 and 1 and the phong size between 1 and 100. For example, 0
    // becomes 0.001 and 500 becomes 100. The second number in a row is the default of the item the
    // text does not name: 0.05 or 40.
    const struct {
        const char *item;
        double roughness, phong_size;
    } cases[] = {
        {"ROUGHNESS 5", 1.0, 40.0},      {"ROUGHNESS 0", 0.001, 40.0},
        {"ROUGHNESS 0.5", 0.5, 40.0},    {"ROUGHNESS -1", 0.001, 40.0},
        {"PHONGSIZE 0.5", 0.05, 1.0},    {"PHONGSIZE 500", 0.05, 100.0},
        {"PHONGSIZE 20", 0.05, 20.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        Texture *t = texture(c.item);
        EXPECT_EQ(t->Roughness, c.roughness);
        EXPECT_EQ(t->Phong_Size, c.phong_size);
        // The next case opens its own input, so this one is closed first; after the last case the
        // cleared flag leaves TearDown nothing to close.
        Terminate_Tokenizer();
        open_ = false;
    }
}

TEST_F(Parser, TextureItemsSetTheirFields) {
    Texture *t = texture("0.125 AMBIENT 0.5 DIFFUSE 0.25 BRILLIANCE 2 REFLECTION 0.75 REFRACTION 1\n"
                         "IOR 1.5 SPECULAR 0.3 PHONG 0.9 METALLIC TURBULENCE 0.4 FREQUENCY 3\n"
                         "ONCE MARBLE WOOD WAVES 0.5 BUMPS 0.2");
    // A bare number in a texture sets the randomness.
    EXPECT_EQ(t->Randomness, 0.125);
    EXPECT_EQ(t->Ambient, 0.5);
    EXPECT_EQ(t->Diffuse, 0.25);
    EXPECT_EQ(t->Brilliance, 2.0);
    EXPECT_EQ(t->Reflection, 0.75);
    EXPECT_EQ(t->Refraction, 1.0);
    EXPECT_EQ(t->IOR, 1.5);
    EXPECT_EQ(t->Specular, 0.3);
    EXPECT_EQ(t->Phong, 0.9);
    EXPECT_EQ(t->Metallic, 1);
    EXPECT_EQ(t->Turbulence, 0.4);
    EXPECT_EQ(t->Frequency, 3.0);
    EXPECT_EQ(t->Once, 1);
    // A texture has one colour pattern and one bump pattern. WOOD replaces the MARBLE before it,
    // and BUMPS replaces WAVES together with its amount.
    EXPECT_EQ(t->Colour_Pattern, WOOD_TEXTURE);
    EXPECT_EQ(t->Bump_Pattern, BUMPS);
    EXPECT_EQ(t->Bump_Amount, 0.2);
    EXPECT_EQ(t->Constant_Flag, 0);
}

TEST_F(Parser, WavesTakeAnOptionalPhase) {
    Texture *t = texture("WAVES 0.5 PHASE 0.25");
    EXPECT_EQ(t->Bump_Pattern, WAVES);
    EXPECT_EQ(t->Bump_Amount, 0.5);
    EXPECT_EQ(t->Phase, 0.25);
    // open_ needs no reset here, because the texture call that follows sets it again and leaves
    // its input for TearDown to close.
    Terminate_Tokenizer();
    t = texture("PHASE 0.75 RIPPLES 0.1");
    // PHASE also stands on its own, and a bump pattern that follows without a phase leaves the
    // value in place.
    EXPECT_EQ(t->Phase, 0.75);
    EXPECT_EQ(t->Bump_Pattern, RIPPLES);
}

TEST_F(Parser, TextureTransformationsComposeInOrder) {
    Texture *t = texture("TRANSLATE <1 0 0> SCALE <2 2 2>");
    ASSERT_NE(t->Texture_Transformation, nullptr);
    // Row vectors: the translation then the scaling.
    const double forward[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {2, 0, 0, 1}};
    // Forward takes x to 2(x + 1) = 2x + 2, so the way back is x / 2 - 1; that is where the 0.5
    // and the -1 come from. These numbers are exact in binary, so no tolerance is needed.
    const double inverse[4][4] = {{0.5, 0, 0, 0}, {0, 0.5, 0, 0}, {0, 0, 0.5, 0}, {-1, 0, 0, 1}};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(t->Texture_Transformation->matrix[i][j], forward[i][j]) << i << j;
            EXPECT_EQ(t->Texture_Transformation->inverse[i][j], inverse[i][j]) << i << j;
        }
}

TEST_F(Parser, PatternColours) {
    Texture *t = texture("COLOUR RED 1 GRADIENT <0 1 0>");
    EXPECT_EQ(t->Colour_Pattern, GRADIENT_TEXTURE);
    ASSERT_NE(t->Colour1.Plain, nullptr);  // a later pattern keeps the colour
    EXPECT_EQ(t->Colour1.Plain->Red, 1.0);
    Expect_Vector(t->Texture_Gradient, 0, 1, 0);
    Terminate_Tokenizer();

    // The second CHECKER brings its own pair of colours, which replace the first pair. COLOUR
    // ALPHA 1 is black with an alpha of 1.
    t = texture("CHECKER COLOUR RED 1 COLOUR GREEN 1 CHECKER COLOUR BLUE 1 COLOUR ALPHA 1");
    EXPECT_EQ(t->Colour_Pattern, CHECKER_TEXTURE);
    Expect_Colour(*t->Colour1.Plain, 0, 0, 1, 0);
    Expect_Colour(*t->Colour2.Plain, 0, 0, 0, 1);
    Terminate_Tokenizer();

    // CHECKER may stand without colours; both pointers then stay null, and code that reads them
    // has to allow for that.
    t = texture("CHECKER");
    EXPECT_EQ(t->Colour_Pattern, CHECKER_TEXTURE);
    EXPECT_EQ(t->Colour1.Plain, nullptr);
    EXPECT_EQ(t->Colour2.Plain, nullptr);
}

TEST_F(Parser, CheckerTextureLayersEachTileLastOnTop) {
    Texture *t = texture("CHECKER_TEXTURE TEXTURE AMBIENT 0.1 END_TEXTURE TEXTURE AMBIENT 0.2 "
                         "END_TEXTURE TILE2 TEXTURE AMBIENT 0.3 END_TEXTURE END_CHECKER_TEXTURE");
    EXPECT_EQ(t->Colour_Pattern, CHECKER_TEXTURE_TEXTURE);
    // Textures before TILE2 belong to the first tile and those after it to the second. Within a
    // tile the later layer goes in front: 0.2, then 0.1.
    EXPECT_EQ(ambients(t->Colour1.Tiles), (std::vector<double>{0.2, 0.1}));
    EXPECT_EQ(ambients(t->Colour2.Tiles), (std::vector<double>{0.3}));
    Terminate_Tokenizer();

    // A tile without textures is accepted and leaves a null chain.
    t = texture("CHECKER_TEXTURE TILE2 END_CHECKER_TEXTURE");
    EXPECT_EQ(t->Colour1.Tiles, nullptr);
    EXPECT_EQ(t->Colour2.Tiles, nullptr);
}

TEST_F(Parser, ColoursAndTilesNeverMix) {
    // Colours set before a checker of textures are not taken as tiles...
    Texture *t = texture("CHECKER COLOUR RED 1 COLOUR GREEN 1 CHECKER_TEXTURE TILE2 "
                         "TEXTURE AMBIENT 0.3 END_TEXTURE END_CHECKER_TEXTURE");
    // The red set by CHECKER must be gone. The first tile received no texture, so its chain has to
    // be null and not a colour read as a texture.
    EXPECT_EQ(t->Colour1.Tiles, nullptr);
    EXPECT_EQ(ambients(t->Colour2.Tiles), (std::vector<double>{0.3}));
    Terminate_Tokenizer();
    // ...and tiles left by one are not taken as colours by a later CHECKER.
    t = texture("CHECKER_TEXTURE TEXTURE END_TEXTURE TILE2 TEXTURE END_TEXTURE "
                "END_CHECKER_TEXTURE CHECKER");
    EXPECT_EQ(t->Colour_Pattern, CHECKER_TEXTURE);
    EXPECT_EQ(t->Colour1.Plain, nullptr);
    EXPECT_EQ(t->Colour2.Plain, nullptr);
    Terminate_Tokenizer();
    // A second checker of textures adds to the tiles of the first.
    t = texture("CHECKER_TEXTURE TEXTURE AMBIENT 0.1 END_TEXTURE TILE2 END_CHECKER_TEXTURE "
                "CHECKER_TEXTURE TEXTURE AMBIENT 0.2 END_TEXTURE TILE2 END_CHECKER_TEXTURE");
    // The layer from the second block goes in front of the one kept from the first.
    EXPECT_EQ(ambients(t->Colour1.Tiles), (std::vector<double>{0.2, 0.1}));
}

TEST_F(Parser, ImageMapsReadTheirPictureAndAlphaSettings) {
    // A 2 x 1 GIF with a 16-entry colour map.
    std::string gif = "GIF87a";
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    gif += std::string("\x02\x00\x01\x00\xB3\x00\x00", 7);
    // Three bytes for each of the 16 colours. They share one value, since the checks below look at
    // the filters and not at the colours.
    gif += std::string(16 * 3, '\x40');
    gif += std::string("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10);
    gif += std::string("\x04\x03\x10\x84\x08\x00\x3B", 7);
    write("p.gif", gif);
    const std::string path = "p.gif";

    // The two ALPHA settings reach the same register, so the later one wins. AMBIENT after them
    // shows that the reader stops at the first word that is no ALPHA and lets the texture go on.
    Texture *t = texture("IMAGEMAP GIF \"" + path + "\" ALPHA 3 0.5 ALPHA 2.995 1 AMBIENT 0.5");
    EXPECT_EQ(t->Colour_Pattern, IMAGEMAP_TEXTURE);
    // The value used when IMAGEMAP is given no vector; the next case writes one.
    Expect_Vector(t->Texture_Gradient, 1, -1, 0);
    ASSERT_NE(t->Image, nullptr);
    ASSERT_EQ(t->Image->Colour_Map_Size, 16);
    EXPECT_EQ(t->Image->Columns, 2);
    // 2.995 + 0.01 is register 3 again; 0.5 x 255 truncates to 127.
    EXPECT_EQ(t->Image->Image_Colour_Map[3].Filter, 255);
    // Register 2 stays at 0, which shows that 2.995 is not simply cut down to 2.
    EXPECT_EQ(t->Image->Image_Colour_Map[2].Filter, 0);
    EXPECT_EQ(t->Ambient, 0.5);
    Terminate_Tokenizer();

    t = texture("IMAGEMAP <0 1 -1> GIF \"" + path + "\" ALPHA 3 0.5 ALPHA ALL 128.9 ONCE");
    Expect_Vector(t->Texture_Gradient, 0, 1, -1);
    // ALL covers the whole colour map and overrides the earlier setting of register 3. An alpha of
    // 1 was scaled to 255 above, whereas 128.9 is taken as it stands and cut to 128.
    for (int i = 0; i < 16; i++) EXPECT_EQ(t->Image->Image_Colour_Map[i].Filter, 128) << i;
    EXPECT_EQ(t->Once, 1);
    Terminate_Tokenizer();

    t = texture("IMAGEMAP GIF \"" + path + "\" ALPHA 3 0.5");
    EXPECT_EQ(t->Image->Image_Colour_Map[3].Filter, 127);
}

TEST_F(Parser, ColourMapsKeepTheirEntriesInOrder) {
    // Mixes the spellings COLOUR and COLOR, also between the opening and the closing word of one
    // map, since they are to be accepted alike.
    begin("COLOUR_MAP [0 0.5 COLOUR RED 1 COLOR GREEN 1] [0.5 1 COLOR BLUE 1 COLOUR BLUE 1 ALPHA "
          "0.5] END_COLOR_MAP\n"
          "COLOR_MAP [0 1 COLOUR RED 1 COLOUR RED 1] END_COLOUR_MAP");
    // Takes the opening word, as Parse_Colour_Map starts after it.
    Get_Token();
    Colour_Map *map = Parse_Colour_Map();
    ASSERT_EQ(map->Number_Of_Entries, 2);
    EXPECT_EQ(map->Entries[0].Start, 0.0);
    EXPECT_EQ(map->Entries[0].End, 0.5);
    Expect_Colour(map->Entries[0].Start_Colour, 1, 0, 0, 0);
    Expect_Colour(map->Entries[0].End_Colour, 0, 1, 0, 0);
    EXPECT_EQ(map->Entries[1].Start, 0.5);
    Expect_Colour(map->Entries[1].End_Colour, 0, 0, 1, 0.5);
    EXPECT_EQ(map->Transparency_Flag, 1);  // from one end colour alone
    Get_Token();
    Colour_Map *second = Parse_Colour_Map();
    EXPECT_EQ(second->Number_Of_Entries, 1);
    EXPECT_EQ(second->Transparency_Flag, 0);
    // The second map must have storage of its own; the last check would fail if reading it had
    // written over the first map's entries.
    EXPECT_NE(second->Entries, map->Entries);
    EXPECT_EQ(map->Entries[1].End, 1.0);  // the first map's entries are its own
}

TEST_F(Parser, TwentyColourMapEntriesFit) {
    std::string text = "COLOUR_MAP ";
    // Writes "[0 1 ...]" to "[19 1 ...]", so the start value names the entry. Most of these starts
    // lie above the end of 1, which the reader accepts.
    for (int i = 0; i < 20; i++) text += numbered("[", i, " 1 COLOUR RED 1 COLOUR RED 1] ");
    begin(text + "END_COLOUR_MAP");
    Get_Token();
    Colour_Map *map = Parse_Colour_Map();
    ASSERT_EQ(map->Number_Of_Entries, 20);
    EXPECT_EQ(map->Entries[19].Start, 19.0);
}


// A declared mesh (a union of more triangles than DEFERRED_COPY_MEMBERS)
// used in several ways: each use is a copy of its own, made as a copy is
// (the members put in front one by one, so in the order written), with what
// the use does to it after the copy, even though the copies are made when
// the scene has been read and the last takes the declared triangles.
TEST_F(Parser, UsesOfADeclaredMeshAreCopiesOfTheirOwn) {
    // A few members above the threshold, so the union counts as a mesh whose copies are put off.
    const int n = static_cast<int>(DEFERRED_COPY_MEMBERS) + 6;
    std::string mesh;
    for (int i = 0; i < n; i++) {
        std::string x = std::to_string(i), x1 = std::to_string(i + 1);
        // Triangle i has the corners (i 0 0), (i+1 0 0) and (i 1 0), so the x of its third corner
        // is its number in the written order.
        mesh += "TRIANGLE <" + x + " 0 0> <" + x1 + " 0 0> <" + x + " 1 0> END_TRIANGLE\n";
    }
    // M is declared as an object and U as a bare shape. The four uses cover a move, an inversion,
    // a union that grows after the copy, and a plain copy that comes last.
    parse("DECLARE M = OBJECT UNION " + mesh + " END_UNION END_OBJECT\n"
          "DECLARE U = UNION " + mesh + " END_UNION\n"
          "OBJECT M TRANSLATE <0 0 2> END_OBJECT\n"
          "OBJECT M INVERSE END_OBJECT\n"
          "OBJECT UNION U TRIANGLE <0 5 0> <1 5 0> <0 6 0> END_TRIANGLE END_UNION END_OBJECT\n"
          "OBJECT UNION U END_UNION END_OBJECT\n");

    // The objects, last first.
    std::vector<Object *> uses;
    // Inserting at the front undoes the reversal of the frame's list, so uses[0] is the first use
    // written.
    for (Scene_Item *o = Frame.Objects; o != nullptr; o = o->Next_Object)
        uses.insert(uses.begin(), static_cast<Object *>(o));
    ASSERT_EQ(uses.size(), 4u);

    // The members of a use's shape, in list order; for the union of U
    // inside a union, that inner union's.
    auto members = [](Any_Shape *shape) {
        std::vector<Triangle *> found;
        for (Scene_Item *m = static_cast<CSG_Shape *>(shape)->Shapes; m != nullptr; m = m->Next_Object)
            found.push_back(static_cast<Triangle *>(m));
        return found;
    };
    auto moved = members(uses[0]->Shape), inverted = members(uses[1]->Shape);
    ASSERT_EQ(moved.size(), static_cast<size_t>(n));
    ASSERT_EQ(inverted.size(), static_cast<size_t>(n));
    EXPECT_EQ(uses[0]->Shape->Type, CSG_UNION_TYPE);
    EXPECT_EQ(uses[1]->Shape->Type, CSG_INTERSECTION_TYPE);  // the inverse of a union
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        EXPECT_NE(moved[i], inverted[i]);
        // P3 is never exchanged by Compute_Triangle.
        EXPECT_EQ(moved[i]->P3.x, i);
        // The z of 2 comes from the TRANSLATE of this use alone; the inverted use below must still
        // lie at 0.
        EXPECT_EQ(moved[i]->P3.z, 2.0);
        EXPECT_EQ(inverted[i]->P3.x, i);
        EXPECT_EQ(inverted[i]->P3.z, 0.0);
        EXPECT_EQ(moved[i]->Parent_Object, uses[0]);
        EXPECT_EQ(inverted[i]->Parent_Object, uses[1]);
        EXPECT_FALSE(moved[i]->Triangle_Flags & TRIANGLE_INVERTED);
        // Inverting a union swaps its type for an intersection and also inverts each member, so
        // the flag must be set on the triangles themselves.
        EXPECT_TRUE(inverted[i]->Triangle_Flags & TRIANGLE_INVERTED);
    }

    // A copy of U that gains a member while the scene is read, and a later
    // use of U: both have all of U's triangles.
    auto grown = members(uses[2]->Shape), plain = members(uses[3]->Shape);
    ASSERT_EQ(grown.size(), static_cast<size_t>(n) + 1);
    ASSERT_EQ(plain.size(), static_cast<size_t>(n));
    EXPECT_EQ(grown[0]->P3.y, 6.0);  // the member written after U, in front
    for (int i = 0; i < n; i++) {
        // Shifted by one, because the added triangle occupies index 0.
        EXPECT_EQ(grown[i + 1]->P3.x, i);
        EXPECT_EQ(plain[i]->P3.x, i);
        EXPECT_NE(grown[i + 1], plain[i]);
        EXPECT_EQ(plain[i]->Parent_Object, uses[3]);
    }
}

// Steps done to a use of a mesh are done in their order, and a big union
// that holds anything but triangles is copied as any union is: the members
// of a union inside it get the use as their parent too.
TEST_F(Parser, AMeshUseTakesItsStepsInOrderAndAMixedUnionIsNoMesh) {
    const int n = static_cast<int>(DEFERRED_COPY_MEMBERS) + 2;
    std::string mesh;
    for (int i = 0; i < n; i++) {
        std::string x = std::to_string(i), x1 = std::to_string(i + 1);
        mesh += "TRIANGLE <" + x + " 0 0> <" + x1 + " 0 0> <" + x + " 1 0> END_TRIANGLE\n";
    }
    // M holds triangles alone. B has the same triangles and also an inner union with a sphere,
    // which is what keeps it from being handled as a mesh.
    parse("DECLARE M = OBJECT UNION " + mesh + " END_UNION END_OBJECT\n"
          "DECLARE B = OBJECT UNION " + mesh +
          " UNION SPHERE <0 0 0> 1 END_SPHERE END_UNION END_UNION END_OBJECT\n"
          "OBJECT M TRANSLATE <0 0 2> SCALE <3 3 3> END_OBJECT\n"
          "OBJECT B END_OBJECT\n");
    // B is used last, so it is at the head of the list and the use of M follows it.
    Object *mixed = static_cast<Object *>(Frame.Objects);
    Object *moved = static_cast<Object *>(mixed->Next_Object);
    int count = 0;
    for (Scene_Item *m = static_cast<CSG_Shape *>(moved->Shape)->Shapes; m != nullptr; m = m->Next_Object, count++) {
        const Triangle *t = static_cast<const Triangle *>(m);
        // The third corner (i 1 0) becomes (i 1 2) and then (3i 3 6). Scaling first would leave z
        // at 2, so the value 6 proves the order. ASSERT stops at the first wrong triangle instead
        // of reporting one after another.
        ASSERT_EQ(t->P3.x, 3.0 * count);
        ASSERT_EQ(t->P3.y, 3.0);
        ASSERT_EQ(t->P3.z, 6.0);  // translated, then scaled
        ASSERT_EQ(t->Parent_Object, moved);
    }
    EXPECT_EQ(count, n);
    // Searches for the inner union by type, so the test does not depend on where the copy places
    // it among the triangles.
    const Scene_Item *inner = static_cast<CSG_Shape *>(mixed->Shape)->Shapes;
    while (inner != nullptr && inner->Type != CSG_UNION_TYPE) inner = inner->Next_Object;
    ASSERT_NE(inner, nullptr);
    const Any_Shape *sphere = static_cast<const Any_Shape *>(static_cast<const CSG_Shape *>(inner)->Shapes);
    EXPECT_EQ(sphere->Type, SPHERE_TYPE);
    // The parent must be the use of B, even though the sphere sits one union further down than the
    // triangles.
    EXPECT_EQ(sphere->Parent_Object, mixed);
}

}  // namespace
