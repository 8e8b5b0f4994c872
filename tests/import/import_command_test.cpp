/*
 * Checks how a model's path becomes an identifier: directory and last extension go, other dots and
 * dashes turn into underscores, and a leading digit or reserved word gains one.
 */
#include "import/import_command.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

bool reserved(const char *word) {
    return std::strcmp(word, "SPHERE") == 0 || std::strcmp(word, "OBJECT_") == 0;
}

TEST(Import_Command, AModelIsNamedAfterItsFileAsAnIdentifier) {
    // The dot opening ".hidden" starts no extension, and the last name is cut to 39 characters.
    const struct {
        const char *path, *name;
    } cases[] = {
        {"models/teapot.obj", "teapot"},
        {"3d-print.v2.stl", "_3d_print_v2"},
        {"SPHERE.ply", "SPHERE_"},
        {".hidden", "_hidden"},
        {"dir.d/no_extension", "no_extension"},
        {"a_very_long_name_that_runs_past_the_tokenizer_limit.obj",
         "a_very_long_name_that_runs_past_the_tok"},
    };
    for (const auto &c : cases) EXPECT_EQ(Model_Identifier(c.path, reserved), c.name) << c.path;
}

}  // namespace
