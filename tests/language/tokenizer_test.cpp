/*
 * Writes small scenes to a fresh directory, reads them through Get_Token and checks the tokens,
 * lines, output and errors that come back. The tokenizer keeps its state in globals such as Token,
 * Symbol_Table and Library_Paths, so the fixture copies the current token after each read and
 * resets what a test changed. A reading starts with Initialize_Tokenizer, which may follow an
 * earlier reading that was not terminated, and the last one is ended in TearDown. The later tests
 * repeat a text with the read buffer ending at different bytes, or through a pipe, and expect the
 * same result.
 */
#include "core/fatal.h"
#include "core/settings.h"
#include "language/parse_values.h"
#include "language/tokenizer.h"
#include "test_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// prefix, the number i and suffix (built without operator+ on a literal,
// which GCC 12 warns about wrongly).
std::string numbered(const char *prefix, int i, const char *suffix = "") {
    std::string text = prefix;
    text += std::to_string(i);
    text += suffix;
    return text;
}

// A copy of the global Token, which the next Get_Token overwrites. The value and identifier fields
// can hold leftovers from an earlier number or name, and comparing two lists of tokens compares
// those as well.
struct Read_Token {
    int16_t id;
    std::string text;
    double value;
    int16_t identifier;
    int32_t line;
    std::string file;

    bool operator==(const Read_Token &) const = default;
};

// Found by GoogleTest through the argument's type when it prints a failed comparison.
void PrintTo(const Read_Token &t, std::ostream *out) {
    *out << "{" << t.id << " \"" << t.text << "\" " << t.value << " #" << t.identifier << " line "
         << t.line << "}";
}

// One token of each kind, with the shapes of number that stop early, line
// ends in a quoted text (not counted), in a comment and as CR LF.
const std::string EVERY_KIND = "SPHERE 12.5e-1 \"two\nlines\" { a\n{ nested } comment } " +
                               std::string(39, 'n') + " 1e5-3 x_1\r\n7 <";

class Tokenizer : public ::testing::Test {
protected:
    std::string dir;
    // True while a reading is open that TearDown must end. A test that terminates the tokenizer
    // itself sets it back to false, so that it is not terminated twice.
    bool open_ = false;
    // Stored before SetUp changes the directory.
    std::string cwd = std::filesystem::current_path();

    // In the test's directory: a name written in a scene is short of the
    // string limit however long TMPDIR is.
    void SetUp() override {
        dir = New_Test_Directory("tokenize_test");
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(cwd);
        // The tokenizer is ended before the directory with its scene is deleted.
        if (open_) Terminate_Tokenizer();
        // Some tests put a pointer to a local string into Library_Paths. That string is gone once
        // the test body returns, so the count goes back to zero before another test can search the
        // list.
        Library_Path_Index = 0;
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string write(const std::string &name, const std::string &text) {
        std::string path = dir + "/" + name;
        // Binary mode keeps CR LF and control bytes as given. The temporary stream closes at the
        // end of the statement, so the file is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // May be called repeatedly in one test. Each call overwrites scene.dat and starts the
    // tokenizer again from the beginning.
    void open(const std::string &text) {
        std::string path = write("scene.dat", text);
        Initialize_Tokenizer(path.c_str());
        open_ = true;
    }

    Read_Token next() {
        Get_Token();
        // The strings are copied, so a stored token does not change with later reads. A null file
        // name becomes an empty string.
        return Read_Token{Token.Token_Id,         Token.Token_String, Token.Token_Float,
                          Token.Identifier_Number, Token.Token_Line_No,
                          Token.Token_File_Name ? Token.Token_File_Name : ""};
    }

    // Every token up to the end of the input.
    std::vector<Read_Token> all(const std::string &text) {
        open(text);
        std::vector<Read_Token> tokens;
        testing::internal::CaptureStdout();  // the line end at the end of the input
        for (;;) {
            Read_Token t = next();
            // The end token is left out of the list, unlike in a loop that stores first and checks
            // afterwards.
            if (t.id == END_OF_FILE_TOKEN) break;
            tokens.push_back(t);
        }
        // Exactly one line end is expected, so a text long enough to print a progress dot would
        // fail here and needs its own loop.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
        return tokens;
    }

    // The message of the fatal error that reading text to its end ends in.
    std::string failure_of(const std::string &text) {
        open(text);
        // Fatal errors are thrown as Render_Failure while this is set. It is cleared again below
        // whether or not one came.
        Defer_Fatal_Errors = true;
        std::string failure;
        testing::internal::CaptureStdout();
        try {
            // The tokens themselves are dropped. If the text reads to its end without an error,
            // the result is an empty string.
            while (next().id != END_OF_FILE_TOKEN) {
            }
        } catch (const Render_Failure &f) {
            failure = f.text;
        }
        testing::internal::GetCapturedStdout();
        Defer_Fatal_Errors = false;
        return failure;
    }

    std::vector<int16_t> kinds(const std::string &text) {
        std::vector<int16_t> result;
        for (const Read_Token &t : all(text)) result.push_back(t.id);
        return result;
    }
};

TEST_F(Tokenizer, KeywordTableHasEveryRowWithItsKind) {
    std::set<int16_t> distinct;
    for (const Reserved_Word_Struct &row : Reserved_Words) distinct.insert(row.Token_Number);
    // Counts kinds and not rows: spellings such as COLOR and COLOUR are rows of their own that
    // share a kind.
    EXPECT_EQ(distinct.size(), 129u);
    EXPECT_STREQ(Reserved_Words[0].Token_Name, "AGATE");
    EXPECT_STREQ(Reserved_Words[LAST_RESERVED_TOKEN - 1].Token_Name, "WRINKLES");

    // Each word row read back from text gives the row's kind.
    std::string text;
    std::vector<int16_t> expected;
    for (const Reserved_Word_Struct &row : Reserved_Words) {
        std::string name = row.Token_Name;
        // These two rows cannot be read back as one token of their kind. INCLUDE makes the
        // tokenizer open another file, and "End of File" has spaces and would be read as three
        // words.
        if (name == "INCLUDE" || name == "End of File") continue;
        // The space keeps neighbouring names from running together into one word.
        text += name + " ";
        expected.push_back(row.Token_Number);
    }
    EXPECT_EQ(kinds(text + "\n"), expected);
}

TEST_F(Tokenizer, PrintedNamesComeFromTheFirstRowOfAKind) {
    const struct {
        int16_t kind;
        const char *name;
    } cases[] = {
        {COLOUR_TOKEN, "COLOR"},           {COLOUR_MAP_TOKEN, "COLOR_MAP"},
        {END_COLOUR_MAP_TOKEN, "END_COLOR_MAP"}, {END_OF_FILE_TOKEN, "End of File"},
        {FLOAT_TOKEN, "FLOAT"},            {BOUNDED_TOKEN, "BOUNDED_BY"},
        {END_BOUNDED_TOKEN, "END_BOUND"},  {LEFT_PAREN_TOKEN, "("},
        {BACK_SLASH_TOKEN, "\\"},          {WRINKLES_TOKEN, "WRINKLES"},
    };
    // COLOUR_TOKEN prints as "COLOR" because that row comes before the other spelling in the
    // table, so the order of rows decides what messages say.
    for (const auto &c : cases) EXPECT_STREQ(Get_Token_String(c.kind), c.name) << c.name;
    // A kind with no row gives an empty string and not a null pointer, so the result can be
    // printed directly.
    EXPECT_STREQ(Get_Token_String(-1), "");
}

TEST_F(Tokenizer, KeywordsAreUpperCaseAndSynonymsShareAKind) {
    std::vector<Read_Token> t = all("SPHERE sphere Sphere COLOR COLOUR COLOR_MAP COLOUR_MAP\n");
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[0].id, SPHERE_TOKEN);
    EXPECT_EQ(t[1].id, IDENTIFIER_TOKEN);
    EXPECT_EQ(t[2].id, IDENTIFIER_TOKEN);
    // Names differ by case as well: "sphere" and "Sphere" are two identifiers with numbers of
    // their own.
    EXPECT_NE(t[1].identifier, t[2].identifier);
    EXPECT_EQ(t[3].id, COLOUR_TOKEN);
    EXPECT_EQ(t[4].id, COLOUR_TOKEN);
    EXPECT_EQ(t[5].id, COLOUR_MAP_TOKEN);
    EXPECT_EQ(t[6].id, COLOUR_MAP_TOKEN);
}

TEST_F(Tokenizer, IdentifiersAreNumberedInOrderOfFirstAppearance) {
    std::vector<Read_Token> t = all("alpha beta alpha _gamma9 beta\n");
    std::vector<int16_t> numbers;
    for (const Read_Token &x : t) {
        EXPECT_EQ(x.id, IDENTIFIER_TOKEN);
        numbers.push_back(x.identifier);
    }
    // Numbers start at 1 and a repeated name gets its first number back, so the second alpha is 1
    // again and _gamma9, the third new name, is 3.
    EXPECT_EQ(numbers, (std::vector<int16_t>{1, 2, 1, 3, 2}));
    EXPECT_EQ(Number_Of_Symbols, 3);
    // The identifier number is also the index of the name in Symbol_Table.
    EXPECT_STREQ(Symbol_Table[3], "_gamma9");
}

TEST_F(Tokenizer, Numbers) {
    // A minus is taken into an exponent but a plus is not: "1e+5" gives 1, a plus and 5. An
    // exponent without digits counts as none, so "2e" is 2 and "3e-" is 3 with the dash used up.
    // "1e2e3" stops at the second e, which starts the identifier e3.
    const struct {
        const char *text;
        std::vector<int16_t> kinds;
        size_t number;  // which token is the number checked
        double value;
    } cases[] = {
        {"1.5e-3 ", {FLOAT_TOKEN}, 0, 0.0015},
        {"-2 ", {DASH_TOKEN, FLOAT_TOKEN}, 1, 2.0},
        {"1e+5 ", {FLOAT_TOKEN, PLUS_TOKEN, FLOAT_TOKEN}, 0, 1.0},
        {"2e ", {FLOAT_TOKEN}, 0, 2.0},
        {"3e- ", {FLOAT_TOKEN}, 0, 3.0},
        {"7. ", {FLOAT_TOKEN}, 0, 7.0},
        {"12abc ", {FLOAT_TOKEN, IDENTIFIER_TOKEN}, 0, 12.0},
        {"4E2 ", {FLOAT_TOKEN}, 0, 400.0},
        {"0.25<", {FLOAT_TOKEN, LEFT_ANGLE_TOKEN}, 0, 0.25},
        {"1e2e3 ", {FLOAT_TOKEN, IDENTIFIER_TOKEN}, 0, 100.0},
        {"1.2.3 ", {FLOAT_TOKEN, FLOAT_TOKEN}, 0, 1.2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The second dot of "1.2.3" is reported as an illegal character, and this keeps the
        // message out of the test's output.
        testing::internal::CaptureStderr();
        std::vector<Read_Token> t = all(std::string(c.text) + "\n");
        testing::internal::GetCapturedStderr();
        Terminate_Tokenizer();
        // This reading is already ended, so TearDown must not end it again.
        open_ = false;
        // An ASSERT and not an EXPECT, because the lines below index into t.
        ASSERT_EQ(t.size(), c.kinds.size());
        for (size_t i = 0; i < t.size(); i++) EXPECT_EQ(t[i].id, c.kinds[i]);
        EXPECT_EQ(t[c.number].value, c.value);
    }
}

TEST_F(Tokenizer, ALeadingDotIsAnIllegalCharacterThatDoesNotStopReading) {
    testing::internal::CaptureStderr();
    std::vector<Read_Token> t = all("\n.5 } \xE9 A\n");
    std::string err = testing::internal::GetCapturedStderr();
    std::string name = dir + "/scene.dat";
    // The value is the byte in hexadecimal: 2e for the dot, 7d for a brace that closes no comment,
    // e9 for \xE9, which is printed as an unsigned byte. Reading goes on after each one.
    EXPECT_EQ(err, "Error in " + name + " line 1\nIllegal character in input file, value is 2e\n" +
                       "Error in " + name + " line 1\nIllegal character in input file, value is 7d\n" +
                       "Error in " + name + " line 1\nIllegal character in input file, value is e9\n");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].id, FLOAT_TOKEN);
    // With the dot skipped, the 5 is a number of its own, so the value is 5 and not 0.5.
    EXPECT_EQ(t[0].value, 5.0);
    EXPECT_EQ(t[1].id, IDENTIFIER_TOKEN);
}

TEST_F(Tokenizer, ZeroBytesAndTheEndOfFileMarkAreIgnored) {
    // The length 4 keeps the zero byte in the string. "C\n" is a separate literal because a C
    // directly after \x1a would be taken as another hexadecimal digit. Both bytes end a word,
    // which is why three identifiers come out.
    EXPECT_EQ(kinds(std::string("A\0B\x1a", 4) + "C\n"),
              (std::vector<int16_t>{IDENTIFIER_TOKEN, IDENTIFIER_TOKEN, IDENTIFIER_TOKEN}));
}

TEST_F(Tokenizer, LinesCountFromZeroThroughCommentsButNotQuotedTexts) {
    std::vector<Read_Token> t =
        all("A\nB { one\n { two\n } \n } C\n\"x\ny\" D\r\n\n E\n");
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].line, 0);
    EXPECT_EQ(t[1].line, 1);
    EXPECT_EQ(t[2].line, 4);  // after a nested comment of three line ends
    EXPECT_EQ(t[3].id, STRING_TOKEN);
    EXPECT_EQ(t[3].text, "x\ny");
    EXPECT_EQ(t[3].line, 5);  // the line end inside the quotes is not counted
    EXPECT_EQ(t[4].line, 5);
    EXPECT_EQ(t[5].line, 7);
}

TEST_F(Tokenizer, PunctuationCharactersAreTokensWithEmptyText) {
    // The braces and the double quote are missing because they do not give punctuation tokens: "{"
    // opens a comment, '"' opens a quoted text and a lone "}" is an illegal character.
    std::vector<Read_Token> t = all("<>[]=+-!#$%&'()*,/:;?\\^|~@`\n");
    ASSERT_EQ(t.size(), 27u);
    EXPECT_EQ(t[0].id, LEFT_ANGLE_TOKEN);
    EXPECT_EQ(t[1].id, RIGHT_ANGLE_TOKEN);
    EXPECT_EQ(t[2].id, LEFT_SQUARE_TOKEN);
    EXPECT_EQ(t[3].id, RIGHT_SQUARE_TOKEN);
    EXPECT_EQ(t[4].id, EQUALS_TOKEN);
    EXPECT_EQ(t[13].id, LEFT_PAREN_TOKEN);
    EXPECT_EQ(t[25].id, AT_TOKEN);
    EXPECT_EQ(t[26].id, BACK_QUOTE_TOKEN);
    for (const Read_Token &x : t) EXPECT_EQ(x.text, "");
}

TEST_F(Tokenizer, TheWordsFloatIdentifierAndStringKeepTheirKinds) {
    std::vector<Read_Token> t = all("foo 2.5 FLOAT IDENTIFIER STRING\n");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[2].id, FLOAT_TOKEN);
    // The word FLOAT has the kind of a number but brings no value, so Token_Float still holds the
    // 2.5 read before it.
    EXPECT_EQ(t[2].value, 2.5);  // the last number read
    EXPECT_EQ(t[3].id, IDENTIFIER_TOKEN);
    EXPECT_EQ(t[3].identifier, t[0].identifier);  // the last identifier read
    EXPECT_EQ(t[4].id, STRING_TOKEN);
    EXPECT_EQ(t[4].text, "STRING");
}

TEST_F(Tokenizer, UngetDeliversTheTokenOnceMoreAndTheEndRepeats) {
    open("A B\n");
    ASSERT_EQ(next().text, "A");
    Unget_Token();
    EXPECT_EQ(next().text, "A");
    EXPECT_EQ(next().text, "B");
    // "B" has the space after it; the next read ends the input.
    EXPECT_EQ(next().id, END_OF_FILE_TOKEN);
    // The end can be given back like another token, and reading past it gives the end again, so a
    // caller may ask more than once.
    Unget_Token();
    EXPECT_EQ(next().id, END_OF_FILE_TOKEN);
    EXPECT_EQ(next().id, END_OF_FILE_TOKEN);
    EXPECT_EQ(Token.End_Of_File, 1);
}

TEST_F(Tokenizer, TheEndOfInputKeepsTheLastTokensFileAndLine) {
    open("A\n\n\n");
    next();
    EXPECT_EQ(next().id, END_OF_FILE_TOKEN);
    // The input ends three line ends later, yet the line stays that of the A.
    EXPECT_EQ(Token.Token_Line_No, 0);
    EXPECT_EQ(std::string(Token.Token_File_Name), dir + "/scene.dat");
}

TEST_F(Tokenizer, WordsOfThirtyNineCharactersFit) {
    // 39 is the longest length accepted, for words and for quoted texts without their quotes. One
    // character more is "String too long".
    std::string word(39, 'w');
    std::vector<Read_Token> t = all(word + " \"" + std::string(39, 'q') + "\"\n");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, word);
    EXPECT_EQ(t[1].text, std::string(39, 'q'));
}

TEST_F(Tokenizer, IncludedFilesAreReadInPlaceAndFoundAlongTheLibraryPaths) {
    write("one.inc", "B INCLUDE \"two.inc\" D\n");
    write("two.inc", "C\n");
    // A copy that can be written to, since Library_Paths takes a plain char pointer. It has to
    // live as long as the reading that searches the paths.
    std::string library = dir;
    Library_Paths[0] = library.data();
    Library_Path_Index = 1;
    std::vector<Read_Token> t = all("A\nINCLUDE \"one.inc\"\nE\n");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].text, "A");
    EXPECT_EQ(t[1].text, "B");
    // The name is kept as the INCLUDE wrote it, without the library directory in front.
    EXPECT_EQ(t[1].file, "one.inc");
    EXPECT_EQ(t[2].text, "C");
    EXPECT_EQ(t[2].file, "two.inc");
    EXPECT_EQ(t[3].text, "D");
    // When two.inc ends, reading goes on in one.inc right after the INCLUDE, and the current file
    // name goes back with it.
    EXPECT_EQ(t[3].file, "one.inc");
    EXPECT_EQ(t[4].text, "E");
    // The scene keeps its own line count: the lines of the included files are not added to the 2
    // line ends before the E.
    EXPECT_EQ(t[4].line, 2);
    EXPECT_EQ(t[4].file, dir + "/scene.dat");
}

TEST_F(Tokenizer, NineNestedIncludesWork) {
    for (int i = 1; i <= 9; i++) {
        std::string body = numbered("L", i, " ");
        // n1 includes n2 and so on up to n9, which includes nothing and ends the chain.
        if (i < 9) body += numbered("INCLUDE \"n", i + 1, ".inc\" ");
        write(numbered("n", i, ".inc"), body + "\n");
    }
    std::string library = dir;
    Library_Paths[0] = library.data();
    Library_Path_Index = 1;
    std::vector<Read_Token> t = all("INCLUDE \"n1.inc\" END\n");
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[8].text, "L9");
    // END comes from the scene itself, so it is reached after all nine files have been left again.
    EXPECT_EQ(t[9].text, "END");
}

TEST_F(Tokenizer, ADotEveryThousandAndOneTokensAndALineEndEverySeventyNineDots) {
    std::string text;
    // 79 * 1001 = 79079 tokens, exactly enough for the 79th dot to fall on the last one.
    for (int i = 0; i < 79 * 1001; i++) text += "A ";
    open(text + "\n");
    testing::internal::CaptureStdout();
    for (int i = 0; i < 1000; i++) next();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    next();  // token 1001
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
    testing::internal::CaptureStdout();
    Unget_Token();
    // The first of these 78078 reads delivers token 1001 again and is not counted. The other 78077
    // go up to token 79078, one short of the 79th dot, and pass the multiples 2 to 78 of 1001,
    // which is 77 dots.
    for (int i = 0; i < 77 * 1001 + 1001; i++) next();  // pushed-back deliveries do not count
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(77, '.'));
    testing::internal::CaptureStdout();
    // Token 79079 prints the last dot of the row and the line end after it. The read that follows
    // reaches the end of the input, which prints a line end of its own.
    next();  // the 79th dot ends its line
    next();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".\n\n");  // and the end of the input
    EXPECT_EQ(Token.Token_Id, END_OF_FILE_TOKEN);
}

// Too many names cannot be reached through a scene that parses up to them
// (an identifier must be declared before the next one is read), so the
// tokenizer is driven directly, with the fatal error handed back.
TEST_F(Tokenizer, TheFiveHundredthNameIsTooManyAndAFreshStartForgetsThem) {
    std::string text;
    for (int i = 1; i <= 500; i++) text += numbered("n", i, " ");
    write("inner.inc", "X\n");
    open(text + "\n");
    Defer_Fatal_Errors = true;
    std::string failure;
    int read = 0;
    try {
        // There is no end condition: the loop is left by the exception. read counts the tokens
        // delivered, because the increment is skipped when next throws.
        for (;; read++) next();
    } catch (const Render_Failure &f) {
        failure = f.text;
        EXPECT_EQ(f.status, 1);
        EXPECT_TRUE(f.to_stderr);
    }
    Defer_Fatal_Errors = false;
    EXPECT_EQ(failure, "\nToo many symbols\n");
    // 499 names fit, so the error comes while the 500th is read and before it is delivered.
    EXPECT_EQ(read, 499);

    // Started without terminating the failed reading. X in the included file becomes number 1 and
    // fresh number 2, which shows that none of the 499 names is left.
    std::vector<Read_Token> t = all("INCLUDE \"inner.inc\" fresh\n");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].identifier, 2);
    EXPECT_EQ(Number_Of_Symbols, 2);
}

TEST_F(Tokenizer, EveryKindOfTokenReadsTheSameWhereverTheBufferOfReadBytesEnds) {
    std::vector<Read_Token> plain = all(EVERY_KIND + "\n");
    // Eight tokens, because "1e5-3" is one: the dash and the 3 are read as part of the number and
    // add nothing to its value of 1e5.
    ASSERT_EQ(plain.size(), 8u);
    const int16_t expected[] = {SPHERE_TOKEN, FLOAT_TOKEN, STRING_TOKEN, IDENTIFIER_TOKEN,
                                FLOAT_TOKEN,  IDENTIFIER_TOKEN, FLOAT_TOKEN, LEFT_ANGLE_TOKEN};
    for (size_t i = 0; i < plain.size(); i++) EXPECT_EQ(plain[i].id, expected[i]) << i;
    EXPECT_EQ(plain[1].value, 1.25);
    EXPECT_EQ(plain[2].text, "two\nlines");
    EXPECT_EQ(plain[3].text, std::string(39, 'n'));
    // Of the two line ends before this word, the one in the quoted text is not counted and the one
    // in the comment is.
    EXPECT_EQ(plain[3].line, 1);
    EXPECT_EQ(plain[4].value, 1e5);
    EXPECT_EQ(plain[6].value, 7.0);
    EXPECT_EQ(plain[6].line, 2);

    // Spaces before it put each of its bytes in turn last in a buffer.
    for (size_t pad = READ_BUFFER_SIZE - EVERY_KIND.size() - 1; pad <= READ_BUFFER_SIZE; pad++) {
        SCOPED_TRACE(pad);
        // Spaces add no lines, so the whole list, with its line numbers, must equal the unpadded
        // one.
        EXPECT_EQ(all(std::string(pad, ' ') + EVERY_KIND + "\n"), plain);
        if (HasFailure()) return;
    }
}

TEST_F(Tokenizer, ErrorsAreTheSameWhereverTheBufferOfReadBytesEnds) {
    // The place shown after the message is where the word, number, quoted
    // text or comment begins.
    const struct {
        std::string text;
        const char *message;
        const char *place;
    } cases[] = {
        {"A\n" + std::string(40, 'w') + " B\n", "line 1\nString too long\n\n", ":2:1: here\n"},
        {"A\n" + std::string(40, '1') + " B\n", "line 1\nString too long\n\n", ":2:1: here\n"},
        {"A\n\"" + std::string(40, 'q') + "\"\n", "line 1\nString too long\n\n", ":2:1: here\n"},
        {"A\n\"" + std::string(39, 'q'), "line 1\nNo end quote for string\n\n", ":2:1: here\n"},
        {"A { \n {} \n", "line 2\nNo closing comment found\n\n", ":1:3: the comment opens here\n"},
        {"A\n" + std::string(40, 'w'), "line 1\nUnexpected end of file\n\n", ":2:1: here\n"},
        {"A\n" + std::string(39, 'w'), "line 1\nUnexpected end of file\n\n", ":2:1: here\n"},
        {"A\n1.5e-", "line 1\nUnexpected end of file\n\n", ":2:1: here\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string plain = failure_of(c.text);
        std::string described = "Error in " + dir + "/scene.dat " + c.message;
        EXPECT_EQ(plain.substr(0, described.size()), described);
        // rfind with position 0 can match nowhere but at the start, so this checks that the place
        // directly follows the message.
        EXPECT_EQ(plain.substr(described.size()).rfind(dir + "/scene.dat" + c.place, 0), 0u)
            << plain;
        for (size_t pad = READ_BUFFER_SIZE - c.text.size() - 1; pad <= READ_BUFFER_SIZE; pad++) {
            // The padding shifts columns on the first line, which changes the place of the comment
            // opened there. For that case the message alone is compared, for the others the full
            // text.
            std::string padded = failure_of(std::string(pad, ' ') + c.text);
            // The spaces are on the first line: the place on another line stays.
            if (std::string(c.place).rfind(":1:", 0) == 0)
                EXPECT_EQ(padded.substr(0, described.size()), described) << pad;
            else
                EXPECT_EQ(padded, plain) << pad;
            if (HasFailure()) return;
        }
    }
}

// A pipe gives its bytes as they come, so that every token may be cut
// between two reads.
TEST_F(Tokenizer, ASceneFromAPipeWrittenByteByByteReadsAsFromAFile) {
    std::string text = EVERY_KIND + " INCLUDE \"inner.inc\" " + EVERY_KIND + "\n";
    write("inner.inc", EVERY_KIND);
    std::vector<Read_Token> plain = all(text);
    // The reading from the file is ended before the one from the pipe begins, and open_ is cleared
    // so that it stays true to that.
    Terminate_Tokenizer();
    open_ = false;

    std::string path = dir + "/pipe.dat";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opening a pipe waits until its other end is opened too. Reader and writer therefore need a
    // thread each, or the first open would never return.
    std::thread writer([&] {
        int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        for (char c : text) {
            // One byte per write, with a yield after it, gives the reader the chance to run
            // between two bytes of a token.
            if (::write(fd, &c, 1) != 1) break;
            std::this_thread::yield();
        }
        ::close(fd);
    });
    Initialize_Tokenizer(path.c_str());
    open_ = true;
    std::vector<Read_Token> piped;
    testing::internal::CaptureStdout();
    for (Read_Token t = next(); t.id != END_OF_FILE_TOKEN; t = next()) piped.push_back(t);
    testing::internal::GetCapturedStdout();
    // The reader sees the end of the input once the writer has closed its end, so the thread is
    // about to finish here. It must be joined before text and path, which it uses by reference, go
    // away.
    writer.join();
    // Tokens carry the name of the file they came from. The pipe's path is replaced by that of
    // scene.dat, while tokens from inner.inc keep their name, so the lists can be compared whole.
    for (Read_Token &t : piped)
        if (t.file == path) t.file = dir + "/scene.dat";
    EXPECT_EQ(piped, plain);
}

TEST_F(Tokenizer, LongNamesThatDifferOnlyInTheMiddleAreDifferentNames) {
    std::string a = "a_long_name_" + std::string(10, 'x') + "_ending_here";
    std::string b = a, c = a;
    // Positions 12 to 21 hold the x's, so the three names share their length, their first 15
    // characters and their ending. Telling them apart takes a comparison of the middle.
    b[15] = 'y';
    c[16] = 'y';
    std::vector<Read_Token> t = all(a + " " + b + " " + c + " " + b + " " + a + "\n");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].identifier, 1);
    EXPECT_EQ(t[1].identifier, 2);
    EXPECT_EQ(t[2].identifier, 3);
    EXPECT_EQ(t[3].identifier, 2);
    EXPECT_EQ(t[4].identifier, 1);
    EXPECT_EQ(t[3].text, b);
}

}  // namespace
