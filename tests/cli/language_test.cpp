// The scene language as a user meets it: every error report of the tokenizer
// and the parser, with its exact two lines and exit status, and the reports
// that do not stop the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"

namespace {

// prefix, the number i and suffix (built without operator+ on a literal,
// which GCC 12 warns about wrongly).
std::string numbered(const char *prefix, int i, const char *suffix = "") {
    // With "DECLARE V", 7 and " = 1\n" the result is "DECLARE V7 = 1\n"; without a suffix the text
    // ends with the digits.
    std::string text = prefix;
    text += std::to_string(i);
    text += suffix;
    return text;
}

// Runs a one-pixel render of the scene text as scene.dat.
Trace_Run run_scene(const std::string &scene, Trace_Setup setup = {}) {
    // The setup is taken by value, so the scene is added to this call's copy and a caller can use
    // the same setup for several runs. A scene.dat already in that setup is replaced.
    setup.files["scene.dat"] = scene;
    return Run_Trace({"-iscene.dat", "+w1", "+h1"}, setup);
}

// The length is compared first because the subtraction is unsigned: with a tail longer than the
// text it would wrap to a huge position, and compare would throw instead of returning false.
bool ends_with(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const std::string PARSER = "Error in file scene.dat line ";
const std::string TOKENIZER = "Error in scene.dat line ";

// One scene that must stop the program. The name only labels a failure; err is the whole text
// expected on standard error once the notes are taken off, not just a part of it.
struct Error_Case {
    const char *name;
    std::string scene;
    std::string err;
};

// Serves only scenes that end the program with status 1 while they are parsed. Scenes that pass,
// or that only draw warnings, need checks of their own, as in IllegalCharactersOnlyWarn.
void Expect_Errors(const std::vector<Error_Case> &cases) {
    for (const Error_Case &c : cases) {
        SCOPED_TRACE(c.name);
        Trace_Run r = run_scene(c.scene);
        // The expected texts hold only the message itself. The lines with path, column and caret
        // are left out here; ErrorsInIncludedFilesNameThatFile compares the unfiltered text and so
        // pins their form.
        EXPECT_EQ(Without_Notes(r.err), c.err);
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 can match only at the very start, so this checks that the output
        // begins with the title. The next two checks place the failure after parsing was announced
        // and before any rendering.
        EXPECT_EQ(r.out.rfind(TITLE, 0), 0u);
        EXPECT_NE(r.out.find("Parsing...\n"), std::string::npos);
        EXPECT_EQ(r.out.find("Rendering"), std::string::npos);
    }
}

std::string repeat(const std::string &text, int times) {
    std::string result;
    for (int i = 0; i < times; i++) result += text;
    return result;
}

TEST(Language, ParseErrorsNameTheExpectedAndTheFoundKinds) {
    // Kinds are printed in one fixed spelling, whatever the scene uses: COLOUR is reported as
    // COLOR. A minus is a token of its own, which is why a second sign, or a sign where FOG wants
    // its number, is reported as "-" and not as a FLOAT.
    Expect_Errors({
        {"number where a sphere ends", "OBJECT SPHERE <0 0 0> 1 2 END_SPHERE END_OBJECT\n",
         PARSER + "0\nEND_SPHERE expected but FLOAT found instead\n"},
        {"shape outside an object", "\n\nSPHERE <0 0 0> 1 END_SPHERE\n",
         PARSER + "2\nOBJECT expected but SPHERE found instead\n"},
        {"texture first in an object", "OBJECT\n TEXTURE END_TEXTURE END_OBJECT\n",
         PARSER + "1\nQUADRIC expected but TEXTURE found instead\n"},
        {"two signs", "DECLARE X = - - 2\n", PARSER + "0\nFLOAT expected but - found instead\n"},
        {"synonym printed by its first row", "OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT\n"
                                             "OBJECT SPHERE <0 0 0> 1 TEXTURE CHECKER COLOUR RED 1 "
                                             "END_TEXTURE END_SPHERE END_OBJECT\n",
         PARSER + "1\nCOLOR expected but END_TEXTURE found instead\n"},
        {"vector without its end", "VIEW_POINT LOCATION <1 2 3 4> END_VIEW_POINT\n",
         PARSER + "0\n> expected but FLOAT found instead\n"},
        {"primitive data", "OBJECT PLANE 1 END_PLANE END_OBJECT\n",
         PARSER + "0\n< expected but FLOAT found instead\n"},
        {"smooth triangle end", "OBJECT SMOOTH_TRIANGLE <0 0 0> <0 0 1> <1 0 0> <0 0 1> <0 1 0> "
                                "<0 0 1> END_SPHERE END_OBJECT\n",
         PARSER + "0\nEND_SMOOTH_TRIANGLE expected but END_SPHERE found instead\n"},
        {"difference modifier", "OBJECT DIFFERENCE SPHERE <0 0 0> 1 END_SPHERE COLOUR RED 1\n",
         PARSER + "0\nEND_DIFFERENCE expected but COLOR found instead\n"},
        {"composite modifier", "COMPOSITE OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT\n"
                               "LIGHT_SOURCE END_COMPOSITE\n",
         PARSER + "1\nEND_COMPOSITE expected but LIGHT_SOURCE found instead\n"},
        {"camera item", "VIEW_POINT FOG END_VIEW_POINT\n",
         PARSER + "0\nEND_VIEW_POINT expected but FOG found instead\n"},
        {"declaration without =", "DECLARE A 1\n", PARSER + "0\n= expected but FLOAT found instead\n"},
        {"declaration of an identifier", "DECLARE A = 1\nDECLARE B = A\n",
         PARSER + "1\nOBJECT expected but IDENTIFIER found instead\n"},
        {"fog takes a plain number", "FOG -5 END_FOG\n",
         PARSER + "0\nEND_FOG expected but - found instead\n"},
        {"a reserved word no statement takes", "OBJECT SPHERE <0 0 0> 1 END_SPHERE SPOTLIGHT\n",
         PARSER + "0\nEND_OBJECT expected but SPOTLIGHT found instead\n"},
        {"the end of the input", "OBJECT SPHERE <0 0 0> 1\n END_SPHERE\n\n\n",
         PARSER + "1\nEND_OBJECT expected but End of File found instead\n"},
    });
}

TEST(Language, TextureAndColourMapErrors) {
    std::string object = "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE ";
    // Most of these scenes stop short without closing the texture or the object. That is enough,
    // because the report comes at the first wrong token and ends the run before the missing ends
    // matter.
    Expect_Errors({
        {"texture item", object + "FOG END_TEXTURE END_OBJECT\n",
         PARSER + "0\nEND_TEXTURE expected but FOG found instead\n"},
        {"checker of textures", object + "CHECKER_TEXTURE TEXTURE END_TEXTURE END_CHECKER_TEXTURE\n",
         PARSER + "0\nTILE2 expected but END_CHECKER_TEXTURE found instead\n"},
        {"checker of textures end", object + "CHECKER_TEXTURE TILE2 END_TEXTURE\n",
         PARSER + "0\nEND_CHECKER_TEXTURE expected but END_TEXTURE found instead\n"},
        {"image map format", object + "IMAGEMAP TGA \"x.tga\"\n",
         PARSER + "0\nDUMP expected but IDENTIFIER found instead\n"},
        {"image map name", object + "IMAGEMAP GIF x\n",
         PARSER + "0\nSTRING expected but IDENTIFIER found instead\n"},
        {"colour map entry", object + "COLOUR_MAP [0 1 RED 1] END_COLOUR_MAP\n",
         PARSER + "0\nCOLOR expected but RED found instead\n"},
        {"colour map bracket", object + "COLOUR_MAP [0 1 COLOUR RED 1 COLOUR RED 1 END_COLOUR_MAP\n",
         PARSER + "0\n] expected but END_COLOR_MAP found instead\n"},
        {"colour map item", object + "COLOUR_MAP COLOUR RED 1\n",
         PARSER + "0\nEND_COLOR_MAP expected but COLOR found instead\n"},
        {"empty colour map", object + "COLOUR_MAP\nEND_COLOUR_MAP\n",
         PARSER + "1\nNot enough memory for colour map\n"},  // the note begins a line
    });
}

// Checks both sides of the limit: 20 entries are accepted without a word, and one more is refused.
TEST(Language, TheTwentyFirstColourMapEntryIsTooMany) {
    std::string scene = "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE COLOUR_MAP\n";
    scene += repeat("[0 1 COLOUR RED 1 COLOUR BLUE 1]\n", 20);
    Trace_Run ok = run_scene(scene + "END_COLOUR_MAP END_TEXTURE END_OBJECT\n");
    EXPECT_EQ(ok.err, "");
    Trace_Run r = run_scene(scene + "[0 1 COLOUR RED 1 COLOUR BLUE 1]\nEND_COLOUR_MAP\n");
    // The note after the message begins a line of its own.
    EXPECT_EQ(Without_Notes(r.err), PARSER + "21\nColour_Map too long\n");
    EXPECT_EQ(r.status, 1);
}

// Two reports are kept apart: a name that has no value yet is "Undeclared", while one whose value
// does not fit the place is "the wrong type". A later declaration replaces the kind as well as the
// value, so the A that was a number and is now a vector no longer serves as a radius.
TEST(Language, IdentifiersOfTheWrongKindOrUndeclared) {
    // The last three cases fix when a name comes into being: only after its whole value has been
    // read. Inside its own value it is undeclared, and that holds for a redeclaration too, where
    // the earlier O is not found while the new one is being read.
    Expect_Errors({
        {"float in a camera", "DECLARE R = 3\nVIEW_POINT LOCATION R END_VIEW_POINT\n",
         PARSER + "1\nIdentifier R is the wrong type\n"},
        {"undeclared radius", "OBJECT SPHERE <0 0 0> Q END_SPHERE END_OBJECT\n",
         PARSER + "0\nUndeclared identifier Q\n"},
        {"vector as a colour", "DECLARE V = <1 2 3>\nOBJECT SPHERE <0 0 0> 1 END_SPHERE COLOUR V\n",
         PARSER + "1\nIdentifier V is the wrong type\n"},
        {"float as a composite member", "DECLARE V = 1\nCOMPOSITE V END_COMPOSITE\n",
         PARSER + "1\nIdentifier V is the wrong type\n"},
        {"sphere as a CSG member", "DECLARE S = SPHERE <0 0 0> 1 END_SPHERE\n"
                                   "OBJECT UNION S END_UNION END_OBJECT\n",
         PARSER + "1\nIdentifier S is the wrong type\n"},
        {"sphere as an object", "DECLARE S = SPHERE <0 0 0> 1 END_SPHERE\nOBJECT S END_OBJECT\n",
         PARSER + "1\nIdentifier S is the wrong type\n"},
        {"plane as a sphere", "DECLARE P = PLANE <0 1 0> 0 END_PLANE\n"
                              "OBJECT SPHERE P END_SPHERE END_OBJECT\n",
         PARSER + "1\nIdentifier P is the wrong type\n"},
        {"colour as a texture", "DECLARE C = COLOUR RED 1\n"
                                "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE C END_TEXTURE\n",
         PARSER + "1\nIdentifier C is the wrong type\n"},
        {"a redeclared kind", "DECLARE A = 1\nDECLARE A = <1 1 1>\n"
                              "OBJECT SPHERE <0 0 0> A END_SPHERE END_OBJECT\n",
         PARSER + "2\nIdentifier A is the wrong type\n"},
        {"a shape inside its own declaration", "DECLARE S = SPHERE S END_SPHERE\n",
         PARSER + "0\nUndeclared identifier S\n"},
        {"a redeclared object inside its own value",
         "DECLARE O = OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT\n"
         "DECLARE O = COMPOSITE OBJECT O END_OBJECT END_COMPOSITE\n",
         PARSER + "1\nUndeclared identifier O\n"},
        {"a texture inside its own declaration",
         "DECLARE T = TEXTURE AMBIENT 1 END_TEXTURE TEXTURE T END_TEXTURE\n",
         PARSER + "0\nUndeclared identifier T\n"},
    });
}

// The limit is 249 declared names. The names all differ, so each declaration adds a new one.
TEST(Language, TheTwoHundredFiftiethDeclarationIsTooMany) {
    std::string scene;
    for (int i = 1; i <= 249; i++) scene += numbered("DECLARE V", i, " = 1\n");
    EXPECT_EQ(run_scene(scene).err, "");
    Trace_Run r = run_scene(scene + "DECLARE V250 = 1\n");
    EXPECT_EQ(Without_Notes(r.err), PARSER + "249\nToo many constants \"DECLARED\"\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Language, LexicalErrors) {
    // The longest accepted length and the first refused one: 39 characters pass at the end of this
    // test, while 40 fail alike for words, numbers and quoted text.
    std::string word39(39, 'a'), word40(40, 'b');
    Expect_Errors({
        {"word of 40 characters", "DECLARE " + word40 + " = 1\n", TOKENIZER + "0\nString too long\n\n"},
        {"number of 40 characters", "\nDECLARE X = " + std::string(40, '7') + "\n",
         TOKENIZER + "1\nString too long\n\n"},
        {"quoted text of 40 characters", "INCLUDE \"" + word40 + "\"\n",
         TOKENIZER + "0\nString too long\n\n"},
        {"no closing comment", "OBJECT { open { nested } \n still open\n",
         TOKENIZER + "2\nNo closing comment found\n\n"},
        {"word at the very end", "DECLARE A = 1\nOBJECT", TOKENIZER + "1\nUnexpected end of file\n\n"},
        {"number at the very end", "DECLARE A = 1", TOKENIZER + "0\nUnexpected end of file\n\n"},
        {"no end quote", "\nINCLUDE \"abc\n", TOKENIZER + "1\nNo end quote for string\n\n"},
        {"include without a name", "INCLUDE abc\n",
         TOKENIZER + "0\nExpecting a string after INCLUDE\n\n\n"},
        {"include at the end", "INCLUDE\n\n", TOKENIZER + "2\nExpecting a string after INCLUDE\n\n\n"},
        // Up to the place of the INCLUDE, the why (see the test of mistakes).
        {"missing include", "INCLUDE \"nothere.inc\"\n",
         "Cannot open include file: nothere.inc\n"
         "nothere.inc: No such file or directory (looked for nothere.inc)\n"},
    });
    // 39 characters are fine.
    EXPECT_EQ(run_scene("DECLARE " + word39 + " = 1\n").err, "");
}

// Builds a chain in which n1.inc includes n2.inc and so on up to n10.inc, which includes nothing.
TEST(Language, TheTenthNestedIncludeIsTooMany) {
    Trace_Setup setup;
    for (int i = 1; i <= 10; i++) {
        std::string body = "\n";
        if (i < 10) body += numbered("INCLUDE \"n", i + 1, ".inc\"\n");
        setup.files[numbered("n", i, ".inc")] = body;
    }
    // Nine files inside the main input are fine.
    Trace_Setup nine = setup;
    // Cuts the chain at the ninth file by replacing its INCLUDE with a plain declaration; the rest
    // of the setup stays the same, so only the depth differs between the two runs.
    nine.files["n9.inc"] = "DECLARE A = 1\n";
    EXPECT_EQ(run_scene("INCLUDE \"n1.inc\"\n", nine).err, "");
    Trace_Run r = run_scene("INCLUDE \"n1.inc\"\n", setup);
    // The file named is n9.inc, which holds the INCLUDE that goes too deep, not n10.inc, which it
    // asks for.
    EXPECT_EQ(Without_Notes(r.err), "Error in n9.inc line 1\nToo many nested include files\n\n\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Language, ErrorsInIncludedFilesNameThatFile) {
    Trace_Setup setup;
    setup.files["lib/part.inc"] = "DECLARE A = 1\n\nDECLARE B = C\n";
    setup.files["scene.dat"] = "\nINCLUDE \"part.inc\"\n";
    Trace_Run r = Run_Trace({"-iscene.dat", "+w1", "+h1", "+llib"}, setup);
    // The place is that of the file read, found in the library directory.
    EXPECT_EQ(r.err,
              "Error in file part.inc line 2\nOBJECT expected but IDENTIFIER found instead\n"
              "lib/part.inc:3:13: at the word C\n"
              "  DECLARE B = C\n"
              "              ^\n");
    EXPECT_EQ(r.status, 1);
    // The end of the input after an included file names the included file's last token.
    setup.files["lib/part.inc"] = "OBJECT SPHERE <0 0 0> 1 END_SPHERE\n";
    // The blank line after the INCLUDE holds no token, so the last token read is still END_SPHERE
    // in part.inc. Its line is 34 characters long, and the note points just past it, at column 35.
    setup.files["scene.dat"] = "INCLUDE \"part.inc\"\n\n";
    r = Run_Trace({"-iscene.dat", "+w1", "+h1", "+llib"}, setup);
    EXPECT_EQ(r.err,
              "Error in file part.inc line 0\nEND_OBJECT expected but End of File found instead\n"
              "lib/part.inc:1:35: the scene ends here\n"
              "  OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"
              "                                    ^\n");
}

// A character that no token can start with is reported and skipped, and the parse goes on to a
// normal render with status 0. A closing brace is one of them when no comment is open.
TEST(Language, IllegalCharactersOnlyWarn) {
    Trace_Run r = run_scene("}\nOBJECT SPHERE <0 0 -5> 1 END_SPHERE END_OBJECT .\n\xE9\n");
    // The value is printed as two hexadecimal digits. The last byte, above 7f, checks that it is
    // taken as unsigned: a sign-extended one would print as ffffffe9.
    EXPECT_EQ(r.err, TOKENIZER + "0\nIllegal character in input file, value is 7d\n" + TOKENIZER +
                         "1\nIllegal character in input file, value is 2e\n" + TOKENIZER +
                         "2\nIllegal character in input file, value is e9\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Parsing...\n\n"), std::string::npos);
}

// A triangle whose corners lie on one line, or of which two coincide, does not stop the parse. All
// of them are listed first, so a user can mend them in one go, and only then does the program end
// with status 1.
TEST(Language, DegenerateTrianglesAreReportedOneByOneThenTheRunEnds) {
    std::string scene =
        "OBJECT TRIANGLE <0 0 0> <1 0 0> <0 1 0> END_TRIANGLE END_OBJECT\n"   // line 0: fine
        "\n\n"
        "OBJECT TRIANGLE <0 0 0> <1 1 1> <2 2 2> END_TRIANGLE END_OBJECT\n"   // line 3
        "\n\n\n"
        "OBJECT SMOOTH_TRIANGLE <0 0 0> <0 0 1> <1 0 0> <0 0 1> <1 0 0> <0 0 1>\n"  // line 7
        "END_SMOOTH_TRIANGLE END_OBJECT\n";
    Trace_Run r = run_scene(scene);
    EXPECT_EQ(r.err,
              "Degenerate triangle on line 3.  Please remove.\n"
              "Degenerate triangle on line 7.  Please remove.\n"
              "Cannot continue due to degenerate triangles.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(ends_with(r.out, "Parsing...\n\n"));  // the whole input was read
}

// The two line numbers lie beyond the ranges of 16-bit counters: 40000 is more than the signed
// limit 32767, and 70001 more than the unsigned limit 65535. In 16 bits they would come out as
// -25536 and 4465.
TEST(Language, LineNumbersOfBigFilesDoNotWrap) {
    std::string scene = repeat("\n", 40000);
    scene += "OBJECT TRIANGLE <0 0 0> <1 1 1> <2 2 2> END_TRIANGLE END_OBJECT\n";
    scene += repeat("\n", 30000);
    scene += "OBJECT SPHERE <0 0 0> 1 END_SPHERE 5\n";
    Trace_Run r = run_scene(scene);
    // The syntax error ends the run at once, so the closing line about degenerate triangles does
    // not appear, while the warning given earlier does.
    EXPECT_EQ(Without_Notes(r.err), "Degenerate triangle on line 40000.  Please remove.\n" +
                                        PARSER + "70001\nEND_OBJECT expected but FLOAT found instead\n");
    EXPECT_EQ(r.status, 1);
}

// Each of these values would lead to a division by zero or to a length that is zero or infinite,
// so it is refused while the scene is read, with the line it stands on.
TEST(Language, UnsoundValuesAreRefused) {
    std::string object = "OBJECT SPHERE <0 0 0> 1 END_SPHERE ";
    // The bounds in the messages are the square roots of the limits of a double: the largest,
    // about 1.8e308, gives about 1.3e154, and the smallest, about 4.9e-324, gives about 2.2e-162.
    // A SKY of exactly 0 is reported as parallel, and only one that is not 0 but whose square
    // vanishes as too short. The smooth triangle stops right after its normal, since the report
    // comes before anything more is read.
    Expect_Errors({
        {"look at the location", "VIEW_POINT LOCATION <1 2 3>\nLOOK_AT <1 2 3> END_VIEW_POINT\n",
         PARSER + "1\nLOOK_AT point is the camera's LOCATION\n"},
        {"look along the sky", "VIEW_POINT LOCATION <0 -5 0> LOOK_AT <0 5 0> END_VIEW_POINT\n",
         PARSER + "0\nLOOK_AT direction is parallel to SKY\n"},
        {"sky of length 0", "VIEW_POINT SKY <0 0 0> LOOK_AT <0 0 5> END_VIEW_POINT\n",
         PARSER + "0\nLOOK_AT direction is parallel to SKY\n"},
        // (1e300)^2 overflows, (1e-200)^2 vanishes: lengths of nothing.
        {"a camera far away", "VIEW_POINT LOCATION <1e300 0 0> LOOK_AT <0 0 0> END_VIEW_POINT\n",
         PARSER + "0\nLOOK_AT point is too far from the camera's LOCATION (more than about "
                  "1e154)\n"},
        {"a point far away", "VIEW_POINT LOOK_AT <0 -1e200 1e200> END_VIEW_POINT\n",
         PARSER + "0\nLOOK_AT point is too far from the camera's LOCATION (more than about "
                  "1e154)\n"},
        {"a point very near", "VIEW_POINT LOOK_AT <0 0 1e-200> END_VIEW_POINT\n",
         PARSER + "0\nLOOK_AT point is too near the camera's LOCATION (less than about 1e-162)\n"},
        {"a long sky", "VIEW_POINT SKY <0 1e200 0> LOOK_AT <0 0 5> END_VIEW_POINT\n",
         PARSER + "0\nSKY is too long or too short for LOOK_AT (its length between about 1e-162 and "
                  "1e154)\n"},
        {"a short sky", "VIEW_POINT SKY <0 1e-200 0> LOOK_AT <0 0 5> END_VIEW_POINT\n",
         PARSER + "0\nSKY is too long or too short for LOOK_AT (its length between about 1e-162 and "
                  "1e154)\n"},
        {"sphere of radius 0", "OBJECT SPHERE <0 0 0> 0 END_SPHERE END_OBJECT\n",
         PARSER + "0\nA sphere's radius must not be 0\n"},
        {"normal of length 0", "OBJECT SMOOTH_TRIANGLE <0 0 0> <0 0 1> <1 0 0>\n<0 0 0>",
         PARSER + "1\nA smooth triangle's normal must not have length 0\n"},
        {"IOR 0", object + "TEXTURE IOR 0 END_TEXTURE END_OBJECT\n", PARSER + "0\nIOR must not be 0\n"},
    });
}

// Checks for each kind of nesting that 1000 levels still parse and render, and that a deeper scene
// gets a proper message.
TEST(Language, NestingDeeperThanAThousandLevelsIsRefused) {
    const std::string refused =
        "Too many nested composites, CSG shapes or textures (at most 1000 levels)\n";
    // A scene is made of open repeated, then middle, then close repeated. Each piece ends with a
    // space, which separates the copies and also ends the last word: the composites case has no
    // tail, and a word at the very end of the input would be an error.
    struct {
        const char *name;
        std::string open, middle, close;
    } cases[] = {
        {"composites", "COMPOSITE ", "OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT ", "END_COMPOSITE "},
        {"CSG", "UNION ", "SPHERE <0 0 0> 1 END_SPHERE ", "END_UNION "},
        {"checker tiles", "TEXTURE CHECKER_TEXTURE ", "TEXTURE END_TEXTURE ",
         "TILE2 END_CHECKER_TEXTURE END_TEXTURE "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Composites can stand alone in a scene. A CSG shape needs an object around it, and a
        // checker needs the texture of an object.
        std::string head, tail;
        if (std::string(c.name) == "CSG") {
            head = "OBJECT ";
            tail = "END_OBJECT\n";
        } else if (std::string(c.name) == "checker tiles") {
            head = "OBJECT SPHERE <0 0 0> 1 END_SPHERE ";
            tail = "END_OBJECT\n";
        }
        // The checker case opens one texture for each level and ends with a plain one.
        int levels = 1000;
        std::string fine = head + repeat(c.open, levels) + c.middle + repeat(c.close, levels) + tail;
        // The middle is itself a texture and counts as the last level: 999 openings and the plain
        // one make 1000.
        if (std::string(c.name) == "checker tiles")
            fine = head + repeat(c.open, levels - 1) + c.middle + repeat(c.close, levels - 1) + tail;
        Trace_Run ok = run_scene(fine);
        EXPECT_EQ(ok.err, "");
        std::string deep = head + repeat(c.open, 1500) + c.middle;
        Trace_Run r = run_scene(deep);
        EXPECT_EQ(Without_Notes(r.err), PARSER + "0\n" + refused);
        EXPECT_EQ(r.status, 1);
    }
}

// ALPHA takes either ALL or a register number, and the number must name an entry of the picture's
// colour map.
TEST(Language, ImageMapAlphaSettings) {
    // A 2 x 1 GIF with a 16-entry colour map.
    std::string gif = "GIF87a";
    // The length is given because the bytes include zeros: a string built from the literal alone
    // would end at the first one.
    gif += std::string("\x02\x00\x01\x00\xB3\x00\x00", 7);
    // Three bytes for each of the 16 entries, all alike, since only the number of entries matters
    // here and not their colours.
    gif += std::string(16 * 3, '\x40');
    gif += std::string("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10);
    gif += std::string("\x04\x03\x10\x84\x08\x00\x3B", 7);
    // A 1 x 1 dump picture: true colour.
    std::string dump = std::string("\x01\x00\x01\x00\x00\x00\xFF\x80\x00", 9);
    Trace_Setup setup;
    setup.files["p.gif"] = gif;
    setup.files["p.dis"] = dump;
    std::string object = "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE\n IMAGEMAP ";
    // Registers count from 0, so 15 is the last of 16 and 16 is already out of range. A sign is
    // accepted before the alpha value, as in "0 - 1", but not before the register. The true colour
    // picture has no registers, so it takes ALL and refuses a number.
    const struct {
        const char *name;
        std::string map;
        std::string err;
    } cases[] = {
        {"register in range", "GIF \"p.gif\" ALPHA 15 0.5 ALPHA ALL 128", ""},
        {"register 16 of 16", "GIF \"p.gif\" ALPHA 16 0.5", PARSER + "1\nALPHA colour register value out of range.\n"},
        {"a negative alpha", "GIF \"p.gif\" ALPHA 0 0.5 ALPHA 0 - 1", ""},
        {"true colour with ALL", "DUMP \"p.dis\" ALPHA ALL 128", ""},
        {"true colour with a register", "<1 -1 0> DUMP \"p.dis\" ALPHA 0 0.5",
         PARSER + "1\nCan't apply ALPHA to a non colour-mapped image\n"},
        {"neither ALL nor a number", "GIF \"p.gif\" ALPHA RED 1",
         PARSER + "1\nALL expected but RED found instead\n"},
        {"a sign before the register", "GIF \"p.gif\" ALPHA - 1 1",
         PARSER + "1\nALL expected but - found instead\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Trace_Run r = run_scene(object + c.map + " END_TEXTURE END_OBJECT\n", setup);
        EXPECT_EQ(Without_Notes(r.err), c.err);
        // An empty err stands for a scene that renders, so the expected status follows from it.
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    }
}

}  // namespace
