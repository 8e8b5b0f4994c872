/*
 * Turns a model file into an include file of the scene language, from the command line words to
 * the exit status. The words are checked first, then the model file and the output path, so that a
 * bad call fails before the model library is opened. One Model is then handed by pointer through
 * reading, the change of frame, the optional fit and the cleaning, and its text is written last.
 * Failures end in a message on the standard error and status 1.
 */
#include "import/import_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/temporary_files.h"
#include "import/model_frame.h"
#include "import/model_reading.h"
#include "import/scene_text.h"
#include "import/triangle_cleaning.h"

namespace {

// The tokenizer's longest word.
constexpr size_t MAX_NAME = 39;

// Returns the exit status itself, so that a caller can report and leave in one statement.
int refuse(const std::string &problem) {
    std::fprintf(stderr, "trace --import: %s\n", problem.c_str());
    return 1;
}

int usage(const std::string &problem) {
    std::fprintf(stderr,
                 "trace --import: %s\n"
                 "Usage: trace --import MODEL [OUTPUT] [--name NAME] [--smooth | --flat] "
                 "[--fit SIZE]\n",
                 problem.c_str());
    return 1;
}

// The ranges are spelled out rather than left to isalpha, so the locale plays no part and bytes of
// UTF-8 letters are not accepted.
bool Identifier_Byte(char c, bool first) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (!first && c >= '0' && c <= '9');
}

// With a null reserved the keyword test is skipped and only length and bytes count.
bool Is_Identifier(const std::string &name, Reserved_Word_Test reserved) {
    if (name.empty() || name.size() > MAX_NAME) return false;
    for (size_t i = 0; i < name.size(); i++)
        if (!Identifier_Byte(name[i], i == 0)) return false;
    return reserved == nullptr || !reserved(name.c_str());
}

// Writes the model to a new file beside output and renames it to output
// once complete, so that output is either the whole file or untouched.
bool Write_File(const std::string &output, const Model &model, const Scene_Text_Facts &facts,
                std::string *problem) {
    // A device or a pipe (/dev/stdout, a FIFO) is written to, not replaced.
    struct stat st;
    // A path that does not exist fails stat and goes on to the temporary file below. stat follows
    // links, so a link to a device is written to as a device.
    if (stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        std::FILE *stream = std::fopen(output.c_str(), "wb");
        bool ok = stream != nullptr && Write_Scene_Text(stream, model, facts);
        // Saved here because fclose can overwrite errno.
        int error = errno;
        // fclose stands first in the condition so that the stream is closed even after a failed
        // write. Its result counts too, since buffered bytes may fail to go out only now.
        if (stream != nullptr) ok = std::fclose(stream) == 0 && ok;
        if (!ok) *problem = output + ": cannot write it: " + std::strerror(error != 0 ? error : EIO);
        return ok;
    }
    Temporary_Files temporaries;
    std::string why;
    std::FILE *stream = temporaries.create(output, &why);
    if (stream == nullptr) {
        *problem = output + ": " + why;
        return false;
    }
    if (!Write_Scene_Text(stream, model, facts)) {
        *problem = output + ": cannot write it: " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    if (!temporaries.commit(&why)) {
        *problem = output + ": " + why;
        return false;
    }
    return true;
}

// Why the model cannot be read as a file at all, or empty when it can.
std::string File_Problem(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    int fd = open(path, O_RDONLY);
    if (fd < 0) return std::strerror(errno);
    char byte;
    // One byte is enough to learn that reading works and that the file holds something.
    ssize_t got = read(fd, &byte, 1);
    // Saved before close, which can change errno.
    int error = errno;
    close(fd);
    if (got < 0) return std::strerror(error);
    if (got == 0) return "the file is empty";
    return "";
}

// Compares device and inode rather than text, so that a link or another spelling of the path is
// caught. An output that does not exist yet fails stat and counts as different.
bool Same_File(const char *a, const char *b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string Base_Name(const std::string &path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// For example "models/2nd part.v1.obj" loses its directory and last extension, becomes
// "2nd_part_v1" and ends as "_2nd_part_v1".
std::string Model_Identifier(const std::string &path, Reserved_Word_Test reserved) {
    std::string stem = Base_Name(path);
    std::string::size_type dot = stem.rfind('.');
    // A dot at the very start does not begin an extension: ".obj" is kept whole and becomes
    // "_obj".
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    std::string name;
    // Passing false lets digits through at each position; a leading one is dealt with on the next
    // line.
    for (char c : stem) name.push_back(Identifier_Byte(c, false) ? c : '_');
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name.insert(name.begin(), '_');
    // Cut after the underscore is put in front, so that it counts towards the limit.
    if (name.size() > MAX_NAME) name.resize(MAX_NAME);
    if (reserved != nullptr && reserved(name.c_str())) {
        // Makes room for the underscore, which would otherwise bring the name to 40 characters.
        if (name.size() == MAX_NAME) name.pop_back();
        name.push_back('_');
    }
    return name;
}

int Import_Main(int count, char **words, Reserved_Word_Test reserved) {
    const char *model_path = nullptr, *output = nullptr, *name = nullptr;
    bool smooth = false, flat = false;
    double fit = 0.0;
    for (int i = 0; i < count; i++) {
        const char *word = words[i];
        if (std::strcmp(word, "--name") == 0 || std::strcmp(word, "--fit") == 0) {
            if (i + 1 >= count) return usage(std::string(word) + " needs a value");
            const char *value = words[++i];
            // Only "--name" and "--fit" get here, so the third character tells them apart.
            if (word[2] == 'n') {
                name = value;
                continue;
            }
            char *end = nullptr;
            fit = std::strtod(value, &end);
            // An untouched end means no number at all, and a remaining byte means trailing text,
            // as in "2cm". strtod also accepts "inf" and "nan", which isfinite turns away.
            if (end == value || *end != '\0' || !std::isfinite(fit) || fit <= 0.0)
                return usage(std::string("--fit needs a size greater than 0, not \"") + value +
                             "\"");
        } else if (std::strcmp(word, "--smooth") == 0) {
            smooth = true;
        } else if (std::strcmp(word, "--flat") == 0) {
            flat = true;
        } else if (word[0] == '-' && word[1] == '-') {
            return usage(std::string("unknown word ") + word);
        } else if (model_path == nullptr) {
            // A word with a single dash, such as "-x.obj", also comes here and is taken as a path.
            model_path = word;
        } else if (output == nullptr) {
            output = word;
        } else {
            return usage(std::string("one model and at most one output, not also ") + word);
        }
    }
    if (model_path == nullptr) return usage("no model named");
    if (smooth && flat) return usage("--smooth and --flat together");

    // A derived name takes the same test as a given one, but a given name is not repaired: a
    // keyword after --name is refused.
    std::string identifier = name != nullptr ? name : Model_Identifier(model_path, reserved);
    if (!Is_Identifier(identifier, reserved))
        return usage("--name " + identifier +
                     ": a name is letters, digits and _, not starting with a digit, at most 39, "
                     "and not a keyword");

    std::string problem = File_Problem(model_path);
    if (!problem.empty()) return refuse(std::string(model_path) + ": " + problem);
    if (output != nullptr && Same_File(model_path, output))
        return refuse(std::string(output) + ": it is the model itself");

    Model model;
    // Both flags at once were refused above, so the order of the two tests does not matter.
    Model_Normals normals = flat     ? Model_Normals::NONE
                            : smooth ? Model_Normals::COMPUTED_WHERE_MISSING
                                     : Model_Normals::AS_GIVEN;
    if (!Read_Model_File(model_path, normals, &model, &problem))
        return refuse(std::string(model_path) + ": " + problem);

    To_Scene_Frame(&model);
    // The fit comes before the cleaning, so its box still includes the finite points of triangles
    // that are dropped afterwards.
    if (fit > 0.0) Fit_Model(&model, fit);
    Cleaning_Counts dropped = Clean_Triangles(&model);
    if (dropped.Degenerate > 0)
        std::fprintf(stderr, "trace --import: %s: %zu degenerate triangle%s dropped\n", model_path,
                     dropped.Degenerate, dropped.Degenerate == 1 ? "" : "s");
    if (dropped.Not_Finite > 0)
        std::fprintf(stderr,
                     "trace --import: %s: %zu triangle%s with coordinates that are not numbers "
                     "dropped\n",
                     model_path, dropped.Not_Finite, dropped.Not_Finite == 1 ? "" : "s");
    // Reading can yield a part without points, so this test counts on Clean_Triangles to take out
    // empty parts.
    if (model.Parts.empty())
        return refuse(std::string(model_path) + ": the model has no triangles");

    Scene_Text_Facts facts{Base_Name(model_path), identifier, output != nullptr ? output : "", fit,
                           dropped};
    if (output == nullptr) {
        if (!Write_Scene_Text(stdout, model, facts))
            return refuse(std::string("cannot write the standard output: ") + std::strerror(errno));
        return 0;
    }
    if (!Write_File(output, model, facts, &problem)) return refuse(problem);
    return 0;
}
