// The vectors and tokens read straight from the bytes (a mesh's vectors,
// the keywords the parser expects next) against the token-by-token reading
// of the same text: the same values, current token, lines, progress dots
// and errors, wherever the bytes read so far end.
#include "core/fatal.h"
#include "language/parse_values.h"
#include "language/parser.h"
#include "language/plain_vector.h"
#include "language/tokenizer.h"
#include "test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What a reading leaves: the vector (or the error), the current token, and
// the token after it.
struct Reading {
    // The defaults stand for a part that was not reached. When Parse_Vector throws, the vector
    // stays at zero and id, line and end stay at -1, so two failed readings are compared by their
    // failure text and captured output.
    double x = 0, y = 0, z = 0;
    int16_t id = -1;
    std::string text;
    int string_index = -1;
    double value = 0;
    int32_t line = -1;
    // Offset in the input just past the current token's last byte: for "<1 2 3> A" the ">" is byte
    // 6, so 7 is expected.
    long long end = -1;
    int16_t next_id = -1;
    int32_t next_line = -1;
    std::string out, err;
    std::string failure;

    // Compares the doubles with plain ==, with no tolerance, so a number that rounds differently
    // in one of the two readings makes the test fail.
    bool operator==(const Reading &) const = default;
};

// GoogleTest finds this by the argument's type and uses it to show both readings when a comparison
// fails.
void PrintTo(const Reading &r, std::ostream *out) {
    *out << "{<" << r.x << " " << r.y << " " << r.z << "> id " << r.id << " \"" << r.text << "\" #"
         << r.string_index << " " << r.value << " line " << r.line << " end " << r.end << " next "
         << r.next_id << " line " << r.next_line << " out \"" << r.out << "\" err \"" << r.err << "\" failure \"" << r.failure
         << "\"}";
}

class Plain_Reading_Test : public ::testing::Test {
protected:
    std::string dir;
    // Taken while the fixture is constructed, before SetUp changes the directory, so TearDown can
    // go back to it.
    std::string cwd = std::filesystem::current_path();

    void SetUp() override {
        dir = New_Test_Directory("plain_reading_test");
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // Both switches are globals that outlive the test. They are put back here because a failed
        // ASSERT leaves a test body early.
        Plain_Reading = true;
        Defer_Fatal_Errors = false;
        // The process has to leave the directory before it is removed, or later tests would start
        // in one that no longer exists.
        std::filesystem::current_path(cwd);
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    void begin(const std::string &text) {
        std::string path = dir + "/scene.dat";
        // Binary mode keeps "\r\n", zero bytes and 0x1a as written. The unnamed stream is
        // destroyed at the end of the statement, which flushes and closes the file before the
        // tokenizer opens it.
        std::ofstream(path, std::ios::binary) << text;
        Initialize_Tokenizer(path.c_str());
        Parsing_Frame_Ptr = &Frame;
        Token_Init();
        Frame_Init();
    }

    void record(Reading &r) {
        r.id = Token.Token_Id;
        // A null token text is recorded as a visible word, since building a std::string from a
        // null pointer is undefined.
        r.text = Token.Token_String != nullptr ? Token.Token_String : "(null)";
        r.string_index = String_Index;
        r.value = Token.Token_Float;
        r.line = Token.Token_Line_No;
        r.end = Token.Token_End;
    }

    // After `before` tokens, Parse_Vector, then the token after it.
    Reading vector(const std::string &text, bool plain, int before = 0) {
        // Set before begin, so the whole reading, from the opening of the file on, uses one way of
        // reading.
        Plain_Reading = plain;
        begin(text + "\n");  // a word at the very end runs into the end of the file
        Reading r;
        // Makes a fatal error arrive as a thrown Render_Failure, which the catch below turns into
        // text to compare.
        Defer_Fatal_Errors = true;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            for (int i = 0; i < before; i++) Get_Token();
            Vector v{};
            Parse_Vector(&v);
            r.x = v.x, r.y = v.y, r.z = v.z;
            // Token is a global that the next Get_Token overwrites, so the state left by
            // Parse_Vector is copied before reading on. The token after it shows that reading
            // resumes at the right byte.
            record(r);
            Get_Token();
            r.next_id = Token.Token_Id;
            r.next_line = Token.Token_Line_No;
        } catch (const Render_Failure &f) {
            r.failure = f.text;
        }
        // Fetched after the catch, so the captures end on both paths. GoogleTest allows one
        // capture of a stream at a time, and one left open would break the next call.
        r.err = testing::internal::GetCapturedStderr();
        r.out = testing::internal::GetCapturedStdout();
        Defer_Fatal_Errors = false;
        Terminate_Tokenizer();
        return r;
    }

    // Every token of text, each read with the hint likely, and its end.
    std::vector<Reading> hinted(const std::string &text, int16_t likely, bool plain) {
        Plain_Reading = plain;
        begin(text);
        std::vector<Reading> tokens;
        testing::internal::CaptureStdout();
        for (;;) {
            // The same hint is passed for each token, so it is often wrong. A wrong hint must give
            // the same token as no hint.
            Get_Token_Hinted(likely);
            Reading r;
            record(r);
            // Stored before the check for the end, so the end token is the last entry and its line
            // and offset are compared too.
            tokens.push_back(r);
            if (Token.Token_Id == END_OF_FILE_TOKEN) break;
        }
        testing::internal::GetCapturedStdout();
        Terminate_Tokenizer();
        return tokens;
    }
};

}  // namespace

TEST_F(Plain_Reading_Test, VectorsHaveTheValuesAndLinesOfTheirTokensWhereverTheBytesReadEnd) {
    const struct {
        std::string text;
        double x, y, z;
        int line, next_line;  // of the ">" and of the word after it
    } cases[] = {
        {"<1 2 3> A", 1, 2, 3, 0, 0},
        {" < -1.5 +2 -0.25 >\nA", -1.5, 2, -0.25, 0, 1},
        {"<-7.9800000000000004 0.13189417408769286 -8> A", -7.9800000000000004, 0.13189417408769286, -8, 0, 0},
        {"<1\n2\r\n3\n> A", 1, 2, 3, 3, 3},
        {"<1e2 2E-1 3.> A", 100, 0.2, 3, 0, 0},
        {"<1.5-2 3>A", 1.5, -2, 3, 0, 0},
        {"<- 1 + 2 -\n3> A", -1, 2, -3, 1, 1},
        {"<0.0000000000000000000012 12345678.5 1234567890123456789> A", 1.2e-21, 12345678.5,
         1234567890123456789.0, 0, 0},
        {"<1 {a\ncomment} 2 3> A", 1, 2, 3, 1, 1},
        {std::string("<1 2\0 3\x1a> A", 12), 1, 2, 3, 0, 0},
        {"<0 0.0 00.000> A", 0, 0, 0, 0, 0},
        {"<1e5-3 1 1> A", 1e5, 1, 1, 0, 0},  // the dash is part of the number
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Reading plain = vector(c.text, true);
        EXPECT_EQ(plain.failure, "");
        // Exact equality with the compiler's own literal, so long decimals such as
        // 0.13189417408769286 must come out as the same double.
        EXPECT_EQ(plain.x, c.x);
        EXPECT_EQ(plain.y, c.y);
        EXPECT_EQ(plain.z, c.z);
        EXPECT_EQ(plain.id, RIGHT_ANGLE_TOKEN);
        EXPECT_EQ(plain.text, "");
        EXPECT_EQ(plain.line, c.line);
        EXPECT_EQ(plain.end, static_cast<long long>(c.text.find('>') + 1));
        EXPECT_EQ(plain.next_id, IDENTIFIER_TOKEN);
        EXPECT_EQ(plain.next_line, c.next_line);
        // The expected values above cover the main fields. This adds the rest, such as
        // string_index, the leftover number and the output.
        EXPECT_EQ(plain, vector(c.text, false));
        // Spaces before it put each of its bytes in turn last in the bytes read.
        for (size_t pad = READ_BUFFER_SIZE - c.text.size() - 1; pad <= READ_BUFFER_SIZE; pad++) {
            std::string padded = std::string(pad, ' ') + c.text;
            Reading across = vector(padded, true);
            // The padding moves the end offset, so the padded text is compared with its own token
            // reading and not with the unpadded one.
            Reading tokens = vector(padded, false);
            EXPECT_EQ(across, tokens) << pad;
            EXPECT_EQ(across.x, c.x) << pad;
            if (HasFailure()) return;
        }
    }
}

// A "<" read and given back, as a shape's values are looked at first.
TEST_F(Plain_Reading_Test, AVectorAfterItsAngleWasGivenBackReadsTheSame) {
    for (bool plain : {true, false}) {
        Plain_Reading = plain;
        begin("OBJECT\n < 1 2\n 3 > A\n");
        Get_Token();
        // The second read takes the "<", so the bytes still to come start after it. Parse_Vector
        // has to begin with the token given back and not with the next byte.
        Get_Token();
        ASSERT_EQ(Token.Token_Id, LEFT_ANGLE_TOKEN);
        Unget_Token();
        Vector v{};
        Parse_Vector(&v);
        EXPECT_EQ(v.x, 1);
        EXPECT_EQ(v.z, 3);
        EXPECT_EQ(Token.Token_Id, RIGHT_ANGLE_TOKEN);
        EXPECT_EQ(Token.Token_Line_No, 2);
        // The token given back must be used up, or the next Get_Token would deliver the current
        // token again and not the A.
        EXPECT_EQ(Token.Unget_Flag, 0);
        Get_Token();
        EXPECT_EQ(Token.Token_Id, IDENTIFIER_TOKEN);
        testing::internal::CaptureStdout();
        Terminate_Tokenizer();
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(Plain_Reading_Test, ErrorsInAVectorAreThoseOfItsTokens) {
    const struct {
        const char *text;
        const char *heading;  // after "Error in file NAME line "
    } cases[] = {
        {"<1 2>", "0\nFLOAT expected but > found instead\n"},
        {"<1 2 3 4>", "0\n> expected but FLOAT found instead\n"},
        {"<1\n2\n,3>", "2\nFLOAT expected but , found instead\n"},
        {"<1 2 --3>", "0\nFLOAT expected but - found instead\n"},
        {"<1 2\n Q>", "1\nUndeclared identifier Q\n"},
        {"<1 2 3", "0\n> expected but End of File found instead\n"},
        {"<1 2 3 .5>", "0\n> expected but FLOAT found instead\n"},  // the dot is an illegal character
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Reading plain = vector(c.text, true);
        std::string heading = "Error in file " + dir + "/scene.dat line " + c.heading;
        // Just the start of the message is fixed here. Whatever follows the heading is compared
        // between the two readings below.
        EXPECT_EQ(plain.failure.substr(0, heading.size()), heading);
        EXPECT_EQ(plain, vector(c.text, false));
    }
}

// A dot after every 1001 tokens: the tokens of a vector read at once count
// one by one.
TEST_F(Plain_Reading_Test, TheTokensOfAVectorCountTowardTheProgressDots) {
    const std::string vector_text = "< -1 -2 -3 >";  // 8 tokens
    // 992 + 8 makes 1000 tokens and no dot. With 993 the ">" is token 1001 and prints the dot, and
    // with 1000 the "<" does.
    for (int before : {992, 993, 1000}) {
        SCOPED_TRACE(before);
        std::string text;
        for (int i = 0; i < before; i++) text += "A ";
        text += vector_text;
        // Enough for the longest wait: after 993 words the dot falls on the ">", and the next one
        // needs 1001 further tokens.
        for (int i = 0; i < 1001; i++) text += " B";
        text += "\n";
        for (bool plain : {true, false}) {
            Plain_Reading = plain;
            begin(text);
            testing::internal::CaptureStdout();
            for (int i = 0; i < before; i++) Get_Token();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            testing::internal::CaptureStdout();
            Vector v{};
            Parse_Vector(&v);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), before + 8 > 1000 ? "." : "");
            // The next dot after 1001 tokens in all.
            int until = before + 8 > 1000 ? before + 8 - 1001 : before + 8;
            testing::internal::CaptureStdout();
            // until is the number of tokens counted since the last dot. For 1000 words it is 1008
            // - 1001 = 7, so 993 more tokens stay silent and the one after them prints the dot.
            for (int i = until; i < 1000; i++) Get_Token();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            testing::internal::CaptureStdout();
            Get_Token();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
            testing::internal::CaptureStdout();
            Terminate_Tokenizer();
            testing::internal::GetCapturedStdout();
        }
    }
}

// The line of a degenerate triangle is that of the current token, the ">"
// of its last vertex, however its vectors are written.
TEST_F(Plain_Reading_Test, ADegenerateTriangleIsReportedOnTheLineOfItsLastAngle) {
    // The three corners (0,0,0), (1,1,1) and (2,2,2) lie on one line, which makes the triangle
    // degenerate. The second spelling adds a line end inside a comment.
    for (const char *last : {"<2 2\n2>", "<2 {\n} 2\n2>"}) {
        for (bool plain : {true, false}) {
            SCOPED_TRACE(last);
            Plain_Reading = plain;
            begin(std::string("OBJECT TRIANGLE <0 0 0>\n<1 1 1>\n") + last + " END_TRIANGLE END_OBJECT\n");
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            Defer_Fatal_Errors = true;
            std::string failure;
            try {
                Parse(&Frame);
            } catch (const Render_Failure &f) {
                failure = f.text;
            }
            Defer_Fatal_Errors = false;
            std::string err = testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
            Terminate_Tokenizer();
            int line = std::strchr(last, '{') != nullptr ? 4 : 3;
            // The triangle is reported on stderr while parsing, whereas the closing message
            // arrives through the thrown failure.
            EXPECT_EQ(err, "Degenerate triangle on line " + std::to_string(line) + ".  Please remove.\n");
            EXPECT_EQ(failure, "Cannot continue due to degenerate triangles.\n");
        }
    }
}

TEST_F(Plain_Reading_Test, TokensReadOnAHintAreThoseOfTheTokenPath) {
    const struct {
        std::string text;
        int16_t likely;
        // The near misses matter most: END_TRIANGLEX begins with the hinted word but is longer,
        // and END_CHECKXY_TEXTURE has the hinted length and differs in the middle. Both must be
        // identifiers. "End of File" is a name in the keyword table, yet in a text it is three
        // identifiers.
        std::vector<int16_t> kinds;  // up to the end
    } cases[] = {
        {"END_TRIANGLE X", END_TRIANGLE_TOKEN, {END_TRIANGLE_TOKEN, IDENTIFIER_TOKEN}},
        {"END_TRIANGLEX <", END_TRIANGLE_TOKEN, {IDENTIFIER_TOKEN, LEFT_ANGLE_TOKEN}},
        {"END_TRIANGLE{c}END_TRIANGLE", END_TRIANGLE_TOKEN, {END_TRIANGLE_TOKEN, END_TRIANGLE_TOKEN}},
        {"\n\n  TRIANGLE<\n TRIANGLE", TRIANGLE_TOKEN, {TRIANGLE_TOKEN, LEFT_ANGLE_TOKEN, TRIANGLE_TOKEN}},
        {"end_triangle END_TRIANGL", END_TRIANGLE_TOKEN, {IDENTIFIER_TOKEN, IDENTIFIER_TOKEN}},
        {"< <<1", LEFT_ANGLE_TOKEN, {LEFT_ANGLE_TOKEN, LEFT_ANGLE_TOKEN, LEFT_ANGLE_TOKEN, FLOAT_TOKEN}},
        {"COLOR COLOUR", COLOUR_TOKEN, {COLOUR_TOKEN, COLOUR_TOKEN}},
        {"END_CHECKER_TEXTURE END_CHECKXY_TEXTURE", END_CHECKER_TEXTURE_TOKEN,
         {END_CHECKER_TEXTURE_TOKEN, IDENTIFIER_TOKEN}},
        {"End of File", END_OF_FILE_TOKEN, {IDENTIFIER_TOKEN, IDENTIFIER_TOKEN, IDENTIFIER_TOKEN}},
        {"FLOAT 1", FLOAT_TOKEN, {FLOAT_TOKEN, FLOAT_TOKEN}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The added space ends the last word, since a word that runs into the end of the file is
        // an error.
        std::vector<Reading> plain = hinted(c.text + " ", c.likely, true);
        std::vector<int16_t> kinds;
        for (const Reading &r : plain) kinds.push_back(r.id);
        std::vector<int16_t> expected = c.kinds;
        expected.push_back(END_OF_FILE_TOKEN);
        EXPECT_EQ(kinds, expected);
        EXPECT_EQ(plain, hinted(c.text + " ", c.likely, false));
        for (size_t pad = READ_BUFFER_SIZE - c.text.size() - 1; pad <= READ_BUFFER_SIZE; pad++) {
            std::string padded = std::string(pad, ' ') + c.text + " ";
            EXPECT_EQ(hinted(padded, c.likely, true), hinted(padded, c.likely, false)) << pad;
            if (HasFailure()) return;
        }
    }
}
